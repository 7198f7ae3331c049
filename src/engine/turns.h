// The two turn procedures: each settles the cell of one move and draws its
// mark, or abandons the game. The computer takes the highest score; a person
// presses a digit laid out as the numeric keypad, or clicks the cell.
#pragma once

#include "control/state.h"

namespace ze {

enum class Band { Top, Middle, Bottom };

void ChooseBestCell();
void ComputerTurn(PlayerId p);
void HumanTurn(PlayerId p);
CellIndex PointerToCell(Band band, int x);

}  // namespace ze
