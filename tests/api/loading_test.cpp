#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace mfnr::test {
namespace {

int countWorkers() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::ifstream(task.path() / "comm") >> name;
    count += name == "zu_thread";
  }
  return count;
}

// Workers name themselves once they run, and the kernel lists a joined thread a little longer.
int awaitWorkers(int expected) {
  for (int tries = 0; tries < 10'000 && countWorkers() != expected; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return countWorkers();
}

TEST(Loading, StartsTwelveWorkersAndUnloadingLeavesNothing) {
  for (int round = 0; round < 2; ++round) {
    void* library = dlopen(LIBRARY_PATH, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(awaitWorkers(12), 12);

    const auto latch = reinterpret_cast<unsigned (*)()>(dlsym(library, "_Z14Mfnruf6H4LqsSkv"));
    ASSERT_NE(latch, nullptr);
    EXPECT_EQ(latch(), 0u);
    EXPECT_EQ(latch(), 1u);

    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(dlopen(LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(awaitWorkers(0), 0);
  }
}

}  // namespace
}  // namespace mfnr::test
