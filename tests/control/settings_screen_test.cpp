// The settings screen, run through the whole program: its keys, its pointer
// areas, the label flashes, the demonstration start and the game-start screen.
#include "control/settings_screen.h"

#include <gtest/gtest.h>

#include "console/sjis.h"
#include "control/state.h"
#include "support/program_run.h"

namespace ze::test {
namespace {

using Kind = ScriptedPlatform::Event::Kind;

constexpr std::string_view kDrawnGame = "12345769";  // the last cell, 8, by the countdown

int WritesBetween(const ProgramRun& run, std::size_t from, std::size_t to) {
  int writes = 0;
  for (std::size_t i = from; i < to; ++i) writes += run.platform.events[i].kind == Kind::Write;
  return writes;
}

TEST(SettingsScreen, ExchangesTheFirstPlayerOnEveryShowing) {
  ProgramRun run;
  run.SetUser([](const ProgramRun& r) -> std::string {
    if (r.phase == Phase::Game) return LowestFreeCell();
    if (r.phase == Phase::Settings) return r.settingsShown < 3 ? "\r" : "\x1b";
    return "";
  });
  ASSERT_EQ(run.Run(), 0);
  ASSERT_EQ(run.gamesStarted, 2);
  EXPECT_TRUE(run.ScreenAt(run.gameStarts[0]).ShowsStyled(10, 16, "あなた", sgr::Inverse));
  EXPECT_TRUE(run.ScreenAt(run.gameStarts[1]).ShowsStyled(10, 16, "ＣＯＭ", sgr::Inverse));
  EXPECT_EQ(run.MarksOfGame(0).front().player, 1);
  EXPECT_TRUE(run.MarksOfGame(0).front().circle);
  EXPECT_EQ(run.MarksOfGame(1).front().player, 2);
  EXPECT_TRUE(run.MarksOfGame(1).front().circle);
  // Between games the screen is redrawn over, never cleared.
  EXPECT_EQ(run.titles.size(), 1u);
  ScreenModel second = run.ScreenAt(run.gameStarts[1]);
  EXPECT_TRUE(second.ShowsStyled(4, 3, "＊＊＊＊", sgr::BoldOnMagenta));
  EXPECT_TRUE(second.ShowsStyled(21, 3, "★ やる？＝＝＞〔", sgr::Green));
  EXPECT_TRUE(second.Shows(3, 33, "引き分けが１０回続けば、あなたの勝ち！(^-^)/~"));
}

TEST(SettingsScreen, SpaceTwiceKeepsTheFirstPlayerAndClearsTheStreak) {
  ProgramRun run;
  run.Type("\t");
  run.Type("\r");
  for (char key : kDrawnGame) run.Type(std::string(1, key));
  run.Type("x");
  std::size_t endWait = run.Type("x", 3 * kSec);
  std::size_t space1 = run.Type(" ");
  std::size_t space2 = run.Type(" ");
  std::size_t enter = run.Type("\r");
  std::size_t abort = run.Type("\x1b");
  run.Type("\x1b");
  ASSERT_EQ(run.Run(), 0);
  ASSERT_EQ(run.gamesStarted, 2);

  EXPECT_TRUE(run.ScreenBefore(space1).ShowsStyled(10, 16, "ＣＯＭ", sgr::Inverse));
  EXPECT_TRUE(run.ScreenBefore(space2).ShowsStyled(10, 16, "あなた", sgr::Inverse));
  EXPECT_TRUE(run.ScreenBefore(enter).ShowsStyled(13, 20, "空白", sgr::BoldYellow));
  ScreenModel game = run.ScreenBefore(abort);
  EXPECT_TRUE(game.ShowsStyled(10, 16, "ＣＯＭ", sgr::Inverse));
  EXPECT_TRUE(game.Shows(3, 52, "□□□□□□□□□□"));
  EXPECT_TRUE(run.ScreenBefore(endWait).Shows(3, 52, "１□"));

  // Each flash: highlighted with a new line, back in BoldYellow two tenths later.
  std::vector<std::size_t> lit = run.WritesAt(13, 20, Styled(sgr::BoldOnYellow, "空白"));
  std::vector<std::size_t> unlit = run.WritesAt(13, 20, Styled(sgr::BoldYellow, "空白"));
  ASSERT_EQ(lit.size(), 2u);
  ASSERT_EQ(unlit.size(), 2u);
  const auto& events = run.platform.events;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(events[lit[i] + 2].bytes, "\r\n");
    EXPECT_EQ(events[unlit[i]].atNs - events[lit[i]].atNs, 200 * kMs);
  }
  EXPECT_EQ(events[lit[0]].atNs, run.TakenAt(space1));
}

TEST(SettingsScreen, TabTwiceShowsAndErasesTheIndicator) {
  ProgramRun run;
  std::size_t tab1 = run.Type("\t");
  std::size_t tab2 = run.Type("\t");
  std::size_t esc = run.Type("\x1b");
  ASSERT_EQ(run.Run(), 0);

  ScreenModel on = run.ScreenBefore(tab2);
  EXPECT_TRUE(on.ShowsStyled(23, 12, "ＣＯＭ", sgr::OnGreen));
  EXPECT_TRUE(on.ShowsStyled(23, 18, "=>", ""));
  EXPECT_TRUE(on.ShowsStyled(23, 20, "人", sgr::OnGreen));
  ScreenModel off = run.ScreenBefore(esc);
  EXPECT_TRUE(off.ShowsStyled(23, 12, "          ", ""));
  // The label comes back bold, unlike the rest of its row.
  EXPECT_TRUE(off.ShowsStyled(21, 20, "タブ", sgr::BoldGreen));
  EXPECT_TRUE(off.ShowsStyled(21, 24, "〕 ★", sgr::Green));
  EXPECT_EQ(programState.twoPlayer, 0);

  std::vector<std::size_t> lit = run.WritesAt(21, 20, Styled(sgr::BoldOnGreen, "タブ"));
  ASSERT_EQ(lit.size(), 2u);
  EXPECT_EQ(run.platform.events[lit[0]].atNs, run.TakenAt(tab1));
  EXPECT_EQ(run.platform.events[lit[0] + 2].bytes, "\r\n");
  std::vector<std::size_t> unlit = run.WritesAt(21, 20, Styled(sgr::BoldGreen, "タブ"));
  ASSERT_EQ(unlit.size(), 2u);
  EXPECT_EQ(run.platform.events[unlit[0]].atNs, run.TakenAt(tab1) + 200 * kMs);
}

class DemoKeyTest : public testing::TestWithParam<const char*> {};

TEST_P(DemoKeyTest, StartsADemonstrationThatRepeatsWithoutInput) {
  ProgramRun run;
  std::size_t d = run.Type(GetParam());
  run.Type("\x1b", 20 * kSec);  // taken by a computer turn of the second game
  run.Type("\x1b");             // quits from the settings screen after the abort
  ASSERT_EQ(run.Run(), 0);
  ASSERT_GE(run.gamesStarted, 2);
  const auto& events = run.platform.events;
  EXPECT_EQ(events[run.gameStarts[0]].atNs, run.TakenAt(d));

  std::vector<Mark> marks = run.MarksOfGame(0);
  ASSERT_FALSE(marks.empty());
  std::uint64_t previous = events[run.gameStarts[0]].atNs;
  for (const Mark& m : marks) {
    EXPECT_FALSE(m.preview) << "move " << m.moveNumber;
    EXPECT_GE(m.atNs - previous, 1 * kSec);
    EXPECT_LT(m.atNs - previous, 1 * kSec + 10 * kUs);
    previous = m.atNs;
  }
  // Five seconds of result without a prompt, then the next game at once.
  EXPECT_GE(events[run.settingsStarts[1]].atNs - marks.back().atNs, 5 * kSec);
  EXPECT_LT(events[run.settingsStarts[1]].atNs - marks.back().atNs, 5 * kSec + 10 * kUs);
  EXPECT_EQ(events[run.gameStarts[1]].atNs, events[run.settingsStarts[1]].atNs);
  EXPECT_TRUE(run.Writes(Styled(sgr::BoldWhite, "  〔ｴﾝﾀｰ〕をおして！  ")).empty());
  // The abort ended the demonstration: the third settings screen waited.
  EXPECT_EQ(run.settingsShown, run.gamesStarted + 1);
  EXPECT_EQ(run.titles.size(), 2u);
  EXPECT_EQ(programState.demoMode, 0);
}

INSTANTIATE_TEST_SUITE_P(DShiAndd, DemoKeyTest, testing::Values("D", "d", "\xBC"));

TEST(SettingsScreen, QuitKeys) {
  const std::string keys[] = {"\x1b",     "\x7f",   std::string("\0;", 2),
                              "\x1b\x1b", "\x1b[A", "\x1b\x82\x54"};
  for (const std::string& key : keys) {
    SCOPED_TRACE("key " + ToUtf8(key));
    ProgramRun run;
    run.TypeAt(key, 250 * kMs);
    ASSERT_EQ(run.Run(), 0);
    std::vector<std::size_t> bell = run.Writes("\a");
    ASSERT_EQ(bell.size(), 1u);
    EXPECT_EQ(run.platform.events[bell[0]].atNs, 250 * kMs);
    EXPECT_EQ(run.platform.events[bell[0] + 1].bytes, "\x1b[2J");
  }
}

TEST(SettingsScreen, KeysWithoutAnActionChangeNothing) {
  const std::string keys[] = {std::string("\0H", 2),
                              std::string("\0P", 2),
                              std::string("\0K", 2),
                              std::string("\0M", 2),
                              "\x1bS",
                              "x",
                              "5",
                              "\x03",
                              "\x82\x54",
                              "\n",
                              "E"};
  for (const std::string& key : keys) {
    SCOPED_TRACE("key " + ToUtf8(key));
    ProgramRun run;
    std::size_t step = run.Type(key);
    std::size_t esc = run.Type("\x1b");
    ASSERT_EQ(run.Run(), 0);
    EXPECT_EQ(run.platform.steps[step].takenEvent, run.platform.steps[esc].takenEvent);
  }
}

TEST(SettingsScreen, KeysTypedBeforeTheScreenWasDrawnHaveNoEffect) {
  ProgramRun run("");  // the calibration keeps the screen undrawn for a second or two
  run.TypeAt(" \tD\r", 500 * kMs);
  std::size_t esc = run.TypeAt("\x1b", 5 * kSec);
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.gamesStarted, 0);
  EXPECT_TRUE(run.WritesAt(13, 20, Styled(sgr::BoldOnYellow, "空白")).empty());
  EXPECT_TRUE(run.WritesAt(21, 20, Styled(sgr::BoldOnGreen, "タブ")).empty());
  ScreenModel screen = run.ScreenBefore(esc);
  EXPECT_TRUE(screen.ShowsStyled(10, 16, "あなた", sgr::Inverse));
  EXPECT_TRUE(screen.Shows(23, 12, "          "));
}

