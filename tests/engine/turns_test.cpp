/*
 * Runs single turns of the engine against a scripted machine with virtual time, after two table
 * tests of the pure choices: the best-scored cell and the cell under the pointer. The fixture puts
 * the shared program state and the platform into a known start, a test then queues keys or pointer
 * presses at chosen moments, and Run turns the way the turn ends into an End value. The checks
 * read the outcome from gameState, the virtual clock and the platform's record of driver calls,
 * idles and output. Table tests call SetUp again for each case, so no case sees the state of the
 * one before.
 */
#include "engine/turns.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/clock.h"
#include "console/pointer.h"
#include "console/sjis.h"
#include "engine/engine_support.h"
#include "engine/score_board.h"
#include "support/scripted_platform.h"

namespace ze {
namespace {

constexpr std::uint64_t kSecond = ScriptedPlatform::kSecond;
constexpr std::uint64_t kTenth = kSecond / 10;

// Equal scores go to the lowest cell number: with 5 taken, cells 1, 3 and 7 all hold 4 and 1 is
// chosen. The choice starts at 6, which no case with a positive score expects, so a call that
// chose nothing cannot pass for one that chose rightly.
TEST(ChooseBestCell, TakesTheFirstOfTheHighestPositiveScores) {
  const struct {
    Cells cells;
    CellIndex expected;
  } cases[] = {
      {{4, 3, 4, 3, 5, 3, 4, 3, 4}, 5},
      {{4, 3, 4, 3, -1, 3, 4, 3, -2}, 1},
      {{-1, 3, 4, 3, -2, 3, 4, 3, 4}, 3},
      {{10, -1, 20, -2, 30, 10, -1, 20, -2}, 5},
      {{1, 1, -1, 1, -2, 1, -1, 1, -2}, 1},
      {{-1, -2, -1, -2, -1, -2, -1, -2, 7}, 9},
      // Nothing positive: the choice stays as it was.
      {{-1, -2, -1, -2, -1, -2, -1, -2, -1}, 6},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 6},
  };
  for (const auto& t : cases) {
    SetBoard(t.cells);
    gameState.chosenCell = 6;
    ChooseBestCell();
    EXPECT_EQ(gameState.chosenCell, t.expected) << testing::PrintToString(t.cells);
  }
}

// Cells are laid out as on a numeric keypad, 7 to 9 on top. Each column is 112 wide: 265 to 376,
// 377 to 488, 489 to 600; anything left or right of them gives 0, no cell.
TEST(PointerToCell, FourThresholdsInEachBand) {
  const struct {
    int x;
    CellIndex top, middle, bottom;
  } cases[] = {{0, 0, 0, 0},   {264, 0, 0, 0}, {265, 7, 4, 1}, {376, 7, 4, 1}, {377, 8, 5, 2},
               {488, 8, 5, 2}, {489, 9, 6, 3}, {600, 9, 6, 3}, {601, 0, 0, 0}, {65535, 0, 0, 0}};
  for (const auto& t : cases) {
    EXPECT_EQ(PointerToCell(Band::Top, t.x), t.top) << t.x;
    EXPECT_EQ(PointerToCell(Band::Middle, t.x), t.middle) << t.x;
    EXPECT_EQ(PointerToCell(Band::Bottom, t.x), t.bottom) << t.x;
  }
}

// Marked means the turn returned normally, Abandoned that it threw the game's own exception,
// Waiting that the script ran out while the turn still wanted input.
enum class End { Marked, Abandoned, Waiting };

std::ostream& operator<<(std::ostream& os, End end) {
  return os << (end == End::Marked ? "marked" : end == End::Abandoned ? "abandoned" : "waiting");
}

// One turn against the scripted machine: a tenth of a second is 10 delay
// units of 10 ms of virtual time.
class TurnTest : public testing::Test {
 protected:
  // Tests also call this by hand inside their loops. The settings come after ZeroProgramData,
  // which would otherwise clear them, and whatever a case needs beyond them, UsePointer included,
  // must follow this call.
  void SetUp() override {
    platform = ScriptedPlatform{};
    SetPlatform(&platform);
    ZeroProgramData();
    delayConstant = 1;
    platform.nsPerDelayPass = 2'000'000;
    programState.delayUnitsPerSecond = 100;
    programState.rowUnit = 16;
    programState.firstPlayer = 1;
    programState.secondPlayer = 2;
    InitScoreBoard();
  }
  // The platform is a member of the fixture, so the global pointer to it has to go before the
  // fixture does.
  void TearDown() override { SetPlatform(nullptr); }

