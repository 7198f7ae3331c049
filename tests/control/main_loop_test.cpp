// Start-up, the main loop's first-start work, AbortGame and QuitProgram, run
// through the whole program on the scripted machine.
#include "control/main_loop.h"

#include <gtest/gtest.h>

#include "console/clock.h"
#include "console/pointer.h"
#include "console/sjis.h"
#include "control/state.h"
#include "support/program_run.h"

namespace ze::test {
namespace {

using Kind = ScriptedPlatform::Event::Kind;

// A drawn two-player game, keys for both sides: no line is ever completed.
constexpr std::string_view kDrawnGame = "12345769";  // the ninth cell, 8, is left to the countdown

TEST(StartUp, RefusedMemoryWritesOnlyItsMessageAndExitsWithOne) {
  ProgramRun run("/M /L1000");
  run.platform.refuseMemory = true;
  run.Type("\r");
  EXPECT_EQ(run.Run(), 1);
  EXPECT_EQ(run.platform.Output(), Sjis("メモリ不足です｡") + "\r\n\a");
  EXPECT_FALSE(run.platform.consoleStarted);
  EXPECT_TRUE(run.platform.DriverCalls().empty());
}

TEST(StartUp, FirstStartCalibratesOnceBeforeTheFirstClearScreen) {
  ProgramRun run("");
  run.TypeAt("\x1b", 5 * kSec);
  ASSERT_EQ(run.Run(), 0);

  // Nothing is written until the calibration has taken its one to two seconds.
  const auto& first = run.platform.events.front();
  EXPECT_EQ(first.bytes, "\x1b[2J");
  EXPECT_GE(first.atNs, 1 * kSec);
  EXPECT_LE(first.atNs, 2 * kSec);
  // One DelayUnit is a virtual millisecond and a clock read a microsecond.
  EXPECT_EQ(programState.delayUnitsPerSecond, 999);
  EXPECT_EQ(run.titles.size(), 1u);

  ScreenModel screen = run.ScreenBefore(0);
  EXPECT_TRUE(screen.ShowsStyled(10, 16, "あなた", sgr::Inverse));
  EXPECT_TRUE(screen.Shows(23, 12, "          "));
}

TEST(StartUp, ValidCountSuppressesTheCalibration) {
  ProgramRun run("/L1000");
  run.Type("\x1b");
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.platform.events.front().atNs, 0u);
  EXPECT_EQ(run.platform.clockReads, 0u);
  EXPECT_EQ(programState.delayUnitsPerSecond, 1000);
}

TEST(StartUp, ConsecutiveRunsInOneProcessStartFromZero) {
  {
    // Ends in the middle of a game, with the pointer initialised and every
    // setting changed.
    ProgramRun first("/M /F /T /L500");
    first.platform.environment = {"MDELAY=100"};
    first.Type("\t");
    first.Type(" ");
    first.Type("\r");
    first.Type("1");
    EXPECT_EQ(first.Run(), -1);
    ASSERT_TRUE(pointerInitialised);
    ASSERT_EQ(programState.twoPlayer, 1);
  }
  ProgramRun second("");
  second.TypeAt("\r", 5 * kSec);
  second.SetUser(
      [](const ProgramRun& r) { return r.phase == Phase::Game ? LowestFreeCell() : ""; });
  second.Run();

  EXPECT_TRUE(second.platform.DriverCalls().empty());
  EXPECT_EQ(delayConstant, 200);
  EXPECT_EQ(programState.delayUnitsPerSecond, 999);  // calibrated afresh, not added to 500
  EXPECT_EQ(programState.colourMode, ColourMode::Background);
  EXPECT_EQ(programState.rowUnit, 16);
  ScreenModel screen = second.ScreenAt(second.gameStarts[0]);
  EXPECT_TRUE(screen.ShowsStyled(1, 1, "　", sgr::OnGreen));
  EXPECT_TRUE(screen.ShowsStyled(10, 16, "あなた", sgr::Inverse));
  EXPECT_TRUE(screen.Shows(23, 12, "          "));
  // The human opens against the computer.
  std::vector<Mark> marks = second.MarksOfGame(0);
  ASSERT_GE(marks.size(), 2u);
  EXPECT_EQ(marks[0].player, 1);
  EXPECT_EQ(marks[1].player, 2);
  EXPECT_EQ(marks[1].atNs - marks[0].atNs, 999 * kMs);  // one calibrated WaitSecond
}

// Two drawn two-player games (the second first player chosen with Space),
// then ESC in the third game: everything but the options and the calibration
// starts over.
TEST(AbortGame, RestartsAtTheTitleWithThePlaySettingsReset) {
  ProgramRun run("/M /F");
  std::vector<std::int32_t> delayAtTitle;
  auto observe = run.platform.onEvent;
  run.platform.onEvent = [&](const ScriptedPlatform::Event& e) {
    observe(e);
    if (e.bytes == "\x1b[2J") delayAtTitle.push_back(programState.delayUnitsPerSecond);
  };
  run.TypeAt("\t", 3 * kSec);
  run.Type(" ");
  for (int game = 0; game < 2; ++game) {
    run.Type("\r");
    for (char key : kDrawnGame) run.Type(std::string(1, key));
    run.Type("x");            // ends the countdown of the last cell
    run.Type("x", 3 * kSec);  // ends the end-of-game wait
  }
  run.Type("\r");
  std::size_t abort = run.Type("\x1b");
  std::size_t enter = run.Type("\r");
  run.Type("5");
  run.Type("\x1b", 1500 * kMs);  // in the human's next turn
  run.Type("\x1b");              // quits from the settings screen
  ASSERT_EQ(run.Run(), 0);

  ASSERT_EQ(run.gamesStarted, 4);
  ASSERT_EQ(run.titles.size(), 3u);
  // Before the abort: two draws counted, the computer's side first.
  ScreenModel before = run.ScreenBefore(abort);
  EXPECT_TRUE(before.Shows(3, 52, "１２□"));
  EXPECT_EQ(run.MarksOfGame(2).size(), 0u);
  EXPECT_EQ(run.MarksOfGame(0)[0].player, 2);

  // The title is redrawn at once, without a second calibration.
  EXPECT_EQ(run.platform.events[run.titles[1]].atNs, run.TakenAt(abort));
  EXPECT_EQ(delayAtTitle[1], delayAtTitle[0]);
  EXPECT_GT(delayAtTitle[0], 0);

  ScreenModel settings = run.ScreenBefore(enter);
  EXPECT_TRUE(settings.ShowsStyled(10, 16, "あなた", "\x1b[1;37;7m"));
  EXPECT_TRUE(settings.Shows(23, 12, "          "));
  EXPECT_TRUE(settings.ShowsStyled(4, 3, "＊＊＊", "\x1b[1;35;7m"));
  EXPECT_EQ(run.platform.events[run.titles[1] + 1].bytes, "\x1b\xfe\x1b\xfe");

  // The game after the abort: streak 0, the human first, the computer second.
  std::vector<Mark> marks = run.MarksOfGame(3);
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_TRUE(run.ScreenAt(marks[0].event).Shows(3, 52, "□□□□□□□□□□"));
  EXPECT_EQ(marks[0].player, 1);
  EXPECT_TRUE(marks[0].circle);
  EXPECT_EQ(marks[1].player, 2);
  EXPECT_FALSE(marks[1].circle);

  EXPECT_EQ(programState.pointerMode, PointerMode::Mouse);
  EXPECT_EQ(programState.colourMode, ColourMode::Reverse);
  EXPECT_EQ(programState.rowUnit, 16);
  // The pointer was initialised once and positioned once; the end released it.
  std::string functions;
  for (const DriverRegisters& call : run.platform.DriverCalls()) {
    if (call.ah != 3) functions += std::to_string(call.ah);
  }
  EXPECT_EQ(functions, "02421");
}

// The run after `aborts` abandoned games, from the last title on.
struct AfterAborts {
  std::string output;
  ProgramState program;
  GameState game;
};

AfterAborts RunWithAborts(int aborts) {
  ProgramRun run;
  for (int i = 0; i < aborts; ++i) {
    run.Type("\t");
    run.Type(" ");
    run.Type("\r");
    run.Type("\x1b");  // in the first turn, the second human's
  }
  run.Type("\r");
  run.Type("7");
  run.Type("\x1b", 1500 * kMs);
  run.Type("\x1b");
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.titles.size(), static_cast<std::size_t>(aborts + 2));
  std::size_t from = run.titles[static_cast<std::size_t>(aborts)];
  return {run.OutputFrom(from), programState, gameState};
}

