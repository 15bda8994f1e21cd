// What every benchmark program here shares: a private $NERIMO_PREFIX for the
// run, a reporter that keeps each run's rate so the program can print our
// rate beside the limit's and their ratio after the runs, and the timing of
// programs that measure rounds themselves.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace bench {

class PrivatePrefix {
public:
  PrivatePrefix() {
    std::string name = (std::filesystem::temp_directory_path() / "nerimo-bench-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
    ::setenv("NERIMO_PREFIX", path_.c_str(), 1);
  }
  ~PrivatePrefix() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  PrivatePrefix(const PrivatePrefix&) = delete;
  PrivatePrefix& operator=(const PrivatePrefix&) = delete;

  const std::filesystem::path& Path() const { return path_; }

private:
  std::filesystem::path path_;
};

// Keeps the rate named by `counter` ("items_per_second", "bytes_per_second")
// of every run, under the run's full name and under its function's name.
// With --benchmark_repetitions both names hold the median, and each summary
// row its own rate under its own name ("..._mean"): the summary rows share
// the run's names, and a spread (stddev, cv) must never stand for a rate.
class RateReporter : public benchmark::ConsoleReporter {
public:
  explicit RateReporter(std::string counter = "items_per_second") : counter_(std::move(counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto found = run.counters.find(counter_);
      if (found == run.counters.end()) continue;
      const double rate = found->second.value;
      rates[run.benchmark_name()] = rate;
      if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median") {
        rates[run.run_name.str()] = rate;
        rates[run.run_name.function_name] = rate;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> rates;

private:
  std::string counter_;
};

// Each side's growth in time per run from an input to one ten times larger
// (10 for a side that stays linear), one beside the other.
inline void PrintGrowth(const char* what, double oursSmall, double oursLarge, double limitSmall, double limitLarge) {
  std::printf("%s growth per 10x: ours %.1f, limit %.1f\n", what, oursLarge / oursSmall, limitLarge / limitSmall);
}

// Growth in cost per run from an input to one ten times larger, from the
// rates (items per second) at the two sizes: 10 for a side that stays linear.
inline double CostGrowthFromRates(double smallRate, double largeRate) {
  return largeRate > 0 ? 10 * smallRate / largeRate : 0.0;
}

inline double ProcessorSeconds(const rusage& usage) {
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// This process's processor seconds so far, every thread's.
inline double OwnProcessorSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return ProcessorSeconds(usage);
}

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The upper median of rounds; 0 for none.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace bench