  // Sets the state directly instead of initialising through the driver, so the driver calls on
  // record are the turn's own.
  void UsePointer(PointerMode mode) {
    programState.pointerMode = mode;
    pointerInitialised = true;
  }

  // AbortGame's exception is the main loop's own; anything else the turn
  // throws that is not the machine's is taken for it.
  End Run(const std::function<void()>& turn) {
    try {
      turn();
      return End::Marked;
    } catch (const ScriptedPlatform::ScriptExhausted&) {
      return End::Waiting;
    } catch (const ScriptedPlatform::ExitCalled& e) {
      ADD_FAILURE() << "exit " << e.code;
      return End::Waiting;
    } catch (const ScriptedPlatform::TimeLimitReached&) {
      ADD_FAILURE() << "time limit";
      return End::Waiting;
    } catch (...) {
      return End::Abandoned;
    }
  }
  End Human(PlayerId p = 1) {
    return Run([p] { HumanTurn(p); });
  }
  End Computer(PlayerId p = 2) {
    return Run([p] { ComputerTurn(p); });
  }

  // Counts only the calls with ah equal to 3; each comparison adds 1 or 0.
  int PointerReads() const {
    int reads = 0;
    for (const DriverRegisters& call : platform.DriverCalls()) reads += call.ah == 3;
    return reads;
  }

