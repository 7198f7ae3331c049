// The terminal taken over for the game and given back at every end of the
// program: normal exit, a terminating signal from outside, a crash. Stopping
// from outside gives it back for the time of the stop and takes it again on
// continuing. Process-wide, because signal handlers reach it.
#pragma once

namespace ze {

// Puts inputFd in raw mode when it is a terminal and installs the signal
// handlers. controlFd is the terminal that mode changes are written to (-1 for
// none): mouse reporting, and the attribute reset at the end.
void StartTerminalSession(int inputFd, int controlFd);

// Turns the terminal's mouse reporting on or off; a restore turns it off.
void SetMouseReporting(bool on);

// Gives the terminal back as it was found: termios, mouse reporting off,
// attributes reset, unread input discarded. Idempotent; from the normal flow
// of the program, before it ends.
void EndTerminalSession();

}  // namespace ze
