// The terminal session's notes of resizes and continues, its wake descriptor,
// and the signal actions it installs and puts back. The session is
// process-wide, so each test runs it in a child with a pseudo-terminal; the
// child sends back what went wrong, one line a fault.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "platform/monotonic_clock.h"
#include "platform/unix/terminal_session.h"
#include "support/pty.h"

namespace ze {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(10);

struct Faults {
  std::string text;
  void Check(bool ok, const std::string& what) {
    if (!ok) text += what + "\n";
  }
};

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

bool Same(const TerminalEvents& e, bool resized, bool continued) {
  return e.resized == resized && e.continued == continued;
}

// In a child, the pty its session took over.
int childTerminal = -1;

class ChildProcess {
 public:
  // Runs body in a child whose session takes over a fresh pty; hold runs in
  // the parent meanwhile, given the child's pid.
  ChildProcess(const std::function<void(Faults&)>& body,
               const std::function<void(pid_t)>& hold = nullptr) {
    const PtyPair pty = OpenPty();
    master_ = pty.master;
    EXPECT_GE(master_, 0);
    const std::string slave = pty.slave;
    int report[2];
    EXPECT_EQ(::pipe(report), 0);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(report[0]);
      const int terminal = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
      childTerminal = terminal;
      Faults faults;
      faults.Check(TerminalWakeFd() == -1, "a wake descriptor before the start");
      StartTerminalSession(terminal, terminal);
      body(faults);
      EndTerminalSession();
      (void)!::write(report[1], faults.text.data(), faults.text.size());
      ::_exit(0);
    }
    ::close(report[1]);
    if (hold) hold(pid_);
    // A child that hangs is a fault of its own, not a hung test.
    if (::testing::Test::HasFatalFailure()) ::kill(pid_, SIGKILL);
    const auto deadline = Clock::now() + kTimeout;
    for (;;) {
      pollfd p{report[0], POLLIN, 0};
      if (::poll(&p, 1, 100) == 0) {
        if (Clock::now() < deadline) continue;
        ADD_FAILURE() << "the child does not end";
        ::kill(pid_, SIGKILL);
        break;
      }
      char buffer[4096];
      const ssize_t n = ::read(report[0], buffer, sizeof buffer);
      if (n <= 0) break;
      faults_.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    exitedCleanly_ = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    endingSignal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  ~ChildProcess() { ::close(master_); }

  const std::string& Reported() const { return faults_; }
  bool ExitedCleanly() const { return exitedCleanly_; }
  // The signal that ended the child, 0 for none.
  int EndingSignal() const { return endingSignal_; }

 private:
  int master_ = -1;
  pid_t pid_ = -1;
  std::string faults_;
  bool exitedCleanly_ = false;
  int endingSignal_ = 0;
};

TEST(TerminalEvents, ResizesAndContinuesAreNotedOnceAndWakeTheWait) {
  ChildProcess child([](Faults& f) {
    const int fd = TerminalWakeFd();
    f.Check(fd > STDERR_FILENO, "no wake descriptor of its own");
    f.Check((::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0, "the wake descriptor blocks");
    f.Check((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, "the wake descriptor is inherited");
    f.Check(!Readable(fd), "readable with nothing noted");
    f.Check(Same(TakeTerminalEvents(), false, false), "events with nothing noted");

    ::raise(SIGWINCH);
    f.Check(Readable(fd), "a resize does not wake");
    f.Check(Same(TakeTerminalEvents(), true, false), "the resize is not noted alone");
    f.Check(!Readable(fd), "still readable after the take");
    f.Check(Same(TakeTerminalEvents(), false, false), "the resize is noted twice");

    ::raise(SIGCONT);
    f.Check(Readable(fd), "a continue does not wake");
    f.Check(Same(TakeTerminalEvents(), false, true), "the continue is not noted alone");

    // More resizes than the pipe holds: the handler must not wait for room.
    for (int i = 0; i < 70000; ++i) ::raise(SIGWINCH);
    f.Check(Same(TakeTerminalEvents(), true, false), "a storm is not one resize");
    f.Check(!Readable(fd), "a storm leaves the descriptor readable");
  });
  EXPECT_TRUE(child.ExitedCleanly());
  EXPECT_EQ(child.Reported(), "");
}

// /proc/PID/status mask lines, by name ("ShdPnd:", "SigBlk:").
bool InStatusMask(pid_t pid, const std::string& field, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) {
      return (std::stoull(line.substr(field.size()), nullptr, 16) >> (sig - 1)) & 1;
    }
  }
  return false;
}

char State(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '\0';
}

bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + kTimeout;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    ::poll(nullptr, 0, 1);
  }
  return true;
}

