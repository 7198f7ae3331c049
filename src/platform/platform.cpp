/*
 * Routes global access through one pointer, never deleted here.
 */
#include "platform/platform.h"

#include <cstdlib>

namespace ze {
namespace {
Platform* current = nullptr;
}

Platform& ThePlatform() {
  return *current;
}
void SetPlatform(Platform* platform) {
  current = platform;
}

// The abort keeps the noreturn promise should Exit return.
void ExitProgram(int code) {
  current->Exit(code);
  std::abort();
}

}  // namespace ze
