#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mfnr {

// The process-wide pool of N workers, started when the library is loaded and joined when it is
// unloaded. There are two: of 8 and of 4.
template <unsigned N>
class _ThreadPool {
 public:
  // Has every worker call `task` once, and sleeps until all have returned. Concurrent callers take
  // turns. The task must not throw, nor call run() of the pool that runs it.
  static void run(const std::function<void()>& task);

 private:
  static_assert(N >= 1 && N <= 32, "each worker owns one bit of _runMask");

  _ThreadPool();
  ~_ThreadPool();

  void _run(const std::function<void()>& task);
  void _workerThread(uint32_t bit);

  static _ThreadPool _instance;

  std::mutex _turnMutex;  // held by the one caller whose task is running
  std::mutex _mutex;      // guards the three fields below the condition variables
  std::condition_variable _workCond;
  std::condition_variable _doneCond;
  const std::function<void()>* _task = nullptr;
  uint32_t _runMask = 0;  // the workers that have yet to return from the task
  bool _stopping = false;
  std::vector<std::thread> _workers;
};

extern template class _ThreadPool<8>;
extern template class _ThreadPool<4>;

}  // namespace mfnr
