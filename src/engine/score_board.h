// The scoring board: the position of the game and the computer's evaluation of
// it at once. A mark is -PlayerId; an empty cell holds a score of at least 1
// (10, 20 or 30 where player 1, player 2 or both complete a line). The same
// scores decide whether a move wins.
#pragma once

#include <optional>
#include <string>

#include "control/state.h"

namespace ze {

inline bool IsEmpty(CellIndex c) {
  return gameState.board[c] >= 0;
}

void InitScoreBoard();
void EvaluateLine(CellIndex a, CellIndex b, CellIndex c);
void ReevaluateBoard();
int ApplyMove();

// The first invariant of the board that does not hold, named with the cell
// and its value; nothing when all hold. The invariants: a mark is -1 or -2;
// an empty cell holds at least 1; it holds 10, 20 or 30 exactly where player
// 1, player 2 or both complete a line, and at most 9 everywhere else.
std::optional<std::string> ScoreBoardFault();

}  // namespace ze
