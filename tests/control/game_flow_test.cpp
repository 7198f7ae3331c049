// Whole games run through the program: who moves when in every mode, the
// results and the draw streak, the ways out of a game, and the end-of-game wait.
#include "control/game_flow.h"

#include <gtest/gtest.h>

#include <set>

#include "console/sjis.h"
#include "control/state.h"
#include "support/program_run.h"

namespace ze::test {
namespace {

// Two-player games, keys for both sides in move order.
constexpr std::string_view kDrawnGame = "12345769";     // the ninth cell, 8, by the countdown
// The first eight moves leave only cell 9 free, and the first mover then holds 1, 3, 5, 8 and 9.
// In the drawn game above, cells 1, 3, 5, 6 and 8 give the first mover no line.
constexpr std::string_view kNinthMoveWin = "12345687";  // the first mover takes 9: 1-5-9

const std::string kHumanWins = Styled(sgr::BoldOnCyan, "  ●   あなたの勝ち   ●  ");
const std::string kComputerWins = Styled(sgr::BoldOnWhite, "  ◆   ＣＯＭの勝ち   ◆  ");
const std::string kDrawText = Styled(sgr::BoldWhite, "〕    ひ  き  わ  け    〔");

// An independent statement of the winning rule, so that the expected result of a game doesn't come
// from the program's own check.
bool CompletesALine(const std::set<CellIndex>& cells) {
  static constexpr CellIndex lines[8][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 4, 7},
                                            {2, 5, 8}, {3, 6, 9}, {1, 5, 9}, {3, 5, 7}};
  for (const auto& line : lines) {
    if (cells.count(line[0]) && cells.count(line[1]) && cells.count(line[2])) return true;
  }
  return false;
}

void TypeGame(ProgramRun& run, std::string_view keys) {
  for (char key : keys) run.Type(std::string(1, key));
}

// The virtual time at which a recorded event happened, looked up by its index in the platform's
// event list.
std::uint64_t At(const ProgramRun& run, std::size_t event) {
  return run.platform.events[event].atNs;
}

// PlayerId 1 or 2 for the side that opens, then two switches holding 0 or 1.
struct Combination {
  int firstPlayer;
  int twoPlayer;
  int demoMode;
};

class PlayGameTest : public testing::TestWithParam<Combination> {};

// The first game in every combination of the three settings: the side and the
// kind of player of every move, its glyph, its preview, and the opening selector.
TEST_P(PlayGameTest, SidesAlternateAndEachIsPlayedByItsKindOfPlayer) {
  const Combination c = GetParam();
  ProgramRun run;
  run.platform.startSecondOfDay = 12 * 3600 + 3;  // the opening selector, if taken, is 3
  run.stopAtGameStart = 1;
  // Answers according to the phase the program is in. The first settings screen gets the keys for
  // the combination, so {2, 1, 1} sends a space, a tab and D, where D takes the place of Enter as
  // the start key. Later settings screens get nothing, so no second game is set up.
  run.SetUser([c](const ProgramRun& r) -> std::string {
    if (r.phase == Phase::Game) return LowestFreeCell();
    if (r.phase != Phase::Settings || r.settingsShown > 1) return "";
    return std::string(c.firstPlayer == 2 ? " " : "") + (c.twoPlayer ? "\t" : "") +
           (c.demoMode ? "D" : "\r");
  });
  run.Run();
  ASSERT_EQ(run.gamesStarted, 1);
  ASSERT_EQ(run.settingsStarts.size(), 2u) << "the game did not end";

  // Side 1 is human unless demo mode is on, and side 2 is human only in two-player mode. With both
  // switches on, the computer therefore plays side 1 against a human side 2.
  auto human = [&](int side) { return side == 1 ? c.demoMode == 0 : c.twoPlayer == 1; };
  bool computerOpens = !human(c.firstPlayer);
  std::vector<Mark> marks = run.MarksOfGame(0);
  // The earliest possible win is the opener's third mark, which is the fifth move.
  ASSERT_GE(marks.size(), 5u);
  // The first move is timed from the start of the game, each later one from the mark before it.
  std::uint64_t previous = At(run, run.gameStarts[0]);
  std::set<CellIndex> cells[3];
  for (std::size_t i = 0; i < marks.size(); ++i) {
    const Mark& m = marks[i];
    SCOPED_TRACE("move " + std::to_string(m.moveNumber));
    // Subtracting from 3 swaps 1 and 2. The circle belongs to whoever moves first, so it follows
    // the parity of the move and not the PlayerId.
    int side = i % 2 == 0 ? c.firstPlayer : 3 - c.firstPlayer;
    EXPECT_EQ(m.player, side);
    EXPECT_EQ(m.circle, i % 2 == 0);
    std::uint64_t took = m.atNs - previous;
    previous = m.atNs;
    if (human(side)) {
      EXPECT_TRUE(m.preview);
      EXPECT_EQ(m.previewCircle, m.circle);
      std::uint64_t wait = m.moveNumber == 9 ? 4 * kSec : 250 * kMs;  // the countdown, or a key
      EXPECT_GE(took, wait);
      EXPECT_LT(took, wait + 10 * kUs);
    } else {
      // A computer move is preceded by a preview outside demo mode only, but its one-second pause
      // is the same in both.
      EXPECT_EQ(m.preview, c.demoMode == 0);
      EXPECT_GE(took, 1 * kSec);
      EXPECT_LT(took, 1 * kSec + 10 * kUs);
    }
    // The selector is taken from the clock only when the computer opens. It then stays 3 for the
    // whole game, and the opening mark goes to cell 3.
    EXPECT_EQ(m.openingSelector, computerOpens ? 3 : 0);
    cells[side].insert(m.cell);
  }
  if (computerOpens) {
    EXPECT_EQ(marks[0].cell, 3);
  }

  // The result goes by the PlayerId of the last mover.
  const Mark& last = marks.back();
  std::string output = run.OutputFrom(last.event);
  // Only the last mover needs checking, because a line completed earlier would have ended the game
  // at that move.
  if (CompletesALine(cells[last.player])) {
    const std::string& text = last.player == 1 ? kHumanWins : kComputerWins;
    EXPECT_NE(output.find("\a" + LocateBytes(13, 3)), std::string::npos);
    EXPECT_NE(output.find(LocateBytes(20, 3) + text), std::string::npos);
  } else {
    // With no line the board must be full, and a draw rings no bell.
    EXPECT_EQ(marks.size(), 9u);
    EXPECT_NE(output.find(LocateBytes(20, 3) + kDrawText), std::string::npos);
    EXPECT_EQ(output.find('\a'), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryMode, PlayGameTest,
                         testing::Values(Combination{1, 0, 0}, Combination{2, 0, 0},
                                         Combination{1, 1, 0}, Combination{2, 1, 0},
                                         Combination{1, 0, 1}, Combination{2, 0, 1},
                                         Combination{1, 1, 1}, Combination{2, 1, 1}),
                         [](const testing::TestParamInfo<Combination>& param) {
                           const Combination& c = param.param;
                           return "First" + std::to_string(c.firstPlayer) +
                                  (c.twoPlayer ? "TwoPlayer" : "") + (c.demoMode ? "Demo" : "");
                         });

// In two-player mode the second side's win still shows the computer's text. Keys 14253 give side 1
// the row 1-2-3 on move five; 142576 give side 2 the row 4-5-6 on move six.
TEST(PlayGame, TheWinTextGoesByPlayerId) {
  const struct {
    std::string_view keys;
    std::string text;
  } cases[] = {{"14253", kHumanWins}, {"142576", kComputerWins}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys));
    ProgramRun run;
    run.Type("\t");
    run.Type("\r");
    TypeGame(run, c.keys);
    // Keys in the first two seconds after a game are discarded, so this one comes at three seconds
    // to end the wait.
    run.Type("x", 3 * kSec);
    run.stopAtGameStart = 1;
    run.Type("\r");
    run.Run();
    ASSERT_EQ(run.settingsStarts.size(), 2u);
    std::string result = run.OutputFrom(run.marks.back().event);
    EXPECT_NE(result.find("\a" + LocateBytes(13, 3)), std::string::npos);
    // The two searches agree only if the first bell after the winning mark is the one in front of
    // the result box.
    EXPECT_EQ(result.find("\a" + LocateBytes(13, 3)), result.find('\a'));
    EXPECT_NE(result.find(LocateBytes(20, 3) + c.text), std::string::npos);
  }
}

TEST(PlayGame, ANinthMoveThatWinsIsAWinAndClearsTheStreak) {
  ProgramRun run;
  run.Type("\t");
  run.Type("\r");
  TypeGame(run, kDrawnGame);
  run.Type("x");
  run.Type("x", 3 * kSec);
  run.Type("\r");  // the computer's side is first now
  TypeGame(run, kNinthMoveWin);
  // Nobody answers the ninth move here, so 4 seconds go to the countdown and the other 3 carry the
  // key past the part of the end wait that discards input.
  std::size_t endWait = run.Type("x", 7 * kSec);  // after the unattended countdown
  run.Type("\r");
  // The first ESC leaves the third game and the second ends the program, which Run reports as 0.
  std::size_t abort = run.Type("\x1b");
  run.Type("\x1b");
  ASSERT_EQ(run.Run(), 0);

  std::vector<Mark> marks = run.MarksOfGame(1);
  ASSERT_EQ(marks.size(), 9u);
  EXPECT_EQ(marks[8].cell, 9);
  EXPECT_EQ(marks[8].player, 2);
  EXPECT_EQ(marks[8].atNs - marks[7].atNs, 4 * kSec);
  ScreenModel result = run.ScreenBefore(endWait);
  EXPECT_TRUE(result.ShowsStyled(20, 3, "  ◆   ＣＯＭの勝ち   ◆  ", sgr::BoldOnWhite));
  // The panel still shows the earlier draw while the win is on screen. The emptied row is checked
  // in the following game, just before it is abandoned.
  EXPECT_TRUE(result.Shows(3, 52, "１□"));
  std::string output = run.OutputFrom(marks[8].event);
  EXPECT_EQ(output.find(kDrawText), std::string::npos);
  EXPECT_NE(output.find("\a"), std::string::npos);
  EXPECT_TRUE(run.ScreenBefore(abort).Shows(3, 52, "□□□□□□□□□□"));
}

TEST(PlayGame, TheTenthDrawInARowIsCelebratedAndStartsTheCountAgain) {
  ProgramRun run;
  // Pressed once for all eleven games: the two-player setting carries over from one settings
  // screen to the next.
  run.Type("\t");
  std::vector<std::size_t> endWaits;
  for (int game = 0; game < 11; ++game) {
    run.Type("\r");
    TypeGame(run, kDrawnGame);
    run.Type("x");
    endWaits.push_back(run.Type("x", 3 * kSec));
  }
  run.Type("\x1b");
  ASSERT_EQ(run.Run(), 0);
  ASSERT_EQ(run.gamesStarted, 11);

  const std::string numerals = "１２３４５６７８９勝";
  for (int game = 0; game < 9; ++game) {
    SCOPED_TRACE("draw " + std::to_string(game + 1));
    ScreenModel s = run.ScreenBefore(endWaits[game]);
    // Each of these characters takes three bytes in UTF-8, so a streak of 2 compares the first six
    // bytes, the numerals 1 and 2.
    int streak = game + 1;
    EXPECT_TRUE(
        s.ShowsStyled(3, 52, std::string_view(numerals).substr(0, 3 * streak), sgr::BoldOnGreen));
    EXPECT_TRUE(s.ShowsStyled(20, 3, "〕    ひ  き  わ  け    〔", sgr::BoldWhite));
    EXPECT_EQ(s.bells, 0);
  }

  ScreenModel tenth = run.ScreenBefore(endWaits[9]);
  EXPECT_TRUE(tenth.ShowsStyled(3, 52, numerals, sgr::BoldOnGreen));
  EXPECT_TRUE(tenth.ShowsStyled(16, 3, "  ●  お め で と う  ●  ", sgr::BoldOnWhite));
  EXPECT_TRUE(tenth.ShowsStyled(20, 3, "  ●あなたのねばり勝ち●  ", sgr::BoldOnWhite));
  // The screen model counts bells from the start of the run. The nine draws before rang none, so
  // both belong to the celebration, and the count is still 2 after the eleventh draw.
  EXPECT_EQ(tenth.bells, 2);
  // The draw text first, then the box over it with a bell before each of its texts.
  std::size_t from = run.MarksOfGame(9).back().event;
  std::string output = run.OutputFrom(from);
  std::size_t draw = output.find(LocateBytes(20, 3) + kDrawText);
  std::size_t first =
      output.find(LocateBytes(16, 3) + "\a" + Styled(sgr::BoldOnWhite, "  ●  お め で と う  ●  "));
  std::size_t second =
      output.find(LocateBytes(20, 3) + "\a" + Styled(sgr::BoldOnWhite, "  ●あなたのねばり勝ち●  "));
  EXPECT_LT(draw, first);
  EXPECT_LT(first, second);
  // A failed search gives npos, the largest value, which would pass as the right side of a
  // comparison. Ruling it out for the last position, together with the two orderings, proves that
  // all three texts were found.
  EXPECT_NE(second, std::string::npos);

  // The eleventh draw counts as the first.
  ScreenModel eleventh = run.ScreenBefore(endWaits[10]);
  EXPECT_TRUE(eleventh.Shows(3, 52, "１□□□□□□□□□"));
  EXPECT_EQ(eleventh.bells, 2);
}

// The clickable header reaches down to y 15 in mouse mode and to y 18 in touch mode, so each limit
// is tried together with the value just below it on the screen.
TEST(AbortGame, FromAHumanTurnByEscOrAClickOnTheHeader) {
  const struct {
    const char* mode;
    std::uint16_t y;
    bool abandons;
  } cases[] = {
      {"/M", 0, true}, {"/M", 15, true}, {"/M", 16, false}, {"/T", 18, true}, {"/T", 19, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " y " + std::to_string(c.y));
    ProgramRun run(std::string(c.mode) + " /L1000");
    run.Type("\r");
    std::size_t press = run.Click(c.y, 100);
    // Always queued, so a click that is ignored still leads to a second title screen. Which input
    // caused it shows only in the time the title was drawn.
    std::size_t esc = run.Type("\x1b");
    run.Run();
    ASSERT_EQ(run.titles.size(), 2u);
    std::size_t cause = c.abandons ? press : esc;
    EXPECT_EQ(At(run, run.titles[1]), run.TakenAt(cause));
    EXPECT_TRUE(run.MarksOfGame(0).empty());
    EXPECT_TRUE(run.Writes(LocateBytes(18, 3)).empty());  // no result box
  }
}

TEST(AbortGame, AtTheEndOfAComputerTurn) {
  {
    // ESC typed during the computer's pause: read when the pause ends.
    ProgramRun run;
    run.Type("\r");
    std::size_t move = run.Type("5");
    // Half a second into the computer's one-second pause, which began after the human took cell 5.
    run.Type("\x1b", 500 * kMs);
    run.Run();
    ASSERT_EQ(run.titles.size(), 2u);
    // The computer's mark is never drawn, because the key is looked at before the move is made.
    // The pause still runs its full second.
    EXPECT_EQ(run.MarksOfGame(0).size(), 1u);
    EXPECT_GE(At(run, run.titles[1]) - run.TakenAt(move), 1 * kSec);
    EXPECT_LT(At(run, run.titles[1]) - run.TakenAt(move), 1 * kSec + 10 * kUs);
  }
  {
    // Only the first waiting key is read; an ESC behind it is left to the
    // next human turn, which discards it.
    ProgramRun run;
    run.Type("\r");
    run.Type("5");
    run.Type("x\x1b", 500 * kMs);
    run.Run();
    EXPECT_EQ(run.titles.size(), 1u);
    // The x in front doesn't abandon the game, so the computer makes its move and the board holds
    // two marks. The empty input afterwards shows that the ESC was taken without acting.
    EXPECT_EQ(run.MarksOfGame(0).size(), 2u);
    EXPECT_FALSE(run.platform.InputPending());
  }
  const struct {
    const char* mode;
    bool abandons;
  } rightButton[] = {{"/M", true}, {"/T", false}};
  // The right button abandons the game in mouse mode only. In touch mode it is ignored and the
  // computer's mark follows as usual.
  for (const auto& c : rightButton) {
    SCOPED_TRACE(std::string("right button ") + c.mode);
    ProgramRun run(std::string(c.mode) + " /L1000");
    run.Type("\r");
    run.Type("5");
    run.platform.PointerAfter(2, 100, 100, 500 * kMs);
    run.platform.PointerAfter(0, 100, 100, 1 * kUs);
    run.Run();
    EXPECT_EQ(run.titles.size(), c.abandons ? 2u : 1u);
    EXPECT_EQ(run.MarksOfGame(0).size(), c.abandons ? 1u : 2u);
  }
}

// A won two-player game, then the end-of-game wait with `input`; returns how
// long after the winning move the next settings screen was drawn.
struct WaitResult {
  // Times are virtual nanoseconds counted from the moment the winning key was taken. Zero here
  // means the second settings screen never appeared.
  std::uint64_t settingsAfterNs = 0;
  std::vector<std::uint64_t> promptsAfterNs;
  std::vector<std::uint64_t> clearsAfterNs;
  // Whether the second settings screen shows the Tab entry highlighted, as it would if a Tab meant
  // for the wait had leaked through and switched the setting.
  bool tabActed = false;
  int settingsShown = 0;
};

WaitResult EndOfGameWait(const char* mode, const std::function<void(ProgramRun&)>& input,
                         std::string_view prompt = "  〔ｴﾝﾀｰ〕をおして！  ") {
  ProgramRun run(std::string(mode) + " /L1000");
  run.Type("\t");
  run.Type("\r");
  TypeGame(run, "1425");
  // Side 1 already holds 1 and 2, so this key completes the top-numbered row 1-2-3 and its time is
  // the zero point of every measurement.
  std::size_t win = run.Type("3");
  input(run);
  run.Run();
  WaitResult r;
  r.settingsShown = run.settingsShown;
  if (run.settingsStarts.size() < 2) return r;
  std::uint64_t t = run.TakenAt(win);
  r.settingsAfterNs = At(run, run.settingsStarts[1]) - t;
  for (std::size_t i : run.WritesAt(24, 3, Styled(sgr::BoldWhite, prompt))) {
    r.promptsAfterNs.push_back(At(run, i) - t);
  }
  // Both prompts are 22 columns wide, counting full-width characters as two, so this many blanks
  // wipe either one.
  for (std::size_t i : run.WritesAt(24, 3, std::string(22, ' '))) {
    r.clearsAfterNs.push_back(At(run, i) - t);
  }
  r.tabActed =
      !run.WritesAt(21, 20, Styled(sgr::BoldOnGreen, "タブ"), run.settingsStarts[1]).empty();
  return r;
}

TEST(EndOfGameWait, WithoutInputThePromptBlinksFiftyTimes) {
  WaitResult r = EndOfGameWait("", [](ProgramRun&) {});
  // Two seconds of discarding, then 50 blinks of 1.6 seconds, with the prompt shown for 1 second
  // and blank for 0.6: 2 + 50 x 1.6 = 82.
  EXPECT_EQ(r.settingsAfterNs, 82 * kSec);
  ASSERT_EQ(r.promptsAfterNs.size(), 50u);
  // One clear follows each of the 50 prompts, and one more is written as the wait ends at 82
  // seconds.
  EXPECT_EQ(r.clearsAfterNs.size(), 51u);
  EXPECT_EQ(r.promptsAfterNs[0], 2 * kSec);
  EXPECT_EQ(r.clearsAfterNs[0], 3 * kSec);
  EXPECT_EQ(r.promptsAfterNs[1], 3600 * kMs);
  EXPECT_EQ(r.clearsAfterNs[50], 82 * kSec);
}

// The Enter at one second has no effect, so the wait lasts as long as with no input.
TEST(EndOfGameWait, KeysWithinTheFirstTwoSecondsAreDiscarded) {
  WaitResult r = EndOfGameWait("", [](ProgramRun& run) { run.Type("\r", 1 * kSec); });
  EXPECT_EQ(r.settingsAfterNs, 82 * kSec);
}

TEST(EndOfGameWait, ALaterKeyEndsItAtTheNextPollAndIsConsumed) {
  for (const char* key : {"\t", "\x1b"}) {
    WaitResult r = EndOfGameWait("", [&](ProgramRun& run) { run.Type(key, 2500 * kMs); });
    // The key comes at 2.5 seconds, while the first prompt is up, and is noticed at 2.6.
    EXPECT_EQ(r.settingsAfterNs, 2600 * kMs);
    EXPECT_FALSE(r.tabActed);
    EXPECT_EQ(r.settingsShown, 2);  // ESC does not quit here
  }
}

TEST(EndOfGameWait, TheLeftButtonHeldEndsItAtTheFirstPoll) {
  auto holdLeft = [](ProgramRun& run) {
    // Pressed inside the two seconds that discard keys. A held button is a state and not a queued
    // key, so it is still seen at 2.2 seconds, the first poll after the prompt appears.
    run.platform.PointerAfter(1, 300, 100, 500 * kMs);
    run.platform.PointerAfter(0, 300, 100, 1 * kMs);  // released on the settings screen
  };
  WaitResult mouse = EndOfGameWait("/M", holdLeft, "  マウス左クリック！  ");
  EXPECT_GE(mouse.settingsAfterNs, 2200 * kMs);
  EXPECT_LT(mouse.settingsAfterNs, 2200 * kMs + 10 * kUs);
  // The wait ended during the first blink. Mouse mode asks for a left click, while touch mode
  // keeps the Enter prompt yet accepts the button as well.
  EXPECT_EQ(mouse.promptsAfterNs.size(), 1u);
  WaitResult touch = EndOfGameWait("/T", holdLeft);
  EXPECT_GE(touch.settingsAfterNs, 2200 * kMs);
  EXPECT_LT(touch.settingsAfterNs, 2200 * kMs + 10 * kUs);
  EXPECT_EQ(touch.promptsAfterNs.size(), 1u);
}

}  // namespace
}  // namespace ze::test
