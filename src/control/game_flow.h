// One game from the empty board to its result, the result itself, and the
// wait that holds it on the screen until the user continues.
#pragma once

namespace ze {

void PlayGame();
void AnnounceWin();
void AnnounceDraw();
void AnnounceTenDraws();
void EndOfGameWait();
bool PollContinue();

}  // namespace ze
