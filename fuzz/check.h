// What every fuzz target uses to state a property: a violated check prints
// where and what, then aborts, which libFuzzer and the corpus replay both
// report as a failure of the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace ze::fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
  std::abort();
}

// A small deterministic generator, seeded from the input.
struct Random {
  std::uint32_t state;
  std::uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  std::size_t Below(std::size_t n) { return n == 0 ? 0 : Next() % n; }
};

}  // namespace ze::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::ze::fuzz::Fail(#condition, __FILE__, __LINE__))
