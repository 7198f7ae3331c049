// The real terminal machine in a pseudo-terminal: the program runs in a child
// process with the terminal's slave side as its standard input and output;
// the test holds the master side, reads the terminal's modes through it and
// sees what the program wrote. The child tells the test what it read through a
// pipe of its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "platform/unix/terminal_platform.h"
#include "support/pty.h"

namespace ze {
namespace {

constexpr int kTimeoutMs = 10000;
constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kMouseOffAndReset = "\x1b[?1000l\x1b[?1002l\x1b[?1006l\x1b[0m";

long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Waits for fd to hold something to read, at most until the deadline.
bool Readable(int fd, long long deadline) {
  pollfd p{fd, POLLIN, 0};
  long long left = deadline - NowMs();
  return left > 0 && ::poll(&p, 1, static_cast<int>(left)) > 0;
}

// Reads from fd into text until it contains what is wanted or time is up.
bool ReadUntil(int fd, std::string& text, std::string_view wanted) {
  long long deadline = NowMs() + kTimeoutMs;
  while (text.find(wanted) == std::string::npos) {
    if (!Readable(fd, deadline)) return false;
    char buffer[256];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

bool IsRaw(const termios& t) {
  return !(t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) &&
         !(t.c_iflag & (IXON | ICRNL | INLCR | IGNCR)) && !(t.c_oflag & OPOST) &&
         t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

void ExpectSameModes(const termios& actual, const termios& expected) {
  EXPECT_EQ(actual.c_iflag, expected.c_iflag);
  EXPECT_EQ(actual.c_oflag, expected.c_oflag);
  EXPECT_EQ(actual.c_lflag, expected.c_lflag);
  EXPECT_EQ(actual.c_cc[VMIN], expected.c_cc[VMIN]);
  EXPECT_EQ(actual.c_cc[VTIME], expected.c_cc[VTIME]);
}

// How the child's standard input is connected.
enum class Input {
  ControllingTerminal,  // the pty, as the child's controlling terminal
  OtherTerminal,        // the pty, but not the controlling terminal
  DevNull,
  Pipe,  // the test writes into it
};

// The program's side: what it does once its console is started.
using Body = std::function<void(TerminalPlatform&, int report)>;

// Reads keys and reports every byte, waiting in Idle between reads, for ever.
void EchoKeys(TerminalPlatform& platform, int report) {
  for (;;) {
    platform.Idle();
    while (std::optional<std::uint8_t> b = platform.ReadConsoleByte()) {
      if (*b == 'q') platform.Exit(3);
      char c = static_cast<char>(*b);
      (void)!::write(report, &c, 1);
    }
  }
}

class TerminalSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const PtyPair pty = OpenPty();
    master_ = pty.master;
    ASSERT_GE(master_, 0);
    ASSERT_FALSE(pty.slave.empty()) << "grantpt, unlockpt or ptsname failed";
    slave_ = pty.slave;
    ASSERT_EQ(::tcgetattr(master_, &original_), 0);
  }

  void TearDown() override {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (report_ >= 0) ::close(report_);
    if (input_ >= 0) ::close(input_);
  }

  // Starts the child; it writes "R" to the report pipe once its console is
  // started (and the driver opened, with mouse).
  void Start(Input input, bool mouse, const Body& body) {
    if (report_ >= 0) ::close(report_);
    int reportPipe[2];
    int inputPipe[2] = {-1, -1};
    ASSERT_EQ(::pipe(reportPipe), 0);
    if (input == Input::Pipe) {
      ASSERT_EQ(::pipe(inputPipe), 0);
    }
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // Only the child's own ends stay open in it, so that a closed end is seen.
      ::close(reportPipe[0]);
      if (input == Input::Pipe) ::close(inputPipe[1]);
      RunChild(input, mouse, body, reportPipe[1], inputPipe[0]);
    }
    ::close(reportPipe[1]);
    report_ = reportPipe[0];
    if (input == Input::Pipe) {
      ::close(inputPipe[0]);
      input_ = inputPipe[1];
    }
    std::string ready;
    ASSERT_TRUE(ReadUntil(report_, ready, "R")) << "the child did not start";
    reported_ = ready.substr(ready.find('R') + 1);
  }

  [[noreturn]] void RunChild(Input input, bool mouse, const Body& body, int report, int inputPipe) {
    // Crashes of the child end it without a core file.
    rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0);
    int in = -1;
    int out = ::open(slave_.c_str(), O_RDWR | O_NOCTTY);
    switch (input) {
      case Input::ControllingTerminal:
        ::setsid();
        ::ioctl(out, TIOCSCTTY, 0);
        in = out;
        break;
      case Input::OtherTerminal:
        // A process group of its own, which a stop can stop.
        ::setpgid(0, 0);
        in = out;
        break;
      case Input::DevNull:
        in = ::open("/dev/null", O_RDONLY);
        break;
      case Input::Pipe:
        in = inputPipe;
        break;
    }
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::close(master_);
    // A parent that left descriptors open: every free one below the count.
    if (leakedDescriptors_ > 0) {
      rlimit files{};
      ::getrlimit(RLIMIT_NOFILE, &files);
      files.rlim_cur =
          std::max<rlim_t>(files.rlim_cur, static_cast<rlim_t>(leakedDescriptors_) + 64);
      ::setrlimit(RLIMIT_NOFILE, &files);
      const int devNull = ::open("/dev/null", O_RDONLY);
      for (int fd = 3; fd < leakedDescriptors_; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0) ::dup2(devNull, fd);
      }
    }
    char name[] = "ze";
    char* argv[] = {name, nullptr};
    TerminalPlatform platform(1, argv);
    SetPlatform(&platform);
    if (!platform.ObtainMemory()) ::_exit(97);
    platform.StartConsole();
    if (mouse && platform.CallPointerDriver({.ah = 0}).ah != 0) ::_exit(98);
    (void)!::write(report, "R", 1);
    body(platform, report);
    ::_exit(0);
  }

