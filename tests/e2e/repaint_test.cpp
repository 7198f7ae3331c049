// The console keeps its screen. What the terminal shows is mended after the
// window is made smaller and larger again, after another program writes on
// it and Ctrl-L is pressed, and after a stop and a continue; while the window
// is too small a notice says so. Each mended screen is compared cell by cell
// (characters and attributes) with the same screen of a run that was never
// disturbed, so the checks hold whatever the colours are.
#include <signal.h>

#include <set>

#include "e2e/harness.h"
#include "e2e/ze_screen.h"
#include "support/colours.h"

namespace ze::e2e {
namespace {

const std::string kFast = "/L50";
// No /L: the program calibrates its delays, and a second lasts a second.
const std::vector<std::string> kNoOptions;
constexpr Duration kCalibrated{20000};  // the first screen after a calibration on a busy machine

// What another program leaves on the screen: a clear in its own colours,
// lines of text, a row of marks across the board, and its pen still set.
const std::string kGarbage = "\x1b[0;44m\x1b[2J\x1b[H$ ls\r\nfoo  bar\r\n\x1b[7;30Hgarbage" +
                             std::string("\x1b[12;1H\x1b[1;31m") + std::string(80, '#') +
                             "\x1b[20;5Hｱｲｳ漢字\x1b[24;1H$ ";

// A shell's words around a stopped job.
const std::string kShellLines =
    "\x1b[0m\r\n[1]+  Stopped                 ze\r\n$ echo hello\r\nhello\r\n$ fg\r\nze\r\n";

// Screens recognised by their text alone.
bool SettingsShownFor(const Session& s, const std::string& firstPlayer) {
  return s.Shows(10, 16, firstPlayer) && s.Shows(12, 1, kOkLine);
}

bool GameStartShown(const Session& s) {
  return s.Shows(13, 1, "  ◆入れたいところの数字を  ") && !AnyMark(s);
}

bool PromptShown(const Session& s) {
  return s.Shows(24, 3, kPressEnterPrompt);
}

::testing::AssertionResult AtSettingsScreen(Session& s, const std::string& firstPlayer,
                                            Duration timeout = kDefaultTimeout) {
  if (!s.WaitFor([&] { return SettingsShownFor(s, firstPlayer); }, timeout)) {
    return ::testing::AssertionFailure() << "no settings screen for " << firstPlayer << "\n"
                                         << s.Dump();
  }
  if (!s.WaitUntilListening()) return ::testing::AssertionFailure() << "not listening";
  return ::testing::AssertionSuccess();
}

// Enter on the settings screen, up to the first move.
::testing::AssertionResult StartGame(Session& s) {
  s.Send("\r");
  if (!s.WaitFor([&] { return GameStartShown(s); })) {
    return ::testing::AssertionFailure() << "no game-start screen\n" << s.Dump();
  }
  if (!s.WaitUntilListening()) return ::testing::AssertionFailure() << "not listening";
  return ::testing::AssertionSuccess();
}

// Tab, then Enter: a game of two people, with no computer turn and so no wait
// between moves.
::testing::AssertionResult StartTwoPlayerGame(Session& s) {
  s.Send("\t");
  if (!s.WaitFor([&] { return s.Shows(23, 12, kTwoPlayerIndicator); })) {
    return ::testing::AssertionFailure() << "no two-player indicator\n" << s.Dump();
  }
  if (!s.WaitUntilListening()) return ::testing::AssertionFailure() << "not listening";
  return StartGame(s);
}

// A move of a person, waited for until the board shows it (and the
// computer's reply, where one is given).
::testing::AssertionResult Move(Session& s, const std::string& key, const std::string& board,
                                Duration timeout = kDefaultTimeout) {
  if (!s.WaitUntilListening()) return ::testing::AssertionFailure() << "not listening";
  s.Send(key);
  if (!s.WaitFor([&] { return BoardMarks(s) == board; }, timeout)) {
    return ::testing::AssertionFailure()
           << "after " << key << " the board is " << BoardMarks(s) << ", expected " << board << "\n"
           << s.Dump();
  }
  return ::testing::AssertionSuccess();
}

// The numbers anywhere on the screen, in ASCII or full-width digits.
std::set<int> NumbersOnScreen(const Session& s) {
  std::set<int> numbers;
  for (int r = 1; r <= s.Rows(); ++r) {
    const std::string row = s.RowText(r);
    int value = -1;
    for (std::size_t i = 0; i <= row.size(); ++i) {
      int digit = -1;
      if (i < row.size() && row[i] >= '0' && row[i] <= '9') {
        digit = row[i] - '0';
      } else if (i + 2 < row.size() && row.compare(i, 2, "\xef\xbc") == 0 &&
                 static_cast<unsigned char>(row[i + 2]) >= 0x90 &&
                 static_cast<unsigned char>(row[i + 2]) <= 0x99) {
        digit = static_cast<unsigned char>(row[i + 2]) - 0x90;  // "０".."９"
        i += 2;
      }
      if (digit >= 0) {
        value = (value < 0 ? 0 : value * 10) + digit;
      } else if (value >= 0) {
        numbers.insert(value);
        value = -1;
      }
    }
  }
  return numbers;
}

// Hiragana, katakana or kanji anywhere on the screen.
bool JapaneseOnScreen(const Session& s) {
  for (int r = 1; r <= s.Rows(); ++r) {
    for (unsigned char c : s.RowText(r)) {
      if (c >= 0xE3 && c <= 0xE9) return true;  // U+3000..U+9FFF
    }
  }
  return false;
}

bool ScreenContains(const Session& s, const std::string& text) {
  for (int r = 1; r <= s.Rows(); ++r) {
    if (s.RowText(r).find(text) != std::string::npos) return true;
  }
  return false;
}

// The too-small notice: in Japanese, with the size needed and the size now.
::testing::AssertionResult ShowsSizeNotice(const Session& s) {
  const std::set<int> numbers = NumbersOnScreen(s);
  for (int n : {kColumns, kRows, s.Columns(), s.Rows()}) {
    if (!numbers.count(n)) {
      return ::testing::AssertionFailure() << "no " << n << " on the screen\n" << s.Dump();
    }
  }
  if (!JapaneseOnScreen(s)) return ::testing::AssertionFailure() << "not in Japanese\n" << s.Dump();
  return ::testing::AssertionSuccess();
}

// The game's drawing is kept from a window too small for it: neither the
// board's frame nor the title box is seen.
bool GameDrawingShown(const Session& s) {
  return ScreenContains(s, "%%%%") || ScreenContains(s, "＊＊＊");
}

// Many size changes in a burst, as a window dragged by its corner gives,
// alternating between 60x20 and 80x24 and ending at 80x24; the key, if any,
// is typed halfway through. The burst is cut short once over holds (what it
// was meant to come before came already, on a slow machine): then it returns
// false.
bool ResizeStorm(Session& s, int changes, std::string_view key = {},
                 const std::function<bool()>& over = {}) {
  bool whole = true;
  for (int i = 0; i < changes && whole; ++i) {
    if (i == changes / 2 && !key.empty()) s.Send(key);
    if (i % 2 == 0) {
      s.Resize(20, 60);
    } else {
      s.Resize(kRows, kColumns);
    }
    // Resize has read what the program wrote so far.
    whole = !over || !over();
  }
  if (s.Rows() != kRows) s.Resize(kRows, kColumns);
  return whole;
}

// Then a few size changes at a time, as a window dragged by its corner
// gives, until the condition holds (true) or ten seconds pass.
bool ResizeUntil(Session& s, const std::function<bool()>& condition) {
  const Clock::time_point deadline = Clock::now() + Duration(10000);
  while (!s.WaitFor(condition, Duration(50))) {
    if (Clock::now() >= deadline) return false;
    ResizeStorm(s, 4);
  }
  return true;
}

TEST(Repaint, DrawingInASmallWindowShowsOnceTheWindowIsLargeAgain) {
  Session calm({kFast});
  Session s({kFast});
  for (Session* run : {&calm, &s}) {
    ASSERT_TRUE(AtSettingsScreen(*run, kHuman));
    ASSERT_TRUE(StartTwoPlayerGame(*run));
  }
  ASSERT_TRUE(Move(calm, "1", "O........"));
  ASSERT_TRUE(Move(calm, "5", "O...X...."));
  ASSERT_TRUE(Move(calm, "3", "O.O.X...."));
  ASSERT_TRUE(calm.WaitUntilListening());

  s.Resize(20, 60);
  EXPECT_TRUE(s.WaitFor([&] { return ShowsSizeNotice(s); })) << ShowsSizeNotice(s).message();
  for (const char* key : {"1", "5", "3"}) {
    ASSERT_TRUE(s.WaitUntilListening()) << "before " << key;
    s.Send(key);
  }
  ASSERT_TRUE(s.WaitUntilListening());
  EXPECT_FALSE(GameDrawingShown(s)) << "the game drew into the small window\n" << s.Dump();

  s.Resize(kRows, kColumns);
  ASSERT_TRUE(s.WaitForImage(calm.Image())) << s.ShowsImage(calm.Image()).message();

  // Drawing after the repaint lands where it belongs.
  ASSERT_TRUE(Move(calm, "7", "O.O.X.X.."));
  ASSERT_TRUE(Move(s, "7", "O.O.X.X.."));
  ASSERT_TRUE(calm.WaitUntilListening());
  ASSERT_TRUE(s.WaitUntilListening());
  EXPECT_TRUE(s.ShowsImage(calm.Image()));
}

TEST(Repaint, AStartInASmallWindowShowsTheSizesThenTheGameOnceLargeEnough) {
  LaunchOptions small;
  small.arguments = {kFast};
  small.rows = 20;
  small.columns = 60;
  Session s(small);
  Session calm({kFast});
  ASSERT_TRUE(AtSettingsScreen(calm, kHuman));

  ASSERT_TRUE(s.WaitFor([&] { return ShowsSizeNotice(s); })) << ShowsSizeNotice(s).message();
  ASSERT_TRUE(s.WaitUntilListening()) << "the settings screen waits for a key";
  EXPECT_FALSE(GameDrawingShown(s)) << s.Dump();
  EXPECT_TRUE(ShowsSizeNotice(s));

  // One size short in either direction is still too small.
  for (auto [rows, columns] : {std::pair{23, 80}, {24, 79}}) {
    s.Resize(rows, columns);
    EXPECT_TRUE(s.WaitFor([&] { return ShowsSizeNotice(s); }))
        << columns << "x" << rows << ": " << ShowsSizeNotice(s).message();
    EXPECT_FALSE(GameDrawingShown(s)) << columns << "x" << rows << "\n" << s.Dump();
  }

  s.Resize(kRows, kColumns);
  ASSERT_TRUE(s.WaitForImage(calm.Image())) << s.ShowsImage(calm.Image()).message();
  // The game went on as before: Space still changes the first player.
  s.Send(" ");
  calm.Send(" ");
  ASSERT_TRUE(AtSettingsScreen(calm, kComputer));
  EXPECT_TRUE(s.WaitForImage(calm.Image())) << s.ShowsImage(calm.Image()).message();
}

// Ctrl-L repaints on every screen and is not a key of the game: at the end of
// a game, where every key continues, it does not.
TEST(Repaint, CtrlLRepaintsWhatAnotherProgramWroteOver) {
  {
    SCOPED_TRACE("settings screen");
    Session s({kFast});
    ASSERT_TRUE(AtSettingsScreen(s, kHuman));
    const ScreenImage before = s.Image();
    s.WriteToTerminal(kGarbage);
    s.Send("\x0c");
    ASSERT_TRUE(s.WaitForImage(before)) << s.ShowsImage(before).message();
    ASSERT_TRUE(s.WaitUntilListening());
    EXPECT_TRUE(s.ShowsImage(before)) << "nothing else happens";
  }
  {
    SCOPED_TRACE("a person's turn");
    Session s({kFast});
    ASSERT_TRUE(AtSettingsScreen(s, kHuman));
    ASSERT_TRUE(StartGame(s));
    ASSERT_TRUE(Move(s, "1", "O...X...."));
    ASSERT_TRUE(s.WaitUntilListening());
    const ScreenImage before = s.Image();
    s.WriteToTerminal(kGarbage);
    s.Send("\x0c");
    ASSERT_TRUE(s.WaitForImage(before)) << s.ShowsImage(before).message();
    ASSERT_TRUE(Move(s, "9", "OX..X...O")) << "the game goes on";
  }
  {
    SCOPED_TRACE("the end-of-game wait");
    // Calibrated, so that the prompt blinks at its real pace.
    Session s(kNoOptions);
    ASSERT_TRUE(AtSettingsScreen(s, kHuman, kCalibrated));
    ASSERT_TRUE(StartTwoPlayerGame(s));
    ASSERT_TRUE(Move(s, "1", "O........"));
    ASSERT_TRUE(Move(s, "4", "O..X....."));
    ASSERT_TRUE(Move(s, "2", "OO.X....."));
    ASSERT_TRUE(Move(s, "5", "OO.XX...."));
    ASSERT_TRUE(Move(s, "3", "OOOXX...."));
    ASSERT_TRUE(s.WaitFor([&] { return PromptShown(s); }, Duration(10000))) << s.Dump();
    // The prompt blinks on its own: row 24 is left out of the comparison.
    const ScreenImage before = s.Image();
    s.WriteToTerminal(kGarbage);
    s.Send("\x0c");
    ASSERT_TRUE(s.WaitForImage(before, kDefaultTimeout, 1, kRows - 1))
        << s.ShowsImage(before, 1, kRows - 1).message();
    // Had Ctrl-L continued, the prompt would be cleared and the settings
    // screen would follow; instead the prompt goes on blinking.
    bool settings = false;
    bool cleared = false;
    ASSERT_TRUE(s.WaitFor(
        [&] {
          settings = settings || SettingsShownFor(s, kComputer);
          cleared = cleared || !PromptShown(s);
          return settings || (cleared && PromptShown(s));
        },
        Duration(10000)))
        << s.Dump();
    EXPECT_FALSE(settings) << "Ctrl-L ended the end-of-game wait";
    s.Send("\r");
    EXPECT_TRUE(s.WaitFor([&] { return SettingsShownFor(s, kComputer); })) << s.Dump();
  }
}

// A Shift-JIS terminal gets the game's bytes and the repaint's own pens: the
// repaint ends in the plain pen the game left, so that what comes next (the
// goodbye screen here) is not drawn in the colour of the last cell repainted.
TEST(Repaint, OnAShiftJisTerminalEndsInThePenTheGameLeft) {
  LaunchOptions options;
  options.arguments = {kFast};
  options.environment = DefaultEnvironment();
  for (std::string& e : options.environment) {
    if (e.starts_with("LANG=")) e = "LANG=ja_JP.SJIS";
  }
  Session s(options);
  ASSERT_TRUE(s.WaitUntilListening());
  const int clears = s.ClearsReceived();
  s.Send("\x0c");
  ASSERT_TRUE(s.WaitFor([&] { return s.Clears() > clears; }));
  ASSERT_TRUE(s.WaitUntilListening());
  s.Send("\x1b");
  ASSERT_TRUE(s.WaitForExit());
  s.CatchUp();
  const std::string& out = s.Output();
  const std::size_t goodbye = out.rfind("\x1b[2J");
  ASSERT_GT(s.Clears(), clears + 1) << "the goodbye screen";
  const std::vector<std::vector<int>> pens = SgrSequences(std::string_view(out).substr(0, goodbye));
  ASSERT_FALSE(pens.empty());
  EXPECT_EQ(pens.back(), std::vector<int>{0}) << "the last pen before the goodbye screen";
}

TEST(Repaint, AStopAndAContinueRepaintWhatTheShellWrote) {
  LaunchOptions job;
  job.arguments = {kFast};
  job.jobControl = true;
  Session s(job);
  ASSERT_TRUE(AtSettingsScreen(s, kHuman));
  ASSERT_TRUE(StartGame(s));
  ASSERT_TRUE(Move(s, "1", "O...X...."));
  ASSERT_TRUE(s.WaitUntilListening());
  const ScreenImage before = s.Image();

  s.Signal(SIGTSTP);
  ASSERT_TRUE(s.WaitUntilStopped()) << "a stop stops the program";
  s.CatchUp();
  EXPECT_TRUE(s.CursorVisible()) << "the shell gets its cursor back";
  s.WriteToTerminal(kShellLines);
  s.WriteToTerminal(kGarbage);

  s.Signal(SIGCONT);
  ASSERT_TRUE(s.WaitForImage(before)) << s.ShowsImage(before).message();
  EXPECT_FALSE(s.CursorVisible()) << "hidden again";
  ASSERT_TRUE(Move(s, "9", "OX..X...O")) << "keys are read after the continue";
  EXPECT_FALSE(s.CursorVisible());
}

// A storm of size changes during the computer's one-second pause: the screen
// ends as a calm run's, the pause keeps its length (measured against the
// same program's calm pause before it), and an Escape typed during a storm
// still abandons the game.
TEST(ResizeStorm, DuringAComputerTurn) {
  Session calm({kFast});
  ASSERT_TRUE(AtSettingsScreen(calm, kHuman));
  const ScreenImage titleScreen = calm.Image();
  ASSERT_TRUE(StartGame(calm));
  ASSERT_TRUE(Move(calm, "1", "O...X...."));
  ASSERT_TRUE(Move(calm, "9", "OX..X...O"));
  ASSERT_TRUE(calm.WaitUntilListening());
  const ScreenImage afterTwoMoves = calm.Image();

  Session s(kNoOptions);
  ASSERT_TRUE(AtSettingsScreen(s, kHuman, kCalibrated));
  ASSERT_TRUE(StartGame(s));
  // The pause runs from the person's mark to the computer's.
  auto timedMove = [&](const std::string& key, const std::string& mine, const std::string& reply,
                       bool storm) {
    EXPECT_TRUE(s.WaitUntilListening());
    s.Send(key);
    EXPECT_TRUE(s.WaitFor([&] { return BoardMarks(s) == mine; })) << s.Dump();
    const Clock::time_point start = s.ViewTime();
    auto replied = [&] { return BoardMarks(s) == reply; };
    if (storm) {
      // The repaint comes during the pause, not after it.
      EXPECT_TRUE(s.WaitFor([&] { return s.Shows(21, 12, kCross[4]); })) << "the next-mark preview";
      s.CatchUp();
      const ScreenImage pausing = s.Image();
      // A storm that outlasts the pause (a slow machine's) shows nothing of
      // the repaint during it.
      if (ResizeStorm(s, 100, {}, replied)) {
        EXPECT_TRUE(s.WaitForImage(pausing, Duration(10000), 1, 0, replied))
            << "no repaint before the computer's mark\n"
            << s.ShowsImage(pausing).message();
        EXPECT_TRUE(ResizeUntil(s, replied)) << s.Dump();
      }
    }
    EXPECT_TRUE(s.WaitFor(replied, Duration(10000))) << s.Dump();
    return s.ViewTime() - start;
  };
  const auto calmPause = timedMove("1", "O........", "O...X....", false);
  const auto stormPause = timedMove("9", "O...X...O", "OX..X...O", true);
  ASSERT_TRUE(s.WaitForImage(afterTwoMoves)) << s.ShowsImage(afterTwoMoves).message();
  // Generous bounds, since a busy wait's length varies with the machine's
  // load: a pause that a signal ends, or one that starts again with each
  // signal, falls outside them.
  EXPECT_GT(stormPause, calmPause / 3);
  EXPECT_LT(stormPause, calmPause * 3 + Duration(1000));

  ASSERT_TRUE(s.WaitUntilListening());
  s.Send("8");
  ASSERT_TRUE(s.WaitFor([&] { return BoardMarks(s) == "OX..X..OO"; })) << s.Dump();
  ResizeStorm(s, 100, "\x1b");
  ASSERT_TRUE(s.WaitFor([&] { return SettingsShownFor(s, kHuman) && BoardMarks(s) == "........."; },
                        Duration(10000)))
      << "the Escape typed during the storm abandons the game\n"
      << s.Dump();
  EXPECT_TRUE(s.WaitForImage(titleScreen)) << s.ShowsImage(titleScreen).message();
}

// Whether every cell of columns first..last of the row is in one style: a
// styled text written to its end.
bool OneStyle(const Session& s, int row, int first, int last) {
  const ScreenCell a = s.Cell(row, first);
  for (int c = first + 1; c <= last; ++c) {
    const ScreenCell b = s.Cell(row, c);
    if (b.secondHalf) continue;
    if (b.bold != a.bold || b.reverse != a.reverse || b.fg != a.fg || b.bg != a.bg ||
        b.fgRgb != a.fgRgb || b.bgRgb != a.bgRgb) {
      return false;
    }
  }
  return true;
}

// Two games of two people, each won by the side that moves first. The first
// wait is calm; through the two seconds before the second one's prompt a
// storm goes on, and another while the prompt blinks, with Enter typed in
// it. The result stays as it was, the two seconds are as long as the calm
// ones, and the Enter ends the wait.
TEST(ResizeStorm, DuringTheEndOfGameWait) {
  Session s(kNoOptions);
  ASSERT_TRUE(AtSettingsScreen(s, kHuman, kCalibrated));
  ASSERT_TRUE(StartTwoPlayerGame(s));
  auto guard = [&s](const std::string& winText, bool storm) {
    for (auto [key, board] : {std::pair{"1", "O........"},
                              {"4", "O..X....."},
                              {"2", "OO.X....."},
                              {"5", "OO.XX...."},
                              {"3", "OOOXX...."}}) {
      EXPECT_TRUE(Move(s, key, board));
    }
    EXPECT_TRUE(s.WaitFor([&] { return s.Shows(20, 3, winText) && OneStyle(s, 20, 3, 28); }))
        << s.Dump();
    const Clock::time_point start = s.ViewTime();
    if (storm) {
      const ScreenImage result = s.Image();
      auto prompted = [&] { return PromptShown(s); };
      // The repaint comes during the two seconds, not after them; a storm
      // that outlasts them (a slow machine's) shows nothing of that.
      if (ResizeStorm(s, 100, {}, prompted)) {
        EXPECT_TRUE(s.WaitForImage(result, Duration(10000), 1, 0, prompted))
            << "no repaint before the prompt\n"
            << s.ShowsImage(result).message();
        EXPECT_TRUE(ResizeUntil(s, prompted)) << s.Dump();
      }
    }
    EXPECT_TRUE(s.WaitFor([&] { return PromptShown(s); }, Duration(10000))) << s.Dump();
    return s.ViewTime() - start;
  };
  const auto calmGuard = guard(kHumanWins, false);
  s.Send("\r");
  ASSERT_TRUE(AtSettingsScreen(s, kComputer));
  const ScreenImage settings = s.Image();
  ASSERT_TRUE(StartGame(s));

  const auto stormGuard = guard(kComputerWins, true);
  EXPECT_GT(stormGuard, calmGuard / 3);
  EXPECT_LT(stormGuard, calmGuard * 3 + Duration(1000));
  ResizeStorm(s, 100, "\r");
  ASSERT_TRUE(s.WaitFor([&] { return SettingsShownFor(s, kHuman); }, Duration(10000)))
      << "the Enter typed during the storm ends the wait\n"
      << s.Dump();
  // The same screen as after the first game but for the first player's name.
  EXPECT_TRUE(s.WaitForImage(settings, kDefaultTimeout, 1, 9))
      << s.ShowsImage(settings, 1, 9).message();
  EXPECT_TRUE(s.ShowsImage(settings, 11, kRows));
}

}  // namespace
}  // namespace ze::e2e
