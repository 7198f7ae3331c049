#include "engine/score_board.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/engine_support.h"

namespace ze {
namespace {

using ScoreBoardTest = EngineTest;

TEST_F(ScoreBoardTest, OpensWithCornersFourEdgesThreeCentreFive) {
  InitScoreBoard();
  EXPECT_EQ(BoardCells(), (Cells{4, 3, 4, 3, 5, 3, 4, 3, 4}));
  EXPECT_EQ(ScoreBoardFault().value_or(""), "");
}

// Two cells of the line (1, 2, 3) hold first and second, the third holds
// free; every placement of the free cell, and re-evaluation changes nothing more.
struct LineCase {
  std::int32_t first, second, free, expected;
};

TEST_F(ScoreBoardTest, LineRule) {
  const LineCase cases[] = {
      // Two marks of player 1.
      {-1, -1, 4, 10},
      {-1, -1, 1, 10},
      {-1, -1, 7, 10},
      {-1, -1, 20, 30},
      {-1, -1, 10, 10},
      {-1, -1, 30, 30},
      // Two marks of player 2.
      {-2, -2, 4, 20},
      {-2, -2, 6, 20},
      {-2, -2, 10, 30},
      {-2, -2, 20, 20},
      {-2, -2, 30, 30},
      // A dead line: positional scores fall to 1, threats stay.
      {-1, -2, 4, 1},
      {-2, -1, 6, 1},
      {-1, -2, 7, 1},
      {-1, -2, 1, 1},
      {-2, -1, 10, 10},
      {-1, -2, 20, 20},
      {-2, -1, 30, 30},
      // Fewer than two marks, or three: nothing.
      {-1, 3, 4, 4},
      {-2, 3, 7, 7},
      {4, 3, 5, 5},
      {-1, -2, -1, -1},
      {-2, -2, -2, -2},
  };
  const CellIndex line[3] = {1, 2, 3};
  for (const LineCase& t : cases) {
    for (int freeAt = 0; freeAt < 3; ++freeAt) {
      InitScoreBoard();
      CellIndex freeCell = line[freeAt];
      CellIndex others[2] = {line[(freeAt + 1) % 3], line[(freeAt + 2) % 3]};
      gameState.board[others[0]] = t.first;
      gameState.board[others[1]] = t.second;
      gameState.board[freeCell] = t.free;
      for (int pass = 1; pass <= 3; ++pass) {
        EvaluateLine(1, 2, 3);
        SCOPED_TRACE(testing::Message() << t.first << "," << t.second << " free " << t.free
                                        << " in cell " << freeCell << ", pass " << pass);
        EXPECT_EQ(gameState.board[freeCell], t.expected);
        EXPECT_EQ(gameState.board[others[0]], t.first);
        EXPECT_EQ(gameState.board[others[1]], t.second);
      }
      for (CellIndex c = 4; c <= 9; ++c) EXPECT_EQ(gameState.board[c], c == 5 ? 5 : 3 + c % 2);
    }
  }
}

// Cell 1 completes the bottom row and the left column; the marks there decide.
TEST_F(ScoreBoardTest, ThreatsOfTwoLinesCombineInEitherOrder) {
  const struct {
    std::int32_t row, column, expected;
  } cases[] = {{-1, -1, 10}, {-2, -2, 20}, {-1, -2, 30}, {-2, -1, 30}};
  for (const auto& t : cases) {
    for (bool rowFirst : {true, false}) {
      InitScoreBoard();
      gameState.board[2] = gameState.board[3] = t.row;
      gameState.board[4] = gameState.board[7] = t.column;
      if (rowFirst) {
        EvaluateLine(1, 2, 3);
        EvaluateLine(7, 4, 1);
      } else {
        EvaluateLine(7, 4, 1);
        EvaluateLine(1, 2, 3);
      }
      EXPECT_EQ(gameState.board[1], t.expected) << t.row << " " << t.column << " " << rowFirst;
    }
  }
}

// The board the line rule alone makes of the current one.
Cells AfterLineRule() {
  GameState saved = gameState;
  for (const auto& l : kLines) EvaluateLine(l[0], l[1], l[2]);
  Cells cells = BoardCells();
  gameState = saved;
  return cells;
}

// Two-player games, so that the rules' choices play no part: after the moves,
// cell holds `before`; mover's move there wins or is entered.
TEST_F(ScoreBoardTest, ApplyMoveWinsExactlyOnTheMoversThreat) {
  const struct {
    std::initializer_list<CellIndex> moves;
    PlayerId mover;
    CellIndex cell;
    std::int32_t before;
    int wins;
  } cases[] = {
      {{1, 7, 2, 8}, 2, 9, 20, 1}, {{1, 7, 2, 8}, 1, 9, 20, 0}, {{1, 7, 2, 8}, 1, 3, 10, 1},
      {{1, 7, 2, 8}, 2, 3, 10, 0}, {{1, 6, 2, 9}, 1, 3, 30, 1}, {{1, 6, 2, 9}, 2, 3, 30, 1},
      {{1, 7, 2, 8}, 1, 6, 3, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << "player " << t.mover << " on " << t.cell);
    SetUp();
    programState.twoPlayer = 1;
    ASSERT_EQ(PlayAll(t.moves), 0);
    ASSERT_EQ(gameState.board[t.cell], t.before);
    Cells before = BoardCells();
    GameState entered = gameState;
    entered.board[t.cell] = -t.mover;
    std::swap(entered, gameState);
    Cells expected = AfterLineRule();
    std::swap(entered, gameState);

    EXPECT_EQ(Play(t.mover, t.cell), t.wins);
    if (t.wins == 1) {
      EXPECT_EQ(BoardCells(), before);
    } else {
      EXPECT_EQ(BoardCells(), expected);
      EXPECT_EQ(ScoreBoardFault().value_or(""), "") << ShowBoard();
    }
  }
}

// A threat that its owner leaves alone keeps its score, and the other player
// taking the cell blocks it.
TEST_F(ScoreBoardTest, AnUntakenThreatStaysUntilBlocked) {
  programState.twoPlayer = 1;
  ASSERT_EQ(PlayAll({1, 7, 2, 8, 6}), 0);  // player 1 leaves its own 3 and 2's 9 alone
  EXPECT_EQ(gameState.board[9], 20);
  EXPECT_EQ(gameState.board[3], 10);
  ASSERT_EQ(Play(2, 5), 0);  // player 2 leaves its 9 too
  EXPECT_EQ(gameState.board[9], 20);
  EXPECT_EQ(Play(1, 9), 0);  // a block, not a win
  EXPECT_EQ(gameState.board[9], -1);
}

TEST_F(ScoreBoardTest, TheConsistencyCheckNamesEveryKindOfFault) {
  // Player 1 on 1 and 2, player 2 on 7 and 8: 3 is 10, 9 is 20; 4 and 5 lie on dead lines.
  const Cells good = {-1, -1, 10, 1, 1, 3, -2, -2, 20};
  SetBoard(good);
  ASSERT_EQ(ScoreBoardFault().value_or(""), "");
  const struct {
    CellIndex cell;
    std::int32_t value;
    const char* fault;
  } faults[] = {
      {6, 0, "cell 6 holds 0: an empty cell holds at least 1"},
      {6, -3, "cell 6 holds -3: a mark is -1 or -2"},
      {6, 10, "cell 6 holds 10: no line is completed here, so it holds 1 to 9"},
      {6, 12, "cell 6 holds 12: no line is completed here, so it holds 1 to 9"},
      {3, 4, "cell 3 holds 4: player 1 completes a line here, so it holds 10"},
      {3, 20, "cell 3 holds 20: player 1 completes a line here, so it holds 10"},
      {9, 30, "cell 9 holds 30: player 2 completes a line here, so it holds 20"},
      {9, 9, "cell 9 holds 9: player 2 completes a line here, so it holds 20"},
      {4, 30, "cell 4 holds 30: no line is completed here, so it holds 1 to 9"},
  };
  for (const auto& f : faults) {
    SetBoard(good);
    gameState.board[f.cell] = f.value;
    EXPECT_EQ(ScoreBoardFault().value_or(""), f.fault);
  }
  // Both players complete a line on 5: player 1 by 1 and 9, player 2 by 4 and 6.
  SetBoard({-1, 3, 4, -2, 10, -2, 4, 3, -1});
  EXPECT_EQ(ScoreBoardFault().value_or(""),
            "cell 5 holds 10: both players complete a line here, so it holds 30");
}

// In a debug build every ApplyMove ends with the check, which stops the
// program and says which rule broke.
TEST_F(ScoreBoardTest, ABrokenBoardStopsADebugBuildAfterTheMoveWithTheRuleNamed) {
#ifdef NDEBUG
  GTEST_SKIP() << "the check after every move is part of debug builds only";
#else
  SetBoard({-1, -2, 4, 3, 5, 0, 4, 3, 4});  // cell 6 empty with no score
  gameState.moveCount = 4;
  EXPECT_DEATH(Play(1, 9),
               "after the move to cell 9 breaks a rule: cell 6 holds 0: an empty "
               "cell holds at least 1");
#endif
}

// Random legal games in every mode, with a random clock second at every move:
// after each move the invariants hold and no mark has changed; a move wins
// exactly when it completes a line, never within the first four moves, and
// leaves the board as it was; from the fourth mark on, re-evaluation is the
// line rule alone and reads no clock.
TEST_F(ScoreBoardTest, InvariantsHoldOverRandomGames) {
  std::mt19937 random(20240611);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  int wins = 0;
  for (int game = 0; game < 3000; ++game) {
    SetUp();
    programState.firstPlayer = static_cast<std::uint16_t>(1 + pick(2));
    programState.secondPlayer = static_cast<std::uint16_t>(3 - programState.firstPlayer);
    programState.twoPlayer = static_cast<std::uint16_t>(pick(2));
    programState.demoMode = static_cast<std::uint16_t>(pick(2));
    // As in play: a selector only when the computer opens, and its first
    // mark then lands on that cell.
    bool computerOpens = programState.demoMode == 1 ||
                         (programState.firstPlayer == 2 && programState.twoPlayer == 0);
    if (computerOpens) gameState.openingSelector = static_cast<std::uint16_t>(pick(10));
    std::string played;
    for (;;) {
      std::vector<CellIndex> empty;
      for (CellIndex c = 1; c <= 9; ++c) {
        if (IsEmpty(c)) empty.push_back(c);
      }
      CellIndex cell = empty[static_cast<std::size_t>(pick(static_cast<int>(empty.size())))];
      if (gameState.moveCount == 0 && gameState.openingSelector != 0) {
        cell = gameState.openingSelector;
      }
      PlayerId mover =
          gameState.moveCount % 2 == 0 ? programState.firstPlayer : programState.secondPlayer;
      played += static_cast<char>('0' + cell);
      SCOPED_TRACE(played);
      clock.second = pick(60);
      const GameState before = gameState;

      if (before.moveCount >= 3) {
        gameState.board[cell] = -mover;
        ++gameState.moveCount;
        Cells expected = AfterLineRule();
        clock.clockReads = 0;
        ReevaluateBoard();
        ASSERT_EQ(BoardCells(), expected);
        ASSERT_EQ(clock.clockReads, 0);
        gameState = before;
      }

      bool completes = CompletesLine(mover, cell);
      int won = Play(mover, cell);
      ASSERT_EQ(won == 1, completes) << ShowBoard();
      if (won == 1) {
        ASSERT_GE(gameState.moveCount, 5);
        ASSERT_EQ(BoardCells(), CellsOf(before.board));
        ++wins;
        break;
      }
      ASSERT_EQ(ScoreBoardFault().value_or(""), "") << ShowBoard();
      for (CellIndex c = 1; c <= 9; ++c) {
        if (before.board[c] < 0) {
          ASSERT_EQ(gameState.board[c], before.board[c]);
        }
      }
      ASSERT_EQ(gameState.board[cell], -mover);
      if (gameState.moveCount == 9) break;
    }
  }
  EXPECT_GT(wins, 1000);
}

}  // namespace
}  // namespace ze
