// Every way the program can end gives the terminal back as it found it:
// canonical input with echo, no mouse reports. Signals end it with their own
// status; a terminal that goes away ends it at once.
#include <signal.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "e2e/harness.h"
#include "e2e/ze_screen.h"

namespace ze::e2e {
namespace {

::testing::AssertionResult ModesAsBefore(const Session& s) {
  const termios after = s.TerminalModes();
  const termios& before = s.InitialModes();
  if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag ||
      after.c_oflag != before.c_oflag || after.c_cflag != before.c_cflag ||
      after.c_cc[VMIN] != before.c_cc[VMIN] || after.c_cc[VTIME] != before.c_cc[VTIME]) {
    return ::testing::AssertionFailure()
           << std::hex << "lflag " << after.c_lflag << " (was " << before.c_lflag << "), iflag "
           << after.c_iflag << " (was " << before.c_iflag << "), oflag " << after.c_oflag
           << " (was " << before.c_oflag << ")";
  }
  return ::testing::AssertionSuccess();
}

TEST(TerminalRestore, SignalsEndTheProgramWithTheTerminalGivenBack) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Session s({"/L50", "/M"});
    ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
    ASSERT_NE(s.MouseMode(), VTERM_PROP_MOUSE_NONE) << "mouse reports on in Mouse mode";
    ASSERT_EQ(s.TerminalModes().c_lflag & (ECHO | ICANON), 0u);

    s.Signal(sig);
    std::optional<ExitStatus> status = s.WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE((status->exited && status->code == 128 + sig) ||
                (!status->exited && status->signal == sig))
        << status->Describe();
    EXPECT_TRUE(ModesAsBefore(s));
    s.CatchUp();
    EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE) << "mouse reports are switched off";
    EXPECT_TRUE(s.CursorVisible());
  }
}

bool IsRaw(const termios& t) {
  return !(t.c_lflag & (ECHO | ICANON | ISIG)) && !(t.c_oflag & OPOST) && t.c_cc[VMIN] == 1;
}

// From the first byte to the last, the cursor never shows over the game.
TEST(TerminalRestore, TheCursorIsHiddenUntilTheEnd) {
  const struct {
    const char* what;
    const char* keys;
    int signal;
  } cases[] = {{"quit with ESC", "\x1b", 0}, {"ended by SIGTERM", "", SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Session s({"/L50"});
    ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
    EXPECT_FALSE(s.CursorVisible());
    EXPECT_EQ(s.Output().find("\x1b[?25"), s.Output().find("\x1b[?25l")) << "hidden first";
    s.Send(c.keys);
    if (c.signal != 0) s.Signal(c.signal);
    ASSERT_TRUE(s.WaitForExit());
    s.CatchUp();
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_TRUE(ModesAsBefore(s));
  }
}

// The program as a shell starts a job, so that a stop really stops it.
LaunchOptions AJobInMouseMode() {
  LaunchOptions options;
  options.arguments = {"/L50", "/M"};
  options.jobControl = true;
  return options;
}

// A stop from outside gives the terminal back to the shell for the time of the
// stop, and the continue takes it over again, once: a stop asked for with
// SIGTSTP, or sent as the terminal's stops for a background job's input and
// output.
TEST(TerminalRestore, AStopGivesTheTerminalBackAndTheContinueTakesItOverOnce) {
  for (int sig : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    SCOPED_TRACE(strsignal(sig));
    Session s(AJobInMouseMode());
    ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
    ASSERT_TRUE(s.WaitUntilListening());

    s.Signal(sig);
    ASSERT_TRUE(s.WaitUntilStopped());
    EXPECT_TRUE(ModesAsBefore(s));
    s.CatchUp();
    EXPECT_TRUE(s.CursorVisible());
    EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE);
    const std::size_t stoppedAt = s.Output().size();

    s.Signal(SIGCONT);
    ASSERT_TRUE(s.WaitFor([&] { return IsRaw(s.TerminalModes()) && !s.CursorVisible(); }));
    ASSERT_TRUE(s.WaitUntilListening());
    EXPECT_NE(s.MouseMode(), VTERM_PROP_MOUSE_NONE);
    const std::string after = s.Output().substr(stoppedAt);
    EXPECT_EQ(Count(after, "\x1b[?25l"), 1u) << ::testing::PrintToString(after);
    EXPECT_EQ(Count(after, "\x1b[?1000h"), 1u);

    // Keys are read as before.
    s.Send("\t");
    EXPECT_TRUE(s.WaitForRowContaining(23, kTwoPlayerIndicator)) << s.Dump();
  }
}

