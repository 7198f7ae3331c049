// The DOS console's screen as video memory held it: 80x24 cells, each one
// byte of a single-byte character or one half of a double-byte one, and the
// attributes it was written with. It knows nothing of bytes on the wire: the
// output conversion parses the game's console bytes and tells it what they
// do, and draws the whole screen again from it when the terminal has lost
// what it showed.
//
// As a terminal's last column does, the 80th column holds the cursor after a
// character is written there, with a wrap pending (the header bar fills row
// 1 to its end and the next line starts with CR LF); the next character goes
// to the start of the next row, scrolling at the bottom. A double-byte
// character that would start in column 80 leaves a blank there and goes to
// the next row whole, as the DOS/V console shows it, since half a character
// cannot be drawn. Writing over one half of a double-byte character blanks
// its other half.
#pragma once

#include <array>
#include <cstdint>

namespace ze {

// The console's attributes as parsed from SGR: colours 0..7 in ANSI order
// (black, red, green, yellow, blue, magenta, cyan, white).
struct Pen {
  bool intensity = false;
  bool reverse = false;
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool operator==(const Pen&) const = default;
};

// Eight bytes, so that a clear fills the screen a cell to a store.
struct alignas(8) ScreenCell {
  enum class Part : std::uint8_t {
    Single,     // a single-byte character, in bytes[0]
    Lead,       // the left half of a double-byte character, both bytes here
    RightHalf,  // the right half: the character is in the cell to the left
  };
  std::array<char, 2> bytes{' ', '\0'};
  Part part = Part::Single;
  Pen pen;
  bool operator==(const ScreenCell&) const = default;
};

class ConsoleScreen {
 public:
  static constexpr int kRows = 24;
  static constexpr int kColumns = 80;

  // What a character's write did to cells beside its own, for a converter
  // that must make the terminal show the same.
  struct PutEffect {
    // A double-byte character that would start in column 80 left it blank:
    // 1, or 2 when column 80 was the right half of a character at 79 and 80.
    int lastColumnBlanks = 0;
    bool wrapped = false;       // it went to the start of the next row first
    bool blankedLeft = false;   // the cell to its left lost its other half
    bool blankedRight = false;  // the cell to its right lost its other half
    int row = 1;                // where it landed
    int column = 1;
  };

  ConsoleScreen();

  const ScreenCell& Cell(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }
  int Row() const { return row_; }
  int Column() const { return column_; }
  bool WrapPending() const { return wrapPending_; }
  const Pen& CurrentPen() const { return pen_; }

  // A character of width 1 (bytes[0]) or 2 (both bytes) at the cursor.
  PutEffect Put(char first, char second, int width);
  // What Put does for single-byte characters that each land on a cell of
  // their own, before the row ends and with no wrap pending, in one go: as
  // many of them as do so, from the first; gives how many.
  int PutSingles(const char* bytes, int count);
  // What Put does for a double-byte character that lands on two cells of
  // their own, or on the two halves of one double-byte character, before
  // the row ends and with no wrap pending; false, and nothing done, for any
  // other.
  bool PutDoubleInPlace(char first, char second) {
    if (wrapPending_ || column_ >= kColumns) return false;
    ScreenCell* cell = &At(row_, column_);
    if (cell[0].part != ScreenCell::Part::Lead &&
        (cell[0].part != ScreenCell::Part::Single || cell[1].part != ScreenCell::Part::Single)) {
      return false;
    }
    cell[0].bytes = {first, second};
    cell[0].part = ScreenCell::Part::Lead;
    cell[0].pen = pen_;
    cell[1].bytes = {'\0', '\0'};
    cell[1].part = ScreenCell::Part::RightHalf;
    cell[1].pen = pen_;
    Advance(2);
    return true;
  }
  void CarriageReturn();
  // True when it scrolled the screen up.
  bool LineFeed();
  void Backspace();
  // 1-based; values outside the screen are taken as its nearest edge.
  void MoveTo(int row, int column);
  // ED 2: every cell blank in the current pen, and the cursor home.
  void Clear();
  // SGR with these parameters (none: 0); 0, 1, 7, 30..37 and 40..47 act.
  void SelectGraphicRendition(const int* parameters, int count);

 private:
  ScreenCell& At(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * kColumns + (column - 1))];
  }
  void Blank(int row, int column);
  // The cursor past a character of this width just written.
  void Advance(int width) {
    column_ += width;
    if (column_ > kColumns) {
      column_ = kColumns;
      wrapPending_ = true;
    }
  }
  // The cell is about to be overwritten: its other half, if any, goes blank.
  // Gives -1 or 1 for the side blanked, 0 for none.
  int Detach(int row, int column);
  void ScrollUp();

  std::array<ScreenCell, kRows * kColumns> cells_;
  int row_ = 1;
  int column_ = 1;
  bool wrapPending_ = false;
  Pen pen_;
};

}  // namespace ze
