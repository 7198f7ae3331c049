#include "platform/terminal_session.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ze {
namespace {

constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1000l\x1b[?1002l\x1b[?1006l";
constexpr char kMouseOffAndReset[] = "\x1b[?1000l\x1b[?1002l\x1b[?1006l\x1b[0m";
constexpr char kReset[] = "\x1b[0m";

// Every signal whose default action ends the program, so that none of them
// leaves the terminal raw.
constexpr int kTerminatingSignals[] = {SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE,
                                       SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,
                                       SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,    SIGSTKFLT};
constexpr int kCrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGSYS};

// Everything the handlers use is prepared before they are installed, and they
// touch it only through write() and tcsetattr().
volatile sig_atomic_t active = 0;  // taken over and not yet given back
volatile sig_atomic_t haveTermios = 0;
volatile sig_atomic_t mouseReporting = 0;
int inputFd = -1;
int controlFd = -1;
termios saved;
termios raw;

void WriteAll(const char* bytes, std::size_t size) {
  if (controlFd < 0) return;
  while (size > 0) {
    ssize_t n = ::write(controlFd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void GiveBack() {
  if (mouseReporting) {
    WriteAll(kMouseOffAndReset, sizeof kMouseOffAndReset - 1);
  } else {
    WriteAll(kReset, sizeof kReset - 1);
  }
  if (haveTermios) ::tcsetattr(inputFd, TCSANOW, &saved);
}

void TakeOver() {
  if (haveTermios) ::tcsetattr(inputFd, TCSANOW, &raw);
  if (mouseReporting) WriteAll(kMouseOn, sizeof kMouseOn - 1);
}

void Restore() {
  if (!active) return;
  active = 0;
  GiveBack();
  // Mouse reports and keys not read yet would otherwise reach the shell.
  if (haveTermios) ::tcflush(inputFd, TCIFLUSH);
}

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);
  // Continuing must reach its handler while the stop handler is suspended.
  if (signal == SIGTSTP) sigdelset(&action.sa_mask, SIGCONT);
  action.sa_flags = SA_RESTART;
  ::sigaction(signal, &action, nullptr);
}

// Ends the program by the signal's own default action, so that the parent sees
// the real cause (128 + signal in a shell).
void RaiseDefault(int signal) {
  SetHandler(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
}

void OnTerminatingSignal(int signal) {
  int savedErrno = errno;
  Restore();
  RaiseDefault(signal);
  errno = savedErrno;
}

void OnStop(int signal) {
  int savedErrno = errno;
  if (active) GiveBack();
  RaiseDefault(signal);
  // Continued, or never stopped: an orphaned process group ignores the stop.
  SetHandler(SIGTSTP, OnStop);
  if (active) TakeOver();
  errno = savedErrno;
}

void OnContinue(int) {
  int savedErrno = errno;
  if (active) TakeOver();
  errno = savedErrno;
}

void BlockHandledSignals() {
  sigset_t all;
  sigemptyset(&all);
  for (int s : kTerminatingSignals) sigaddset(&all, s);
  sigaddset(&all, SIGTSTP);
  sigaddset(&all, SIGCONT);
  ::sigprocmask(SIG_BLOCK, &all, nullptr);
}

}  // namespace

void StartTerminalSession(int input, int control) {
  inputFd = input;
  controlFd = control;
  if (::isatty(input) && ::tcgetattr(input, &saved) == 0) {
    raw = saved;
    // Input bytes as they are: no CR to LF (Enter must arrive as 13), no LF to
    // CR, no CR dropped, the eighth bit kept, and no start/stop flow control,
    // so that Ctrl-S and Ctrl-Q are keys; a break is not an interrupt.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | BRKINT);
    // Output bytes as they are: the game writes its own CR LF.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    // No echo and no line editing: every key is read the moment it is typed.
    // Ctrl-C, Ctrl-Z and Ctrl-\ send no signal but arrive as the bytes 3, 26
    // and 28; Ctrl-V and Ctrl-O are keys too.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    // A read returns as soon as one byte is there (and poll says when).
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    haveTermios = 1;
  }
  for (int s : kTerminatingSignals) SetHandler(s, OnTerminatingSignal);
  for (int s : kCrashSignals) SetHandler(s, OnTerminatingSignal);
  SetHandler(SIGTSTP, OnStop);
  SetHandler(SIGCONT, OnContinue);
  active = 1;
  TakeOver();
}

void SetMouseReporting(bool on) {
  if (on) {
    mouseReporting = 1;
    WriteAll(kMouseOn, sizeof kMouseOn - 1);
  } else {
    WriteAll(kMouseOff, sizeof kMouseOff - 1);
    mouseReporting = 0;
  }
}

void EndTerminalSession() {
  // A signal now would find the terminal half given back.
  BlockHandledSignals();
  Restore();
}

}  // namespace ze
