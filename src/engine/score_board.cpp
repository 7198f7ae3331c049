#include "engine/score_board.h"

#include <array>
#include <cstdio>
#include <cstdlib>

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
#ifndef NDEBUG
  if (std::optional<std::string> fault = ScoreBoardFault()) {
    std::fprintf(stderr, "ze: the board after the move to cell %d breaks a rule: %s\n",
                 static_cast<int>(gameState.chosenCell), fault->c_str());
    std::abort();
  }
#endif
  return 0;
}

std::optional<std::string> ScoreBoardFault() {
  for (CellIndex c = 1; c <= 9; ++c) {
    std::int32_t v = Cell(c);
    if (v == -1 || v == -2) continue;
    auto fault = [&](const char* rule) {
      return "cell " + std::to_string(c) + " holds " + std::to_string(v) + ": " + rule;
    };
    if (v < 0) return fault("a mark is -1 or -2");
    if (v == 0) return fault("an empty cell holds at least 1");
    bool completes[3] = {false, false, false};
    for (const Line& line : kLines) {
      for (const PairAndThird& p : PairsOf(line)) {
        if (p.third != c) continue;
        for (int player = 1; player <= 2; ++player) {
          if (Cell(p.x) == -player && Cell(p.y) == -player) completes[player] = true;
        }
      }
    }
    if (completes[1] && completes[2]) {
      if (v != 30) return fault("both players complete a line here, so it holds 30");
    } else if (completes[1]) {
      if (v != 10) return fault("player 1 completes a line here, so it holds 10");
    } else if (completes[2]) {
      if (v != 20) return fault("player 2 completes a line here, so it holds 20");
    } else if (v > 9) {
      return fault("no line is completed here, so it holds 1 to 9");
    }
  }
  return std::nullopt;
}

}  // namespace ze
