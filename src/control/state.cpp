/*
 * Defines the shared records; the reset also empties optionText, so RunProgram must call it before
 * storing the command line.
 */
#include "control/state.h"

#include "console/clock.h"
#include "console/pointer.h"
#include "control/options.h"

namespace ze {

ProgramState programState;
GameState gameState;

void ZeroProgramData() {
  programState = ProgramState{};
  gameState = GameState{};
  optionText.clear();
  delayConstant = 0;
  pointerInitialised = false;
  pointerX = 0;
  pointerY = 0;
  pointerButtons = 0;
}

}  // namespace ze