// A stop that follows a continue at once, while the program is still taking
// the terminal over from the stop before, finds the terminal given back or
// gives it back itself: a stopped program never holds the terminal raw.
TEST(TerminalRestore, AStopRightAfterAContinueNeverLeavesTheTerminalRaw) {
  Session s(AJobInMouseMode());
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  ASSERT_TRUE(s.WaitUntilListening());
  s.Signal(SIGTSTP);
  for (int i = 0; i < 500; ++i) {
    SCOPED_TRACE("pair " + std::to_string(i));
    ASSERT_TRUE(s.WaitUntilStopped()) << ProcessReport(s.Pid());
    ASSERT_TRUE(ModesAsBefore(s));
    ::kill(s.Pid(), SIGCONT);
    ::kill(s.Pid(), SIGTSTP);
  }
  ASSERT_TRUE(s.WaitUntilStopped());
  EXPECT_TRUE(ModesAsBefore(s));
  s.CatchUp();
  EXPECT_TRUE(s.CursorVisible());
  EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE);

  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitFor([&] { return IsRaw(s.TerminalModes()); }));
  ASSERT_TRUE(s.WaitUntilListening());
  s.Send("\x1b");
  ASSERT_TRUE(s.WaitForExit());
  EXPECT_TRUE(ModesAsBefore(s));
  s.CatchUp();
  EXPECT_TRUE(s.CursorVisible());
}

// The processor time the process has had so far, in clock ticks.
long TicksOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long ticks = 0;
  // utime and stime, the 14th and 15th fields; the state is the 3rd.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += std::stol(field);
  }
  return ticks;
}

// A job of a shell playing a demonstration whose waits of /L50 are over at
// once.
LaunchOptions DemonstrationJob() {
  LaunchOptions options;
  options.arguments = {"/L50"};
  options.jobControl = true;
  return options;
}

::testing::AssertionResult DemonstrationStarts(Session& s) {
  ::testing::AssertionResult settings = WaitForSettingsScreen(s, kHuman);
  if (!settings) return settings;
  s.Send("d");
  if (!s.WaitForRowContaining(13, "入れたいところの数字を")) {
    return ::testing::AssertionFailure() << "no demonstration\n" << s.Dump();
  }
  return ::testing::AssertionSuccess();
}

// A shell's Ctrl-Z and bg.
::testing::AssertionResult StoppedAndContinuedInTheBackground(Session& s) {
  s.Signal(SIGTSTP);
  if (!s.WaitUntilStopped()) return ::testing::AssertionFailure() << "not stopped";
  if (!s.ForegroundToShell()) return ::testing::AssertionFailure() << "the shell has no terminal";
  s.Signal(SIGCONT);
  return ::testing::AssertionSuccess();
}

// Stopped during a demonstration and continued in the background (bg), the
// program plays on (its waits of /L50 are over at once) without drawing over
// the shell's prompt; brought to the foreground (fg, with its continue or
// without one, as a shell's fg of a job that runs), it takes the terminal over
// and draws its screen again.
TEST(TerminalRestore, AJobContinuedInTheBackgroundPlaysOnWithoutDrawing) {
  Session s(DemonstrationJob());
  ASSERT_TRUE(DemonstrationStarts(s));
  for (bool withContinue : {false, true}) {
    SCOPED_TRACE(withContinue ? "fg with a continue" : "fg without a continue");
    ASSERT_TRUE(StoppedAndContinuedInTheBackground(s));
    // Plays on: a tenth of a second of processor time, then as much again.
    const long ticks = TicksOf(s.Pid());
    const long tenth = std::max(1L, ::sysconf(_SC_CLK_TCK) / 10);
    ASSERT_TRUE(s.WaitFor([&] { return TicksOf(s.Pid()) >= ticks + tenth; }))
        << "it does not play on";
    s.CatchUp();
    const std::size_t inTheBackground = s.Output().size();
    ASSERT_TRUE(s.WaitFor([&] { return TicksOf(s.Pid()) >= ticks + 2 * tenth; }));
    s.CatchUp();
    EXPECT_EQ(s.Output().size(), inTheBackground)
        << "drawn over the prompt: "
        << ::testing::PrintToString(s.Output().substr(inTheBackground, 80));
    EXPECT_FALSE(s.Stopped());
    EXPECT_TRUE(ModesAsBefore(s));
    EXPECT_TRUE(s.CursorVisible());

    const int clears = s.Clears();
    ASSERT_TRUE(s.ForegroundToProgram());
    if (withContinue) s.Signal(SIGCONT);
    ASSERT_TRUE(s.WaitFor([&] { return s.Clears() > clears && IsRaw(s.TerminalModes()); }));
    ASSERT_TRUE(s.WaitForRowContaining(1, "ＺＥ"));
    EXPECT_FALSE(s.CursorVisible());
  }
}