  // The child's end: its wait status, or nothing if it is still running when
  // time is up.
  std::optional<int> WaitForEnd() {
    long long deadline = NowMs() + kTimeoutMs;
    int status = 0;
    while (NowMs() < deadline) {
      pid_t r = ::waitpid(pid_, &status, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        return status;
      }
      ::poll(nullptr, 0, 2);
    }
    return std::nullopt;
  }

  termios Modes() {
    termios t{};
    EXPECT_EQ(::tcgetattr(master_, &t), 0);
    return t;
  }

  // Everything the child wrote to the terminal so far, once it contains wanted.
  std::string Output(std::string_view wanted) {
    EXPECT_TRUE(ReadUntil(master_, output_, wanted))
        << "no " << ::testing::PrintToString(std::string(wanted));
    return output_;
  }

  int master_ = -1;
  std::string slave_;
  termios original_{};
  pid_t pid_ = -1;
  int report_ = -1;
  int input_ = -1;
  std::string reported_;
  std::string output_;
  // The child starts with every descriptor below this one open.
  int leakedDescriptors_ = 0;
};

TEST_F(TerminalSessionTest, KeysArriveRawAndExitGivesTheTerminalBack) {
  Start(Input::ControllingTerminal, false, EchoKeys);
  EXPECT_TRUE(IsRaw(Modes()));
  // Ctrl-C, Ctrl-Z, Ctrl-\, Ctrl-S, Ctrl-Q, Enter, Ctrl-J: no signal, no flow
  // control, no CR/LF translation, no echo.
  const std::string keys = "\x03\x1a\x1c\x13\x11\r\n";
  ASSERT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  ASSERT_TRUE(ReadUntil(report_, reported_, keys));
  EXPECT_EQ(reported_, keys);
  ASSERT_EQ(::write(master_, "q", 1), 1);
  std::optional<int> status = WaitForEnd();
  ASSERT_TRUE(status);
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 3);
  ExpectSameModes(Modes(), original_);
  // Nothing echoed; only the cursor hidden at the start, and the attribute
  // reset and the cursor shown again by the restore.
  EXPECT_EQ(Output("\x1b[?25h"), "\x1b[?25l\x1b[0m\x1b[?25h");
}

