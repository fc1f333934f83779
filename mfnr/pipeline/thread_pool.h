#pragma once

#include <sys/types.h>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "mfnr/platform/immortal.h"

namespace mfnr {

// The process-wide pool of N workers, started when the library is loaded and joined when it is
// unloaded or the process exits. There are two: of 8 and of 4.
template <unsigned N>
class _ThreadPool {
 public:
  // Has every worker call `task` once, and sleeps until all have returned. Concurrent callers take
  // turns. The task must not throw, nor call run() of the pool that runs it. Once the workers
  // have left, the caller calls it instead, once: so it must not count on a second thread.
  static void run(const std::function<void()>& task);

 private:
  static_assert(N >= 1 && N <= 32, "each worker owns one bit of _runMask");

  // Starts and stops the workers. The pool outlives them, for the threads that exit() finds in it.
  struct Lifetime {
    Lifetime() { immortal<_ThreadPool>(); }
    ~Lifetime() { immortal<_ThreadPool>()._stop(); }
  };
  friend _ThreadPool& immortal<_ThreadPool>();

  _ThreadPool();

  void _stop();
  void _run(const std::function<void()>& task);
  void _workerThread(uint32_t bit);

  static Lifetime _lifetime;

  std::mutex _turnMutex;  // held by the one caller whose task is running
  std::mutex _mutex;      // guards the three fields below the condition variables
  std::condition_variable _workCond;
  std::condition_variable _doneCond;
  const std::function<void()>* _task = nullptr;
  uint32_t _runMask = 0;  // the workers that have yet to return from the task
  bool _stopping = false;
  std::array<std::thread, N> _workers;
  const pid_t _process;  // that has the workers
};

extern template class _ThreadPool<8>;
extern template class _ThreadPool<4>;

}  // namespace mfnr