enum class Action { Quit, Start, ChangeFirst, ToggleTwo, None };

struct ClickCase {
  const char* mode;
  std::uint16_t y;
  std::uint16_t x;
  Action action;
};

// Runs a left click on the settings screen, then ESC; tells what the click did.
Action ClickOnSettings(const char* mode, std::uint16_t y, std::uint16_t x) {
  ProgramRun run(std::string(mode) + " /L1000");
  std::size_t press = run.Click(y, x);
  std::size_t esc = run.Type("\x1b");
  int code = run.Run();
  if (run.gamesStarted > 0) return Action::Start;
  if (!run.WritesAt(13, 20, Styled(sgr::BoldOnYellow, "空白")).empty()) return Action::ChangeFirst;
  if (!run.WritesAt(21, 20, Styled(sgr::BoldOnGreen, "タブ")).empty()) return Action::ToggleTwo;
  if (code == 0 && !run.platform.steps[esc].taken) return Action::Quit;
  EXPECT_EQ(code, 0);
  EXPECT_EQ(
      WritesBetween(run, run.platform.steps[press].takenEvent, run.platform.steps[esc].takenEvent),
      0);
  return Action::None;
}

TEST(SettingsScreen, PointerAreasByRowAndColumn) {
  const ClickCase cases[] = {
      // rowUnit 16: row = y / 16 + 1
      {"/M", 0, 0, Action::Quit},
      {"/M", 31, 263, Action::Quit},
      {"/M", 32, 100, Action::None},
      {"/M", 159, 100, Action::None},
      {"/M", 160, 100, Action::Start},
      {"/M", 191, 263, Action::Start},
      {"/M", 192, 100, Action::ChangeFirst},
      {"/M", 223, 100, Action::ChangeFirst},
      {"/M", 224, 100, Action::None},
      {"/M", 319, 100, Action::None},
      {"/M", 320, 100, Action::ToggleTwo},
      {"/M", 351, 100, Action::ToggleTwo},
      {"/M", 352, 100, Action::None},
      {"/M", 1000, 100, Action::None},
      // From column 34 rightwards every row starts the game, the header's too.
      {"/M", 0, 264, Action::Start},
      {"/M", 200, 264, Action::Start},
      {"/M", 352, 639, Action::Start},
      // rowUnit 19 for the touch panel
      {"/T", 37, 100, Action::Quit},
      {"/T", 38, 100, Action::None},
      {"/T", 227, 100, Action::Start},
      {"/T", 228, 100, Action::ChangeFirst},
      {"/T", 284, 100, Action::None},
      {"/T", 380, 100, Action::ToggleTwo},
      {"/T", 417, 100, Action::ToggleTwo},
      {"/T", 418, 100, Action::None},
      {"/T", 5, 264, Action::Start},
  };
  for (const ClickCase& c : cases) {
    EXPECT_EQ(ClickOnSettings(c.mode, c.y, c.x), c.action)
        << c.mode << " y " << c.y << " x " << c.x;
  }
}