  ScriptedPlatform platform;
};

// Keys typed after the turn began, and the cell they choose.
TEST_F(TurnTest, DigitKeysChooseTheirCell) {
  struct Case {
    std::string keys;
    CellIndex cell;
  };
  std::vector<Case> cases;
  for (CellIndex c = 1; c <= 9; ++c) {
    cases.push_back({std::string(1, static_cast<char>('0' + c)), c});
    // Full-width digits take two bytes each in Shift-JIS, so digit c starts at byte 2 * c: the 3
    // is bytes 6 and 7.
    cases.push_back({Sjis("０１２３４５６７８９").substr(2 * static_cast<std::size_t>(c), 2), c});
  }
  // Whatever chooses no cell is skipped until a digit comes, 0 in either width included. ESC
  // followed by S to W counts as one key for cells 1 to 5, while ESC H and ESC K are swallowed
  // whole without abandoning the turn.
  const Case more[] = {
      {"05", 5},          {Sjis("０") + "5", 5}, {"a5", 5},
      {"Z \r7", 7},       {"\x1bS", 1},          {"\x1bT", 2},
      {"\x1bU", 3},       {"\x1bV", 4},          {"\x1bW", 5},
      {"\x1bH\x1bK6", 6}, {Sjis("あ") + "8", 8}, {Sjis("Ａ") + "3", 3},
  };
  cases.insert(cases.end(), std::begin(more), std::end(more));
  for (const Case& t : cases) {
    SetUp();
    platform.QueueKeys(t.keys, kSecond);
    EXPECT_EQ(Human(), End::Marked) << t.keys;
    EXPECT_EQ(gameState.chosenCell, t.cell) << t.keys;
    EXPECT_EQ(gameState.moveCount, 1);
    EXPECT_EQ(gameState.currentPlayer, 1);
    EXPECT_FALSE(platform.InputPending()) << t.keys;
  }
}

TEST_F(TurnTest, ADigitForAnOccupiedCellIsIgnored) {
  gameState.board[5] = -2;
  gameState.board[3] = -1;
  gameState.moveCount = 2;
  // 5 and 3 are taken, one by each player, so both are passed over and 6 is the first digit that
  // counts.
  platform.QueueKeys("5364", kSecond);
  EXPECT_EQ(Human(2), End::Marked);
  EXPECT_EQ(gameState.chosenCell, 6);
  EXPECT_EQ(gameState.currentPlayer, 2);
  EXPECT_TRUE(platform.InputPending());  // the 4 waits for the next reader
}

TEST_F(TurnTest, KeysTypedBeforeTheTurnAreDiscarded) {
  // Cell 4 is empty, so this key would be taken if the turn did not drain the input first.
  platform.QueueKeys("4");
  platform.QueueKeys("6", kSecond);
  EXPECT_EQ(Human(), End::Marked);
  EXPECT_EQ(gameState.chosenCell, 6);
}

TEST_F(TurnTest, EscapeAbandonsAtOnce) {
  // The last literal is split because a hex escape takes in every hex digit that follows, and 7 is
  // one. ESC before a plain 7 still abandons.
  for (std::string keys : {"\x1b", "a0\x1b",
                           "\x1b"
                           "7"}) {
    SetUp();
    platform.QueueKeys(keys, kSecond);
    // A turn that merely skipped the ESC would mark cell 7 with this later key, and the checks on
    // the move count and the time would show it.
    platform.QueueKeys("7", 2 * kSecond);
    EXPECT_EQ(Human(), End::Abandoned) << keys;
    EXPECT_EQ(gameState.moveCount, 0);
    EXPECT_LT(platform.nowNs, 2 * kSecond);
  }
}

// The last free cell is 4; the mark goes there after 40 tenths, or at the
// first tenth that finds a key or the left button.
TEST_F(TurnTest, TheLastCellIsTakenAfterACountdown) {
  // Presses fall halfway between two tenths, so it is clear which tenth finds them: 105 * kTenth /
  // 10 is 10.5 tenths, found at the 11th. ESC only cuts the countdown short here, it does not
  // abandon; the right button, alone or with the left, does not even do that.
  const struct {
    PointerMode mode;
    std::string keys;      // typed at `at`
    std::uint8_t buttons;  // held from `at`
    std::uint64_t at;
    std::uint64_t markedAt;  // in tenths
  } cases[] = {
      {PointerMode::None, "", 0, 0, 40},
      {PointerMode::None, "x", 0, 0, 40},  // drained with the turn's start
      {PointerMode::None, "x", 0, 105 * kTenth / 10, 11},
      {PointerMode::None, "\x1b", 0, 105 * kTenth / 10, 11},
      {PointerMode::None, "\x82\x50", 0, 395 * kTenth / 10, 40},
      {PointerMode::Mouse, "", 1, 205 * kTenth / 10, 21},
      {PointerMode::Touch, "", 1, 55 * kTenth / 10, 6},
      {PointerMode::Mouse, "", 2, 55 * kTenth / 10, 40},
      {PointerMode::Mouse, "", 3, 55 * kTenth / 10, 40},
  };
  for (const auto& t : cases) {
    SetUp();
    // Four marks of each player, in step with the move count of 8; neither player completes a line
    // on 4.
    SetBoard({-1, -2, -1, 3, -2, -1, -2, -1, -2});
    gameState.moveCount = 8;
    if (t.mode != PointerMode::None) UsePointer(t.mode);
    if (!t.keys.empty()) platform.QueueKeys(t.keys, t.at);
    // This position lies on cell 7, which is taken, so the mark on 4 comes from the countdown and
    // not from where the pointer is.
    if (t.buttons != 0) platform.HoldPointer(t.buttons, 100, 300, 100, t.at);
    SCOPED_TRACE(testing::Message() << "keys " << t.keys << " buttons " << int{t.buttons});
    EXPECT_EQ(Human(), End::Marked);
    EXPECT_EQ(gameState.chosenCell, 4);
    EXPECT_EQ(gameState.moveCount, 9);
    // The mark must fall within half a tenth of its due time: for 11 tenths, from 1.1 s to just
    // under 1.15 s.
    EXPECT_GE(platform.nowNs, t.markedAt * kTenth);
    EXPECT_LT(platform.nowNs, t.markedAt * kTenth + kTenth / 2);
    if (t.buttons == 0) {
      EXPECT_FALSE(platform.InputPending());
    }
  }
}

// A left click: abandoned (-1), ignored (0) or the cell.
struct Click {
  int rowUnit;
  std::uint16_t y, x;
  int result;
};

// Rows are bounded at 1, 10, 16 and 22 row units. With a unit of 16 that is y 16, 160, 256 and
// 352; with 19 it is 19, 190, 304 and 418. Above the first bound a click abandons at any x, even
// beside the board; from the last one down it is ignored.
constexpr Click kClicks[] = {
    {16, 0, 300, -1},  {16, 15, 300, -1},   {16, 15, 0, -1},   {16, 0, 700, -1},  {16, 16, 300, 7},
    {16, 159, 300, 7}, {16, 160, 300, 4},   {16, 255, 300, 4}, {16, 256, 300, 1}, {16, 351, 300, 1},
    {16, 352, 300, 0}, {16, 65535, 300, 0}, {19, 0, 300, -1},  {19, 18, 300, -1}, {19, 19, 300, 7},
    {19, 189, 300, 7}, {19, 190, 300, 4},   {19, 303, 300, 4}, {19, 304, 300, 1}, {19, 417, 300, 1},
    {19, 418, 300, 0}, {16, 100, 264, 0},   {16, 100, 265, 7}, {16, 100, 376, 7}, {16, 100, 377, 8},
    {16, 100, 488, 8}, {16, 100, 489, 9},   {16, 100, 600, 9}, {16, 100, 601, 0}, {16, 100, 300, 7},
    {16, 200, 450, 5}, {16, 200, 550, 6},   {16, 300, 400, 2}, {16, 300, 500, 3}, {19, 250, 600, 6},
    {19, 400, 265, 1},
};

TEST_F(TurnTest, ALeftClickChoosesByRowAndColumn) {
  for (PointerMode mode : {PointerMode::Mouse, PointerMode::Touch}) {
    for (const Click& t : kClicks) {
      SetUp();
      UsePointer(mode);
      programState.rowUnit = t.rowUnit;
      platform.QueuePointer(1, t.y, t.x, kSecond);
      End end = Human();
      SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode) << " unit " << t.rowUnit
                                      << " y " << t.y << " x " << t.x);
      if (t.result == -1) {
        EXPECT_EQ(end, End::Abandoned);
      } else if (t.result == 0) {
        EXPECT_EQ(end, End::Waiting);
      } else {
        EXPECT_EQ(end, End::Marked);
        EXPECT_EQ(gameState.chosenCell, t.result);
      }
      EXPECT_EQ(gameState.moveCount, t.result > 0 ? 1 : 0);
    }
  }
}

