// The scoring board: the position of the game and the computer's evaluation of
// it at once. A mark is -PlayerId; an empty cell holds a score of at least 1
// (10, 20 or 30 where player 1, player 2 or both complete a line). The same
// scores decide whether a move wins.
#pragma once

#include "control/state.h"

namespace ze {

inline bool IsEmpty(CellIndex c) {
  return gameState.board[c] >= 0;
}

void InitScoreBoard();
void EvaluateLine(CellIndex a, CellIndex b, CellIndex c);
void ReevaluateBoard();
int ApplyMove();

// True when every invariant of the board holds: marks only -1 or -2, every
// empty cell at least 1, and 10, 20 and 30 exactly where the lines say.
bool ScoreBoardIsConsistent();

}  // namespace ze
