/*
 * Hands out the rows of an operation to several threads without a lock. _request claims rows by
 * advancing nextRow as far as _judge allows; _complete takes finished jobs in whatever order they
 * arrive and moves doneRows over the gapless start. The call that closes the last gap also runs
 * postprocess. _reset must precede each run.
 */
#include "mfnr/pipeline/row_operation.h"

#include <bit>
#include <cassert>

namespace mfnr {

RowOperationBase::RowOperationBase(Schedule schedule)
    : _rows(schedule.rows), _window(schedule.window), _margin(schedule.margin) {
  assert(schedule.rows >= 0 && _window >= 1 && _window <= kMaxWindow);
}

void RowOperationBase::_reset() {
  _counters.nextRow = 0;
  _counters.progress = Progress{0, 0};
}

RowOperationBase::Answer RowOperationBase::_request(unsigned batch, Jobs& jobs) {
  uint32_t next = _counters.nextRow;
  do {
    if (const Answer answer = _judge(next); answer != Answer::kGranted) return answer;
    jobs = {next, 1};
    while (jobs.count < batch && _judge(next + jobs.count) == Answer::kGranted) ++jobs.count;
  } while (!_counters.nextRow.compare_exchange_weak(next, next + jobs.count));
  return Answer::kGranted;
}

// Counters only grow, so a value that is stale by the time it is used can delay a job, but never
// release one before its input. Counts of different operations are compared by cross-multiplying.
RowOperationBase::Answer RowOperationBase::_judge(uint64_t row) const {
  if (row >= _rows) return Answer::kExhausted;

  const uint64_t done = _counters.progress.load().doneRows;
  if (row >= done + _window) return Answer::kWindowFull;

  if (_producer) {
    const uint64_t produced = _producer->_counters.progress.load().doneRows;
    // With 100 producer rows, 50 rows here and a margin of 1, row 10 waits until more than 22 rows
    // are produced.
    if (produced < _producer->_rows && produced * _rows <= _producer->_rows * (row + _margin)) {
      return Answer::kInputNotReady;
    }
  }
  if (_consumer) {
    const uint64_t reach =
        uint64_t{_consumer->_counters.nextRow} + _consumer->_window + _consumer->_margin;
    if (done * _consumer->_rows > _rows * reach) return Answer::kHeldBackByConsumer;
  }
  return Answer::kGranted;
}

bool RowOperationBase::_complete(Jobs jobs) {
  const uint64_t ones = (uint64_t{1} << jobs.count) - 1;
  Progress before = _counters.progress;
  Progress after;
  do {
    // Bit k stands for row doneRows + k. If 4 rows are done and row 5 is marked, finishing row 4
    // gives binary 11, so doneRows becomes 6.
    const uint64_t mask = before.doneMask | ones << (jobs.first - before.doneRows);
    const int gapless = std::countr_one(mask);
    after = {before.doneRows + gapless, static_cast<uint32_t>(mask >> gapless)};
  } while (!_counters.progress.compare_exchange_weak(before, after));

  if (after.doneRows == _rows) postprocess();
  return after.doneRows != before.doneRows;
}

}  // namespace mfnr
