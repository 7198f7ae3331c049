// The settings screen shown before every game: who moves first, two-player
// mode, demonstration mode, the draw-streak reset, start or quit.
#pragma once

namespace ze {

void RunSettingsScreen();
void SwapFirstPlayer();
void ChangeFirstPlayer();
void ToggleTwoPlayer();
void SetDemoMode();

}  // namespace ze