// Held down on an occupied cell, outside the board, with both buttons, or
// with the right button, the pointer is read again and again and ignored
// until a key chooses.
TEST_F(TurnTest, OtherPressesAreIgnored) {
  // Position 100, 400 is the empty cell 8 and y 0 is the strip that abandons, so in the last three
  // cases the buttons alone are why nothing happens.
  const struct {
    std::uint8_t buttons;
    std::uint16_t y, x;
  } cases[] = {{1, 100, 300}, {1, 100, 100}, {3, 100, 400}, {2, 100, 400}, {2, 0, 300}};
  for (const auto& t : cases) {
    SetUp();
    UsePointer(PointerMode::Mouse);
    gameState.board[7] = -2;
    platform.HoldPointer(t.buttons, t.y, t.x, 30, kSecond);
    platform.QueueKeys("9", 2 * kSecond);
    EXPECT_EQ(Human(), End::Marked) << int{t.buttons} << " " << t.y << " " << t.x;
    EXPECT_EQ(gameState.chosenCell, 9);
    // 30 is the length of the hold, so the turn went through all of it before the key came.
    EXPECT_GE(PointerReads(), 30);
  }
}

TEST_F(TurnTest, WithoutAPointerTheTurnNeverCallsTheDriver) {
  platform.QueueKeys("2", kSecond);
  EXPECT_EQ(Human(), End::Marked);
  EXPECT_EQ(gameState.chosenCell, 2);
  EXPECT_TRUE(platform.DriverCalls().empty());
}

// Every pass of the input loop that finds neither a key nor a press gives up
// the processor; in Mouse mode each such pass reads the pointer once.
TEST_F(TurnTest, TheInputLoopIdlesInsteadOfSpinning) {
  // Driver calls take virtual time, so a loop that spun would still reach
  // the key, with many more reads than idles.
  UsePointer(PointerMode::Mouse);
  platform.QueueKeys("8", kSecond / 100);
  ASSERT_EQ(Human(), End::Marked);
  // Without this, a loop that neither read nor idled would pass the next check as 0 equal to 0.
  ASSERT_GT(platform.idleCalls, 0);
  ASSERT_EQ(PointerReads(), platform.idleCalls);

  SetUp();
  platform.QueueKeys("8", kSecond);
  EXPECT_EQ(Human(), End::Marked);
  EXPECT_EQ(gameState.chosenCell, 8);
  EXPECT_GT(platform.idleCalls, 0);
  // As many idles as fit in the second before the key, and one more for a remainder.
  EXPECT_LE(platform.idleCalls, static_cast<int>(kSecond / platform.idleNs) + 1);
}

TEST_F(TurnTest, TheComputerMovesAfterASecond) {
  programState.firstPlayer = 2;
  programState.secondPlayer = 1;
  EXPECT_EQ(Computer(), End::Marked);
  // On the opening board the centre holds 5, the highest score.
  EXPECT_EQ(gameState.chosenCell, 5);
  EXPECT_EQ(gameState.currentPlayer, 2);
  EXPECT_EQ(gameState.moveCount, 1);
  EXPECT_GE(platform.nowNs, kSecond);
  EXPECT_LT(platform.nowNs, kSecond + kTenth);
  ASSERT_FALSE(platform.events.empty());
  // The last thing the turn did to the machine came after the pause, not before it.
  EXPECT_GE(platform.events.back().atNs, kSecond);
}

