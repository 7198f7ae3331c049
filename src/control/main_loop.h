// The spine of the program: start-up, the main loop of settings screen and
// game, and the two ways out of the normal flow.
#pragma once

namespace ze {

// Everything from the program's start to its end; never returns.
[[noreturn]] void RunProgram();

[[noreturn]] void MainLoop();
[[noreturn]] void AbortGame();
[[noreturn]] void QuitProgram();

}  // namespace ze