// A read that waits for input goes on waiting through a resize or a
// continue, and gets its bytes.
TEST(TerminalEvents, AResizeOrAContinueDoesNotBreakOffAWaitingRead) {
  for (int sig : {SIGWINCH, SIGCONT}) {
    SCOPED_TRACE(strsignal(sig));
    int input[2];
    int ready[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(ready), 0);
    ChildProcess child(
        [&](Faults& f) {
          ::close(input[1]);
          (void)!::write(ready[1], "R", 1);
          char byte = 0;
          const ssize_t n = ::read(input[0], &byte, 1);
          f.Check(n == 1 && byte == 'x', "the read was broken off: " + std::to_string(n));
        },
        [&](pid_t pid) {
          char r;
          ASSERT_EQ(::read(ready[0], &r, 1), 1);
          ASSERT_TRUE(WaitUntil([&] { return State(pid) == 'S'; }));
          ::kill(pid, sig);
          // Handled, and back in the read.
          ASSERT_TRUE(WaitUntil([&] {
            return !InStatusMask(pid, "ShdPnd:", sig) && !InStatusMask(pid, "SigBlk:", sig) &&
                   State(pid) == 'S';
          }));
          ASSERT_EQ(::write(input[1], "x", 1), 1);
        });
    for (int fd : {input[0], input[1], ready[0], ready[1]}) ::close(fd);
    EXPECT_TRUE(child.ExitedCleanly());
    EXPECT_EQ(child.Reported(), "");
  }
}

