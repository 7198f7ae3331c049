// What every fuzz target uses to state a property: a violated check prints
// where and what, then aborts, which libFuzzer and the corpus replay both
// report as a failure of the input.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace ze::fuzz {

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", file, line, what);
  std::abort();
}

}  // namespace ze::fuzz

#define FUZZ_CHECK(condition) \
  ((condition) ? static_cast<void>(0) : ::ze::fuzz::Fail(#condition, __FILE__, __LINE__))