TEST(SettingsScreen, TheReleasePositionDecides) {
  {
    ProgramRun run("/M /L1000");
    run.platform.PointerAfter(1, 176, 100, 250 * kMs);  // pressed on the OK line
    run.platform.PointerAfter(1, 8, 100, 1 * kMs);      // dragged to the header
    run.platform.PointerAfter(0, 8, 100, 1 * kMs);
    std::size_t esc = run.Type("\x1b");
    EXPECT_EQ(run.Run(), 0);
    EXPECT_FALSE(run.platform.steps[esc].taken);
    EXPECT_EQ(run.gamesStarted, 0);
  }
  {
    // Both buttons also end the wait for the release; their position counts.
    ProgramRun run("/M /L1000");
    run.platform.PointerAfter(1, 8, 100, 250 * kMs);
    run.platform.PointerAfter(3, 176, 100, 1 * kMs);
    run.platform.PointerAfter(0, 176, 100, 1 * kMs);
    EXPECT_EQ(run.Run(), -1);  // waits in the first turn
    EXPECT_EQ(run.gamesStarted, 1);
  }
}

// A click on the header bar abandons the game; its release comes when the next
// settings screen is already shown, over the header bar, where a click of that
// screen would quit. And a click that ends a result, released over the board,
// would start the next game before the user could change a setting.
TEST(SettingsScreen, AButtonStillHeldFromTheGameDoesNotAct) {
  {
    ProgramRun run("/M /L1000");
    run.Type("\r");
    run.platform.PointerAfter(1, 8, 100, 250 * kMs);  // the header bar, in the human's turn
    run.platform.PointerAfter(0, 8, 100, 300 * kMs);
    EXPECT_EQ(run.Run(), -1);  // still on the settings screen, waiting
    EXPECT_EQ(run.titles.size(), 2u);
    EXPECT_EQ(run.phase, Phase::Settings);
  }
  {
    ProgramRun run("/M /L1000");
    run.Type("\r");
    run.Type("1");  // the computer answers 5, blocks on 3, and wins on 7
    run.Type("2", 1500 * kMs);
    run.Type("4", 1500 * kMs);
    run.platform.PointerAfter(1, 100, 400, 5 * kSec);  // over the board, ending the result
    run.platform.PointerAfter(0, 100, 400, 300 * kMs);
    EXPECT_EQ(run.Run(), -1);
    EXPECT_EQ(run.gamesStarted, 1);
    EXPECT_EQ(run.phase, Phase::Settings);
  }
}