TEST_F(TurnTest, TheOpeningSelectorPlacesOnlyTheFirstMove) {
  const struct {
    std::uint16_t selector, moveCount;
    CellIndex cell;
  } cases[] = {{3, 0, 3}, {9, 0, 9}, {0, 0, 5}, {3, 2, 8}};
  // Selector 3 with two moves made must be ignored: cell 3 is taken by then, and the board gives
  // its highest score, 6, to cell 8 rather than to the centre, so the choice can only come from
  // the scores.
  for (const auto& t : cases) {
    SetUp();
    gameState.openingSelector = t.selector;
    gameState.moveCount = t.moveCount;
    if (t.moveCount != 0) SetBoard({-2, 3, -1, 3, 5, 3, 4, 6, 4});
    EXPECT_EQ(Computer(), End::Marked);
    EXPECT_EQ(gameState.chosenCell, t.cell) << t.selector << " " << t.moveCount;
  }
}

// The computer reads one key at the end of its pause: ESC abandons; another
// key is consumed and whatever follows stays waiting.
TEST_F(TurnTest, TheComputerTurnReadsOneKey) {
  // Unlike a human turn, this one does not discard earlier input: an ESC typed at 0 still
  // abandons. One typed at 1.5 s comes after the pause has ended and is left for the next reader.
  // An ESC sequence or a two-byte character counts as one key.
  const struct {
    std::string keys;
    std::uint64_t at;
    End end;
    bool left;
  } cases[] = {
      {"\x1b", 0, End::Abandoned, false},       {"\x1b", 5 * kTenth, End::Abandoned, false},
      {"\x1b", 15 * kTenth, End::Marked, true}, {"x\x1b", 0, End::Marked, true},
      {"\x1bS", 0, End::Marked, false},         {"\x1bH\x1b", 0, End::Marked, true},
      {Sjis("あ"), 0, End::Marked, false},      {"12", 0, End::Marked, true},
  };
  for (const auto& t : cases) {
    SetUp();
    platform.QueueKeys(t.keys, t.at);
    EXPECT_EQ(Computer(), t.end) << t.keys << " at " << t.at;
    EXPECT_EQ(gameState.moveCount, t.end == End::Marked ? 1 : 0);
    if (t.end == End::Marked) {
      EXPECT_EQ(gameState.chosenCell, 5);
    }
    // InputPending also counts keys whose time has not come yet, as the ESC at 1.5 s shows.
    EXPECT_EQ(platform.InputPending(), t.left) << t.keys;
  }
}

// In Mouse mode the pointer is read exactly once, though the press lasts for five reads; in the
// other modes it is not read at all. The left button held along with the right one keeps the turn
// going.
TEST_F(TurnTest, TheRightButtonAbandonsAComputerTurnOnlyWithAMouse) {
  const struct {
    PointerMode mode;
    std::uint8_t buttons;
    End end;
    int reads;
  } cases[] = {
      {PointerMode::Mouse, 2, End::Abandoned, 1}, {PointerMode::Mouse, 1, End::Marked, 1},
      {PointerMode::Mouse, 3, End::Marked, 1},    {PointerMode::Touch, 2, End::Marked, 0},
      {PointerMode::None, 2, End::Marked, 0},
  };
  for (const auto& t : cases) {
    SetUp();
    if (t.mode != PointerMode::None) UsePointer(t.mode);
    platform.HoldPointer(t.buttons, 100, 300, 5);
    EXPECT_EQ(Computer(), t.end) << static_cast<int>(t.mode) << " " << int{t.buttons};
    EXPECT_EQ(PointerReads(), t.reads);
  }
}

TEST_F(TurnTest, OnlyTheComputerInDemonstrationShowsNoNextMark) {
  const std::string preview = Sjis("☆つぎは");
  const struct {
    std::uint16_t demoMode;
    bool human;
    bool shown;
  } cases[] = {{0, false, true}, {1, false, false}, {0, true, true}, {1, true, true}};
  for (const auto& t : cases) {
    SetUp();
    programState.demoMode = t.demoMode;
    // A human turn needs a key to end as Marked; the computer's ends by itself.
    if (t.human) platform.QueueKeys("1", kSecond);
    EXPECT_EQ(t.human ? Human() : Computer(), End::Marked);
    // The output is searched as Shift-JIS bytes, hence the converted text.
    EXPECT_EQ(platform.Output().find(preview) != std::string::npos, t.shown)
        << "demo " << t.demoMode << " human " << t.human;
  }
}

}  // namespace
}  // namespace ze
