#pragma once

#include <atomic>
#include <cstdint>

#include "mfnr/platform/memory_geometry.h"

namespace mfnr {

// One stage of an image computation, cut into jobs: usually a row each, sometimes a few rows or the
// whole image. An _OperationPipeline chains operations and schedules their jobs.
class RowOperationBase {
 public:
  static constexpr unsigned kWindow = 8;
  static constexpr unsigned kMaxWindow = 32;

  struct Schedule {
    // The number of jobs.
    int rows;
    // Job r starts only when all up to r - window are complete, so the jobs in flight differ modulo
    // the window and each can own scratch slot r % window. With 1 they run in order.
    unsigned window = kWindow;
    // Job r starts only when the producer's jobs up to (r + margin) * its rows / rows are complete.
    unsigned margin = 0;
  };

  RowOperationBase(const RowOperationBase&) = delete;
  RowOperationBase& operator=(const RowOperationBase&) = delete;
  virtual ~RowOperationBase() = default;

  // Called before any job of a run, on the thread that starts it.
  virtual void preprocess() {}
  // Computes one job. Jobs run concurrently and under no lock, so each writes only what it owns.
  virtual void perform(unsigned row) = 0;
  // Called after the last job, by the thread that completed it; may read all that the jobs wrote.
  virtual void postprocess() {}

 protected:
  explicit RowOperationBase(Schedule schedule);

 private:
  template <unsigned N>
  friend class _OperationPipeline;

  enum class Answer { kGranted, kExhausted, kWindowFull, kInputNotReady, kHeldBackByConsumer };

  struct alignas(8) Progress {
    uint32_t doneRows;  // jobs completed without a gap from job 0
    uint32_t doneMask;  // bit k: job doneRows + k completed ahead of an earlier one
  };

  struct Jobs {
    uint32_t first;
    uint32_t count;
  };

  void _reset();
  // Hands out the next jobs, up to `batch` of them, or says what stands in the way of the first.
  Answer _request(unsigned batch, Jobs& jobs);
  Answer _judge(uint64_t row) const;
  // Records jobs as complete. True if doneRows advanced, which may release other jobs.
  bool _complete(Jobs jobs);

  const uint32_t _rows;
  const uint32_t _window;
  const uint32_t _margin;
  const RowOperationBase* _producer = nullptr;
  const RowOperationBase* _consumer = nullptr;

  // Whoever reads a count also sees the pixels of the jobs counted. All accesses are sequentially
  // consistent, which lets the pipeline go to sleep on them without missing a change. They change
  // with every job, so they keep off the cache lines that the jobs only read.
  struct alignas(kCacheLineBytes) {
    std::atomic<uint32_t> nextRow{0};
    std::atomic<Progress> progress{Progress{0, 0}};
  } _counters;
  static_assert(std::atomic<Progress>::is_always_lock_free);
};

}  // namespace mfnr