// A stop from outside and its continue: how long the program stood stopped
// is noted with the continue, so that a wait does not lose that time.
TEST(TerminalEvents, AStopNotesHowLongItLasted) {
  int ready[2];
  int seen[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(seen), 0);
  ChildProcess child(
      [&](Faults& f) {
        // A group of its own whose parent is in the session, as a shell's
        // job: the stop is not discarded as in an orphaned group.
        ::setpgid(0, 0);
        (void)!::write(ready[1], "R", 1);
        pollfd p{TerminalWakeFd(), POLLIN, 0};
        int n;
        // The stop's handler breaks the poll off.
        while ((n = ::poll(&p, 1, 10'000)) < 0 && errno == EINTR) {
        }
        f.Check(n == 1, "no wake after the continue");
        const TerminalEvents e = TakeTerminalEvents();
        long long seenNs = 0;
        f.Check(::read(seen[0], &seenNs, sizeof seenNs) == sizeof seenNs,
                "no time from the parent");
        f.Check(e.continued, "no continue noted");
        f.Check(e.stoppedNs >= seenNs, "stopped " + std::to_string(e.stoppedNs) +
                                           " ns, but seen stopped for " + std::to_string(seenNs));
        f.Check(e.stopEndedNs > 0 && e.stopEndedNs <= MonotonicNanoseconds(),
                "the stop ended at " + std::to_string(e.stopEndedNs));
        f.Check(TakeTerminalEvents().stoppedNs == 0, "the stop noted twice");
      },
      [&](pid_t pid) {
        char r;
        ASSERT_EQ(::read(ready[0], &r, 1), 1);
        ::kill(pid, SIGTSTP);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        const long long from = MonotonicNanoseconds();
        ::usleep(20'000);  // the length of the stop, not a wait for anything
        const long long stopped = MonotonicNanoseconds() - from;
        ::kill(pid, SIGCONT);
        ASSERT_EQ(::write(seen[1], &stopped, sizeof stopped), static_cast<ssize_t>(sizeof stopped));
      });
  for (int fd : {ready[0], ready[1], seen[0], seen[1]}) ::close(fd);
  EXPECT_TRUE(child.ExitedCleanly());
  EXPECT_EQ(child.Reported(), "");
}

void (*HandlerOf(int sig))(int) {
  struct sigaction a;
  ::sigaction(sig, nullptr, &a);
  return a.sa_handler;
}

bool Blocked(int sig) {
  sigset_t mask;
  ::sigprocmask(SIG_BLOCK, nullptr, &mask);
  return sigismember(&mask, sig) == 1;
}

// The signals that only a kill by hand sends are held back at the start and
// caught once the platform says so: one that came meanwhile is not lost but
// ends the program then, as it would have, the terminal given back.
TEST(TerminalEvents, LateSignalsAreHeldBackUntilTheirHandlersAreIn) {
#ifdef ZE_EMULATOR
  // qemu-user keeps the highest real-time signals for itself.
  const int late[] = {SIGUSR1, SIGALRM, SIGRTMIN};
#else
  const int late[] = {SIGUSR1, SIGALRM, SIGRTMIN, SIGRTMAX};
#endif
  ChildProcess put([&](Faults& f) {
    for (int sig : late) {
      f.Check(Blocked(sig) && HandlerOf(sig) == SIG_DFL,
              std::string(strsignal(sig)) + " not held back at the start");
    }
    f.Check(!Blocked(SIGTERM) && HandlerOf(SIGTERM) != SIG_DFL, "SIGTERM held back");
    InstallLateSignalHandlers();
    for (int sig : late) {
      f.Check(!Blocked(sig) && HandlerOf(sig) != SIG_DFL,
              std::string(strsignal(sig)) + " not caught after the start");
    }
    EndTerminalSession();
    for (int sig : late) {
      f.Check(!Blocked(sig) && HandlerOf(sig) == SIG_DFL,
              std::string(strsignal(sig)) + " not as before at the end");
    }
    StartTerminalSession(childTerminal, childTerminal);
    EndTerminalSession();
    f.Check(!Blocked(SIGUSR1), "a session ended before its late handlers leaves SIGUSR1 blocked");
    StartTerminalSession(childTerminal, childTerminal);
  });
  EXPECT_TRUE(put.ExitedCleanly());
  EXPECT_EQ(put.Reported(), "");

  ChildProcess held([](Faults& f) {
    ::raise(SIGUSR1);
    f.Check(HandlerOf(SIGUSR1) == SIG_DFL, "SIGUSR1 caught");
    InstallLateSignalHandlers();
    f.Check(false, "still running after SIGUSR1");
  });
  EXPECT_EQ(held.EndingSignal(), SIGUSR1);
}

// A signal ignored by whoever started the program stays ignored; at the end
// every signal has the action it had before.
TEST(TerminalEvents, IgnoredSignalsStayIgnoredAndTheEndPutsActionsBack) {
  ChildProcess child([](Faults& f) {
    // Set up as nohup and a shell's background job would, then started again.
    EndTerminalSession();
    const int caught[] = {SIGTERM, SIGQUIT, SIGSEGV, SIGCONT, SIGWINCH};
    void (*before[std::size(caught)])(int);
    for (std::size_t i = 0; i < std::size(caught); ++i) before[i] = HandlerOf(caught[i]);
    for (int sig : {SIGHUP, SIGINT, SIGTSTP}) ::signal(sig, SIG_IGN);
    StartTerminalSession(childTerminal, childTerminal);
    for (int sig : {SIGHUP, SIGINT, SIGTSTP}) {
      f.Check(HandlerOf(sig) == SIG_IGN, std::string(strsignal(sig)) + " is caught");
    }
    for (std::size_t i = 0; i < std::size(caught); ++i) {
      f.Check(HandlerOf(caught[i]) != before[i] && HandlerOf(caught[i]) != SIG_IGN,
              std::string(strsignal(caught[i])) + " is not caught");
    }
    EndTerminalSession();
    for (int sig : {SIGHUP, SIGINT, SIGTSTP}) {
      f.Check(HandlerOf(sig) == SIG_IGN, std::string(strsignal(sig)) + " not ignored at the end");
    }
    // A sanitizer's own handlers included.
    for (std::size_t i = 0; i < std::size(caught); ++i) {
      f.Check(HandlerOf(caught[i]) == before[i],
              std::string(strsignal(caught[i])) + " not as before at the end");
    }
    ::raise(SIGWINCH);
    f.Check(Same(TakeTerminalEvents(), false, false), "noted after the end");
    StartTerminalSession(-1, -1);
  });
  EXPECT_TRUE(child.ExitedCleanly());
  EXPECT_EQ(child.Reported(), "");
}

bool IsRaw(int fd) {
  termios t{};
  ::tcgetattr(fd, &t);
  return !(t.c_lflag & (ECHO | ICANON));
}

// The game's side of a job-control test: takes the terminal over, then
// reports each take of its notes with whether the terminal is raw.
[[noreturn]] void RunJob(int terminal, int go, int report) {
  char byte;
  if (::read(go, &byte, 1) != 1) ::_exit(2);
  StartTerminalSession(terminal, terminal);
  (void)!::write(report, "S", 1);
  for (;;) {
    pollfd p{TerminalWakeFd(), POLLIN, 0};
    ::poll(&p, 1, -1);
    const TerminalEvents e = TakeTerminalEvents();
    const char line[2] = {e.continued ? 'C' : 'N', IsRaw(terminal) ? 'r' : 'c'};
    (void)!::write(report, line, 2);
  }
}

// A shell with job control, in a session of its own on the pty, with the job
// in a process group of its own: stops it, continues it in the background
// (bg), then brings it to the foreground (fg).
std::string RunShell(const std::string& slave) {
  Faults f;
  ::setsid();
  const int terminal = ::open(slave.c_str(), O_RDWR);
  if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) return "no controlling terminal";
  // As a shell does: it hands the terminal on from the background.
  ::signal(SIGTTOU, SIG_IGN);
  int go[2];
  int report[2];
  if (::pipe(go) != 0 || ::pipe(report) != 0) return "no pipes";
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::signal(SIGTTOU, SIG_DFL);
    RunJob(terminal, go[0], report[1]);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(terminal, job);
  (void)!::write(go[1], "g", 1);
  auto next = [&](std::size_t size) {
    std::string got(size, '\0');
    pollfd p{report[0], POLLIN, 0};
    for (std::size_t at = 0; at < size;) {
      if (::poll(&p, 1, 10000) != 1) return std::string("nothing");
      const ssize_t n = ::read(report[0], &got[at], size - at);
      if (n <= 0) return std::string("nothing");
      at += static_cast<std::size_t>(n);
    }
    return got;
  };
  f.Check(next(1) == "S", "the job did not start");
  f.Check(IsRaw(terminal), "not raw in the foreground");

  ::kill(job, SIGTSTP);
  int status = 0;
  f.Check(::waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status), "not stopped");
  f.Check(!IsRaw(terminal), "raw while stopped");

  ::tcsetpgrp(terminal, ::getpgrp());
  ::kill(job, SIGCONT);
  f.Check(next(2) == "Cc", "continued in the background: not left to the shell");
  f.Check(!IsRaw(terminal), "raw while in the background");

  ::tcsetpgrp(terminal, job);
  ::kill(job, SIGCONT);
  f.Check(next(2) == "Cr", "back in the foreground: not taken over");
  f.Check(IsRaw(terminal), "not raw back in the foreground");

  ::kill(job, SIGTERM);
  f.Check(::waitpid(job, &status, 0) == job && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM,
          "not ended by SIGTERM");
  f.Check(!IsRaw(terminal), "raw after the end");
  return f.text;
}

// Continued in the background (bg), the program leaves the terminal to the
// shell; it takes it over once it is in the foreground again (fg).
TEST(TerminalEvents, AJobContinuedInTheBackgroundTakesTheTerminalOnlyInTheForeground) {
  const PtyPair pty = OpenPty();
  const int master = pty.master;
  ASSERT_GE(master, 0);
  const std::string slave = pty.slave;
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t shell = ::fork();
  if (shell == 0) {
    ::close(report[0]);
    const std::string faults = RunShell(slave);
    (void)!::write(report[1], faults.data(), faults.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string faults;
  const auto deadline = Clock::now() + kTimeout;
  for (;;) {
    pollfd p{report[0], POLLIN, 0};
    if (::poll(&p, 1, 100) == 0) {
      if (Clock::now() < deadline) continue;
      ADD_FAILURE() << "the shell does not end";
      break;
    }
    char buffer[1024];
    const ssize_t n = ::read(report[0], buffer, sizeof buffer);
    if (n <= 0) break;
    faults.append(buffer, static_cast<std::size_t>(n));
  }
  // The shell's session: the shell and its job, whatever became of them.
  ::kill(-shell, SIGKILL);
  ::kill(shell, SIGKILL);
  ::waitpid(shell, nullptr, 0);
  ::close(report[0]);
  ::close(master);
  EXPECT_EQ(faults, "");
}

}  // namespace
}  // namespace ze
