// The real ze where its surroundings are not what a player's terminal gives
// it: standard output a pipe or a file, standard input /dev/null, closed, or a
// pipe, command lines and environments of a hundred kilobytes or of broken
// UTF-8, and a terminal that goes away in the middle of a wait.
//
// The harness's Session always gives the program a controlling terminal on
// both sides; a Child here connects each standard stream as the test asks and
// reads back the raw bytes the program writes. Nothing sleeps to synchronise:
// the tests wait for bytes of the output, for the program to sit waiting for
// input, or for its end, each with a timeout.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.h"

namespace ze::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Where a standard stream of the program leads.
enum class In {
  DevNull,
  Closed,               // no file descriptor 0 at all
  Pipe,                 // the test writes into it and closes it
  Terminal,             // a pty that is not the program's controlling terminal
  ControllingTerminal,  // a pty that is, as from a shell
};
enum class Out { Pipe, File, Terminal };

struct Setup {
  std::vector<std::string> arguments;
  In in = In::Terminal;
  Out out = Out::Terminal;
  std::vector<std::string> environment = DefaultEnvironment();
  std::vector<int> ignored = {};  // signals ignored when the program starts, as under nohup
};

std::vector<std::string> Environment(std::string_view lang, std::vector<std::string> more = {}) {
  std::vector<std::string> env = DefaultEnvironment();
  for (std::string& e : env) {
    if (e.starts_with("LANG=")) e = "LANG=" + std::string(lang);
  }
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

bool IsTerminal(In in) {
  return in == In::Terminal || in == In::ControllingTerminal;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty() && fd >= 0) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
      continue;
    }
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Everything readable on fd now, appended to text; false once fd has ended.
bool Drain(int fd, std::string& text) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