// In the background the terminal's keys are the shell's: a line typed there
// while the demonstration plays on is neither read by the program nor stops
// it, as a read from the background would (SIGTTIN), in its pauses or
// between them. Brought to the foreground, it reads what is typed then.
TEST(TerminalRestore, AJobInTheBackgroundLeavesTheShellsKeysAlone) {
  Session s(DemonstrationJob());
  ASSERT_TRUE(DemonstrationStarts(s));
  ASSERT_TRUE(StoppedAndContinuedInTheBackground(s));
  // The shell's modes are back: a whole line is readable.
  ASSERT_TRUE(s.WaitFor([&] { return ModesAsBefore(s); }));
  s.Send("ls\n");
  const long ticks = TicksOf(s.Pid());
  const long tenth = std::max(1L, ::sysconf(_SC_CLK_TCK) / 10);
  ASSERT_TRUE(s.WaitFor([&] { return s.Stopped() || TicksOf(s.Pid()) >= ticks + 2 * tenth; }));
  EXPECT_FALSE(s.Stopped()) << "stopped by a read of the shell's keys";
  EXPECT_EQ(s.SlaveInputPending(), 3) << "the shell's line was read";
  ASSERT_TRUE(s.ForegroundToProgram());
  s.Signal(SIGCONT);
  EXPECT_TRUE(s.WaitFor([&] { return s.SlaveInputPending() == 0; }));
}

// Ctrl-C, Ctrl-\ and Ctrl-Z typed without pause from ESC on the settings
// screen: once the terminal is given back, it sends them as signals again, to
// a program on its way out. None of them ends or stops it: its exit status is
// its own. Each run has only a short window; many runs find it. The
// sanitizers' checks at the exit widen it to nearly every run, and make each
// run slow.
TEST(TerminalRestore, KeysTypedWhileTheProgramQuitsCannotSignalIt) {
#ifdef __SANITIZE_ADDRESS__
  constexpr int kRuns = 10;
#else
  constexpr int kRuns = 100;
#endif
  for (const char* key : {"\x03", "\x1c", "\x1a"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(key)));
    for (int run = 0; run < kRuns; ++run) {
      SCOPED_TRACE("run " + std::to_string(run));
      LaunchOptions options;
      options.arguments = {"/L50"};
      options.jobControl = true;  // so that a stop would really stop it
      Session s(options);
      ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
      ASSERT_TRUE(s.WaitUntilListening());
      s.Send("\x1b");
      std::optional<ExitStatus> status = s.FloodUntilExit(key);
      ASSERT_TRUE(status) << ProcessReport(s.Pid());
      ASSERT_TRUE(status->exited && status->code == 0) << status->Describe();
      ASSERT_TRUE(ModesAsBefore(s));
    }
  }
}

// Whether the program waits for input or plays on by itself, losing its
// terminal ends it.
TEST(TerminalRestore, ClosingTheTerminalEndsTheProgramPromptly) {
  struct Case {
    const char* what;
    const char* keys;
  } cases[] = {{"waiting on the settings screen", ""}, {"playing a demonstration", "d"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s({"/L50"});
    ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
    s.Send(c.keys);
    if (*c.keys) {
      ASSERT_TRUE(s.WaitForRowContaining(13, "入れたいところの数字を"));
    }
    s.CloseMaster();
    // A fail-safe: the hang-up ends it at once.
    std::optional<ExitStatus> status = s.WaitForExit();
    ASSERT_TRUE(status) << "still running long after its terminal went away";
  }
}

TEST(TerminalRestore, MouseModeWithoutATerminalIsADriverError) {
  LaunchOptions options;
  options.arguments = {"/M"};
  options.stdinFromDevNull = true;
  Session s(options);
  std::optional<ExitStatus> status = s.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();
  s.CatchUp();
  EXPECT_TRUE(s.ShowsAt(1, 1, "MOUSEﾄﾞﾗｲﾊﾞｰでエラーが発生。", kPlain)) << s.Dump();
  EXPECT_EQ(s.Bells(), 1);
  EXPECT_EQ(s.Clears(), 0) << "nothing is drawn before the options are read";
  EXPECT_TRUE(ModesAsBefore(s));
  EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE);
  EXPECT_TRUE(s.CursorVisible());
}

}  // namespace
}  // namespace ze::e2e
