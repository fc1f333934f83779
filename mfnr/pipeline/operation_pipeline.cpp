#include "mfnr/pipeline/operation_pipeline.h"

#include <algorithm>
#include <thread>

#include "mfnr/pipeline/thread_pool.h"

namespace mfnr {
namespace {

// A job takes microseconds and so does waking a thread: an idle worker looks again this many times
// before it sleeps.
constexpr int kScansBeforeSleep = 64;

}  // namespace

template <unsigned N>
void _OperationPipeline<N>::addOperation(RowOperationBase& op) {
  _ops.push_back(&op);
  if (_ops.size() == 1) return;
  RowOperationBase* producer = _ops[_ops.size() - 2];
  producer->_consumer = &op;
  op._producer = producer;
}

template <unsigned N>
void _OperationPipeline<N>::run() {
  _prepare();
  _ThreadPool<N>::run([this] { runEachThread(); });
  if (_failure) std::rethrow_exception(std::exchange(_failure, nullptr));
}

template <unsigned N>
void _OperationPipeline<N>::runSequential() {
  _prepare();
  for (RowOperationBase* op : _ops) {
    for (unsigned row = 0; row < op->_rows; ++row) op->perform(row);
    op->postprocess();
  }
}

template <unsigned N>
void _OperationPipeline<N>::_prepare() {
  _finished = _ops.empty();
  for (RowOperationBase* op : _ops) {
    op->_reset();
    op->preprocess();
  }
}

template <unsigned N>
void _OperationPipeline<N>::runEachThread() noexcept {
  try {
    Range range;
    while (const std::optional<Work> work = _awaitWork(range)) _perform(*work);
  } catch (...) {
    const std::lock_guard lock(_mutex);
    _failure = std::current_exception();
    _finished = true;
  }
  _wakeWaiters();
}

// An operation that runs in order stays with its worker for as long as it can go on: no other could
// work on it meanwhile, and its state is in this one's cache.
template <unsigned N>
void _OperationPipeline<N>::_perform(Work work) {
  auto& [op, jobs] = work;
  do {
    for (uint32_t i = 0; i < jobs.count; ++i) op->perform(jobs.first + i);
    if (op->_complete(jobs)) _wakeWaiters();
  } while (op->_window == 1 && op->_request(1, jobs) == Answer::kGranted);
}

// The next jobs for this worker, or nothing once the run is finished.
template <unsigned N>
auto _OperationPipeline<N>::_awaitWork(Range& range) -> std::optional<Work> {
  for (;;) {
    for (int scans = 0; scans < kScansBeforeSleep; ++scans) {
      if (const std::optional<Work> work = _scan(range); work || _finished) return work;
      std::this_thread::yield();
    }
    // Announce first, then look once more: progress either shows in this scan, or comes after the
    // announcement and sends a wake-up.
    std::unique_lock lock(_mutex);
    _hasWaiters = true;
    if (const std::optional<Work> work = _scan(range); work || _finished) return work;
    _idleCond.wait(lock);
  }
}

// Asks the operations of the range for a job, downstream first, which drains the chain and keeps
// the rows in flight in the cache.
template <unsigned N>
auto _OperationPipeline<N>::_scan(Range& range) -> std::optional<Work> {
  size_t i = range.high;
  while (!_finished) {
    RowOperationBase::Jobs jobs;
    const Answer answer = _ops[i]->_request(_batch, jobs);
    if (answer == Answer::kGranted) return Work{_ops[i], jobs};

    if (answer == Answer::kExhausted && i + 1 == _ops.size()) {
      _finished = true;
    } else if (answer == Answer::kExhausted) {
      range = {i + 1, std::max(range.high, i + 1)};
      i = range.high;
    } else if (answer == Answer::kHeldBackByConsumer && i == range.high) {
      i = ++range.high;
    } else if (i > range.low) {
      --i;
    } else {
      break;
    }
  }
  return std::nullopt;
}

template <unsigned N>
void _OperationPipeline<N>::_wakeWaiters() {
  if (!_hasWaiters) return;
  {
    const std::lock_guard lock(_mutex);
    _hasWaiters = false;
  }
  _idleCond.notify_all();
}

template class _OperationPipeline<8>;
template class _OperationPipeline<4>;

}  // namespace mfnr