class Child {
 public:
  explicit Child(Setup setup) { Start(std::move(setup)); }
  ~Child() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      Reap(true);
    }
    for (int fd : {master_, slave_, inputWrite_, inputRead_, outputRead_, pidfd_}) {
      if (fd >= 0) ::close(fd);
    }
    if (!file_.empty()) ::unlink(file_.c_str());
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  void Send(std::string_view bytes) { WriteAll(inputWrite_ >= 0 ? inputWrite_ : master_, bytes); }

  // The end of input: the pipe's writing end closed, or the terminal gone.
  void CloseInput() {
    ReadAvailable();
    int& fd = inputWrite_ >= 0 ? inputWrite_ : master_;
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  // The reader of standard output goes away.
  void CloseOutput() {
    ReadAvailable();
    if (outputRead_ >= 0) ::close(outputRead_);
    outputRead_ = -1;
  }

  // Waits until text appears in the output after everything found by the
  // waits before; the next wait looks behind it.
  bool WaitForOutput(std::string_view text, Duration timeout = kDefaultTimeout) {
    return WaitForAnyOutput({std::string(text)}, timeout);
  }

  // The same for the first of several texts to appear.
  bool WaitForAnyOutput(const std::vector<std::string>& texts, Duration timeout = kDefaultTimeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      ReadAvailable();
      std::size_t first = std::string::npos;
      std::size_t end = 0;
      for (const std::string& text : texts) {
        std::size_t at = output_.find(text, searchFrom_);
        if (at < first) {
          first = at;
          end = at + text.size();
        }
      }
      if (first != std::string::npos) {
        searchFrom_ = end;
        return true;
      }
      if (Clock::now() >= deadline || Ended()) return false;
      Pump(Duration(50));
    }
  }

  // True once the program sleeps waiting for input with every byte sent to it
  // read and everything it wrote taken in.
  bool WaitUntilListening(Duration timeout = kDefaultTimeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      ReadAvailable();
      if (Ended()) return false;
      if (InputEmpty() && WaitsForInput(pid_) && !OutputReadable()) return true;
      if (Clock::now() >= deadline) return false;
      Pump(Duration(2));
    }
  }

  std::optional<ExitStatus> WaitForExit(Duration timeout = kDefaultTimeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      ReadAvailable();
      if (Ended()) {
        ReadAvailable();
        return status_;
      }
      if (Clock::now() >= deadline) return std::nullopt;
      Pump(Duration(20));
    }
  }

  // --- A terminal that does not read: these waits leave the output unread ---

  // Writes to the terminal until it takes no more, as if the program had
  // filled it; false if it never fills. The test's own descriptor is used,
  // so that the program's stays blocking. The bytes pass to the master's line
  // discipline in the background, freeing room, until its buffer holds the
  // most it takes (4095 bytes); from then on nothing moves.
  bool FillTerminal() {
    const char* name = slave_ >= 0 ? ::ttyname(slave_) : nullptr;
    if (name == nullptr) return false;
    const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const std::string block(4096, 'x');
    const auto deadline = Clock::now() + kDefaultTimeout;
    bool full = false;
    while (!full && Clock::now() < deadline) {
      int held = 0;
      ::ioctl(master_, FIONREAD, &held);
      // Large writes first, then single bytes: a write that does not fit
      // whole may find no room where a smaller one still does.
      for (std::size_t size : {block.size(), std::size_t{1}}) {
        ssize_t n;
        do {
          n = ::write(fd, block.data(), size);
        } while (n > 0 || (n < 0 && errno == EINTR));
      }
      full = errno == EAGAIN && held >= 4095;
      if (!full) ::poll(nullptr, 0, 1);
    }
    ::close(fd);
    return full;
  }

  bool WaitUntilUnread(const std::function<bool()>& condition, Duration timeout = kDefaultTimeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
      if (Ended()) return false;
      if (condition()) return true;
      if (Clock::now() >= deadline) return false;
      pollfd p{pidfd_, POLLIN, 0};
      ::poll(&p, 1, 2);
    }
  }

  // Every key read, and asleep.
  bool WaitUntilAsleepUnread() {
    return WaitUntilUnread([&] { return InputEmpty() && Asleep(); });
  }

  std::optional<ExitStatus> WaitForExitUnread(Duration timeout = kDefaultTimeout) {
    WaitUntilUnread([&] { return false; }, timeout);
    return status_;
  }

  bool TerminalIsNonBlocking() const { return (::fcntl(slave_, F_GETFL) & O_NONBLOCK) != 0; }

  bool Asleep() const {
    std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return false;
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
  }

  // Everything the program wrote to its standard output so far.
  const std::string& Output() {
    ReadAvailable();
    return output_;
  }
  // What reached the terminal when standard output is not the terminal.
  const std::string& TerminalOutput() {
    ReadAvailable();
    return terminalOutput_;
  }
  termios Modes() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }
  const termios& InitialModes() const { return initialModes_; }
  pid_t Pid() const { return pid_; }

 private:
  void Start(Setup setup) {
    outputIsTerminal_ = setup.out == Out::Terminal;
    if (IsTerminal(setup.in) || setup.out == Out::Terminal) {
      winsize size{};
      size.ws_row = kRows;
      size.ws_col = kColumns;
      ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0) << std::strerror(errno);
      ::fcntl(master_, F_SETFD, FD_CLOEXEC);
      ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
      ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
      ::tcgetattr(slave_, &initialModes_);
    }
    int childIn = -1;
    int childOut = -1;
    if (setup.in == In::Pipe) {
      int p[2];
      ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
      inputRead_ = p[0];  // kept, to see how much is still unread
      inputWrite_ = p[1];
      childIn = p[0];
    } else if (setup.in == In::DevNull) {
      childIn = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    } else if (IsTerminal(setup.in)) {
      childIn = slave_;
    }
    if (setup.out == Out::Pipe) {
      int p[2];
      ASSERT_EQ(::pipe2(p, O_CLOEXEC), 0);
      outputRead_ = p[0];
      childOut = p[1];
      ::fcntl(outputRead_, F_SETFL, ::fcntl(outputRead_, F_GETFL) | O_NONBLOCK);
    } else if (setup.out == Out::File) {
      char name[] = "/tmp/ze-hostile-XXXXXX";
      childOut = ::mkostemp(name, O_CLOEXEC);
      ASSERT_GE(childOut, 0);
      file_ = name;
      outputRead_ = ::open(name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } else {
      childOut = slave_;
    }

    std::vector<std::string> command = ProgramCommand();
    std::vector<char*> argv;
    for (std::string& c : command) argv.push_back(c.data());
    for (std::string& a : setup.arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : setup.environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    const bool controlling = setup.in == In::ControllingTerminal;
    const bool closeIn = setup.in == In::Closed;

    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // A session of its own: no terminal of the test's reaches it, and the
      // pty becomes its controlling terminal only when asked.
      ::setsid();
      if (controlling && ::ioctl(slave_, TIOCSCTTY, 0) != 0) ::_exit(126);
      if (::dup2(childOut, STDOUT_FILENO) < 0) ::_exit(126);
      if (closeIn) {
        ::close(STDIN_FILENO);
      } else if (::dup2(childIn, STDIN_FILENO) < 0) {
        ::_exit(126);
      }
      // Signals that end it with a core would leave files behind.
      rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ResetSignalsForChild();
      for (int sig : setup.ignored) ::signal(sig, SIG_IGN);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (setup.in == In::DevNull) ::close(childIn);
    if (setup.out != Out::Terminal) ::close(childOut);
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  }

  // Standard output is read from the pty's master when it is the terminal.
  int OutputFd() const { return outputIsTerminal_ ? master_ : outputRead_; }

  void ReadAvailable() {
    if (outputRead_ >= 0) Drain(outputRead_, output_);
    if (master_ >= 0) Drain(master_, outputIsTerminal_ ? output_ : terminalOutput_);
    Reap(false);
  }

  void Pump(Duration slice) {
    std::vector<pollfd> fds;
    // A file is always readable; it is looked at once a slice.
    if (outputRead_ >= 0 && file_.empty()) fds.push_back({outputRead_, POLLIN, 0});
    if (master_ >= 0) fds.push_back({master_, POLLIN, 0});
    if (pidfd_ >= 0) fds.push_back({pidfd_, POLLIN, 0});
    ::poll(fds.data(), fds.size(), static_cast<int>(slice.count()));
  }

  bool Ended() {
    Reap(false);
    return status_.has_value();
  }

  void Reap(bool block) {
    if (pid_ <= 0 || status_) return;
    status_ = ReapChild(pid_, block);
  }

  bool InputEmpty() const {
    if (inputRead_ >= 0) {
      int unread = 0;
      return ::ioctl(inputRead_, FIONREAD, &unread) == 0 && unread == 0;
    }
    if (slave_ >= 0 && master_ >= 0) {
      // poll on a tty first moves bytes in flight into its read buffer.
      pollfd p{slave_, POLLIN, 0};
      return ::poll(&p, 1, 0) == 0;
    }
    return true;
  }

  bool OutputReadable() const {
    if (!file_.empty()) return false;
    int fd = OutputFd();
    if (fd < 0) return false;
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
  }

  pid_t pid_ = -1;
  int pidfd_ = -1;
  int master_ = -1;
  int slave_ = -1;
  int inputRead_ = -1;
  int inputWrite_ = -1;
  int outputRead_ = -1;
  bool outputIsTerminal_ = false;
  std::string file_;
  termios initialModes_{};
  std::string output_;
  std::string terminalOutput_;
  std::size_t searchFrom_ = 0;
  std::optional<ExitStatus> status_;
};

