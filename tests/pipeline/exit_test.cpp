// A process ends while another of its threads keeps running stages. Passes by exiting with 0.

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "mfnr/pipeline/operation_pipeline.h"
#include "mfnr/platform/work_image.h"

namespace mfnr::test {
namespace {

constexpr int kRows = 100;

class RowOpCount final : public RowOperationBase {
 public:
  RowOpCount() : RowOperationBase({.rows = kRows}) {}
  void perform(unsigned) override { ++performed; }

  std::atomic<int> performed = 0;
};

template <unsigned N>
void runStage() {
  const cv::Mat scratch = makeWorkImage({2048, 2048}, CV_8UC1);
  RowOpCount first, second;
  _OperationPipeline<N> pipeline;
  pipeline.addOperation(first);
  pipeline.addOperation(second);
  pipeline.run();
  if (first.performed != kRows || second.performed != kRows) std::abort();
}

std::atomic<int> rounds = 0;

// Runs once more after the destructors of all statics, and so after the workers have left.
[[gnu::destructor]] void awaitAWholeRound() {
  for (const int begun = rounds + 1; rounds <= begun;) std::this_thread::yield();
}

}  // namespace
}  // namespace mfnr::test

int main() {
  using namespace mfnr::test;
  alarm(60);  // ends a hang
  std::thread([] {
    for (;; ++rounds) {
      runStage<8>();
      runStage<4>();
    }
  }).detach();
  awaitAWholeRound();
}
