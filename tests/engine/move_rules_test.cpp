#include "engine/move_rules.h"

#include <gtest/gtest.h>

#include "engine/engine_support.h"
#include "engine/score_board.h"

namespace ze {
namespace {

using MoveRulesTest = EngineTest;

// The computer opens (side 2 against a person on side 1): its second move for
// each opening and each reply of player 1; 0 where the reply is the opening cell.
struct FollowUp {
  int opening;  // openingSelector
  int second;   // a clock second of the class the row needs
  int afterReply[9];
};

constexpr FollowUp kFollowUps[] = {
    {0, 0, {3, 1, 1, 1, 0, 1, 1, 1, 3}}, {0, 1, {2, 4, 2, 2, 0, 2, 2, 2, 2}},
    {1, 0, {0, 5, 9, 5, 9, 7, 9, 7, 3}}, {2, 0, {5, 0, 5, 5, 7, 5, 1, 4, 3}},
    {3, 0, {7, 5, 0, 9, 7, 5, 1, 9, 7}}, {4, 0, {5, 5, 1, 0, 9, 8, 5, 5, 7}},
    {5, 0, {9, 1, 7, 1, 0, 1, 3, 1, 1}}, {6, 0, {3, 5, 5, 2, 1, 0, 9, 5, 5}},
    {7, 0, {3, 9, 1, 5, 3, 9, 0, 5, 3}}, {8, 0, {7, 6, 9, 5, 3, 5, 5, 0, 5}},
    {9, 0, {3, 7, 1, 7, 1, 5, 1, 5, 0}},
};

TEST_F(MoveRulesTest, TheComputersFollowUpToItsOwnOpening) {
  for (const FollowUp& row : kFollowUps) {
    for (int second : {row.second, row.second + 2, row.second + 58}) {
      for (CellIndex reply = 1; reply <= 9; ++reply) {
        SetUp();
        programState.firstPlayer = 2;
        programState.secondPlayer = 1;
        gameState.openingSelector = static_cast<std::uint16_t>(row.opening);
        clock.second = second;
        CellIndex opening = ComputerChoice();
        ASSERT_EQ(opening, row.opening == 0 ? 5 : row.opening);
        ASSERT_EQ(Play(2, opening), 0);
        if (reply == opening) continue;
        ASSERT_EQ(Play(1, reply), 0);
        EXPECT_EQ(ComputerChoice(), row.afterReply[reply - 1])
            << "opening " << row.opening << ", second " << second << ", reply " << reply << ": "
            << ShowBoard();
      }
    }
  }
}

// After the computer's opening on edge 2, each reply of player 1: the
// computer's next move and the cell left at 6 (0: none).
TEST_F(MoveRulesTest, TheReplyToAnEdgeOpeningScoresTwoCells) {
  const struct {
    CellIndex reply, next, six;
  } cases[] = {{9, 3, 5}, {8, 4, 1}, {7, 1, 5}, {6, 5, 3},
               {5, 7, 1}, {4, 5, 1}, {1, 5, 0}, {3, 5, 0}};
  for (const auto& t : cases) {
    SetUp();
    programState.firstPlayer = 2;
    programState.secondPlayer = 1;
    gameState.openingSelector = 2;
    ASSERT_EQ(PlayAll({2, t.reply}), 0);
    EXPECT_EQ(ComputerChoice(), t.next) << t.reply;
    int sixes = 0;
    for (CellIndex c = 1; c <= 9; ++c) {
      if (gameState.board[c] == 6) {
        ++sixes;
        EXPECT_EQ(c, t.six) << t.reply << ": " << ShowBoard();
      }
    }
    EXPECT_EQ(sixes, t.six == 0 ? 0 : 1) << t.reply;
  }
}

// The cell a quarter turn clockwise from c, the board shown with 7 8 9 on top.
CellIndex QuarterTurn(CellIndex c) {
  int row = 2 - (c - 1) / 3;  // 0 at the top
  int column = (c - 1) % 3;
  int newRow = column;
  int newColumn = 2 - row;
  return (2 - newRow) * 3 + newColumn + 1;
}

// The replies to the openings on edges 4, 8 and 6 are the reply to edge 2
// turned one, two and three quarter turns: the whole board turns with them.
TEST_F(MoveRulesTest, TheEdgeRepliesAreOnePatternTurned) {
  ASSERT_EQ(QuarterTurn(7), 9);
  ASSERT_EQ(QuarterTurn(2), 4);
  for (CellIndex reply = 1; reply <= 9; ++reply) {
    if (reply == 2) continue;
    SetUp();
    programState.firstPlayer = 2;
    programState.secondPlayer = 1;
    gameState.openingSelector = 2;
    ASSERT_EQ(PlayAll({2, reply}), 0);
    const Cells edgeTwo = BoardCells();
    CellIndex opening = 2;
    CellIndex turnedReply = reply;
    Cells turned = edgeTwo;
    for (int quarter = 1; quarter <= 3; ++quarter) {
      opening = QuarterTurn(opening);
      turnedReply = QuarterTurn(turnedReply);
      Cells next{};
      for (CellIndex c = 1; c <= 9; ++c) {
        next[static_cast<std::size_t>(QuarterTurn(c) - 1)] =
            turned[static_cast<std::size_t>(c - 1)];
      }
      turned = next;
      SetUp();
      programState.firstPlayer = 2;
      programState.secondPlayer = 1;
      gameState.openingSelector = static_cast<std::uint16_t>(opening);
      ASSERT_EQ(PlayAll({opening, turnedReply}), 0);
      EXPECT_EQ(BoardCells(), turned) << "edge " << opening << ", reply " << turnedReply;
    }
  }
}

// Player 1's two marks on a check's cells raise its corner by 2, and nothing else.
TEST_F(MoveRulesTest, EachForkCheckRaisesItsCorner) {
  const struct {
    CellIndex x, y, corner;
  } checks[] = {{2, 4, 1}, {2, 7, 1}, {3, 4, 1}, {4, 8, 7}, {4, 9, 7}, {1, 8, 7},
                {2, 6, 3}, {2, 9, 3}, {1, 6, 3}, {6, 8, 9}, {6, 7, 9}, {3, 8, 9}};
  for (const auto& t : checks) {
    InitScoreBoard();
    gameState.board[t.x] = gameState.board[t.y] = -1;
    Cells expected = BoardCells();
    expected[static_cast<std::size_t>(t.corner - 1)] += 2;
    ForkCornerRule();
    EXPECT_EQ(BoardCells(), expected) << t.x << " " << t.y;
  }
  // Opposite corners, and two marks in a line, raise nothing.
  for (auto [x, y] : {std::pair{1, 9}, {3, 7}, {1, 2}, {4, 6}}) {
    InitScoreBoard();
    gameState.board[x] = gameState.board[y] = -1;
    Cells before = BoardCells();
    ForkCornerRule();
    EXPECT_EQ(BoardCells(), before) << x << " " << y;
  }
}

// The person opens; the computer answers a corner or an edge in the centre,
// and the centre in a corner chosen by the second mod 4.
TEST_F(MoveRulesTest, TheAnswerToAPersonsOpening) {
  for (CellIndex opening : {1, 2, 3, 4, 6, 7, 8, 9}) {
    SetUp();
    clock.second = 3;
    ASSERT_EQ(Play(1, opening), 0);
    EXPECT_EQ(ComputerChoice(), 5) << opening;
  }
  const struct {
    int second;
    CellIndex corner;
  } centre[] = {{0, 1}, {1, 3}, {2, 7}, {3, 9}, {4, 1}, {37, 3}, {58, 7}, {59, 9}};
  for (const auto& t : centre) {
    SetUp();
    clock.second = t.second;
    ASSERT_EQ(Play(1, 5), 0);
    EXPECT_EQ(ComputerChoice(), t.corner) << "second " << t.second;
    EXPECT_EQ(gameState.board[t.corner], 5);
  }
}

TEST_F(MoveRulesTest, ACornerOpeningLowersTheOtherCorners) {
  ASSERT_EQ(Play(1, 7), 0);
  EXPECT_EQ(BoardCells(), (Cells{2, 3, 2, 3, 5, 3, -1, 3, 2}));
  // Side 2's corner opening counts only when side 1 is the computer too.
  SetUp();
  programState.firstPlayer = 2;
  ASSERT_EQ(Play(2, 3), 0);
  EXPECT_EQ(BoardCells(), (Cells{4, 3, -2, 3, 5, 3, 4, 3, 4}));
  SetUp();
  programState.firstPlayer = 2;
  programState.demoMode = 1;
  ASSERT_EQ(Play(2, 3), 0);
  EXPECT_EQ(BoardCells(), (Cells{2, 3, -2, 3, 5, 3, 2, 3, 2}));
}

// The person's second mark prepares a fork; the computer takes its corner.
TEST_F(MoveRulesTest, TheForkCornerAnswersThePersonsSecondMark) {
  const struct {
    CellIndex first, computer, second, answer;
  } cases[] = {{2, 5, 6, 3}, {1, 5, 8, 7}, {3, 5, 8, 9}};
  for (const auto& t : cases) {
    SetUp();
    ASSERT_EQ(Play(1, t.first), 0);
    ASSERT_EQ(ComputerChoice(), t.computer);
    ASSERT_EQ(Play(2, t.computer), 0);
    ASSERT_EQ(Play(1, t.second), 0);
    EXPECT_EQ(ComputerChoice(), t.answer) << t.first << " " << t.second << ": " << ShowBoard();
  }
  // The first case in detail: corner 3 rises from 4 to 6 above corner 1.
  SetUp();
  ASSERT_EQ(PlayAll({2, 5, 6}), 0);
  EXPECT_EQ(BoardCells(), (Cells{4, -1, 6, 1, -2, -1, 4, 1, 4}));
}

TEST_F(MoveRulesTest, TheForkCornerLeavesAMarkedCornerAlone) {
  programState.twoPlayer = 1;
  ASSERT_EQ(PlayAll({2, 1}), 0);
  ASSERT_EQ(PlayAll({4}), 0);
  EXPECT_EQ(gameState.board[1], -2);
  EXPECT_EQ(BoardCells(), (Cells{-2, -1, 1, -1, 5, 3, 1, 3, 4}));
  EXPECT_EQ(ScoreBoardFault().value_or(""), "");
}

// With openingSelector 0 the rule runs after side 2's first mark whoever
// made it, a second human too.
TEST_F(MoveRulesTest, TheEdgeBonusRaisesFreeEdgesOnAnOddSecondOnly) {
  for (int second : {0, 1, 2, 59}) {
    SetUp();
    programState.firstPlayer = 2;
    programState.secondPlayer = 1;
    programState.twoPlayer = 1;
    clock.second = second;
    ASSERT_EQ(PlayAll({5, 2}), 0);
    Cells expected =
        second % 2 == 1 ? Cells{4, -1, 4, 5, -2, 5, 4, 5, 4} : Cells{4, -1, 4, 3, -2, 3, 4, 1, 4};
    EXPECT_EQ(BoardCells(), expected) << "second " << second;
    EXPECT_EQ(clock.clockReads, 1);
  }
}

TEST_F(MoveRulesTest, TheOpeningSelectorIsTheSecondModTen) {
  for (int second : {0, 7, 10, 43, 59}) {
    clock.second = second;
    TakeOpeningSelector();
    EXPECT_EQ(gameState.openingSelector, second % 10);
  }
}

}  // namespace
}  // namespace ze
