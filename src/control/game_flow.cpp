/*
 * Plays one game from an empty score to its announced result. PlayGame resets the shared game
 * state, lets side 2 open if it is first, then alternates side 1 and side 2, applying each move
 * and testing for the end. The announcements keep the draw streak, which lives in programState and
 * so outlasts a single game, and finish with a timed wait or a prompt.
 */
#include "control/game_flow.h"

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "console/pointer.h"
#include "control/state.h"
#include "engine/move_rules.h"
#include "engine/score_board.h"
#include "engine/turns.h"
#include "screen/drawing.h"

namespace ze {
namespace {

void MoveSide1() {
  if (programState.demoMode == 1) {
    ComputerTurn(1);
  } else {
    HumanTurn(1);
  }
}

void MoveSide2() {
  if (programState.twoPlayer == 1) {
    HumanTurn(2);
  } else {
    ComputerTurn(2);
  }
}

// After a move: true when the game has ended with its result shown.
bool GameEnded() {
  // The win is tested first, so a ninth move that wins is not announced as a draw.
  if (ApplyMove() == 1) {
    AnnounceWin();
    return true;
  }
  if (gameState.moveCount == 9) {
    AnnounceDraw();
    return true;
  }
  return false;
}

// Shown for five polls, hidden for three, at most 50 times.
void BlinkPromptUntilContinue() {
  // Eight polls of two tenths make about 1.6 seconds a cycle, so it gives up after about 80
  // seconds.
  for (int cycle = 0; cycle < 50; ++cycle) {
    ShowEndPrompt();
    for (int i = 0; i < 5; ++i) {
      if (PollContinue()) return;
    }
    ClearEndPrompt();
    for (int i = 0; i < 3; ++i) {
      if (PollContinue()) return;
    }
  }
}

}  // namespace

void PlayGame() {
  InitScoreBoard();
  gameState.moveCount = 0;
  gameState.openingSelector = 0;
  if (programState.firstPlayer == 2) {
    if (programState.twoPlayer == 1) {
      HumanTurn(2);
    } else {
      TakeOpeningSelector();
      ComputerTurn(2);
    }
    // Side 2's opening move is applied here so that the loop can start with side 1.
    ApplyMove();
  } else if (programState.demoMode == 1) {
    TakeOpeningSelector();
  }
  for (;;) {
    MoveSide1();
    if (GameEnded()) return;
    MoveSide2();
    if (GameEnded()) return;
  }
}

void AnnounceWin() {
  Beep();
  DrawResultBox();
  ShowWinText(gameState.currentPlayer);
  programState.drawStreak = 0;
  EndOfGameWait();
}

void AnnounceDraw() {
  DrawResultBox();
  ShowDrawText();
  ++programState.drawStreak;
  // Shown before the reset at ten, so the streak is still 10 here.
  ShowDrawStreak();
  if (programState.drawStreak == 10) AnnounceTenDraws();
  EndOfGameWait();
}

void AnnounceTenDraws() {
  DrawCongratulations();
  programState.drawStreak = 0;
}

void EndOfGameWait() {
  WaitSecond();
  WaitSecond();
  if (programState.demoMode == 1) {
    ParkCursor();
    for (int i = 0; i < 3; ++i) WaitSecond();
    return;
  }
  // Keys typed during the two seconds must not dismiss the prompt.
  DrainKeys();
  BlinkPromptUntilContinue();
  // Polling can stop while the prompt is still shown.
  ClearEndPrompt();
}

bool PollContinue() {
  WaitTenth();
  WaitTenth();
  // LeftPressed ends the program if the pointer was not initialised, so the mode is tested first.
  if (programState.pointerMode != PointerMode::None && LeftPressed()) return true;
  return TryReadKey().read;
}

}  // namespace ze
