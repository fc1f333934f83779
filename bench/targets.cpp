// Runs the benchmarks, then holds their results against the library's targets.

#include <cstdio>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

namespace {

// `result` / `yardstick` should not exceed `limit`.
struct Target {
  const char* what;
  const char* result;
  const char* yardstick;
  double limit;
};

constexpr char kAbsolute[] = "1";

constexpr Target kTargets[] = {
    {"capture / burst copy", "wholeCapture", "burstCopy", 30},
    {"registration / burst copy", "registration", "burstCopy", 2.5},
    {"fusion / burst copy", "fusion", "burstCopy", 12},
    {"warp / cv::warpPerspective", "warp", "opencvWarp", 0.5},
    {"shrink by 4 / cv::resize", "shrink", "opencvShrink", 1},
    {"box filter / cv::blur", "boxFilter", "opencvBoxFilter", 1},
    {"correlation / cv::matchTemplate", "correlation", "opencvCorrelation", 0.1},
    {"48 / 12 megapixels", "wholeCapture48", "wholeCapture", 4.4},
    {"peak beyond the planes, MB", "peakMB", kAbsolute, 72},
    {"growth over 100 captures, MB", "growthMB", kAbsolute, 0.5},
};

class TargetReporter final : public benchmark::ConsoleReporter {
 public:
  TargetReporter() : ConsoleReporter(OO_None) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (!run.error_occurred && run.repetitions > 1 && run.aggregate_name != "median") continue;
      ConsoleReporter::ReportRuns({run});
      if (run.error_occurred) continue;
      _results[run.run_name.function_name] = run.GetAdjustedRealTime();
      for (const auto& [name, counter] : run.counters) _results[name] = counter;
    }
  }

  void Finalize() override {
    std::printf("\n%-32s %9s %9s\n", "", "measured", "at most");
    for (const Target& target : kTargets) {
      if (!_results.contains(target.result) || !_results.contains(target.yardstick)) continue;
      const double ratio = _results[target.result] / _results[target.yardstick];
      std::printf("%-32s %9.3f %9.3g%s\n", target.what, ratio, target.limit,
                  ratio <= target.limit ? "" : "  MISSED");
    }
  }

 private:
  std::map<std::string, double> _results{{kAbsolute, 1.0}};
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TargetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}
