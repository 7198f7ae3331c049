// ze.exe, the Windows console's program, under Wine in a pseudo-terminal read
// through libvterm, as the Unix program is in tests/e2e. Wine's console turns
// the terminal's keys into console input records and its Ctrl-C into a
// control event, as a console does. But Wine 8's console does not act on ANSI
// sequences: it keeps them as characters in its cells and redraws those by a
// count of its own, breaking rows in the middle of a sequence. So the
// program's output goes to the terminal through a pipe here, as the bytes the
// program writes; the console itself is left to a real Windows. What Wine's
// console does not pass on at all (a change of the terminal's size, the
// mouse) is said and skipped, never passed.
//
// Wine takes seconds to start on a busy machine, and it reads the terminal in
// a process of its own, so that no system call tells when the program
// listens: every key is sent once its screen is shown, and sent again if
// nothing came of it for a while, which only ever happens to a key that came
// before the program's input loop threw the waiting keys away. Each key sent
// again is one that can act only once (Enter on the settings screen, the digit
// of a cell that the key takes, Esc that ends the program).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/harness.h"
#include "e2e/ze_screen.h"

#ifndef ZE_START_TIMEOUT_MS
#define ZE_START_TIMEOUT_MS 180000
#endif

namespace ze::e2e {
namespace {

constexpr Duration kStartTimeout{ZE_START_TIMEOUT_MS};
// How long a key may take to show its effect before it is sent again.
constexpr Duration kResendAfter{10000};
constexpr int kSends = 6;
const std::string kFast = "/L50";

bool HaveWine() {
  return std::string(ZE_WINE).size() > 0 && ::access(ZE_WINDOWS_PROGRAM, R_OK) == 0;
}

#define SKIP_WITHOUT_WINE() \
  if (!HaveWine())          \
  GTEST_SKIP() << "needs wine and " << ZE_WINDOWS_PROGRAM << " (make windows-test-build)"

std::vector<std::string> WineEnvironment(const std::vector<std::string>& extra = {}) {
  std::vector<std::string> env = DefaultEnvironment();
  // A prefix of the tests' own, made by the wine_prefix test; neither Mono
  // nor Gecko is asked for, so nothing is downloaded; no display is used.
  env.push_back(std::string("WINEPREFIX=") + ZE_WINE_PREFIX);
  env.push_back("WINEDLLOVERRIDES=mscoree,mshtml=");
  env.push_back("WINEDEBUG=-all");
  for (const char* name : {"PATH", "HOME"}) {
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

// The program as a Windows path, for cmd.
std::string WindowsPath(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return "Z:" + path;
}

// The program under Wine, its output piped to the terminal (through a
// Shift-JIS to UTF-8 filter where the code page is 932, as a Japanese
// console shows it); with codePage932, started from cmd after "chcp 932".
// The exit status is the program's.
LaunchOptions UnderWine(const std::vector<std::string>& arguments, bool codePage932 = false,
                        const std::vector<std::string>& environment = {}) {
  LaunchOptions options;
  options.program = "/bin/bash";
  options.environment = WineEnvironment(environment);
  const std::string filter = codePage932 ? ZE_SHIFT_JIS_TO_UTF8 : "cat";
  // Wine's console leaves a terminal that it does not draw on as it found it
  // (echo, lines, CR read as LF): it is set as Wine's console sets the one it
  // draws on, but for the signals, since Wine's console reads a Ctrl-C byte
  // of its own and then no more keys. The kernel's SIGINT for Ctrl-C is the
  // console's control event; the filter ignores it.
  options.arguments = {
      "-c",
      "stty -echo -icanon -icrnl; set -o pipefail; \"$@\" | (trap '' INT; exec '" + filter + "')",
      "ze-under-wine", ZE_WINE};
  if (codePage932) {
    std::string command = "chcp 932 >nul & " + WindowsPath(ZE_WINDOWS_PROGRAM);
    for (const std::string& a : arguments) command += " " + a;
    options.arguments.insert(options.arguments.end(), {"cmd", "/c", command});
  } else {
    options.arguments.push_back(ZE_WINDOWS_PROGRAM);
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  }
  return options;
}

// The program under Wine writing to Wine's console itself.
LaunchOptions OnWinesConsole(const std::vector<std::string>& arguments) {
  LaunchOptions options;
  options.program = ZE_WINE;
  options.environment = WineEnvironment();
  options.arguments = {ZE_WINDOWS_PROGRAM};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  return options;
}

// Sends the key until the condition holds, at most kSends times.
::testing::AssertionResult SendUntil(Session& s, std::string_view key,
                                     const std::function<bool()>& condition) {
  for (int i = 0; i < kSends; ++i) {
    s.Send(key);
    if (s.WaitFor(condition, kResendAfter)) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "nothing came of the key\n" << s.Dump();
}

// Esc until the program ends; its exit status.
std::optional<ExitStatus> EscapeToTheEnd(Session& s) {
  for (int i = 0; i < kSends; ++i) {
    s.Send("\x1b");
    if (auto status = s.WaitForExit(kResendAfter)) return status;
  }
  return std::nullopt;
}

// In any colours: the first player and the line of the Enter key.
bool SettingsScreenFor(const Session& s, const std::string& firstPlayer) {
  return s.Shows(10, 16, firstPlayer) && s.Shows(12, 1, kOkLine);
}

// The settings screen of the Unix program in the same terminal, cell by cell.
ScreenImage UnixSettingsScreen(const std::vector<std::string>& environment = {}) {
  LaunchOptions options;
  options.arguments = {kFast};
  options.environment = DefaultEnvironment();
  options.environment.insert(options.environment.end(), environment.begin(), environment.end());
  Session onUnix(options);
  EXPECT_TRUE(onUnix.WaitFor([&] { return SettingsScreenFor(onUnix, kHuman); }));
  EXPECT_TRUE(onUnix.WaitUntilListening());
  return onUnix.Image();
}

// What Wine's console leaves the terminal in once the program has ended: the
// modes it found. Wine's console process gives the terminal back a moment
// after the program's own has ended.
::testing::AssertionResult TerminalGivenBack(Session& s) {
  const tcflag_t kModes = ECHO | ICANON | ISIG;
  auto given = [&] {
    return (s.TerminalModes().c_lflag & kModes) == (s.InitialModes().c_lflag & kModes) &&
           (s.TerminalModes().c_iflag & ICRNL) == (s.InitialModes().c_iflag & ICRNL);
  };
  const Clock::time_point giveUp = Clock::now() + kDefaultTimeout;
  while (!given() && Clock::now() < giveUp) std::this_thread::sleep_for(Duration(10));
  if (!given()) {
    return ::testing::AssertionFailure()
           << "the terminal is not given back: lflag " << std::hex << s.TerminalModes().c_lflag
           << " (was " << s.InitialModes().c_lflag << ")";
  }
  return ::testing::AssertionSuccess();
}

// The title and settings screens as the Unix program draws them, in the 16
// colours and in the VGA colours of a terminal with 24-bit colour.
TEST(WineConsole, SettingsScreenInUtf8IsTheUnixProgramsCellByCell) {
  SKIP_WITHOUT_WINE();
  for (const std::vector<std::string>& environment :
       {std::vector<std::string>{}, std::vector<std::string>{"COLORTERM=truecolor"}}) {
    SCOPED_TRACE(environment.empty() ? "16 colours" : "24-bit colour");
    const ScreenImage expected = UnixSettingsScreen(environment);
    Session s(UnderWine({kFast}, false, environment));
    ASSERT_TRUE(s.WaitFor([&] { return SettingsScreenFor(s, kHuman); }, kStartTimeout)) << s.Dump();
    EXPECT_TRUE(s.WaitForImage(expected)) << s.ShowsImage(expected).message();
    if (environment.empty()) {
      EXPECT_TRUE(ShowsSettingsScreen(s, kHuman, false));
    }
  }
}

// Where the console's code page is 932 the game's Shift-JIS goes out as it
// is, its colours the console's own: the same characters in the same cells.
TEST(WineConsole, SettingsScreenInCodePage932HasTheSameCharacters) {
  SKIP_WITHOUT_WINE();
  const ScreenImage expected = UnixSettingsScreen();
  Session s(UnderWine({kFast}, true));
  ASSERT_TRUE(
      s.WaitFor([&] { return s.Shows(10, 16, kHuman) && s.Shows(12, 1, kOkLine); }, kStartTimeout))
      << s.Dump();
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const e2e::ScreenCell& want = expected.At(r, c);
      const e2e::ScreenCell got = s.Cell(r, c);
      if (want.secondHalf) continue;
      const std::string a = want.text.empty() ? " " : want.text;
      const std::string b = got.text.empty() ? " " : got.text;
      ASSERT_EQ(b, a) << "row " << r << " column " << c << "\n" << s.Dump();
    }
  }
  // The styles as the game wrote them: bold for intensity, the ANSI colours.
  EXPECT_TRUE(s.ShowsAt(10, 3, "★先手", {1, 0, kYellow, kAny}));
  EXPECT_TRUE(s.ShowsAt(10, 16, kHuman, {0, 1, kAny, kAny}));
  std::optional<ExitStatus> status = EscapeToTheEnd(s);
  ASSERT_TRUE(status) << s.Dump();
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  s.CatchUp();
  EXPECT_TRUE(s.ShowsAt(13, 34, kFarewell)) << s.Dump();
}

// Ctrl-C is a key the game ignores; a whole game by digit keys, the same as on
// Unix; Esc on the settings screen to the goodbye, and exit code 0.
TEST(WineConsole, AWholeGameByKeysThenEscToTheGoodbye) {
  SKIP_WITHOUT_WINE();
  Session s(UnderWine({kFast}));
  ASSERT_TRUE(s.WaitFor([&] { return SettingsScreenFor(s, kHuman); }, kStartTimeout)) << s.Dump();
  s.Send("\x03");
  ASSERT_TRUE(SendUntil(s, "\r", [&] { return s.Shows(17, 3, "☆つぎは", kCyanText); }));
  EXPECT_TRUE(s.Running()) << "Ctrl-C ended the program";
  EXPECT_TRUE(ShowsGameStart(s, ""));
  // A person who opens on a corner gets the centre, and from there the
  // computer's play does not depend on the clock.
  const struct {
    const char* key;
    const char* boardAfter;
  } moves[] = {{"１", "O...X...."}, {"9", "OX..X...O"}, {"8", "OX..X.XOO"}, {"3", "OXOOXXXOO"}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.key);
    ASSERT_TRUE(SendUntil(s, m.key, [&] { return Board(s) == m.boardAfter; }))
        << "board " << Board(s);
  }
  // The draw, and its count.
  ASSERT_TRUE(s.WaitFor([&] {
    return s.Shows(20, 3, kDrawText, kBoldWhite) && s.Shows(3, 52, "１", kBoldOnGreen);
  })) << s.Dump();
  ASSERT_TRUE(s.WaitFor([&] { return SettingsScreenFor(s, kComputer); })) << s.Dump();

  std::optional<ExitStatus> status = EscapeToTheEnd(s);
  ASSERT_TRUE(status) << s.Dump();
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  s.CatchUp();
  EXPECT_TRUE(s.ShowsAt(13, 34, kFarewell, kGreenText)) << s.Dump();
}

// The cursor keys and Backspace do nothing on the settings screen; a function
// key counts as Esc and quits.
TEST(WineConsole, CursorKeysAndBackspaceDoNothingAndAFunctionKeyQuits) {
  SKIP_WITHOUT_WINE();
  Session s(UnderWine({kFast}));
  ASSERT_TRUE(s.WaitFor([&] { return SettingsScreenFor(s, kHuman); }, kStartTimeout)) << s.Dump();
  // Had either quit, the Space after them would change nothing.
  ASSERT_TRUE(SendUntil(s, "\x1b[A\x1b[D\x7f ", [&] { return SettingsScreenFor(s, kComputer); }));
  EXPECT_TRUE(s.Running());
  s.Send("\x1b[15~");  // F5
  std::optional<ExitStatus> status = s.WaitForExit();
  ASSERT_TRUE(status) << s.Dump();
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  s.CatchUp();
  EXPECT_TRUE(s.ShowsAt(13, 34, kFarewell, kGreenText)) << s.Dump();
}

// A paste on the settings screen, calibrated so that each space's flash lasts
// its two tenths: the console's buffer keeps 15 keys and drops the rest, so
// the Escape sent a few flashes later ends the program, not minutes later.
TEST(WineConsole, APasteLeavesTheGameAtMostFifteenKeysBehind) {
  SKIP_WITHOUT_WINE();
  Session s(UnderWine({}));
  ASSERT_TRUE(s.WaitFor([&] { return SettingsScreenFor(s, kHuman); }, kStartTimeout)) << s.Dump();
  EXPECT_TRUE(APasteThenEscapeEndsTheProgram(s));
}

bool NoticeShown(const Session& s) {
  for (int r = 1; r <= s.Rows(); ++r) {
    if (s.RowText(r).find("画面を広げて") != std::string::npos) return true;
  }
  return false;
}

LaunchOptions StartedSmall() {
  LaunchOptions options = OnWinesConsole({kFast});
  options.rows = 20;
  options.columns = 60;
  return options;
}

// Started in a window smaller than 80x24, the program shows the notice in its
// place, on Wine's console itself (the notice has no sequence but the clear);
// its last words still reach the terminal, and the terminal is given back.
TEST(WineConsole, SmallWindowNoticeThenTheGoodbye) {
  SKIP_WITHOUT_WINE();
  Session s(StartedSmall());
  ASSERT_TRUE(s.WaitFor([&] { return NoticeShown(s); }, kStartTimeout)) << s.Dump();
  std::optional<ExitStatus> status = EscapeToTheEnd(s);
  ASSERT_TRUE(status) << s.Dump();
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  s.CatchUp();
  // Wine's console draws the goodbye's sequences as characters: only its
  // words are looked for, not their place.
  bool farewell = false;
  for (int r = 1; r <= s.Rows(); ++r)
    farewell = farewell || s.RowText(r).find("ま た ね") != std::string::npos;
  EXPECT_TRUE(farewell) << s.Dump();
  EXPECT_TRUE(TerminalGivenBack(s));
}

// Made large enough, the window shows the game's screen.
TEST(WineConsole, AResizeRepaints) {
  SKIP_WITHOUT_WINE();
  Session s(StartedSmall());
  ASSERT_TRUE(s.WaitFor([&] { return NoticeShown(s); }, kStartTimeout)) << s.Dump();
  s.Resize(kRows, kColumns);
  if (!s.WaitFor([&] { return SettingsScreenFor(s, kHuman); }, kResendAfter)) {
    GTEST_SKIP() << "Wine 8's console in a pseudo-terminal does not tell the program of a "
                    "change of the terminal's size (no WINDOW_BUFFER_SIZE_EVENT): the repaint "
                    "is not tried here";
  }
  EXPECT_TRUE(ShowsSettingsScreen(s, kHuman, false));
}

// With /M the driver opens on the console; Wine's console asks the terminal
// for no mouse reports and makes no mouse records of them.
TEST(WineConsole, MouseModeOpensTheDriver) {
  SKIP_WITHOUT_WINE();
  Session s(UnderWine({kFast, "/M"}));
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(10, 16, kHuman, kInverse); }, kStartTimeout))
      << s.Dump();
  EXPECT_TRUE(s.Running()) << "the driver refused to open";
  if (s.MouseMode() == 0) {
    GTEST_SKIP() << "Wine 8's console does not ask the terminal for mouse reports, nor turn "
                    "them into mouse records: clicks for /M and /T are not tried here";
  }
  s.Click(13, 22);
  EXPECT_TRUE(s.WaitFor([&] { return s.Shows(10, 16, kComputer, kInverse); })) << s.Dump();
}

}  // namespace
}  // namespace ze::e2e
