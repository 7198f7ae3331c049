#include "engine/score_board.h"

#include <array>
#include <cassert>

#include "engine/move_rules.h"

namespace ze {
namespace {

struct Line {
  CellIndex a, b, c;
};

// In the order of evaluation, each with its cells in the order passed.
constexpr Line kLines[8] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {7, 4, 1},
                            {8, 5, 2}, {9, 6, 3}, {1, 5, 9}, {3, 5, 7}};

std::int32_t& Cell(CellIndex c) {
  return gameState.board[c];
}

// The three cells of a line taken as (first pair, third cell), in the order of
// the checks: (a, b) with c, (b, c) with a, (a, c) with b.
struct PairAndThird {
  CellIndex x, y, third;
};

std::array<PairAndThird, 3> PairsOf(const Line& line) {
  return {{{line.a, line.b, line.c}, {line.b, line.c, line.a}, {line.a, line.c, line.b}}};
}

}  // namespace

void InitScoreBoard() {
  for (CellIndex c = 1; c <= 9; ++c) Cell(c) = (c % 2 == 1) ? 4 : 3;
  Cell(5) = 5;
}

void EvaluateLine(CellIndex a, CellIndex b, CellIndex c) {
  const std::array<PairAndThird, 3> pairs = PairsOf({a, b, c});
  // A dead line (one mark of each player): its free cell is worth 1, unless it
  // holds a threat score.
  for (const PairAndThird& p : pairs) {
    std::int32_t& t = Cell(p.third);
    if (Cell(p.x) + Cell(p.y) == -3 && t >= 0 && t <= 9) t = 1;
  }
  // Two marks of player 1: the free cell completes player 1's line.
  for (const PairAndThird& p : pairs) {
    std::int32_t& t = Cell(p.third);
    if (Cell(p.x) + Cell(p.y) == -2 && t >= 0) t = t >= 20 ? 30 : 10;
  }
  // Two marks of player 2.
  for (const PairAndThird& p : pairs) {
    std::int32_t& t = Cell(p.third);
    if (Cell(p.x) + Cell(p.y) == -4 && t >= 0) t = ((t >= 10 && t <= 19) || t == 30) ? 30 : 20;
  }
}

void ReevaluateBoard() {
  for (const Line& line : kLines) EvaluateLine(line.a, line.b, line.c);
  switch (gameState.moveCount) {
    case 1:
      CornerOpeningRule();
      CentreOpeningRule();
      break;
    case 2:
      if (programState.firstPlayer == 2) ApplyReplyRule();
      break;
    case 3:
      ForkCornerRule();
      break;
    default:
      break;
  }
}

int ApplyMove() {
  std::int32_t s = Cell(gameState.chosenCell);
  if (s == 10 * gameState.currentPlayer || s == 30) return 1;
  Cell(gameState.chosenCell) = -static_cast<std::int32_t>(gameState.currentPlayer);
  ReevaluateBoard();
  assert(ScoreBoardIsConsistent());
  return 0;
}

bool ScoreBoardIsConsistent() {
  for (CellIndex c = 1; c <= 9; ++c) {
    std::int32_t v = Cell(c);
    if (v == -1 || v == -2) continue;
    if (v < 1) return false;
    bool completes[3] = {false, false, false};
    for (const Line& line : kLines) {
      for (const PairAndThird& p : PairsOf(line)) {
        if (p.third != c) continue;
        for (int player = 1; player <= 2; ++player) {
          if (Cell(p.x) == -player && Cell(p.y) == -player) completes[player] = true;
        }
      }
    }
    std::int32_t expected = completes[1] && completes[2] ? 30
                            : completes[1]               ? 10
                            : completes[2]               ? 20
                                                         : 0;
    if (expected != 0 ? v != expected : v > 9) return false;
  }
  return true;
}

}  // namespace ze