// Every descriptor below FD_SETSIZE taken by the parent: the program keeps
// none of its own at FD_SETSIZE or above, which select() cannot take, and it
// still reads its keys and answers a resize during a wait.
TEST_F(TerminalSessionTest, DescriptorsLeftOpenByTheParentKeepSelectWithinItsSet) {
#ifdef ZE_EMULATOR
  // Without its wake pipe the program hears of a resize only through a
  // select() that the signal cuts short; qemu-user seems to restart that select()
  // (the handlers ask for restarts, which Linux never does for select()), so
  // the repaint waits for a key there.
  GTEST_SKIP() << "a select() cut short by a signal is restarted under the emulator";
#endif
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  if (files.rlim_max != RLIM_INFINITY && files.rlim_max < FD_SETSIZE + 128) {
    GTEST_SKIP() << "no more than " << files.rlim_max << " descriptors allowed";
  }
  constexpr int kLeaked = FD_SETSIZE + 16;
  leakedDescriptors_ = kLeaked;
  Start(Input::ControllingTerminal, false, [](TerminalPlatform& platform, int report) {
    // Every descriptor open above those left open is the program's own.
    bool within = true;
    for (int fd = kLeaked; fd < kLeaked + 64; ++fd) within = within && ::fcntl(fd, F_GETFD) < 0;
    (void)!::write(report, within ? "W" : "X", 1);
    platform.WriteConsole("\x1b[2Jz");
    EchoKeys(platform, report);
  });
  ASSERT_TRUE(ReadUntil(report_, reported_, "W") || ReadUntil(report_, reported_, "X"));
  EXPECT_EQ(reported_, "W") << "a descriptor of the program's own at FD_SETSIZE or above";
  Output("z");
  winsize size{};
  size.ws_col = 90;
  size.ws_row = 30;
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  output_.clear();
  Output("\x1b[2J");
  ASSERT_EQ(::write(master_, "ab", 2), 2);
  ASSERT_TRUE(ReadUntil(report_, reported_, "Wab"));
  ASSERT_EQ(::write(master_, "q", 1), 1);
  std::optional<int> status = WaitForEnd();
  ASSERT_TRUE(status);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3) << *status;
}

TEST_F(TerminalSessionTest, SignalsEndTheProgramByThemselvesWithTheTerminalGivenBack) {
#ifdef ZE_EMULATOR
  // Under qemu-user on a loaded machine the forked child at times ends by the
  // signal without its handler having given the terminal back; the
  // end-to-end tests send these signals to the emulated program instead.
  GTEST_SKIP() << "a signal to a child forked under the emulator";
#endif
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(signal));
    output_.clear();
    Start(Input::ControllingTerminal, true, EchoKeys);
    EXPECT_TRUE(IsRaw(Modes()));
    Output(kMouseOn);
    ::kill(pid_, signal);
    std::optional<int> status = WaitForEnd();
    ASSERT_TRUE(status);
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), signal);
    ExpectSameModes(Modes(), original_);
    EXPECT_NE(Output(kMouseOffAndReset).find(kMouseOffAndReset), std::string::npos);
  }
}

TEST_F(TerminalSessionTest, AStopGivesTheTerminalBackAndContinuingTakesItAgain) {
  Start(Input::OtherTerminal, true, EchoKeys);
  Output(kMouseOn);
  output_.clear();
  ::kill(pid_, SIGTSTP);
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, WUNTRACED), pid_);
  ASSERT_TRUE(WIFSTOPPED(status));
  ExpectSameModes(Modes(), original_);
  Output(kMouseOffAndReset);
  output_.clear();

  ::kill(pid_, SIGCONT);
  Output(kMouseOn);
  long long deadline = NowMs() + kTimeoutMs;
  while (!IsRaw(Modes()) && NowMs() < deadline) ::poll(nullptr, 0, 2);
  EXPECT_TRUE(IsRaw(Modes()));
  // Still reading keys.
  ASSERT_EQ(::write(master_, "\x03", 1), 1);
  EXPECT_TRUE(ReadUntil(report_, reported_, "\x03"));
}

