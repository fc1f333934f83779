/*
 * Tests the row scheduler from the inside: Probe operations assert, while they run, that the jobs
 * they depend on have finished. runChain builds a pipeline from a list of schedules, links each
 * Probe to the one before it and runs it in parallel or in sequence. The tests repeat these chains
 * under several batch sizes, concurrent callers and a single core. Others cover the reach of a
 * producer, exceptions and the thread pools themselves.
 */
#include "mfnr/pipeline/operation_pipeline.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <latch>
#include <new>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "mfnr/pipeline/thread_pool.h"

namespace mfnr::test {
namespace {

using Schedule = RowOperationBase::Schedule;
using testing::Each;

// Checks from inside its jobs what the scheduler promises. Its marks are plain memory, so that the
// thread sanitizer also checks that a job sees what the jobs before it wrote.
class Probe final : public RowOperationBase {
 public:
  Probe(Schedule schedule, const Probe* producer)
      : RowOperationBase(schedule), _schedule(schedule), _input(producer), _runs(schedule.rows) {}

  void preprocess() override { std::ranges::fill(_runs, 0); }

  void perform(unsigned row) override {
    if (row >= _schedule.window) {
      EXPECT_EQ(_runs[row - _schedule.window], 1) << "window of job " << row;
    }
    // A producer without rows leaves nothing to wait for.
    if (_input && !_input->_runs.empty()) {
      const size_t inputs = _input->_runs.size();
      // Row 10 of 200 with margin 1, fed by 401 rows, needs input 11 * 401 / 200 = 22 and those
      // before it. The last rows are held to the producer's final row.
      const size_t last = std::min((row + _schedule.margin) * inputs / _runs.size(), inputs - 1);
      // Looking back one window is enough: a finished job implies that the job one window before
      // it has finished too, and so on down to row 0. The inner minimum keeps the unsigned index
      // from wrapping below 0.
      for (size_t i = last - std::min<size_t>(last, kMaxWindow); i <= last; ++i) {
        EXPECT_EQ(_input->_runs[i], 1) << "input " << i << " of job " << row;
      }
    }
    // Now and then a job is slow enough for the other workers to fall asleep.
    if (row % 97 == 13) std::this_thread::sleep_for(std::chrono::microseconds(300));
    // Marked after the delay, so that a job started too early still finds 0 here.
    ++_runs[row];
  }

  void postprocess() override {
    EXPECT_THAT(_runs, Each(1));
    ++postprocessed;
  }

  int postprocessed = 0;

