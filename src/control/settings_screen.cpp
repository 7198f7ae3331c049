#include "control/settings_screen.h"

#include <utility>

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "console/pointer.h"
#include "console/sjis.h"
#include "control/main_loop.h"
#include "control/state.h"
#include "platform/platform.h"
#include "screen/drawing.h"

namespace ze {
namespace {

enum class Outcome { Stay, StartGame };

Outcome ActOnKey(KeyCode code) {
  switch (code) {
    case kEscape:
      QuitProgram();
    case '\t':
      ToggleTwoPlayer();
      return Outcome::Stay;
    case ' ':
      ChangeFirstPlayer();
      return Outcome::Stay;
    case 'D':
    case 'd':
    case 0xBC:  // ｼ, the D key of a JIS keyboard in kana mode
      SetDemoMode();
      return Outcome::Stay;
    case '\r':
      return Outcome::StartGame;
    default:
      return Outcome::Stay;
  }
}

// A left click, decided where the button was released.
Outcome ActOnClick() {
  if (pointerX >= 264) return Outcome::StartGame;
  int row = pointerY / programState.rowUnit + 1;
  if (row <= 2) QuitProgram();
  if (row <= 10) return Outcome::Stay;
  if (row <= 12) return Outcome::StartGame;
  if (row <= 14) {
    ChangeFirstPlayer();
  } else if (row >= 21 && row <= 22) {
    ToggleTwoPlayer();
  }
  return Outcome::Stay;
}

void FlashLabel(int row, std::string_view label, TextStyle flash, TextStyle normal) {
  Locate(row, 20);
  PrintStyled(flash, label);
  NewLine();
  WaitTenth();
  WaitTenth();
  Locate(row, 20);
  PrintStyled(normal, label);
}

void Listen() {
  for (;;) {
    KeyRead key = TryReadKey();
    if (key.read) {
      if (ActOnKey(TranslateEscapeKey(key.code)) == Outcome::StartGame) return;
    } else if (programState.pointerMode != PointerMode::None) {
      if (RightPressed()) {
        WaitSecond();
        if (RightPressed()) SetDemoMode();
      }
      if (LeftPressed()) {
        while (LeftPressed()) {
        }
        if (ActOnClick() == Outcome::StartGame) return;
      }
    }
    if (programState.demoMode == 1) return;
    if (!key.read) ThePlatform().Idle();
  }
}

}  // namespace

void RunSettingsScreen() {
  DrawSettingsPanel();
  DrawBoard();
  SwapFirstPlayer();
  ShowTwoPlayerIndicator();
  DrainKeys();
  if (programState.demoMode != 1) {
    // Like the keys, a left button still held from the game (the click that
    // ended its result or abandoned it) is let go before the screen listens;
    // its release would otherwise quit or start the next game at once. A
    // demonstration does not listen, so it does not wait for the button.
    if (programState.pointerMode != PointerMode::None) {
      while (LeftPressed()) {
      }
    }
    Listen();
  }
  ShowGameStartScreen();
}

void SwapFirstPlayer() {
  std::swap(programState.firstPlayer, programState.secondPlayer);
  ShowFirstPlayerName();
}

void ChangeFirstPlayer() {
  FlashLabel(13, Sjis("空白"), TextStyle::BoldOnYellow, TextStyle::BoldYellow);
  programState.drawStreak = 0;
  SwapFirstPlayer();
}

void ToggleTwoPlayer() {
  FlashLabel(21, Sjis("タブ"), TextStyle::BoldOnGreen, TextStyle::BoldGreen);
  programState.twoPlayer = programState.twoPlayer == 0 ? 1 : 0;
  ShowTwoPlayerIndicator();
}

void SetDemoMode() {
  programState.demoMode = 1;
}

}  // namespace ze
