// The spine of the program: start-up, the main loop of settings screen and
// game, and the two ways out of the normal flow.
#pragma once

#include <string_view>

namespace ze {

// The words of the memory refusal, as UTF-8.
inline constexpr std::string_view kMemoryRefusal = "メモリ不足です｡";

// Ends the program because memory cannot be had: the refusal, CR LF and BEL
// on the console, then exit code 1.
[[noreturn]] void RefuseMemory();

// Everything from the program's start to its end; never returns.
[[noreturn]] void RunProgram();

[[noreturn]] void MainLoop();
[[noreturn]] void AbortGame();
[[noreturn]] void QuitProgram();

}  // namespace ze