// The wait for a held left button belongs to a screen that listens: a
// demonstration goes on to its next game however long the button is held.
TEST(SettingsScreen, ALeftButtonHeldForEverDoesNotStallADemonstration) {
  ProgramRun run("/M /L1000");
  run.Type("D");
  run.platform.PointerAfter(1, 100, 400, 2 * kSec);  // over the board, never released
  run.platform.timeLimitNs = 120 * kSec;
  run.stopAtGameStart = 2;  // the run ends as the third game starts
  ASSERT_EQ(run.Run(), -1);
  ASSERT_EQ(run.gamesStarted, 2);
  EXPECT_EQ(run.platform.events[run.gameStarts[1]].atNs,
            run.platform.events[run.settingsStarts[1]].atNs);
}

TEST(SettingsScreen, BothButtonsHeldDoNothing) {
  ProgramRun run("/M /L1000");
  std::size_t press = run.platform.PointerAfter(3, 176, 100, 250 * kMs);
  run.platform.PointerAfter(0, 176, 100, 2 * kSec);
  std::size_t esc = run.Type("\x1b");
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.gamesStarted, 0);
  EXPECT_EQ(
      WritesBetween(run, run.platform.steps[press].takenEvent, run.platform.steps[esc].takenEvent),
      0);
}

TEST(SettingsScreen, RightButtonHeldForASecondStartsADemonstration) {
  ProgramRun run("/M /L1000");
  std::size_t press = run.platform.PointerAfter(2, 100, 100, 250 * kMs);
  run.platform.PointerAfter(0, 100, 100, 1500 * kMs);
  run.stopAtGameStart = 1;
  run.Run();
  ASSERT_EQ(run.gamesStarted, 1);
  std::uint64_t start = run.platform.events[run.gameStarts[0]].atNs;
  EXPECT_GE(start - run.TakenAt(press), 1 * kSec);
  EXPECT_LT(start - run.TakenAt(press), 1 * kSec + 10 * kUs);
  for (const Mark& m : run.MarksOfGame(0)) EXPECT_FALSE(m.preview);
}

