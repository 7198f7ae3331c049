#include "control/main_loop.h"

#include "console/clock.h"
#include "console/output.h"
#include "console/pointer.h"
#include "console/sjis.h"
#include "control/game_flow.h"
#include "control/options.h"
#include "control/settings_screen.h"
#include "control/state.h"
#include "platform/platform.h"
#include "screen/drawing.h"

namespace ze {
namespace {

// Thrown by AbortGame and caught only at the top of the main loop, so that
// nothing of the abandoned turn, game or wait runs afterwards.
struct GameAbandoned {};

}  // namespace

void RefuseMemory() {
  ThePlatform().WriteConsole(Sjis(kMemoryRefusal) + "\r\n\a");
  ExitProgram(1);
}

void RunProgram() {
  Platform& platform = ThePlatform();
  if (!platform.ObtainMemory()) RefuseMemory();
  ZeroProgramData();
  platform.StartConsole();
  optionText = platform.CommandLine();
  ReadDelayConstant();
  MainLoop();
}

void MainLoop() {
  for (;;) {
    try {
      if (programState.rowUnit == 0) {
        ParseOptions();
        if (programState.delayUnitsPerSecond == 0) CalibrateDelay();
      }
      programState.firstPlayer = 2;
      programState.secondPlayer = 1;
      programState.drawStreak = 0;
      programState.twoPlayer = 0;
      programState.demoMode = 0;
      DrawTitleScreen();
      for (;;) {
        RunSettingsScreen();
        PlayGame();
      }
    } catch (const GameAbandoned&) {
      // Back to the title screen with the play settings reset.
    }
  }
}

void AbortGame() {
  throw GameAbandoned{};
}

void QuitProgram() {
  Beep();
  ClearScreen();
  if (programState.pointerMode != PointerMode::None) PointerEnd();
  DrawGoodbyeScreen();
  ExitProgram(0);
}

}  // namespace ze
