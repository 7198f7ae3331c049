// Mouse reports written out as "press left 12,5, release left 12,5", the way
// tables of reports read best in tests.
#pragma once

#include <string>
#include <vector>

#include "platform/input_translation.h"

namespace ze {

inline std::string Describe(const std::vector<MouseReport>& mice) {
  static const char* const kKinds[] = {"press", "release", "motion"};
  static const char* const kButtons[] = {"left", "middle", "right", "none", "wheel"};
  std::string out;
  for (const MouseReport& m : mice) {
    if (!out.empty()) out += ", ";
    out += std::string(kKinds[static_cast<int>(m.kind)]) + " " +
           kButtons[static_cast<int>(m.button)] + " " + std::to_string(m.column) + "," +
           std::to_string(m.row);
  }
  return out;
}

}  // namespace ze
