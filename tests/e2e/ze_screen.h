// What ze's screens look like through the terminal: the styles as libvterm
// reports them, the places of the board's cells, the marks, and checks of
// whole screens that several tests share.
#pragma once

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace ze::e2e {

// The game's colour styles in the default (background) colour mode, as the
// DOS console shows them: light grey on black, intensity as the bright
// colours (palette 8 to 15) without a bold font.
inline constexpr Style kPlain{0, 0, kWhite, kBlack};
inline constexpr Style kGreenText{0, 0, kGreen, kBlack};
inline constexpr Style kCyanText{0, 0, kCyan, kBlack};
inline constexpr Style kBlueText{0, 0, kBlue, kBlack};
inline constexpr Style kBoldWhite{0, 0, kBright + kWhite, kBlack};
inline constexpr Style kBoldGreen{0, 0, kBright + kGreen, kBlack};
inline constexpr Style kBoldYellow{0, 0, kBright + kYellow, kBlack};
inline constexpr Style kOnGreen{0, 0, kWhite, kGreen};
inline constexpr Style kBoldOnWhite{0, 0, kBright + kWhite, kWhite};
inline constexpr Style kBoldOnRed{0, 0, kBright + kWhite, kRed};
inline constexpr Style kBoldOnMagenta{0, 0, kBright + kWhite, kMagenta};
inline constexpr Style kBoldOnGreen{0, 0, kBright + kWhite, kGreen};
inline constexpr Style kBoldOnYellow{0, 0, kBright + kWhite, kYellow};
inline constexpr Style kBoldOnCyan{0, 0, kBright + kWhite, kCyan};
inline constexpr Style kInverse{0, 0, kBlack, kWhite};

inline const std::string kBanner = "ＺＥ  v1.15";
inline const std::string kFarewell = "◆ ま た ね ◆";
inline const std::string kHuman = "あなた";
inline const std::string kComputer = "ＣＯＭ";
inline const std::string kHumanWins = "  ●   あなたの勝ち   ●  ";
inline const std::string kComputerWins = "  ◆   ＣＯＭの勝ち   ◆  ";
inline const std::string kDrawText = "〕    ひ  き  わ  け    〔";
inline const std::string kTwoPlayerIndicator = "ＣＯＭ=>人";
inline const std::string kOkLine = "  ☆ Ｏ．Ｋ＝＝＞〔ｴﾝﾀｰ〕 ☆";
inline const std::string kPressEnterPrompt = "  〔ｴﾝﾀｰ〕をおして！  ";
inline const std::string kClickPrompt = "  マウス左クリック！  ";
inline const std::string kRuleLine = "引き分けが１０回続けば、あなたの勝ち！(^-^)/~";
inline const std::string kDrawCountLine = "      引き分け回数 □□□□□□□□□□      ";

// A board cell by its numeric-keypad number: where its glyph starts, and a
// point inside it for a click.
inline int GlyphTop(int cell) {
  return cell >= 7 ? 5 : cell >= 4 ? 11 : 17;
}
inline int GlyphLeft(int cell) {
  return 36 + 14 * ((cell - 1) % 3);
}
inline int CellRow(int cell) {
  return GlyphTop(cell) + 2;
}
inline int CellColumn(int cell) {
  return GlyphLeft(cell) + 4;
}

inline const std::string kCircle[5] = {"　●●●　", "●　　  ●", "●　　　●", "●　　　●", "　●●●　"};
inline const std::string kCross[5] = {"■　　　■", "　■　■　", "　　■　　", "　■　■　", "■　　　■"};

enum class Mark { Empty, Circle, Cross, Other };

// The mark in a board cell, read from the five rows of its glyph.
inline Mark MarkIn(const Session& s, int cell) {
  bool circle = true, cross = true, empty = true;
  for (int i = 0; i < 5; ++i) {
    circle = circle && s.Shows(GlyphTop(cell) + i, GlyphLeft(cell), kCircle[i], kBoldWhite);
    cross = cross && s.Shows(GlyphTop(cell) + i, GlyphLeft(cell), kCross[i], kBoldWhite);
    std::string blank = s.TextAt(GlyphTop(cell) + i, GlyphLeft(cell), 10);
    // An empty cell may still show its number in the middle row.
    empty = empty && (blank == "          " || (i == 2 && blank.find_first_not_of(' ') == 4));
  }
  return circle ? Mark::Circle : cross ? Mark::Cross : empty ? Mark::Empty : Mark::Other;
}

// The board as nine characters, cells 1 to 9: O circle, X cross, . empty.
inline std::string Board(const Session& s) {
  std::string b;
  for (int cell = 1; cell <= 9; ++cell) {
    Mark m = MarkIn(s, cell);
    b += m == Mark::Circle ? 'O' : m == Mark::Cross ? 'X' : m == Mark::Empty ? '.' : '?';
  }
  return b;
}

// The same from the glyphs' characters alone, whatever their colours.
inline std::string BoardMarks(const Session& s) {
  std::string b;
  for (int cell = 1; cell <= 9; ++cell) {
    bool circle = true, cross = true;
    for (int i = 0; i < 5; ++i) {
      circle = circle && s.Shows(GlyphTop(cell) + i, GlyphLeft(cell), kCircle[i]);
      cross = cross && s.Shows(GlyphTop(cell) + i, GlyphLeft(cell), kCross[i]);
    }
    b += circle ? 'O' : cross ? 'X' : '.';
  }
  return b;
}

// Whether any cell shows a mark, from one character of each glyph: cheap
// enough for a condition tried at every byte.
inline bool AnyMark(const Session& s) {
  for (int cell = 1; cell <= 9; ++cell) {
    if (s.Cell(GlyphTop(cell), GlyphLeft(cell)).text == "■" ||
        s.Cell(GlyphTop(cell), GlyphLeft(cell) + 2).text == "●") {
      return true;
    }
  }
  return false;
}

inline std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// A text at its place in a style: one element of a screen.
struct Element {
  int row;
  int column;
  std::string text;
  Style style;
};

// The title screen with the settings screen over it, as the program shows it
// while it waits for the user: every element in place and style, and every
// row as a whole so that nothing stray is left anywhere.
::testing::AssertionResult ShowsSettingsScreen(const Session& s, const std::string& firstPlayer,
                                               bool twoPlayer, bool pointerMode = false);

// The game-start screen: the draw-count line with the streak's numerals, the
// cell numbers and the instruction lines for the pointer mode ("" for the
// keyboard, "/M", "/T").
::testing::AssertionResult ShowsGameStart(const Session& s, const std::string& pointerOption,
                                          int drawStreak = 0);

// The preview of the mark about to be placed, in the left panel.
::testing::AssertionResult ShowsNextMark(const Session& s, bool circle);

// Pauses of a few milliseconds: long enough that the view keeps up with a
// demonstration and that a key sent as one of its games starts arrives
// during a computer turn, which reads it. A key that arrives while one game
// hands over to the next is thrown away, as on the original console.
inline const std::string kDemonstrationPace = "/L5000";

// The game-start screen, before the first mark.
inline bool GameStarting(const Session& s) {
  return s.Shows(13, 1, "  ◆入れたいところの数字を  ", kBoldYellow) && !AnyMark(s);
}

// Escape as a demonstration game starts, again at the next game if it was
// thrown away.
::testing::AssertionResult StopDemonstration(Session& s);

// Waits for the settings screen of the given first player to be drawn and the
// program to listen.
::testing::AssertionResult WaitForSettingsScreen(Session& s, const std::string& firstPlayer);

// From the settings screen, listening, with the person first against the
// computer: starts the game, places the circle in square 1 and waits until the
// computer's turn has begun, the cross's preview drawn as its pause starts.
::testing::AssertionResult PlayTheFirstCircle(Session& s);

// From the settings screen: a paste of 500 spaces, each a change of the first
// player with its flash, then Escape once five flashes have shown. Succeeds
// when the goodbye screen comes after at most 16 flashes: the keyboard holds
// 15 keys and drops the rest, so the paste leaves the game that far behind.
::testing::AssertionResult APasteThenEscapeEndsTheProgram(Session& s);

}  // namespace ze::e2e
