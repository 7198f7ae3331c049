/*
 * Settles one move: a turn stores the mover in currentPlayer, puts a cell in chosenCell and then
 * calls DrawMark. The computer picks by score after a pause; a person's turn polls the keys and
 * the pointer until an empty cell is named. Giving up goes through AbortGame, which throws, so no
 * mark is drawn for that turn. ApplyMove later reads the same two fields to update the board.
 */
#include "engine/turns.h"

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/pointer.h"
#include "control/main_loop.h"
#include "engine/score_board.h"
#include "platform/platform.h"
#include "screen/drawing.h"

namespace ze {
namespace {

bool PointerInUse() {
  return programState.pointerMode != PointerMode::None;
}

// The move for a person when one cell is left: after up to four seconds, or at
// once on any key or the left button.
void TakeLastCell() {
  ChooseBestCell();
  for (int i = 0; i < 40; ++i) {
    WaitTenth();
    if (TryReadKey().read) break;
    if (PointerInUse() && LeftPressed()) break;
  }
  DrawMark();
}

}  // namespace

void ChooseBestCell() {
  std::int32_t best = 0;
  for (CellIndex c = 1; c <= 9; ++c) {
    // Marks are negative, so starting from 0 skips them. The strict comparison gives a tie to the
    // lowest number: with 4 on cells 3, 7 and 9 as the highest score, 3 is taken.
    if (gameState.board[c] > best) {
      best = gameState.board[c];
      gameState.chosenCell = static_cast<std::uint16_t>(c);
    }
  }
}

void ComputerTurn(PlayerId p) {
  gameState.currentPlayer = static_cast<std::uint16_t>(p);
  if (programState.demoMode == 0) ShowNextMark();
  WaitSecond();
  // A single key is looked at after the pause; one other than Escape is read and has no effect.
  KeyRead key = TryReadKey();
  if (key.read && TranslateEscapeKey(key.code) == kEscape) AbortGame();
  if (programState.pointerMode == PointerMode::Mouse && RightPressed()) AbortGame();
  ChooseBestCell();
  // On the fresh board the centre's 5 would win every time; a nonzero selector replaces that
  // choice, and 0 keeps it.
  if (gameState.moveCount == 0 && gameState.openingSelector != 0) {
    gameState.chosenCell = gameState.openingSelector;
  }
  DrawMark();
}

void HumanTurn(PlayerId p) {
  gameState.currentPlayer = static_cast<std::uint16_t>(p);
  ShowNextMark();
  DrainKeys();
  if (gameState.moveCount == 8) {
    TakeLastCell();
    return;
  }
  for (;;) {
    KeyRead key = TryReadKey();
    if (key.read) {
      KeyCode code = TranslateEscapeKey(key.code);
      if (code == kEscape) AbortGame();
      DigitResult digit = DigitValue(code);
      if (digit.valid && digit.value != 0 && IsEmpty(digit.value)) {
        gameState.chosenCell = static_cast<std::uint16_t>(digit.value);
        DrawMark();
        return;
      }
      continue;
    }
    if (PointerInUse() && LeftPressed()) {
      // Rows count from 1: with a rowUnit of 16, y = 150 gives 150 / 16 + 1 = 10, the last row of
      // the top band.
      int row = pointerY / programState.rowUnit + 1;
      if (row == 1) AbortGame();
      CellIndex cell = 0;
      if (row <= 10) {
        cell = PointerToCell(Band::Top, pointerX);
      } else if (row <= 16) {
        cell = PointerToCell(Band::Middle, pointerX);
      } else if (row <= 22) {
        cell = PointerToCell(Band::Bottom, pointerX);
      }
      if (cell != 0 && IsEmpty(cell)) {
        gameState.chosenCell = static_cast<std::uint16_t>(cell);
        DrawMark();
        return;
      }
    }
    ThePlatform().Idle();
  }
}

CellIndex PointerToCell(Band band, int x) {
  int column;
  if (x <= 264) {
    return 0;
  } else if (x <= 376) {
    column = 0;
  } else if (x <= 488) {
    column = 1;
  } else if (x <= 600) {
    column = 2;
  } else {
    return 0;
  }
  // The base is the band's leftmost keypad digit: x = 400 is column 1, so in the middle band the
  // cell is 4 + 1 = 5.
  int base = band == Band::Top ? 7 : band == Band::Middle ? 4 : 1;
  return base + column;
}

}  // namespace ze