TEST_F(TerminalSessionTest, ClicksReachTheDriverInOrderAndFunctionOneStopsReports) {
  Start(Input::ControllingTerminal, true, [](TerminalPlatform& platform, int report) {
    DriverRegisters last;
    for (;;) {
      platform.Idle();
      DriverRegisters r = platform.CallPointerDriver({.ah = 3});
      if (r.ch != last.ch || r.bx != last.bx || r.dx != last.dx) {
        char line[32];
        int n = std::snprintf(line, sizeof line, "%d,%d,%d;", r.ch, r.bx, r.dx);
        (void)!::write(report, line, static_cast<std::size_t>(n));
        last = r;
      }
      if (r.ch == 2) {
        platform.CallPointerDriver({.ah = 1});
        (void)!::write(report, "E", 1);
      }
    }
  });
  Output(kMouseOn);
  // Press and release together, as one read: the press is not lost.
  const std::string click = "\x1b[<0;40;5M\x1b[<0;40;5m";
  ASSERT_EQ(::write(master_, click.data(), click.size()), static_cast<ssize_t>(click.size()));
  ASSERT_TRUE(ReadUntil(report_, reported_, "0,72,316;"));
  EXPECT_EQ(reported_, "1,72,316;0,72,316;");
  const std::string right = "\x1b[<2;1;1M";
  ASSERT_EQ(::write(master_, right.data(), right.size()), static_cast<ssize_t>(right.size()));
  ASSERT_TRUE(ReadUntil(report_, reported_, "E"));
  EXPECT_NE(Output("\x1b[?1006l").find("\x1b[?1000l\x1b[?1002l\x1b[?1006l"), std::string::npos);
}

TEST_F(TerminalSessionTest, AGoneTerminalEndsTheProgram) {
  for (Input input : {Input::ControllingTerminal, Input::OtherTerminal}) {
    SCOPED_TRACE(input == Input::ControllingTerminal ? "controlling" : "other");
    SetUp();
    Start(input, false, EchoKeys);
    ::close(master_);
    master_ = -1;
    std::optional<int> status = WaitForEnd();
    ASSERT_TRUE(status) << "still running on a gone terminal";
    // Hung up: SIGHUP where the terminal was the controlling one (unless the
    // waiting read sees the hang-up first), otherwise the end of input.
    if (input == Input::ControllingTerminal) {
      EXPECT_TRUE((WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) ||
                  (WIFEXITED(*status) && WEXITSTATUS(*status) == 1))
          << *status;
    } else {
      EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
    }
  }
}

TEST_F(TerminalSessionTest, InputThatIsNoTerminalEndsWithItsLastKey) {
  Start(Input::DevNull, false, [](TerminalPlatform& platform, int report) {
    // No terminal, no mouse.
    char answer = platform.CallPointerDriver({.ah = 0}).ah != 0 ? 'N' : 'Y';
    (void)!::write(report, &answer, 1);
    EchoKeys(platform, report);
  });
  std::optional<int> status = WaitForEnd();
  ASSERT_TRUE(status) << "still running after the end of /dev/null";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  ReadUntil(report_, reported_, "N");
  EXPECT_EQ(reported_, "N");

  Start(Input::Pipe, false, EchoKeys);
  ASSERT_EQ(::write(input_, "ab\x1b", 3), 3);
  ::close(input_);
  input_ = -1;
  status = WaitForEnd();
  ASSERT_TRUE(status) << "still running after the end of its input";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  ReadUntil(report_, reported_, "ab\x1b");
  EXPECT_EQ(reported_, "ab\x1b");
}

