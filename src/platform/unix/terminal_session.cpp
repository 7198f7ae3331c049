#include "platform/unix/terminal_session.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/monotonic_clock.h"
#include "platform/terminal_modes.h"
#include "platform/unix/descriptor_wait.h"

namespace ze {
namespace {

// Each in one write, so that no other bytes come between its parts.
constexpr auto kTakeOver = Joined(kCursorHidden);
constexpr auto kTakeOverWithMouse = Joined(kCursorHidden, kMouseReportingOn);
constexpr auto kGiveBackWithMouse = Joined(kMouseReportingOff, "\x1b[0m", kCursorShown);

// Every signal whose default action ends the program, so that none of them
// leaves the terminal raw. Those that not every system has are named where
// they exist. The first are the ones a terminal, a shell or the kernel sends
// unasked (a hang-up, a shutdown, a closed pipe, a limit); the rest come
// only from a kill by hand, since the program sets no timer and asks for no
// SIGIO: those are held back (blocked) at the start and get their handlers
// once the first screen is out or the program first sleeps, so that the
// first screen waits for a few system calls only.
constexpr int kEndingSignals[] = {
    SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE,
#ifdef SIGXCPU
    SIGXCPU,
#endif
#ifdef SIGXFSZ
    SIGXFSZ,
#endif
};
constexpr int kLateEndingSignals[] = {
    SIGALRM,   SIGUSR1, SIGUSR2,
#ifdef SIGVTALRM
    SIGVTALRM,
#endif
#ifdef SIGPROF
    SIGPROF,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
// Faults of the program itself: caught even when ignored at start, since
// ignoring them cannot keep a real fault from ending the program.
constexpr int kCrashSignals[] = {
    SIGSEGV, SIGABRT, SIGFPE, SIGILL,
#ifdef SIGBUS
    SIGBUS,
#endif
#ifdef SIGSYS
    SIGSYS,
#endif
#ifdef SIGTRAP
    SIGTRAP,
#endif
};

// What a terminal sends from the keyboard (Ctrl-C, Ctrl-\, Ctrl-Z) and the
// stops it sends a background job that reads or writes.
constexpr int kKeyboardSignals[] = {SIGINT, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU};

// Everything the handlers use is prepared before they are installed, and they
// touch it only through calls that are safe in a handler.
volatile sig_atomic_t active = 0;  // started and not yet ended
volatile sig_atomic_t held = 0;    // raw now, cursor hidden, mouse reporting as asked
// Continued in the background: the terminal stays the shell's for now.
volatile sig_atomic_t awaitingForeground = 0;
volatile sig_atomic_t haveTermios = 0;
volatile sig_atomic_t mouseReporting = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
// Written by the stop handler only, read with the handlers held.
volatile long long stoppedNs = 0;
volatile long long stopEndedNs = 0;
int inputFd = -1;
int controlFd = -1;
int wakeRead = -1;
int wakeWrite = -1;
termios saved;
termios raw;

// The actions the signals had before the start, put back at the end.
struct Previous {
  int signal;
  struct sigaction action;
};
constexpr int kMostHandled = 128;
Previous previous[kMostHandled];
int previousCount = 0;
sigset_t handled;
// The keyboard's signals and the terminal's stops that the end left blocked.
sigset_t heldAtEnd;
// The late ending signals, blocked until their handlers are installed, and
// of them those that were not blocked already at the start.
volatile sig_atomic_t lateWaiting = 0;
sigset_t lateHeld;

// How long a handler's write waits for a terminal that is slow to take it
// before the rest is dropped.
constexpr long kWriteGraceNs = 100'000'000;

// Writes what the terminal takes within a short grace, so that a terminal
// that has stopped reading cannot hold up a handler, while one that is only
// slow still gets the bytes. With dropQueued, a terminal that takes nothing
// more within the grace has the output still queued for it thrown away, and
// the bytes are written whole once more into the room that makes: what it
// shows once it reads again is these bytes, not the stale screen before them.
// Otherwise the rest is dropped. O_NONBLOCK belongs to the open file
// description, which the shell shares: it is set only for the time of these
// writes. Signals are blocked around every call from outside a handler, so
// that no handler ends the program in between.
bool WriteWithoutBlocking(const char* bytes, std::size_t size, bool dropQueued = false) {
  if (controlFd < 0) return false;
  const int flags = ::fcntl(controlFd, F_GETFL);
  if (flags < 0) return false;
  const bool setHere = !(flags & O_NONBLOCK);
  if (setHere && ::fcntl(controlFd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  const char* const whole = bytes;
  const std::size_t wholeSize = size;
  const std::int64_t giveUp = MonotonicNanoseconds() + kWriteGraceNs;
  while (size > 0) {
    const ssize_t n = ::write(controlFd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    const std::int64_t left = giveUp - MonotonicNanoseconds();
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) break;
    if (left <= 0) {
      if (!dropQueued || ::tcflush(controlFd, TCOFLUSH) != 0) break;
      // Once only: a terminal that takes nothing even now is left as it is.
      dropQueued = false;
      bytes = whole;
      size = wholeSize;
      continue;
    }
    WaitForDescriptor(controlFd, true, -1, static_cast<int>(left / 1'000'000 + 1));
  }
  if (setHere) ::fcntl(controlFd, F_SETFL, flags);
  return size == 0;
}

// From the normal flow: waits for the terminal as every other output does.
void WriteBlocking(const char* bytes, std::size_t size) {
  if (controlFd < 0) return;
  while (size > 0) {
    const ssize_t n = ::write(controlFd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Another process made the shared description non-blocking.
      WaitForDescriptor(controlFd, true, -1, -1);
      continue;
    }
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void GiveBack() {
  held = 0;
  const std::string_view bytes = mouseReporting ? kGiveBackWithMouse.Text() : kGiveBack.Text();
  WriteWithoutBlocking(bytes.data(), bytes.size(), true);
  // TCSANOW: waiting for the output to drain could wait for ever.
  if (haveTermios) ::tcsetattr(inputFd, TCSANOW, &saved);
}

// With deferred, the bytes are appended there for the caller to write rather
// than written now (never from a handler).
void TakeOver(std::string* deferred = nullptr) {
  if (haveTermios) ::tcsetattr(inputFd, TCSANOW, &raw);
  const std::string_view bytes = mouseReporting ? kTakeOverWithMouse.Text() : kTakeOver.Text();
  if (deferred != nullptr) {
    deferred->append(bytes);
  } else {
    WriteWithoutBlocking(bytes.data(), bytes.size());
  }
  held = 1;
}

void Restore() {
  if (!active) return;
  active = 0;
  awaitingForeground = 0;
  if (!held) return;
  GiveBack();
  // Mouse reports and keys not read yet would otherwise reach the shell.
  if (haveTermios) ::tcflush(inputFd, TCIFLUSH);
}

// Whether the program's process group has the terminal; true where there is
// no job control on it (not the controlling terminal).
bool InForeground() {
  const int fd = haveTermios ? inputFd : controlFd;
  if (fd < 0) return true;
  const pid_t group = ::tcgetpgrp(fd);
  return group < 0 || group == ::getpgrp();
}

void Wake() {
  if (wakeWrite < 0) return;
  const char byte = 0;
  // A full pipe is readable already.
  (void)!::write(wakeWrite, &byte, 1);
}

// Lets the signal take its default action, as if nobody caught it, so that
// the parent sees the real cause (128 + signal in a shell, or a stopped job).
// Returns once continued after a stop, or when the action did nothing.
void ActByDefault(int signal) {
  struct sigaction byDefault = {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  struct sigaction ours;
  ::sigaction(signal, &byDefault, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // The same signal arriving from here on waits for the end of the handler,
  // so that it finds the handler in place.
  ::sigprocmask(SIG_BLOCK, &only, nullptr);
  ::sigaction(signal, &ours, nullptr);
}

void OnEndingSignal(int signal) {
  const int savedErrno = errno;
  Restore();
  ActByDefault(signal);
  errno = savedErrno;
}

// The terminal is given back before the stop and taken over only after the
// handler is in place again: a stop that comes at once after the continue
// then either finds the terminal still given back (the default action stops
// the program in between) or waits for the handler, which gives it back again.
void OnStop(int signal) {
  const int savedErrno = errno;
  if (held) GiveBack();
  const std::int64_t stoppedAt = MonotonicNanoseconds();
  ActByDefault(signal);
  stopEndedNs = MonotonicNanoseconds();
  stoppedNs = stoppedNs + (stopEndedNs - stoppedAt);
  // Continued, or never stopped: the kernel discards a stop in an orphaned
  // process group.
  if (active) {
    const bool foreground = InForeground();
    awaitingForeground = !foreground;
    if (foreground) TakeOver();
  }
  continued = 1;
  Wake();
  errno = savedErrno;
}

// A stop by SIGSTOP never gave the terminal back: only the screen needs
// drawing again, once in the foreground. Continued in the background, the
// program leaves the terminal to the shell, which has put its own modes back.
void OnContinue(int) {
  const int savedErrno = errno;
  if (active && held && !InForeground()) {
    held = 0;
    awaitingForeground = 1;
  }
  continued = 1;
  Wake();
  errno = savedErrno;
}

void OnResize(int) {
  const int savedErrno = errno;
  resized = 1;
  Wake();
  errno = savedErrno;
}

// Called with every signal blocked: the handler is set and the action before
// it read in one call (there are some seventy signals, and a system call
// costs about a microsecond at start), and where that action must stay it is
// put back before any signal can arrive; one that came in between is
// discarded with the ignoring, as it would have been.
void Install(int signal, void (*handler)(int), bool keepIgnored, bool restart = true) {
  if (previousCount == kMostHandled || sigismember(&handled, signal) == 1) return;
  // Every handler runs with every signal blocked; the set is filled once.
  static const sigset_t kAllBlocked = [] {
    sigset_t all;
    sigfillset(&all);
    return all;
  }();
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_mask = kAllBlocked;
  // A resize or a continue does not break off a read or a write.
  action.sa_flags = restart ? SA_RESTART : 0;
  struct sigaction before;
  if (::sigaction(signal, &action, &before) != 0) return;
  // A signal ignored by whoever started the program (nohup, a background job
  // of a shell without job control) stays ignored.
  if (keepIgnored && !(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) {
    ::sigaction(signal, &before, nullptr);
    return;
  }
  previous[previousCount++] = {signal, before};
  sigaddset(&handled, signal);
}

template <typename F>
void ForEachLateSignal(F f) {
  for (int s : kLateEndingSignals) f(s);
#ifdef SIGRTMIN
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
#endif
}

// Takes the late signals held back at the start out of the mask.
void LetThrough(sigset_t& mask) {
  ForEachLateSignal([&mask](int s) {
    if (sigismember(&lateHeld, s) == 1) sigdelset(&mask, s);
  });
  sigemptyset(&lateHeld);
}

void OpenWakePipe() {
  int ends[2];
#ifdef __APPLE__
  if (::pipe(ends) != 0) return;
  for (int fd : ends) {
    ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  }
#else
  // In one call: each system call is a good part of the time to the first
  // screen.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
#endif
  for (int& fd : ends) {
    // A closed standard stream must stay closed, not become the pipe. The
    // copy shares the original's O_NONBLOCK and has its own close-on-exec.
    if (fd <= STDERR_FILENO) {
      const int above = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
      ::close(fd);
      fd = above;
    }
  }
  // select() takes no descriptor from FD_SETSIZE on. The pipe gets the
  // lowest free ones, so when they are that high (a parent left that many
  // open) none below is free: the program goes without the pipe, as when
  // there is none to be had, and a signal breaks off its waits instead.
  if (ends[0] >= FD_SETSIZE || ends[1] >= FD_SETSIZE) {
    for (int& fd : ends) {
      if (fd >= 0) ::close(fd);
      fd = -1;
    }
  }
  if (ends[0] < 0 || ends[1] < 0) {
    for (int fd : ends) {
      if (fd >= 0) ::close(fd);
    }
    return;
  }
  wakeRead = ends[0];
  wakeWrite = ends[1];
}

// Keeps every handler of ours away while the normal flow changes what they use.
class HandlersHeld {
 public:
  HandlersHeld() { ::sigprocmask(SIG_BLOCK, &handled, &before_); }
  ~HandlersHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
  HandlersHeld(const HandlersHeld&) = delete;
  HandlersHeld& operator=(const HandlersHeld&) = delete;

 private:
  sigset_t before_;
};

}  // namespace

void StartTerminalSession(int input, int control, std::string* takeOverBytes) {
  if (active) return;
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  // A start after an end lets through again what the end held back.
  for (int s : kKeyboardSignals) {
    if (sigismember(&heldAtEnd, s) == 1) sigdelset(&before, s);
  }
  sigemptyset(&heldAtEnd);
  inputFd = input;
  controlFd = control;
  if (wakeRead < 0) OpenWakePipe();
  // tcgetattr fails on what is not a terminal: no isatty() needed first.
  haveTermios = 0;
  if (::tcgetattr(input, &saved) == 0) {
    raw = saved;
    // Input bytes as they are: no CR to LF (Enter must arrive as 13), no LF to
    // CR, no CR dropped, the eighth bit kept, and no start/stop flow control,
    // so that Ctrl-S and Ctrl-Q are keys; a break is not an interrupt.
    raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | BRKINT);
    // Output bytes as they are: the game writes its own CR LF.
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // Eight bits a character.
    raw.c_cflag = (raw.c_cflag & ~static_cast<tcflag_t>(CSIZE)) | CS8;
    // No echo and no line editing: every key is read the moment it is typed.
    // Ctrl-C, Ctrl-Z and Ctrl-\ send no signal but arrive as the bytes 3, 26
    // and 28; Ctrl-V and Ctrl-O are keys too.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
    // A read returns as soon as one byte is there (and select says when).
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    haveTermios = 1;
  }
  sigemptyset(&handled);
  previousCount = 0;
  // Without a terminal there is nothing to give back: a signal that ends the
  // program ends it as it would have anyway, without a handler of ours.
  sigemptyset(&lateHeld);
  lateWaiting = 0;
  if (haveTermios || control >= 0) {
    for (int s : kEndingSignals) Install(s, OnEndingSignal, true);
    for (int s : kCrashSignals) Install(s, OnEndingSignal, false);
    // Held back, not lost: one that comes before its handler waits for it.
    ForEachLateSignal([&before](int s) {
      if (sigismember(&before, s) == 1) return;
      sigaddset(&lateHeld, s);
      sigaddset(&before, s);
    });
    lateWaiting = 1;
  }
  // The terminal's stops for a background job's input and output stop the
  // program like SIGTSTP when they come from outside. A write that a stop
  // breaks off is not taken up again by itself: continued in the background,
  // the program writes no more of it.
  for (int s : {SIGTSTP, SIGTTIN, SIGTTOU}) Install(s, OnStop, true, false);
  Install(SIGCONT, OnContinue, false);
#ifdef SIGWINCH
  Install(SIGWINCH, OnResize, false);
#endif
  active = 1;
  // Started in the background (a shell's "ze &"): the terminal is the shell's
  // until the program is brought to the foreground.
  if (InForeground()) {
    TakeOver(takeOverBytes);
  } else {
    awaitingForeground = 1;
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void SetMouseReporting(bool on) {
  if (on) {
    mouseReporting = 1;
    if (held) WriteBlocking(kMouseReportingOn, sizeof kMouseReportingOn - 1);
  } else {
    if (held) WriteBlocking(kMouseReportingOff, sizeof kMouseReportingOff - 1);
    mouseReporting = 0;
  }
}

void InstallLateSignalHandlers() {
  if (!lateWaiting) return;
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  lateWaiting = 0;
  ForEachLateSignal([](int s) { Install(s, OnEndingSignal, true); });
  // One that came meanwhile is delivered now, to its handler.
  LetThrough(before);
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

void EndTerminalSession() {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::sigprocmask(SIG_BLOCK, &all, &before);
  Restore();
  // Those never given their handlers go back to what they were; one that
  // came meanwhile takes its own action once the terminal is given back.
  if (lateWaiting) {
    LetThrough(before);
    lateWaiting = 0;
  }
  // From here a signal finds nothing to give back.
  for (int i = 0; i < previousCount; ++i) {
    ::sigaction(previous[i].signal, &previous[i].action, nullptr);
  }
  previousCount = 0;
  sigemptyset(&handled);
  // The terminal given back sends Ctrl-C, Ctrl-\ and Ctrl-Z as signals again,
  // and keys typed while the program quits would end or stop it on its way
  // out: they stay blocked, so that its exit status is its own.
  for (int s : kKeyboardSignals) {
    if (sigismember(&before, s) == 1) continue;
    sigaddset(&before, s);
    sigaddset(&heldAtEnd, s);
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
}

int TerminalWakeFd() {
  return wakeRead;
}

bool TerminalInBackground() {
  return awaitingForeground != 0;
}

void StopForTerminalInput() {
  // Keys from a pipe or a file are the program's own in the background too.
  if (!active || !awaitingForeground || !haveTermios || sigismember(&handled, SIGTTIN) != 1) {
    return;
  }
  ::raise(SIGTTIN);
}

bool TerminalEventsPending() {
  return resized != 0 || continued != 0 || awaitingForeground != 0;
}

TerminalEvents TakeTerminalEvents() {
  HandlersHeld hold;
  // Drained before the flags are read: a note made after the read leaves the
  // descriptor readable for the next wait.
  if (wakeRead >= 0) {
    char bytes[64];
    while (::read(wakeRead, bytes, sizeof bytes) > 0) {
    }
  }
  TerminalEvents events;
  events.resized = resized != 0;
  events.continued = continued != 0;
  events.stoppedNs = stoppedNs;
  events.stopEndedNs = stopEndedNs;
  resized = 0;
  continued = 0;
  stoppedNs = 0;
  if (active && awaitingForeground && InForeground()) {
    awaitingForeground = 0;
    TakeOver();
    events.continued = true;
  }
  return events;
}

}  // namespace ze
