// Every game the engine can play against every sequence of a person's moves,
// for every openingSelector and every class of clock second at every clock
// read. The walk drives the board directly and checks properties only: the
// win test agrees with the lines, the board's invariants hold after every
// move, and the computer on side 2 never loses.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/engine_support.h"
#include "engine/score_board.h"

namespace ze {
namespace {

struct Config {
  std::uint16_t firstPlayer;
  std::uint16_t twoPlayer;
  std::uint16_t demoMode;
  std::uint16_t openingSelector;
};

// Finished games, each as the string of its cells in the order played.
struct Outcomes {
  std::set<std::string> wins[3];
  std::set<std::string> draws;
};

class GameWalk : public EngineTest {
 protected:
  void Walk(const Config& config) {
    programState.firstPlayer = config.firstPlayer;
    programState.secondPlayer = static_cast<std::uint16_t>(3 - config.firstPlayer);
    programState.twoPlayer = config.twoPlayer;
    programState.demoMode = config.demoMode;
    gameState = GameState{};
    gameState.openingSelector = config.openingSelector;
    InitScoreBoard();
    ASSERT_EQ(ScoreBoardFault().value_or(""), "");
    human_[1] = config.demoMode == 0;
    human_[2] = config.twoPlayer == 1;
    Continue("");
  }

  void Continue(const std::string& played) {
    PlayerId mover =
        gameState.moveCount % 2 == 0 ? programState.firstPlayer : programState.secondPlayer;
    std::string candidates;
    if (human_[mover]) {
      for (CellIndex c = 1; c <= 9; ++c) {
        if (IsEmpty(c)) candidates += static_cast<char>('0' + c);
      }
    } else {
      CellIndex c = ComputerChoice();
      ASSERT_TRUE(c >= 1 && c <= 9 && IsEmpty(c)) << played << ": " << ShowBoard();
      candidates += static_cast<char>('0' + c);
    }
    const GameState before = gameState;
    for (char ch : candidates) {
      CellIndex cell = ch - '0';
      std::string line = played + ch;
      // The rules read the clock for second mod 4 and for its parity, so four
      // seconds stand for all sixty.
      for (int second = 0; second < 4; ++second) {
        gameState = before;
        clock.second = second;
        clock.clockReads = 0;
        bool completes = CompletesLine(mover, cell);
        int won = Play(mover, cell);
        const int reads = clock.clockReads;
        ASSERT_LE(reads, 1) << line;
        ASSERT_EQ(won == 1, completes) << line << ": " << ShowBoard();
        if (won == 1) {
          ASSERT_GE(gameState.moveCount, 5) << line;
          ASSERT_EQ(BoardCells(), CellsOf(before.board)) << "a win changed the board: " << line;
          outcomes_.wins[mover].insert(line);
        } else {
          ASSERT_EQ(ScoreBoardFault().value_or(""), "") << line << ": " << ShowBoard();
          for (CellIndex c = 1; c <= 9; ++c) {
            std::int32_t expected = c == cell ? -mover : before.board[c];
            if (expected < 0) {
              ASSERT_EQ(gameState.board[c], expected) << line;
            }
          }
          if (gameState.moveCount == 9) {
            outcomes_.draws.insert(line);
          } else {
            Continue(line);
            if (HasFatalFailure()) return;
          }
        }
        if (reads == 0) break;
      }
    }
  }

  Outcomes outcomes_;
  bool human_[3] = {false, false, false};
};

// Every game against a person, whoever opens; with the computer opening,
// every openingSelector.
TEST_F(GameWalk, TheComputerOnSide2NeverLosesToAPerson) {
  Walk({1, 0, 0, 0});
  ASSERT_FALSE(HasFatalFailure());
  for (std::uint16_t selector = 0; selector <= 9; ++selector) {
    Walk({2, 0, 0, selector});
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_EQ(outcomes_.wins[1], std::set<std::string>{});
  EXPECT_FALSE(outcomes_.draws.empty());
  EXPECT_FALSE(outcomes_.wins[2].empty());
}

TEST_F(GameWalk, EveryDemonstrationGameIsADraw) {
  for (std::uint16_t first = 1; first <= 2; ++first) {
    for (std::uint16_t selector = 0; selector <= 9; ++selector) {
      Walk({first, 0, 1, selector});
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  EXPECT_EQ(outcomes_.wins[1], std::set<std::string>{});
  EXPECT_EQ(outcomes_.wins[2], std::set<std::string>{});
  EXPECT_FALSE(outcomes_.draws.empty());
}

// The same rules on side 1, against a person on side 2 (demonstration and
// two-player mode together), can lose. Counted as distinct sequences of
// cells: the computer opening with every openingSelector, and the person
// opening (openingSelector stays 0).
//
// The list is the engine's own result, not a figure from outside it: it was
// read from this walk when the rules were settled and is recorded here, so
// that any change in how side 1 plays shows as a changed list, to be taken
// as a decision or mended as a fault.
TEST_F(GameWalk, TheComputerOnSide1LosesFourteenLines) {
  for (std::uint16_t selector = 0; selector <= 9; ++selector) {
    Walk({1, 1, 1, selector});
    ASSERT_FALSE(HasFatalFailure());
  }
  Walk({2, 1, 1, 0});
  ASSERT_FALSE(HasFatalFailure());
  const std::set<std::string> losses = {// side 1 opens (on 1 or 3) and loses at the eighth mark
                                        "19236758", "37214958",
                                        // the person opens and wins at the seventh
                                        "4593718", "5192367", "5372149", "5732649", "5732916",
                                        "5912467", "5912734", "6571938", "6581937", "8513749",
                                        "8531967", "8561937"};
  EXPECT_EQ(outcomes_.wins[2], losses);
}

// One of them: side 1 opens on corner 1; the person's 7 makes two threats,
// on 5 and 8, and side 1 can block only one.
using KnownLoss = EngineTest;

TEST_F(KnownLoss, TheComputerOnSide1LosesToNineThreeSevenEight) {
  programState.demoMode = 1;
  programState.twoPlayer = 1;
  gameState.openingSelector = 1;
  const struct { CellIndex computer, person; } moves[] = {{1, 9}, {2, 3}, {6, 7}, {5, 8}};
  for (const auto& m : moves) {
    ASSERT_EQ(ComputerChoice(), m.computer) << ShowBoard();
    ASSERT_EQ(Play(1, m.computer), 0);
    ASSERT_EQ(Play(2, m.person), m.person == 8 ? 1 : 0);
  }
}

}  // namespace
}  // namespace ze