// A job of a shell with job control: the shell leads the terminal's session
// and moves its foreground between itself and the job, which runs the
// terminal machine. The test tells the shell what to do and the job when to
// take its next step, so that it sees what each step writes, and nothing
// waits for a time.
class JobOfAShell {
 public:
  // Shell commands; each is answered with one byte.
  static constexpr char kToShell = 'b';    // the shell takes the foreground
  static constexpr char kToJob = 'f';      // the job gets it
  static constexpr char kStop = 'z';       // SIGTSTP, waited for: 'T' when stopped
  static constexpr char kContinue = 'c';   // SIGCONT
  static constexpr char kAwaitStop = 'w';  // answered with the stop's signal
  // Steps of the job; each is reported with its own byte once done.
  static constexpr char kDraw = 'd';  // the next letter on row 5, as a screen change
  static constexpr char kIdle = 'i';  // waits for keys

  struct Options {
    // Started with "&": the terminal stays the shell's.
    bool inTheBackground = false;
    // The job's keys come through a pipe that Keys() writes into, as in
    // "sleep 30 | ze &"; otherwise from the terminal.
    bool pipedKeys = false;
  };

  JobOfAShell(int master, const std::string& slave) : JobOfAShell(master, slave, Options()) {}
  JobOfAShell(int master, const std::string& slave, Options options) : master_(master) {
    int command[2], answer[2], step[2], report[2], keys[2] = {-1, -1};
    EXPECT_EQ(::pipe(command), 0);
    EXPECT_EQ(::pipe(answer), 0);
    EXPECT_EQ(::pipe(step), 0);
    EXPECT_EQ(::pipe(report), 0);
    if (options.pipedKeys) {
      EXPECT_EQ(::pipe(keys), 0);
    }
    shell_ = ::fork();
    if (shell_ == 0) {
      ::close(command[1]);
      ::close(answer[0]);
      ::close(step[1]);
      ::close(report[0]);
      if (keys[1] >= 0) ::close(keys[1]);
      ::close(master);
      RunShell(slave, options.inTheBackground, keys[0], command[0], answer[1], step[0], report[1]);
    }
    for (int fd : {command[0], answer[1], step[0], report[1], keys[0]}) {
      if (fd >= 0) ::close(fd);
    }
    keys_ = keys[1];
    command_ = command[1];
    answer_ = answer[0];
    step_ = step[1];
    report_ = report[0];
    job_ = Read<pid_t>(answer_);
  }
  ~JobOfAShell() {
    for (int fd : {command_, answer_, step_, report_, keys_}) {
      if (fd >= 0) ::close(fd);
    }
    if (job_ > 0) ::kill(job_, SIGKILL);
    if (shell_ > 0) {
      ::kill(shell_, SIGKILL);
      ::waitpid(shell_, nullptr, 0);
    }
  }

  char Shell(char command) {
    (void)!::write(command_, &command, 1);
    return Read<char>(answer_);
  }
  void Begin(char step) { (void)!::write(step_, &step, 1); }
  void Keys(std::string_view keys) { (void)!::write(keys_, keys.data(), keys.size()); }
  bool Step(char step) {
    Begin(step);
    return Done(step);
  }
  // Whether the step begun last was done, as far as the report says.
  bool Done(char step) { return Read<char>(report_) == step; }

  // A shell's Ctrl-Z, which gives the terminal back (the cursor shown), and
  // bg; false when the job did not stop.
  bool StopAndContinueInTheBackground() {
    if (Shell(kStop) != 'T') return false;
    Written("\x1b[?25h");
    Shell(kToShell);
    Shell(kContinue);
    return true;
  }