TEST(AbortGame, ManyAbortsLeaveTheSameStateAsOne) {
  AfterAborts once = RunWithAborts(1);
  AfterAborts many = RunWithAborts(25);
  EXPECT_EQ(once.output, many.output);
  EXPECT_EQ(once.program.firstPlayer, many.program.firstPlayer);
  EXPECT_EQ(once.program.drawStreak, many.program.drawStreak);
  EXPECT_EQ(once.program.twoPlayer, many.program.twoPlayer);
  EXPECT_EQ(once.program.demoMode, many.program.demoMode);
  EXPECT_EQ(once.program.delayUnitsPerSecond, many.program.delayUnitsPerSecond);
  EXPECT_EQ(once.game.moveCount, many.game.moveCount);
  EXPECT_EQ(once.game.board.cell, many.game.board.cell);
}

class QuitProgramTest : public testing::TestWithParam<const char*> {};

TEST_P(QuitProgramTest, BeepsClearsReleasesThePointerAndSaysGoodbye) {
  std::string commandLine = std::string(GetParam()) + " /L1000";
  bool pointer = std::string_view(GetParam()) != "";
  ProgramRun run(commandLine);
  std::size_t esc = run.Type("\x1b");
  ASSERT_EQ(run.Run(), 0);

  std::vector<std::string> tail;
  for (std::size_t i = run.platform.steps[esc].takenEvent; i < run.platform.events.size(); ++i) {
    const auto& e = run.platform.events[i];
    if (e.kind == Kind::Write) {
      tail.push_back(e.bytes);
    } else if (e.call.ah != 3) {
      tail.push_back("driver " + std::to_string(e.call.ah));
    }
  }
  std::vector<std::string> want = {"\a", "\x1b[2J"};
  if (pointer) want.push_back("driver 1");
  std::string banner = Sjis("ＺＥ") + "  v1.15" + std::string(13, ' ');
  want.insert(want.end(), {LocateBytes(10, 29), banner, LocateBytes(13, 34),
                           Styled(sgr::Green, "◆ ま た ね ◆")});
  EXPECT_EQ(tail, want);
  EXPECT_EQ(pointerInitialised, false);
}

INSTANTIATE_TEST_SUITE_P(ByPointerMode, QuitProgramTest, testing::Values("", "/M", "/T"));

TEST(KeyboardOnly, AWholeRunMakesNoDriverCall) {
  ProgramRun run;
  run.SetUser([](const ProgramRun& r) -> std::string {
    if (r.phase == Phase::Game) return LowestFreeCell();
    if (r.phase == Phase::Settings) return r.settingsShown == 1 ? "\r" : "\x1b";
    return "";
  });
  ASSERT_EQ(run.Run(), 0);
  EXPECT_EQ(run.gamesStarted, 1);
  EXPECT_TRUE(run.platform.DriverCalls().empty());
  EXPECT_EQ(run.platform.pointerRowUnit, 0);
}

}  // namespace
}  // namespace ze::test