 private:
  Schedule _schedule;
  const Probe* _input;
  std::vector<int> _runs;
};

// A single number is a row count with default window and margin. The chains mix row counts that do
// not divide each other, windows of 1, wide margins and operations without rows.
const std::vector<std::vector<Schedule>> kChains = {
    {},
    {{.rows = 500, .window = 32}},
    {{300}, {300}, {.rows = 300, .margin = 5}},
    {{401}, {.rows = 200, .margin = 1}, {.rows = 13, .margin = 2}, {333}},
    {{.rows = 150, .window = 1}, {.rows = 150, .margin = 40}, {.rows = 150, .window = 1}},
    {{0}, {50}, {0}, {70}, {0}},
    {{120}, {.rows = 60, .window = 1, .margin = 1}, {.rows = 1, .window = 1, .margin = 60}, {120}},
};

template <unsigned N>
void runChain(const std::vector<Schedule>& chain, unsigned batch = 1, bool parallel = true) {
  _OperationPipeline<N> pipeline(batch);
  std::vector<Probe*> probes;
  for (const Schedule& schedule : chain) {
    Probe* producer = probes.empty() ? nullptr : probes.back();
    probes.push_back(&pipeline.template addOperation<Probe>(schedule, producer));
  }
  parallel ? pipeline.run() : pipeline.runSequential();
  for (size_t i = 0; i < chain.size(); ++i) {
    // A parallel run skips postprocess for an operation without rows, while a sequential run calls
    // it all the same.
    EXPECT_EQ(probes[i]->postprocessed, chain[i].rows > 0 || !parallel) << "operation " << i;
  }
}

void runAllChains() {
  for (const auto& chain : kChains) {
    for (const unsigned batch : {1u, kShortJobBatch, RowOperationBase::kMaxWindow}) {
      runChain<8>(chain, batch);
      runChain<4>(chain, batch);
    }
  }
}

// Confines every worker to the given processors.
void setWorkerAffinity(const cpu_set_t& cpus) {
  // Process id 0 means the calling thread, so the task has to run on every worker of a pool.
  const auto pin = [&] { EXPECT_EQ(sched_setaffinity(0, sizeof cpus, &cpus), 0); };
  _ThreadPool<8>::run(pin);
  _ThreadPool<4>::run(pin);
}

TEST(ThreadPool, AllWorkersRunTheTaskAtOnceAndBothPoolsCanOverlap) {
  // Opens when all 8 + 4 workers wait in it at the same moment. If a worker were left out, or one
  // pool waited for the other, the test would hang.
  std::latch everyone(12);
  const auto meet = [&] { everyone.arrive_and_wait(); };
  const std::jthread other([&] { _ThreadPool<4>::run(meet); });
  _ThreadPool<8>::run(meet);
}

TEST(OperationPipeline, EveryJobRunsOnceAndAfterItsInput) {
  for (int round = 0; round < 8; ++round) runAllChains();
  for (const auto& chain : kChains) runChain<4>(chain, 1, false);
}

TEST(OperationPipeline, ConcurrentCallersTakeTurns) {
  std::vector<std::jthread> callers;
  for (int i = 0; i < 6; ++i) callers.emplace_back(runAllChains);
}

TEST(OperationPipeline, AllWorkersCanShareOneCore) {
  cpu_set_t all, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  setWorkerAffinity(one);
  runAllChains();
  // Gives the workers their processors back, since the pools outlive this test.
  setWorkerAffinity(all);
}

TEST(OperationPipeline, RowCountsWhoseProductExceeds32BitsStayInOrder) {
  // 70,000 * 70,000 is 4.9 billion, above the 4.29 billion that 32 bits can hold.
  runChain<4>({{70'000}, {.rows = 70'000, .margin = 1}});
}

template <typename Body>
class RowOpLambda final : public RowOperationBase {
 public:
  RowOpLambda(Schedule schedule, Body body) : RowOperationBase(schedule), _body(body) {}
  void perform(unsigned row) override { _body(row); }

 private:
  Body _body;
};

TEST(OperationPipeline, AProducerStaysWithinReachOfItsConsumer) {
  constexpr unsigned kMargin = 3;
  constexpr unsigned kWindow = RowOperationBase::kWindow;
  std::atomic<unsigned> consumed = 0;
  // Beyond the consumer's one job in flight: its window and margin, and the producer's window.
  RowOpLambda producer({400},
                       [&](unsigned row) { EXPECT_LE(row, consumed + 1 + 1 + kMargin + kWindow); });
  RowOpLambda consumer({.rows = 400, .window = 1, .margin = kMargin}, [&](unsigned) {
    // Slows the consumer down, so that the producer would run ahead if nothing held it back.
    std::this_thread::sleep_for(std::chrono::microseconds(20));
    ++consumed;
  });
  _OperationPipeline<8> pipeline;
  pipeline.addOperation(producer);
  pipeline.addOperation(consumer);
  pipeline.run();
  EXPECT_EQ(consumed, 400u);
}

TEST(OperationPipeline, AJobsExceptionReachesTheCallerAndSparesThePool) {
  // With a window of 1 the jobs run one after another, so the throw comes in the middle of the
  // run. The chains afterwards show that the workers still take tasks.
  RowOpLambda failing({.rows = 100, .window = 1}, [](unsigned row) {
    if (row == 50) throw std::bad_alloc();
  });
  _OperationPipeline<8> pipeline;
  pipeline.addOperation(failing);
  EXPECT_THROW(pipeline.run(), std::bad_alloc);
  runAllChains();
}

}  // namespace
}  // namespace mfnr::test