TEST(SettingsScreen, RightButtonReleasedWithinTheSecondDoesNothing) {
  ProgramRun run("/M /L1000");
  std::size_t press = run.platform.PointerAfter(2, 100, 100, 250 * kMs);
  std::size_t release = run.platform.PointerAfter(0, 100, 100, 500 * kMs);
  std::size_t esc = run.Type("\x1b");
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.gamesStarted, 0);
  // The second is waited out in full before the button is read again.
  EXPECT_GE(run.TakenAt(release) - run.TakenAt(press), 1 * kSec);
  EXPECT_EQ(
      WritesBetween(run, run.platform.steps[press].takenEvent, run.platform.steps[esc].takenEvent),
      0);
}

TEST(SettingsScreen, GameStartScreenByPointerMode) {
  const struct {
    const char* mode;
    const char* instruction;
  } cases[] = {
      {"", "         おしましょう。     "},
      {"/M", "         左クリック。       "},
      {"/T", "         タッチ！！　　     "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ProgramRun run(std::string(c.mode) + " /L1000");
    std::size_t enter = run.Type("\r");
    run.stopAtGameStart = 1;
    run.Run();
    ASSERT_EQ(run.gamesStarted, 1);
    const auto& events = run.platform.events;
    // The Enter label is lit first, at once.
    std::size_t first = run.platform.steps[enter].takenEvent;
    EXPECT_EQ(events[first].bytes, LocateBytes(12, 20));
    EXPECT_EQ(events[first + 1].bytes, Styled(sgr::BoldOnYellow, "ﾘﾀｰﾝ"));

    std::vector<std::size_t> preview = run.WritesAt(17, 3, Styled(sgr::Cyan, "☆つぎは"));
    ASSERT_FALSE(preview.empty());
    ScreenModel s = run.ScreenAt(preview[0]);
    EXPECT_EQ(s.cursorRow, 24);
    EXPECT_EQ(s.cursorColumn, 2);
    EXPECT_TRUE(s.Shows(3, 33, "      引き分け回数 □□□□□□□□□□      "));
    EXPECT_TRUE(s.ShowsStyled(7, 40, "７", sgr::BoldYellow));
    EXPECT_TRUE(s.ShowsStyled(13, 54, "５", sgr::BoldYellow));
    EXPECT_TRUE(s.ShowsStyled(19, 68, "３", sgr::BoldYellow));
    for (int row : {11, 12, 14, 16, 20, 21}) {
      EXPECT_TRUE(s.ShowsStyled(row, 1, std::string(28, ' '), "")) << "row " << row;
    }
    EXPECT_TRUE(s.ShowsStyled(13, 1, "  ◆入れたいところの数字を  ", sgr::BoldYellow));
    EXPECT_TRUE(s.ShowsStyled(15, 1, c.instruction, sgr::BoldYellow));
    EXPECT_TRUE(s.ShowsStyled(10, 3, "★先手(○)は", sgr::BoldYellow));
  }
}

}  // namespace
}  // namespace ze::test
