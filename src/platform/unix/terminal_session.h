// The terminal taken over for the game and given back at every end of the
// program: normal exit, a terminating signal from outside, a crash. Stopping
// from outside gives it back for the time of the stop and takes it again on
// continuing. Process-wide, because signal handlers reach it.
//
// The handlers only note what happened, except where the program must end or
// stop at once; the platform asks for the notes (TakeTerminalEvents) and waits
// on TerminalWakeFd beside its input. Nothing a handler writes can block: a
// terminal that has stopped reading never keeps the program from ending, and
// the output still queued for it makes way for the bytes that give it back.
#pragma once

#include <string>

namespace ze {

// Puts inputFd in raw mode when it is a terminal, hides the cursor and
// installs the signal handlers; a signal ignored at start stays ignored.
// controlFd is the terminal that mode changes are written to (-1 for none):
// mouse reporting, the cursor, and the attribute reset at the end. With
// takeOverBytes, the bytes that take the terminal over (the cursor hidden)
// are appended there for the caller to write with its first output to
// controlFd, instead of being written at once.
void StartTerminalSession(int inputFd, int controlFd, std::string* takeOverBytes = nullptr);

// Installs the handlers of the ending signals that only a kill by hand sends,
// held back (blocked) since the start; one that came meanwhile is handled
// now. The platform calls it once its first screen is out, or before it
// first sleeps or waits, whichever comes first. Does nothing after the first
// call, nor without a session.
void InstallLateSignalHandlers();

// Turns the terminal's mouse reporting on or off; a restore turns it off and
// a take-over after a stop turns it on again if it was on.
void SetMouseReporting(bool on);

// Gives the terminal back as it was found: termios, mouse reporting off,
// attributes reset, cursor shown, unread input discarded; the signals get the
// actions they had before the start. Idempotent; from the normal flow of the
// program, before it ends. The keyboard's signals (SIGINT, SIGQUIT, SIGTSTP)
// and the terminal's stops (SIGTTIN, SIGTTOU) stay blocked from then on: the
// program is on its way out, and nothing typed keeps it from its own exit
// status. A new start unblocks them.
void EndTerminalSession();

// Whether the terminal is the shell's for now: the program was continued or
// started in the background and is not in the foreground yet. Nothing is
// written to the terminal then; the first take of the notes in the foreground
// takes it over. Read without a system call.
bool TerminalInBackground();

// In the background, stops the program as a read from the terminal would
// (SIGTTIN), for a wait that has nothing to do but wait for keys: the shell
// tells the user so, and its fg continues the program, which then takes the
// terminal over. Returns at once in the foreground, when the keys come from
// no terminal, or where nothing stops it.
void StopForTerminalInput();

// A descriptor that becomes readable whenever a resize or a continue has
// been noted, so that a wait for input can also wait for them; -1 before
// the session starts. (self-pipe, both ends non-blocking, close-on-exec)
int TerminalWakeFd();

// Whether a note may be waiting, read without a system call, for the
// platform's looks at every call; TakeTerminalEvents then takes it. A
// readable TerminalWakeFd is taken in full whatever this says.
bool TerminalEventsPending();

struct TerminalEvents {
  bool resized = false;    // SIGWINCH since the last take
  bool continued = false;  // continued after a stop since the last take
  // Nanoseconds spent stopped since the last take, by the stops the
  // program's handlers saw (not SIGSTOP), and the monotonic clock when the
  // last of them ended.
  long long stoppedNs = 0;
  long long stopEndedNs = 0;
};

// Reads and clears the flags and drains the wake descriptor. Not for handlers.
// A program continued in the background leaves the terminal to the shell; the
// first take after it is back in the foreground takes the terminal over.
TerminalEvents TakeTerminalEvents();

}  // namespace ze
