// A benchmark's main: runs the registered benchmarks with the usual console report, keeping each
// run's real time (microseconds) and counters by function and argument, then prints a summary
// that sets them side by side (a ratio against a baseline measured in the same run).
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tinto {

class TimedRuns : public benchmark::ConsoleReporter {
 public:
  struct Result {
    double time = 0;                          // adjusted real time, in the benchmark's unit
    std::map<std::string, double> counters;
  };
  using ByArgs = std::map<std::string, Result>;  // "512", "60", "" for no argument

  explicit TimedRuns(std::function<void(const TimedRuns&)> summary) : summary_(std::move(summary)) {}

  /// The runs of a function ("tinto::fastStamp"), by argument; empty when it did not run.
  const ByArgs& of(const std::string& function) const {
    static const ByArgs none;
    auto it = runs_.find(function);
    return it == runs_.end() ? none : it->second;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      Result& out = runs_[r.run_name.function_name][r.run_name.args];
      out.time = r.GetAdjustedRealTime();
      for (const auto& [name, counter] : r.counters) out.counters[name] = counter.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    summary_(*this);
  }

 private:
  std::function<void(const TimedRuns&)> summary_;
  std::map<std::string, ByArgs> runs_;
};

/// Runs every registered benchmark and then `summary`; the exit status of main.
inline int runBenchmarks(int argc, char** argv, std::function<void(const TimedRuns&)> summary) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimedRuns reporter(std::move(summary));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace tinto
