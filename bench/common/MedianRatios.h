// What the benchmark programs share for their closing tables: a console
// reporter that keeps, per benchmark, the value of every repetition (its real
// time per iteration, or a named counter) and hands back their median, so a
// ratio is a ratio of two medians rather than of two lucky samples; and the
// command line with default repetitions put in front of the user's own.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace bench {

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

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
      if (run.error_occurred) continue;
      const std::string key = Key(run);
      if (run.run_type == Run::RT_Iteration) {
        times_[key].push_back(run.GetAdjustedRealTime());
        for (const auto& [name, counter] : run.counters) counters_[key + "#" + name].push_back(counter.value);
      } else if (run.aggregate_name == "median") {
        // Only aggregates reach the reporter with --benchmark_report_aggregates_only.
        aggregateTimes_[key] = run.GetAdjustedRealTime();
        for (const auto& [name, counter] : run.counters) aggregateCounters_[key + "#" + name] = counter.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The median real time per iteration (in the benchmark's time unit), 0
  // when the benchmark did not run.
  double MedianTime(const std::string& key) const { return Find(times_, aggregateTimes_, key); }
  // The median of a counter over the repetitions, 0 when absent.
  double MedianCounter(const std::string& key, const std::string& counter) const {
    return Find(counters_, aggregateCounters_, key + "#" + counter);
  }
  // Every repetition's value of a counter, in the order they ran.
  std::vector<double> Counters(const std::string& key, const std::string& counter) const {
    auto it = counters_.find(key + "#" + counter);
    return it == counters_.end() ? std::vector<double>{} : it->second;
  }

 private:
  static double Find(const std::map<std::string, std::vector<double>>& all,
                     const std::map<std::string, double>& aggregates, const std::string& key) {
    if (auto it = aggregates.find(key); it != aggregates.end()) return it->second;
    auto it = all.find(key);
    return it == all.end() ? 0 : Median(it->second);
  }

  std::map<std::string, std::vector<double>> times_;
  std::map<std::string, std::vector<double>> counters_;
  std::map<std::string, double> aggregateTimes_;
  std::map<std::string, double> aggregateCounters_;
};

// argv with `defaults` before the user's arguments, so that a flag given on
// the command line wins. The strings must outlive the returned vector.
inline std::vector<char*> WithDefaults(int argc, char** argv, std::initializer_list<const char*> defaults) {
  std::vector<char*> args{argv[0]};
  for (const char* flag : defaults) args.push_back(const_cast<char*>(flag));
  args.insert(args.end(), argv + 1, argv + argc);
  return args;
}

}  // namespace bench
