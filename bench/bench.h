// Shared pieces of the benchmark program: the one results table every
// measurement adds its rows to, and the few statistics they report.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zebench {

using Clock = std::chrono::steady_clock;

enum class Verdict { Met, Missed, None };

struct Row {
  std::string measure;
  std::string result;
  std::string target;
  Verdict verdict = Verdict::None;
  std::string detail;
};

class Table {
 public:
  void Add(Row row) { rows_.push_back(std::move(row)); }
  // Every row of another table, each measure headed by `prefix`.
  void AddAll(const Table& other, const std::string& prefix) {
    for (Row row : other.rows_) {
      row.measure = prefix + row.measure;
      Add(std::move(row));
    }
  }
  void Print() const;

 private:
  std::vector<Row> rows_;
};

struct Options {
  int startRuns = 30;
  int keyRuns = 30;
  // Runs of the computer's one-second pause, idle and again under load.
  int pauseRuns = 12;
  int calibrations = 10;  // fresh starts of the delay, each calibrated
  double idleSeconds = 10.0;
  // A second build of the program measured the same way: the static one.
  std::string staticProgram;
};

void RunDelayBenchmarks(const Options& options, Table& table);
void RunEngineBenchmarks(Table& table);
void RunProgramBenchmarks(const Options& options, Table& table);

// Progress lines go to standard error, so that standard output is the table.
void Progress(const std::string& line);

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

inline double Min(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
}

inline double Max(const std::vector<double>& v) {
  return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
}

inline double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// printf into a std::string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Heap allocations made by the whole benchmark program so far.
std::uint64_t AllocationCount();

}  // namespace zebench