  // Everything the job has written to the terminal since the last call, once
  // it holds wanted; with nothing wanted, whatever is there now.
  std::string Written(std::string_view wanted = {}) {
    std::string text;
    if (!wanted.empty()) {
      EXPECT_TRUE(ReadUntil(master_, text, wanted))
          << "no " << ::testing::PrintToString(std::string(wanted)) << " in "
          << ::testing::PrintToString(text);
    }
    while (Readable(master_, NowMs() + 1)) {
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }

 private:
  template <typename T>
  static T Read(int fd) {
    T value{};
    if (!Readable(fd, NowMs() + kTimeoutMs) || ::read(fd, &value, sizeof value) != sizeof value) {
      ADD_FAILURE() << "no answer";
    }
    return value;
  }

  [[noreturn]] static void RunShell(const std::string& slave, bool inTheBackground, int keys,
                                    int command, int answer, int step, int report) {
    ::setsid();
    const int terminal = ::open(slave.c_str(), O_RDWR);
    if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) ::_exit(1);
    // As a shell does: it hands the terminal on from the background.
    ::signal(SIGTTOU, SIG_IGN);
    int go[2];
    if (::pipe(go) != 0) ::_exit(1);
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      ::signal(SIGTTOU, SIG_DFL);
      char byte;
      if (::read(go[0], &byte, 1) != 1) ::_exit(2);
      ::dup2(keys >= 0 ? keys : terminal, STDIN_FILENO);
      ::dup2(terminal, STDOUT_FILENO);
      RunJob(step, report);
    }
    if (keys >= 0) ::close(keys);
    ::setpgid(job, job);
    if (!inTheBackground) ::tcsetpgrp(terminal, job);
    (void)!::write(go[1], "g", 1);
    (void)!::write(answer, &job, sizeof job);
    for (char c; ::read(command, &c, 1) == 1;) {
      int status = 0;
      char reply = 'k';
      switch (c) {
        case kToShell:
          ::tcsetpgrp(terminal, ::getpgrp());
          break;
        case kToJob:
          ::tcsetpgrp(terminal, job);
          break;
        case kStop:
          ::kill(job, SIGTSTP);
          [[fallthrough]];
        case kAwaitStop:
          reply = ::waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)
                      ? (c == kStop ? 'T' : static_cast<char>(WSTOPSIG(status)))
                      : 'x';
          break;
        case kContinue:
          ::kill(job, SIGCONT);
          break;
      }
      (void)!::write(answer, &reply, 1);
    }
    ::kill(job, SIGKILL);
    ::_exit(0);
  }

  [[noreturn]] static void RunJob(int step, int report) {
    char name[] = "ze";
    char* argv[] = {name, nullptr};
    TerminalPlatform platform(1, argv);
    SetPlatform(&platform);
    if (!platform.ObtainMemory()) ::_exit(97);
    platform.StartConsole();
    int drawn = 0;
    for (;;) {
      char c;
      const ssize_t n = ::read(step, &c, 1);
      if (n < 0 && errno == EINTR) continue;  // a stop breaks off the wait
      if (n != 1) break;
      if (c == kDraw) {
        ++drawn;
        const std::string bytes =
            "\x1b[5;" + std::to_string(drawn) + "H" + static_cast<char>('a' + drawn - 1);
        platform.WriteConsole(bytes);
        (void)platform.ReadConsoleByte();
      } else if (c == kIdle) {
        platform.Idle();
      }
      (void)!::write(report, &c, 1);
    }
    ::_exit(0);
  }

  int master_;
  pid_t shell_ = -1;
  pid_t job_ = -1;
  int command_ = -1;
  int answer_ = -1;
  int step_ = -1;
  int report_ = -1;
  int keys_ = -1;
};

