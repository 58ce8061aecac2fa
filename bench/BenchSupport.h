// What the benchmark programs share: repetitions by default, a reporter that
// keeps each benchmark's median row for the ratio table a program prints at
// the end, and the guarded ratio of two times.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// Initialises Google Benchmark with `repetitions` runs of every benchmark,
// reporting their aggregates only, unless the command line says otherwise
// (its flags come after these and win).
inline void InitializeWithRepetitions(int argc, char** argv, int repetitions) {
  static std::string flag;
  flag = "--benchmark_repetitions=" + std::to_string(repetitions);
  std::vector<char*> args{argv[0], flag.data(), const_cast<char*>("--benchmark_report_aggregates_only=true")};
  args.insert(args.end(), argv + 1, argv + argc);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}

// The console reporter, keeping each benchmark's median row by its function
// name (or its last row when it ran without repetitions). A benchmark that did
// not run reads as 0.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      rows_.insert_or_assign(run.run_name.function_name, run);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Real time per iteration, in the benchmark's own time unit.
  double RealTime(const std::string& name) const {
    const Run* run = Find(name);
    return run ? run->GetAdjustedRealTime() : 0.0;
  }
  // Processor time per iteration, in the benchmark's own time unit.
  double CpuTime(const std::string& name) const {
    const Run* run = Find(name);
    return run ? run->GetAdjustedCPUTime() : 0.0;
  }
  // Real time per iteration in nanoseconds, whatever the benchmark's unit.
  double RealNanoseconds(const std::string& name) const {
    const Run* run = Find(name);
    return run ? run->GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run->time_unit) : 0.0;
  }
  // A counter the benchmark set, as reported.
  double Counter(const std::string& name, const std::string& counter) const {
    const Run* run = Find(name);
    if (!run) return 0.0;
    auto it = run->counters.find(counter);
    return it == run->counters.end() ? 0.0 : it->second.value;
  }

 private:
  const Run* Find(const std::string& name) const {
    auto it = rows_.find(name);
    return it == rows_.end() ? nullptr : &it->second;
  }
  std::map<std::string, Run> rows_;
};

// a / b, or 0 when b is not a positive time (a benchmark that did not run).
inline double Ratio(double a, double b) {
  return b > 0 ? a / b : 0.0;
}

}  // namespace bench
