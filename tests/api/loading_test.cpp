/*
 * Loads the library at run time and watches its threads through /proc to see that they come and go
 * with it. Function pointers are looked up by mangled name, so that the test does not keep the
 * library loaded by linking to it. A thread that outlived dlclose would run code that is no longer
 * mapped.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "mfnr/api/nubovisk_mfnr.h"
#include "tests/support/synthetic_burst.h"

namespace mfnr::test {
namespace {

int countWorkers() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    // If a thread ends before its name is read, the name stays empty and it is not counted.
    std::ifstream(task.path() / "comm") >> name;
    count += name == "zu_thread";
  }
  return count;
}

// Workers name themselves once they run, and the kernel lists a joined thread a little longer.
int awaitWorkers(int expected) {
  // Gives up after 10,000 waits of a millisecond, so the caller has to compare the count returned.
  for (int tries = 0; tries < 10'000 && countWorkers() != expected; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return countWorkers();
}

TEST(Loading, StartsTwelveWorkersAndUnloadingLeavesNothing) {
  // In the second round the latch has to start from 0 again, which shows that the static data was
  // loaded afresh.
  for (int round = 0; round < 2; ++round) {
    void* library = dlopen(LIBRARY_PATH, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(awaitWorkers(12), 12);

    const auto latch = reinterpret_cast<unsigned (*)()>(dlsym(library, "_Z14Mfnruf6H4LqsSkv"));
    ASSERT_NE(latch, nullptr);
    EXPECT_EQ(latch(), 0u);
    EXPECT_EQ(latch(), 1u);

    ASSERT_EQ(dlclose(library), 0);
    // RTLD_NOLOAD finds a library only while it is still resident.
    EXPECT_EQ(dlopen(LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(awaitWorkers(0), 0);
  }
}

#ifdef MFNR_STATIC_OPENCV
TEST(Loading, AStaticOpenCvStartsNoThreadThatWouldOutliveTheLibrary) {
  void* library = dlopen(LIBRARY_PATH, RTLD_NOW);
  const auto create = reinterpret_cast<decltype(&Mfnry303)>(dlsym(library, "_Z8Mfnry303v"));
  const auto destroy = reinterpret_cast<decltype(&Mfnry404)>(dlsym(library, "_Z8Mfnry404m"));
  const auto align = reinterpret_cast<decltype(&MfnriKtXNRGAUM)>(
      dlsym(library,
            "_Z14MfnriKtXNRGAUMmPKhS0_jjS0_S0_jjjjPhS1_jjPKN8pexodefs13FrameMetaDataERNS2_"
            "9RoiWindowERf"));
  const auto countThreads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {});
  };
  // Counted after loading, so the library's own workers are included.
  const auto before = countThreads();

  // ORB sees a frame this low at full size, where OpenCV would share out the work.
  const Nv21 in = makeScene({1200, 300}), out = makeScene({1200, 300});
  pexodefs::RoiWindow roi;
  float unused;
  const unsigned long handle = create();
  EXPECT_EQ(align(handle, in.y.data, nullptr, 0, 0, in.y.data, in.vu.data, 0, 0, 1200, 300,
                  out.y.data, out.vu.data, 0, 0, nullptr, roi, unused),
            pexodefs::kStatusOk);
  destroy(handle);
  EXPECT_LE(countThreads(), before);
  dlclose(library);
}
#endif

TEST(Loading, AForkedChildCanExit) {
  void* library = dlopen(LIBRARY_PATH, RTLD_NOW);
  // The workers have to be running before the fork, which copies only the calling thread. The
  // child then exits with a library whose workers don't exist there, and waiting for them would
  // hang.
  ASSERT_EQ(awaitWorkers(12), 12);
  const auto leave = [] {
    alarm(60);  // ends a hang
    std::exit(0);
  };
  EXPECT_EXIT(leave(), testing::ExitedWithCode(0), "");
  dlclose(library);
}

}  // namespace
}  // namespace mfnr::test