// Stopped from outside and continued in the background (bg), the program goes
// on with the game but writes nothing to the terminal, which is the shell's;
// in the foreground again, with fg's continue or without one (a shell's fg of
// a job that runs), its next screen change takes the terminal over and draws
// the whole screen, with what changed in the background. A job in the
// background that has nothing to do but wait for keys stops, as a read would,
// so that fg's continue brings it back.
TEST_F(TerminalSessionTest, AJobInTheBackgroundWritesNothingAndDrawsItAllInTheForeground) {
  JobOfAShell job(master_, slave_);
  ASSERT_TRUE(job.Step(JobOfAShell::kDraw));
  EXPECT_NE(job.Written("a").find("\x1b[?25l"), std::string::npos) << "taken over";
  EXPECT_TRUE(IsRaw(Modes()));

  ASSERT_TRUE(job.StopAndContinueInTheBackground());
  ASSERT_TRUE(job.Step(JobOfAShell::kDraw));
  ASSERT_TRUE(job.Step(JobOfAShell::kDraw));
  EXPECT_EQ(job.Written(), "") << "drawn over the shell's prompt";
  EXPECT_FALSE(IsRaw(Modes()));

  job.Shell(JobOfAShell::kToJob);  // fg, without a continue
  ASSERT_TRUE(job.Step(JobOfAShell::kDraw));
  // The screen as the background left it, then the change.
  std::string back = job.Written("abc");
  EXPECT_NE(back.find("\x1b[?25l"), std::string::npos) << ::testing::PrintToString(back);
  EXPECT_NE(back.find("\x1b[2J"), std::string::npos) << "the whole screen is drawn";
  EXPECT_EQ(back.find('d'), back.size() - 1) << ::testing::PrintToString(back);
  EXPECT_TRUE(IsRaw(Modes()));

  ASSERT_TRUE(job.StopAndContinueInTheBackground());
  ASSERT_TRUE(job.Step(JobOfAShell::kDraw));
  EXPECT_EQ(job.Written(), "");
  // The wait for keys: stopped as a read from the terminal is.
  job.Begin(JobOfAShell::kIdle);
  ASSERT_EQ(job.Shell(JobOfAShell::kAwaitStop), SIGTTIN);
  EXPECT_EQ(job.Written(), "");
  job.Shell(JobOfAShell::kToJob);
  job.Shell(JobOfAShell::kContinue);  // fg
  back = job.Written("abcde");
  EXPECT_NE(back.find("\x1b[2J"), std::string::npos) << ::testing::PrintToString(back);
  EXPECT_TRUE(IsRaw(Modes()));
}

// A job that stopped for keys and was continued in the background (bg)
// stops again when it waits for keys once more, as a read does: a shell
// whose fg sends no continue to a running job would otherwise leave it
// waiting for ever.
TEST_F(TerminalSessionTest, AJobContinuedInTheBackgroundStopsForKeysAgain) {
  JobOfAShell job(master_, slave_, {.inTheBackground = true});
  job.Begin(JobOfAShell::kIdle);
  ASSERT_EQ(job.Shell(JobOfAShell::kAwaitStop), SIGTTIN);
  job.Shell(JobOfAShell::kContinue);  // bg
  ASSERT_EQ(job.Shell(JobOfAShell::kAwaitStop), SIGTTIN) << "waits for keys in the background";
  EXPECT_EQ(job.Written(), "");
  job.Shell(JobOfAShell::kToJob);
  job.Shell(JobOfAShell::kContinue);  // fg
  EXPECT_NE(job.Written("\x1b[2J").find("\x1b[?25l"), std::string::npos) << "taken over";
  EXPECT_TRUE(IsRaw(Modes()));
}

// Keys through a pipe are the job's own in the background: it waits for
// them and takes them without stopping, and leaves the terminal alone.
TEST_F(TerminalSessionTest, AJobInTheBackgroundWithPipedKeysDoesNotStopForThem) {
  JobOfAShell job(master_, slave_, {.inTheBackground = true, .pipedKeys = true});
  ASSERT_TRUE(job.Step(JobOfAShell::kDraw));
  job.Begin(JobOfAShell::kIdle);
  job.Keys("x");
  ASSERT_TRUE(job.Done(JobOfAShell::kIdle)) << "stopped for keys that are not the terminal's";
  EXPECT_EQ(job.Written(), "");
  EXPECT_FALSE(IsRaw(Modes()));
}

}  // namespace
}  // namespace ze
