#include "mfnr/pipeline/thread_pool.h"

#include <pthread.h>
#include <unistd.h>

namespace mfnr {

template <unsigned N>
typename _ThreadPool<N>::Lifetime _ThreadPool<N>::_lifetime;

template <unsigned N>
_ThreadPool<N>::_ThreadPool() : _process(getpid()) {
  for (unsigned i = 0; i < N; ++i) {
    _workers[i] = std::thread(&_ThreadPool::_workerThread, this, uint32_t{1} << i);
  }
}

template <unsigned N>
void _ThreadPool<N>::_stop() {
  // A forked child has no workers, and may have inherited the mutex locked.
  if (getpid() != _process) return;
  {
    const std::lock_guard lock(_mutex);
    _stopping = true;
  }
  _workCond.notify_all();
  for (std::thread& worker : _workers) worker.join();
}

template <unsigned N>
void _ThreadPool<N>::run(const std::function<void()>& task) {
  immortal<_ThreadPool>()._run(task);
}

template <unsigned N>
void _ThreadPool<N>::_run(const std::function<void()>& task) {
  const std::lock_guard turn(_turnMutex);
  std::unique_lock lock(_mutex);
  if (_stopping) {
    lock.unlock();
    task();
    return;
  }
  _task = &task;
  _runMask = ~uint32_t{0} >> (32 - N);
  // Unlocked, the first worker to wake need not wait until the last has been woken.
  lock.unlock();
  _workCond.notify_all();
  lock.lock();
  _doneCond.wait(lock, [&] { return _runMask == 0; });
}

template <unsigned N>
void _ThreadPool<N>::_workerThread(uint32_t bit) {
  pthread_setname_np(pthread_self(), "zu_thread");

  std::unique_lock lock(_mutex);
  for (;;) {
    _workCond.wait(lock, [&] { return (_runMask & bit) != 0 || _stopping; });
    // A task that was handed out is run even when stopping: its caller waits for it.
    if ((_runMask & bit) == 0) return;

    lock.unlock();
    (*_task)();
    lock.lock();

    _runMask &= ~bit;
    if (_runMask == 0) _doneCond.notify_all();
  }
}

template class _ThreadPool<8>;
template class _ThreadPool<4>;

}  // namespace mfnr
