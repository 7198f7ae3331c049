// Every element of the one 80x24 screen: the header bar, the title box, the
// settings panel, the board with its shadow, the big marks, the result boxes
// and the prompts, each a fixed sequence of console operations.
#pragma once

#include <array>
#include <string>

#include "control/state.h"

namespace ze {

// Rows just above each cell's glyph and the first column of it, by CellIndex.
constexpr std::array<int, 10> CellGlyphRow = {0, 16, 16, 16, 10, 10, 10, 4, 4, 4};
constexpr std::array<int, 10> CellGlyphColumn = {0, 36, 50, 64, 36, 50, 64, 36, 50, 64};

const std::array<std::string, 5>& CircleGlyph();
const std::array<std::string, 5>& CrossGlyph();
const std::string& BannerText();
std::string FullWidthNumeral(int n);
const std::string& PlayerName(PlayerId player);

void DrawTitleScreen();
void DrawHeaderBar();
void DrawBoard();
void DrawSettingsPanel();
void ShowFirstPlayerName();
void ShowTwoPlayerIndicator();
void ShowGameStartScreen();
void ShowDrawStreak();
void ShowCellNumbers();
void ShowNextMark();
void DrawMark();
void DrawResultBox();
void ShowWinText(PlayerId player);
void ShowDrawText();
void DrawCongratulations();
void ShowEndPrompt();
void ClearEndPrompt();
void DrawGoodbyeScreen();

}  // namespace ze
