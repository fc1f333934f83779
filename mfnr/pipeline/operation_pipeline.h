#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "mfnr/pipeline/row_operation.h"

namespace mfnr {

// The batch for jobs so short that passing a counter between cores costs about as much as one of
// them. Half a window leaves room for a second worker on each operation.
inline constexpr unsigned kShortJobBatch = RowOperationBase::kWindow / 2;

// A chain of row operations, each the consumer of the one added before it, run on _ThreadPool<N>.
//
// The chain streams through the image: a job starts as soon as its input is complete, and no
// operation runs further ahead than its consumer's next job plus that one's window and margin. The
// run ends with the last operation's last job. It waits for all of its producer's jobs if it has a
// margin or at least as many jobs; otherwise jobs that nothing needs may be left out.
template <unsigned N>
class _OperationPipeline {
 public:
  // A worker takes up to `batch` consecutive jobs at once, of those that could start.
  explicit _OperationPipeline(unsigned batch = 1) : _batch(batch) {}

  // Appends an operation that outlives the run.
  void addOperation(RowOperationBase& op);

  // Builds and appends an operation that the pipeline owns.
  template <typename Op, typename... Args>
  Op& addOperation(Args&&... args) {
    _owned.push_back(std::make_unique<Op>(std::forward<Args>(args)...));
    addOperation(*_owned.back());
    return static_cast<Op&>(*_owned.back());
  }

  // Runs the chain on the pool while the caller sleeps. If a job throws, the run stops and the
  // exception reaches the caller.
  void run();

  // Runs the operations one after the other on the calling thread.
  void runSequential();

 private:
  using Answer = RowOperationBase::Answer;

  struct Work {
    RowOperationBase* op;
    RowOperationBase::Jobs jobs;
  };

  // The operations that one worker looks at, both ends included. It slides down the chain.
  struct Range {
    size_t low = 0;
    size_t high = 0;
  };

  void _prepare();
  void runEachThread() noexcept;
  void _perform(Work work);
  std::optional<Work> _awaitWork(Range& range);
  std::optional<Work> _scan(Range& range);
  void _wakeWaiters();

  const unsigned _batch;
  std::vector<RowOperationBase*> _ops;
  std::vector<std::unique_ptr<RowOperationBase>> _owned;

  std::atomic<bool> _finished = false;
  std::atomic<bool> _hasWaiters = false;
  std::mutex _mutex;  // for _idleCond and _failure
  std::condition_variable _idleCond;
  std::exception_ptr _failure;
};

extern template class _OperationPipeline<8>;
extern template class _OperationPipeline<4>;

}  // namespace mfnr