// --- The game's bytes ---

std::string Repeat(std::string_view piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

std::string Locate(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

const std::string kClear = "\x1b[2J";
const std::string kHome = "\x1b[H";  // written after every clear: terminals do not home on it
// A UTF-8 terminal gets every pen whole, and only when it changes; a clear
// there comes in the pen it paints with, the plain one at the start.
const std::string kPlainPen = "\x1b[0;37;40m";
const std::string kUtf8Clear = kPlainPen + kClear + kHome;
const std::string kParked = Locate(24, 2);
const std::string kMouseOn = "\x1b[?1000h";
const std::string kMouseOff = "\x1b[?1000l";
const std::string kCursorShown = "\x1b[?25h";

// The header bar of the title screen in keyboard-only mode, from column 1.
std::string HeaderBar(std::string_view ideographicSpace, std::string_view ze) {
  const std::string on = "\x1b[42m";
  const std::string off = "\x1b[0m";
  return on + std::string(ideographicSpace) + off + on + Repeat(ideographicSpace, 24) + off + on +
         std::string(ze) + "  v1.15" + std::string(13, ' ') + off + on +
         Repeat(ideographicSpace, 3) + off;
}
const std::string kSjisHeader = HeaderBar("\x81\x40", "\x82\x79\x82\x64");
// On UTF-8 the bar's pen changes collapse into one: white on green.
const std::string kUtf8Header = "\x1b[0;37;42m" + Repeat("\u3000", 25) + "ＺＥ  v1.15" +
                                std::string(13, ' ') + Repeat("\u3000", 3);

// The goodbye screen after the bell, in Shift-JIS: nothing of it needs more
// than the bytes the game writes.
const std::string kSjisGoodbye = "\a" + kClear + kHome + Locate(10, 29) +
                                 "\x82\x79\x82\x64  v1.15" + std::string(13, ' ') + Locate(13, 34) +
                                 "\x1b[32m\x81\x9f \x82\xdc \x82\xbd \x82\xcb \x81\x9f\x1b[0m";

// On UTF-8, in the plain pen that comes with the first character.
const std::string kDriverError = kPlainPen + "MOUSEﾄﾞﾗｲﾊﾞｰでエラーが発生。\r\n\a";
const std::string kSettingsDrawn = Locate(23, 12);  // the two-player indicator comes last
const std::string kGameStart = "ﾘﾀｰﾝ";
const std::string kNextMark = "つぎは";
const std::string kEndPrompt = "をおして";

// The last row of a cell's glyph: written only when a mark is drawn there.
std::string MarkRow(int cell) {
  const int top = cell >= 7 ? 5 : cell >= 4 ? 11 : 17;
  return Locate(top + 4, 36 + 14 * ((cell - 1) % 3));
}

// A mark in any cell, for a game whose moves the test does not choose.
std::vector<std::string> AnyMarkRow() {
  std::vector<std::string> rows;
  for (int cell = 1; cell <= 9; ++cell) rows.push_back(MarkRow(cell));
  return rows;
}

::testing::AssertionResult ExitedWith(const std::optional<ExitStatus>& status, int code) {
  if (!status) return ::testing::AssertionFailure() << "still running";
  if (status->exited && status->code == code) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << status->Describe() << ", expected exit code " << code;
}

::testing::AssertionResult SameModes(const termios& after, const termios& before) {
  if (after.c_lflag == before.c_lflag && after.c_iflag == before.c_iflag &&
      after.c_oflag == before.c_oflag && after.c_cc[VMIN] == before.c_cc[VMIN] &&
      after.c_cc[VTIME] == before.c_cc[VTIME]) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << std::hex << "lflag " << after.c_lflag << " (was " << before.c_lflag << ")";
}

// --- Standard output that is no terminal ---

TEST(HostileOutput, APipeOrAFileGetsTheGamesBytesInTheLocalesEncoding) {
  const struct {
    const char* lang;
    Out out;
  } cases[] = {
      {"ja_JP.SJIS", Out::Pipe},
      {"ja_JP.SJIS", Out::File},
      {"C.UTF-8", Out::Pipe},
      {"C.UTF-8", Out::File},
  };
  for (const auto& c : cases) {
    const bool sjis = std::string_view(c.lang).ends_with("SJIS");
    SCOPED_TRACE(std::string(c.lang) + (c.out == Out::Pipe ? " to a pipe" : " to a file"));
    Child child({.arguments = {"/L50"},
                 .in = In::Terminal,
                 .out = c.out,
                 .environment = Environment(c.lang)});
    ASSERT_TRUE(child.WaitForOutput(kSettingsDrawn)) << child.Output();
    ASSERT_TRUE(child.WaitUntilListening());
    // The keys still come from the terminal, in raw mode.
    EXPECT_EQ(child.Modes().c_lflag & (ECHO | ICANON), 0u);
    child.Send("\x1b");
    EXPECT_TRUE(ExitedWith(child.WaitForExit(), 0));

    const std::string& out = child.Output();
    const std::string title = sjis ? kClear + kHome + kSjisHeader : kUtf8Clear + kUtf8Header;
    EXPECT_EQ(out.substr(0, title.size()), title);
    if (sjis) {
      EXPECT_TRUE(out.ends_with(kSjisGoodbye)) << ::testing::PrintToString(
          out.substr(out.size() - std::min(out.size(), kSjisGoodbye.size())));
      EXPECT_NE(out.find("\x82\xa0\x82\xc8\x82\xbd"), std::string::npos) << "あなた in Shift-JIS";
    } else {
      EXPECT_NE(out.find("あなた"), std::string::npos);
      EXPECT_NE(out.find(Locate(13, 34), out.rfind(kClear)), std::string::npos);
      EXPECT_NE(out.find("ま た ね", out.rfind(kClear)), std::string::npos);
    }
    EXPECT_TRUE(SameModes(child.Modes(), child.InitialModes()));
  }
}

// The terminal's own sequences go to the terminal the keys come from, never
// into the game's output.
TEST(HostileOutput, MouseModeChangesGoToTheTerminalNotToThePipe) {
  Child child({.arguments = {"/L50", "/M"}, .in = In::Terminal, .out = Out::Pipe});
  ASSERT_TRUE(child.WaitForOutput(kSettingsDrawn)) << child.Output();
  ASSERT_TRUE(child.WaitUntilListening());
  child.Send("\x1b");
  EXPECT_TRUE(ExitedWith(child.WaitForExit(), 0));
  EXPECT_EQ(Count(child.TerminalOutput(), kMouseOn), 1u);
  EXPECT_EQ(Count(child.TerminalOutput(), kMouseOff), 1u);
  EXPECT_EQ(child.Output().find("\x1b[?"), std::string::npos);
  EXPECT_TRUE(child.Output().starts_with(kUtf8Clear)) << child.Output().substr(0, 40);
  EXPECT_TRUE(SameModes(child.Modes(), child.InitialModes()));
}

// A reader that goes away, as "ze | head -c 100" does: the next write ends
// the program by the broken pipe, with the terminal given back.
TEST(HostileOutput, AReaderThatGoesAwayEndsTheProgramWithTheTerminalGivenBack) {
  Child child({.arguments = {"/L50"}, .in = In::ControllingTerminal, .out = Out::Pipe});
  ASSERT_TRUE(child.WaitForOutput(kSettingsDrawn));
  ASSERT_TRUE(child.WaitUntilListening());
  child.CloseOutput();
  child.Send("\t");  // the two-player toggle draws at once
  std::optional<ExitStatus> status = child.WaitForExit();
  ASSERT_TRUE(status) << "still running without a reader";
  EXPECT_TRUE(!status->exited && status->signal == SIGPIPE) << status->Describe();
  EXPECT_TRUE(SameModes(child.Modes(), child.InitialModes()));
}

// --- Standard input that is no terminal ---

TEST(HostileInput, InputThatEndsEndsTheProgramAfterTheFirstScreen) {
  const struct {
    const char* what;
    In in;
    std::string sent;  // into the pipe before it is closed, at once
  } cases[] = {
      {"/dev/null", In::DevNull, ""},
      {"no standard input", In::Closed, ""},
      {"a pipe closed at once", In::Pipe, ""},
      {"a pipe given ESC and closed at once", In::Pipe, "\x1b"},
      {"a pipe given a game's keys and closed at once", In::Pipe, "\r1\x1b\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Child child({.arguments = {"/L50"}, .in = c.in, .out = Out::Pipe});
    if (c.in == In::Pipe) {
      child.Send(c.sent);
      child.CloseInput();
    }
    // Keys typed before the settings screen listens are dropped, as on the
    // console; then nothing more can come.
    EXPECT_TRUE(ExitedWith(child.WaitForExit(), 1));
    const std::string& out = child.Output();
    EXPECT_TRUE(out.starts_with(kUtf8Clear + kUtf8Header)) << out.substr(0, 40);
    EXPECT_NE(out.find(kSettingsDrawn), std::string::npos) << "the settings screen is drawn";
    EXPECT_EQ(Count(out, kClear), 1u) << "no goodbye, no second title";
  }
}

TEST(HostileInput, APipeThatStaysOpenIsWaitedOnWithoutSpinning) {
  Child child({.arguments = {"/L50"}, .in = In::Pipe, .out = Out::Pipe});
  ASSERT_TRUE(child.WaitForOutput(kSettingsDrawn));
  ASSERT_TRUE(child.WaitUntilListening()) << "it sleeps between polls";
  child.Send("\r");
  ASSERT_TRUE(child.WaitForOutput(kNextMark));
  ASSERT_TRUE(child.WaitUntilListening());
  child.Send("1");
  ASSERT_TRUE(child.WaitForOutput(MarkRow(1)));
  ASSERT_TRUE(child.WaitForOutput(MarkRow(5))) << "the computer answers in the centre";
  ASSERT_TRUE(child.WaitUntilListening());
  child.CloseInput();
  EXPECT_TRUE(ExitedWith(child.WaitForExit(), 1));
}

TEST(HostileInput, WithoutATerminalMouseModeIsADriverError) {
  const struct {
    const char* what;
    In in;
    Out out;
  } cases[] = {
      {"/dev/null to a pipe", In::DevNull, Out::Pipe},
      {"no standard input to a pipe", In::Closed, Out::Pipe},
      {"an open pipe to a file", In::Pipe, Out::File},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Child child({.arguments = {"/M", "/L50"}, .in = c.in, .out = c.out});
    EXPECT_TRUE(ExitedWith(child.WaitForExit(), 1));
    EXPECT_EQ(child.Output(), kDriverError) << "the message alone, before anything is drawn";
  }
}

// ESC reaches the settings screen while it listens, and the input ends right
// behind it, as when a script pipes its last key into the game. The key is
// read, so it quits the game like any ESC, although the look-ahead read that
// follows ESC finds the input over before ESC has been acted on.
TEST(HostileInput, EscapeRightBeforeTheEndOfInputQuits) {
  Child child({.arguments = {"/L50"}, .in = In::Pipe, .out = Out::Pipe});
  ASSERT_TRUE(child.WaitForOutput(kSettingsDrawn));
  ASSERT_TRUE(child.WaitUntilListening());
  child.Send("\x1b");
  child.CloseInput();
  EXPECT_TRUE(ExitedWith(child.WaitForExit(), 0));
  EXPECT_NE(child.Output().find("ま た ね"), std::string::npos) << "the goodbye screen";
}

// --- Command lines and environments beyond any prompt ---

TEST(HostileCommandLine, HugeRepeatedAndBrokenArgumentsStillGiveAGame) {
  std::vector<std::string> thousandMice(1000, "/M");
  thousandMice.push_back("/L50");
  std::vector<std::string> thousandCounts;
  for (int i = 1; i <= 1000; ++i) thousandCounts.push_back("/L" + std::to_string(i % 50 + 1));
  thousandCounts.push_back("/L50");
  const struct {
    const char* what;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    bool mouse;
  } cases[] = {
      {"an argument of 100 KB", {std::string(100'000, 'x'), "/L50"}, Environment("C.UTF-8"), false},
      {"a count of 100 KB of digits",
       {"/L1" + std::string(100'000, '0') + "50"},
       Environment("C.UTF-8"),
       false},
      {"a thousand /M", thousandMice, Environment("C.UTF-8"), true},
      {"a thousand /L", thousandCounts, Environment("C.UTF-8"), false},
      {"broken UTF-8",
       {"\xff\xfe", "/\xc3", "/L50", "\xe3\x81", "\xed\xa0\x80"},
       Environment("C.UTF-8"),
       false},
      {"broken Shift-JIS", {"/L50", "\xfd\xfe\xff", "\x82"}, Environment("ja_JP.SJIS"), false},
      {"MDELAY of 100 KB",
       {"/L50"},
       Environment("C.UTF-8", {"MDELAY=" + std::string(100'000, '0') + "532"}),
       false},
      {"MDELAY of broken UTF-8",
       {"/L50"},
       Environment("C.UTF-8", {"MDELAY=\xff\x35\x33\xc0"}),
       false},
      {"an environment entry of 100 KB",
       {"/L50"},
       Environment("C.UTF-8", {"JUNK=" + std::string(100'000, '\xff')}),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Child child({.arguments = c.arguments,
                 .in = In::ControllingTerminal,
                 .out = Out::Terminal,
                 .environment = c.environment});
    ASSERT_TRUE(child.WaitForOutput(kSettingsDrawn)) << child.Output();
    ASSERT_TRUE(child.WaitUntilListening());
    child.Send("\x1b");
    EXPECT_TRUE(ExitedWith(child.WaitForExit(), 0));
    const std::string& out = child.Output();
    EXPECT_EQ(Count(out, kClear), 2u) << "the title, then the goodbye screen";
    // The pointer is initialised once and ended once, however often /M came.
    EXPECT_EQ(Count(out, kMouseOn), c.mouse ? 1u : 0u);
    EXPECT_EQ(Count(out, kMouseOff), c.mouse ? 1u : 0u);
    EXPECT_TRUE(SameModes(child.Modes(), child.InitialModes()));
  }
}

// --- Signals from outside ---

// Signals whose default action ends a program, from a timer, a tool, a
// processor-time or file-size limit, or the kernel: each gives the terminal
// back as the usual endings do and ends the program by itself.
TEST(HostileSignals, EveryEndingSignalGivesTheTerminalBack) {
  std::vector<int> signals = {SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF,  SIGXCPU,
                              SIGXFSZ, SIGPOLL, SIGSYS,  SIGTRAP,   SIGRTMIN, SIGRTMAX};
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
  // qemu-user keeps the first real-time signal for its own use: sent to the
  // emulator, it ends it before the program under it sees anything.
  if (ProgramIsEmulated()) std::erase(signals, SIGRTMIN);
  for (int sig : signals) {
    SCOPED_TRACE(strsignal(sig));
    Child child({.arguments = {"/L50"}, .in = In::ControllingTerminal, .out = Out::Terminal});
    ASSERT_TRUE(child.WaitForOutput(kSettingsDrawn));
    ASSERT_TRUE(child.WaitUntilListening());
    ::kill(child.Pid(), sig);
    std::optional<ExitStatus> status = child.WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE(!status->exited && status->signal == sig) << status->Describe();
    EXPECT_TRUE(SameModes(child.Modes(), child.InitialModes()));
    EXPECT_TRUE(child.Output().ends_with(kCursorShown));
  }
}

// The bit of a signal in a mask line of /proc/PID/status ("SigIgn:", "ShdPnd:").
bool InStatusMask(pid_t pid, std::string_view field, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(field)) {
      const std::uint64_t mask = std::stoull(line.substr(field.size()), nullptr, 16);
      return (mask >> (sig - 1)) & 1;
    }
  }
  return false;
}

// A signal that whoever started the program ignored stays ignored: a hang-up
// under nohup, an interrupt or a quit for a background job of a shell without
// job control, a stop for a job that must not be stopped.
TEST(HostileSignals, SignalsIgnoredAtStartStayIgnored) {
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU, SIGUSR1}) {
    SCOPED_TRACE(strsignal(sig));
    Child child({.arguments = {"/L50"},
                 .in = In::ControllingTerminal,
                 .out = Out::Terminal,
                 .ignored = {sig}});
    ASSERT_TRUE(child.WaitForOutput(kSettingsDrawn));
    ASSERT_TRUE(child.WaitUntilListening());
    EXPECT_TRUE(InStatusMask(child.Pid(), "SigIgn:", sig));
    EXPECT_TRUE(InStatusMask(child.Pid(), "SigCgt:", sig == SIGTERM ? SIGHUP : SIGTERM))
        << "the others are caught";
    ::kill(child.Pid(), sig);
    // Drawn after the signal came: it did not end the program.
    child.Send("\t");
    ASSERT_TRUE(child.WaitForOutput("人"));
    ASSERT_TRUE(child.WaitUntilListening());
    child.Send("\x1b");
    EXPECT_TRUE(ExitedWith(child.WaitForExit(), 0));
    EXPECT_TRUE(SameModes(child.Modes(), child.InitialModes()));
  }
}

// A terminal that takes no more output (frozen, or a stalled connection), and
// the program blocked writing to it: a signal that ends the program ends it,
// and a stop, given back and taken over again without waiting for the
// terminal, does not keep a later one from it. The screen still queued is
// dropped for the restore's bytes: once the terminal reads again, its cursor
// shows and its colours are plain. The descriptor, which the shell shares, is
// left blocking.
TEST(HostileSignals, ATerminalThatDoesNotReadCannotHoldUpASignal) {
  const struct {
    const char* what;
    std::vector<int> signals;
  } cases[] = {
      {"SIGTERM", {SIGTERM}},
      {"SIGHUP", {SIGHUP}},
      {"a stop, then SIGTERM", {SIGTSTP, SIGTERM}},
  };
  // A controlling terminal is hung up when the program, which leads its
  // session here, ends, and what it holds is gone: the bytes read after the
  // end are looked at on a terminal that outlives the program, as a shell's
  // does.
  for (const auto& c : cases) {
    for (In in : {In::ControllingTerminal, In::Terminal}) {
      SCOPED_TRACE(std::string(c.what) + (in == In::Terminal ? ", the terminal outlives it"
                                                             : ", the session's terminal"));
      Child child({.arguments = {"/L50", "/M"}, .in = in, .out = Out::Terminal});
      ASSERT_TRUE(child.WaitForOutput(kSettingsDrawn));
      ASSERT_TRUE(child.WaitUntilListening());
      const std::size_t before = child.Output().size();
      ASSERT_TRUE(child.FillTerminal());
      child.Send("\t");  // drawn at once: the write blocks
      ASSERT_TRUE(child.WaitUntilAsleepUnread()) << "it reads the key and sleeps";
      for (std::size_t i = 0; i < c.signals.size(); ++i) {
        const int sig = c.signals[i];
        ::kill(child.Pid(), sig);
        if (i + 1 < c.signals.size()) {
          // Handled, and back from the handler: nothing pending, nothing blocked.
          ASSERT_TRUE(child.WaitUntilUnread([&] {
            return !InStatusMask(child.Pid(), "ShdPnd:", sig) &&
                   !InStatusMask(child.Pid(), "SigBlk:", SIGTERM) && child.Asleep();
          })) << "the handler of "
              << strsignal(sig) << " does not return";
        }
      }
      std::optional<ExitStatus> status = child.WaitForExitUnread();
      ASSERT_TRUE(status) << "still running: the restore waits for the terminal";
      EXPECT_TRUE(!status->exited && status->signal == c.signals.back()) << status->Describe();
      EXPECT_TRUE(SameModes(child.Modes(), child.InitialModes()));
      EXPECT_FALSE(child.TerminalIsNonBlocking());
      if (in != In::Terminal) continue;
      // The terminal reads again.
      const std::string after = child.Output().substr(before);
      EXPECT_TRUE(after.ends_with(kMouseOff + "\x1b[?1002l\x1b[?1006l\x1b[0m" + kCursorShown))
          << ::testing::PrintToString(
                 after.substr(after.size() - std::min<std::size_t>(after.size(), 60)));
    }
  }
}

// --- The terminal gone in the middle of a wait ---

// Delay units of the program's default length (MDELAY unset: 2660 passes of an
// empty loop, the loop kept as the program keeps it) that this machine runs in
// the given time.
int UnitsIn(Duration wanted) {
  const Duration sample(100);
  const auto start = Clock::now();
  long long units = 0;
  while (Clock::now() - start < sample) {
    for (std::uint32_t i = 0; i < 2660; ++i) asm volatile("" : "+r"(i));
    ++units;
  }
  return static_cast<int>(std::max(10LL, units * wanted.count() / sample.count()));
}

// The program's one-second wait, made about half a second so that a close
// lands inside the busy waits; a tenth is then 50 ms and the last-cell
// countdown two seconds. Only how much the tests see depends on it: a close
// that comes after the wait on a busy machine is still a close before a read.
const Duration kSecondWait(500);

enum class Where { ComputerTurn, Countdown, EndOfGameWait, Demonstration };

struct Ending {
  const char* what;
  In in;
  Out out;
};
const Ending kEndings[] = {
    {"controlling terminal", In::ControllingTerminal, Out::Terminal},
    {"terminal, not the controlling one", In::Terminal, Out::Terminal},
    {"terminal for the keys, a pipe for the screen", In::Terminal, Out::Pipe},
};

// Plays up to the point, closes the terminal there and checks the end: at the
// next read, after the wait the program is in (before), with nothing of the
// game drawn after the close.
void CloseTheTerminalAt(Where where) {
  static const int count = UnitsIn(kSecondWait);
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.what);
    Child child({.arguments = {"/L" + std::to_string(count)}, .in = e.in, .out = e.out});
    ASSERT_TRUE(child.WaitForOutput(kSettingsDrawn)) << child.Output();
    ASSERT_TRUE(child.WaitUntilListening());
    Duration before(0);
    // What the program must not draw once the terminal is gone.
    std::vector<std::string> notAfter;
    auto move = [&](int cell) {
      ASSERT_TRUE(child.WaitUntilListening());
      child.Send(std::string(1, static_cast<char>('0' + cell)));
      ASSERT_TRUE(child.WaitForOutput(MarkRow(cell))) << "the mark in cell " << cell;
      ASSERT_TRUE(child.WaitForOutput(kParked));
    };
    auto twoPlayers = [&] {
      child.Send("\t");
      ASSERT_TRUE(child.WaitForOutput(kSettingsDrawn));
      ASSERT_TRUE(child.WaitForOutput("人")) << "the two-player indicator";
    };
    switch (where) {
      case Where::ComputerTurn:
        child.Send("\r");
        ASSERT_TRUE(child.WaitForOutput(kNextMark));
        move(1);
        // The computer's pause has begun; its answer would be the centre.
        before = kSecondWait;
        notAfter = {MarkRow(5)};
        break;
      case Where::Countdown:
        // Two players, eight marks with no line: the ninth, cell 3, is left to
        // the countdown.
        ASSERT_NO_FATAL_FAILURE(twoPlayers());
        child.Send("\r");
        ASSERT_TRUE(child.WaitForOutput(kNextMark));
        for (int cell : {7, 8, 9, 5, 2, 1, 4, 6}) {
          ASSERT_NO_FATAL_FAILURE(move(cell));
        }
        ASSERT_TRUE(child.WaitForOutput(kNextMark));
        before = kSecondWait / 10;
        notAfter = {MarkRow(3)};
        break;
      case Where::EndOfGameWait:
        // Two players, the first completes the top row.
        ASSERT_NO_FATAL_FAILURE(twoPlayers());
        child.Send("\r");
        ASSERT_TRUE(child.WaitForOutput(kNextMark));
        for (int cell : {7, 4, 8, 5, 9}) {
          ASSERT_NO_FATAL_FAILURE(move(cell));
        }
        ASSERT_TRUE(child.WaitForOutput(kEndPrompt, kDefaultTimeout + 2 * kSecondWait));
        before = kSecondWait / 5;
        notAfter = {"★先手"};  // the next settings screen
        break;
      case Where::Demonstration:
        child.Send("d");
        ASSERT_TRUE(child.WaitForOutput(kGameStart));
        ASSERT_TRUE(child.WaitForAnyOutput(AnyMarkRow())) << "the first mark";
        ASSERT_TRUE(child.WaitForOutput(kParked));
        before = kSecondWait;
        notAfter = AnyMarkRow();  // the second mark, in another cell
        break;
    }
    child.CloseInput();
    // Everything written before the close is taken in here, so that what
    // follows it in the pipe came after.
    const std::size_t seen = child.Output().size();
    // A fail-safe: the wait, however slow the machine, is far shorter.
    std::optional<ExitStatus> status = child.WaitForExit(kDefaultTimeout + 4 * before);
    ASSERT_TRUE(status) << "still running long after its terminal went away";
    if (e.in == In::ControllingTerminal) {
      EXPECT_TRUE(!status->exited && status->signal == SIGHUP) << status->Describe();
    } else {
      EXPECT_TRUE(ExitedWith(status, 1));
    }
    if (e.out == Out::Pipe) {
      for (const std::string& text : notAfter) {
        EXPECT_EQ(child.Output().find(text, seen), std::string::npos)
            << "the game went on after the terminal was gone";
      }
    }
  }
}

TEST(LostTerminal, DuringTheComputersPause) {
  CloseTheTerminalAt(Where::ComputerTurn);
}

TEST(LostTerminal, DuringTheLastCellCountdown) {
  CloseTheTerminalAt(Where::Countdown);
}

TEST(LostTerminal, DuringTheEndOfGameWait) {
  CloseTheTerminalAt(Where::EndOfGameWait);
}

TEST(LostTerminal, DuringADemonstration) {
  CloseTheTerminalAt(Where::Demonstration);
}

}  // namespace
}  // namespace ze::e2e
