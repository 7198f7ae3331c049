// The benchmark program: runs every measurement and prints one table with
// each figure beside its target.
//
//   ze_bench [--quick] [--only=delays|engine|program] [--static=ZE]
//
// --quick cuts the runs for a rough look; --static names the static build of
// ze, whose program figures are measured too.

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string_view>

#include "bench.h"

namespace zebench {
namespace {

std::atomic<std::uint64_t> allocations{0};

const char* VerdictText(Verdict v) {
  switch (v) {
    case Verdict::Met:
      return "ok";
    case Verdict::Missed:
      return "MISSED";
    case Verdict::None:
      break;
  }
  return "";
}

// Display width of UTF-8 text, counting every character as one column.
std::size_t Width(const std::string& s) {
  std::size_t w = 0;
  for (unsigned char c : s) {
    if ((c & 0xC0) != 0x80) ++w;
  }
  return w;
}

std::string Pad(const std::string& s, std::size_t width) {
  std::size_t w = Width(s);
  return w >= width ? s : s + std::string(width - w, ' ');
}

}  // namespace

std::uint64_t AllocationCount() {
  return allocations.load(std::memory_order_relaxed);
}

std::string Format(const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

void Progress(const std::string& line) {
  std::cerr << "  .. " << line << std::endl;
}

void Table::Print() const {
  const std::string heads[5] = {"Measure", "Result", "Target", "", "Detail"};
  std::size_t widths[5];
  for (int i = 0; i < 5; ++i) widths[i] = Width(heads[i]);
  for (const Row& r : rows_) {
    const std::string cells[5] = {r.measure, r.result, r.target, VerdictText(r.verdict), r.detail};
    for (int i = 0; i < 5; ++i) widths[i] = std::max(widths[i], Width(cells[i]));
  }
  auto line = [&](const std::string(&cells)[5]) {
    std::string out;
    for (int i = 0; i < 5; ++i) {
      out += i == 4 ? cells[i] : Pad(cells[i], widths[i]);
      if (i < 4) out += "  ";
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    std::cout << out << '\n';
  };
  line(heads);
  std::size_t total = 8;
  for (std::size_t w : widths) total += w;
  std::cout << std::string(total, '-') << '\n';
  for (const Row& r : rows_) {
    const std::string cells[5] = {r.measure, r.result, r.target, VerdictText(r.verdict), r.detail};
    line(cells);
  }
  std::cout.flush();
}

}  // namespace zebench

// Counting every heap allocation lets the engine's figures show that a move
// allocates nothing.
void* operator new(std::size_t size) {
  zebench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

int main(int argc, char** argv) {
  zebench::Options options;
  std::string_view only;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--quick") {
      options.startRuns = 5;
      options.keyRuns = 5;
      options.pauseRuns = 3;
      options.calibrations = 3;
      options.idleSeconds = 2.0;
    } else if (a.starts_with("--only=")) {
      only = a.substr(7);
    } else if (a.starts_with("--static=")) {
      options.staticProgram = a.substr(9);
    } else {
      std::cerr << "usage: ze_bench [--quick] [--only=delays|engine|program] [--static=ZE]\n";
      return 2;
    }
  }
  zebench::Table table;
  if (only.empty() || only == "delays") zebench::RunDelayBenchmarks(options, table);
  if (only.empty() || only == "engine") zebench::RunEngineBenchmarks(table);
  if (only.empty() || only == "program") zebench::RunProgramBenchmarks(options, table);
  table.Print();
}
