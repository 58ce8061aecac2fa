// What the benchmark programs share: repetitions by default, a reporter that
// keeps each benchmark's median for the ratio table a program prints at the
// end (by function name from the median row, or by name and arguments as the
// median of every repetition's value, so a ratio is a ratio of two medians
// rather than of two lucky samples), and the guarded ratio of two times.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace bench {

// argv with `defaults` before the user's arguments, so that a flag given on
// the command line wins. The strings must outlive the returned vector.
inline std::vector<char*> WithDefaults(int argc, char** argv, std::initializer_list<const char*> defaults) {
  std::vector<char*> args{argv[0]};
  for (const char* flag : defaults) args.push_back(const_cast<char*>(flag));
  args.insert(args.end(), argv + 1, argv + argc);
  return args;
}

// Initialises Google Benchmark with `defaults` before the command line's
// flags; false when the command line has a flag it does not know.
inline bool InitializeWithDefaults(int argc, char** argv, std::initializer_list<const char*> defaults) {
  std::vector<char*> args = WithDefaults(argc, argv, defaults);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  return !benchmark::ReportUnrecognizedArguments(count, args.data());
}

// Initialises Google Benchmark with `repetitions` runs of every benchmark,
// reporting their aggregates only, unless the command line says otherwise
// (its flags come after these and win).
inline void InitializeWithRepetitions(int argc, char** argv, int repetitions) {
  const std::string flag = "--benchmark_repetitions=" + std::to_string(repetitions);
  std::vector<char*> args =
      WithDefaults(argc, argv, {flag.c_str(), "--benchmark_report_aggregates_only=true"});
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}

// The median of `values`, 0 when there are none.
inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The console reporter, keeping each benchmark's median row by its function
// name (or its last row when it ran without repetitions), and by its key (name
// and arguments) every repetition's real time and counters. A benchmark that
// did not run reads as 0.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  // A run's key: the registered name and its arguments ("BM_Codec/1024/1").
  static std::string Key(const Run& run) {
    std::string key = run.run_name.function_name;
    if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
    return key;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      rows_.insert_or_assign(run.run_name.function_name, run);
      if (run.error_occurred) continue;
      const std::string key = Key(run);
      if (run.run_type == Run::RT_Iteration) {
        times_[key].push_back(run.GetAdjustedRealTime());
        for (const auto& [name, counter] : run.counters) counters_[key + "#" + name].push_back(counter.value);
      } else {
        // Only aggregates reach the reporter with --benchmark_report_aggregates_only.
        aggregateTimes_[key] = run.GetAdjustedRealTime();
        for (const auto& [name, counter] : run.counters) aggregateCounters_[key + "#" + name] = counter.value;
      }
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

  // The median real time per iteration over the repetitions of the benchmark
  // with this key (in its time unit).
  double MedianTime(const std::string& key) const { return FindMedian(times_, aggregateTimes_, key); }
  // The median of a counter over the repetitions of the benchmark with this key.
  double MedianCounter(const std::string& key, const std::string& counter) const {
    return FindMedian(counters_, aggregateCounters_, key + "#" + counter);
  }
  // Every repetition's value of a counter, in the order they ran.
  std::vector<double> Counters(const std::string& key, const std::string& counter) const {
    auto it = counters_.find(key + "#" + counter);
    return it == counters_.end() ? std::vector<double>{} : it->second;
  }

 private:
  const Run* Find(const std::string& name) const {
    auto it = rows_.find(name);
    return it == rows_.end() ? nullptr : &it->second;
  }
  static double FindMedian(const std::map<std::string, std::vector<double>>& all,
                           const std::map<std::string, double>& aggregates, const std::string& key) {
    if (auto it = aggregates.find(key); it != aggregates.end()) return it->second;
    auto it = all.find(key);
    return it == all.end() ? 0 : Median(it->second);
  }

  std::map<std::string, Run> rows_;
  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, std::vector<double>> counters_;
  std::map<std::string, double> aggregateTimes_;
  std::map<std::string, double> aggregateCounters_;
};

// Runs what is registered, reporting through a MedianReporter, hands that to
// `print` and shuts Google Benchmark down; the program's exit code.
template <class Print>
int RunWithMedians(Print print) {
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  print(reporter);
  benchmark::Shutdown();
  return 0;
}

// a / b, or 0 when b is not a positive time (a benchmark that did not run).
inline double Ratio(double a, double b) {
  return b > 0 ? a / b : 0.0;
}

}  // namespace bench
