/*
 * Applies console operations to a grid of cells through a shared cursor and pen. Put handles
 * wrapping and split double-byte characters; PutSingles takes only the run that needs neither, and
 * stops where Put must take over. Both can leave a wrap pending, which the next Put carries out
 * and a carriage return, line feed, backspace or move cancels.
 */
#include "platform/console_screen.h"

#include <algorithm>
#include <cstring>

namespace ze {

ConsoleScreen::ConsoleScreen() = default;

// The blank takes the current pen, not the cell's old one, so a half blanked by a write shows the
// writer's colours.
void ConsoleScreen::Blank(int row, int column) {
  ScreenCell& cell = At(row, column);
  cell = ScreenCell{};
  cell.pen = pen_;
}

// Changes only the other half; the cell itself still holds its old part until the caller
// overwrites it.
int ConsoleScreen::Detach(int row, int column) {
  const ScreenCell& cell = Cell(row, column);
  if (cell.part == ScreenCell::Part::RightHalf) {
    Blank(row, column - 1);
    return -1;
  }
  if (cell.part == ScreenCell::Part::Lead) {
    Blank(row, column + 1);
    return 1;
  }
  return 0;
}

void ConsoleScreen::ScrollUp() {
  std::copy(cells_.begin() + kColumns, cells_.end(), cells_.begin());
  for (int column = 1; column <= kColumns; ++column) Blank(kRows, column);
}

ConsoleScreen::PutEffect ConsoleScreen::Put(char first, char second, int width) {
  PutEffect effect;
  if (width == 2 && column_ == kColumns && !wrapPending_) {
    effect.lastColumnBlanks = Detach(row_, column_) < 0 ? 2 : 1;
    Blank(row_, column_);
    // Reuses the wrap below: the character then lands in column 1 of the next row.
    wrapPending_ = true;
  }
  if (wrapPending_) {
    effect.wrapped = true;
    column_ = 1;
    LineFeed();
  }
  effect.row = row_;
  effect.column = column_;
  int left = Detach(row_, column_);
  effect.blankedLeft = left < 0;
  // When the first Detach met a Lead, it already blanked column_ + 1, so this one gives 0: that
  // cell is about to be overwritten and needs no report.
  effect.blankedRight = width == 2 ? Detach(row_, column_ + 1) > 0 : left > 0;
  ScreenCell& cell = At(row_, column_);
  cell.bytes = {first, width == 2 ? second : '\0'};
  cell.part = width == 2 ? ScreenCell::Part::Lead : ScreenCell::Part::Single;
  cell.pen = pen_;
  if (width == 2) {
    ScreenCell& right = At(row_, column_ + 1);
    right.bytes = {'\0', '\0'};
    right.part = ScreenCell::Part::RightHalf;
    right.pen = pen_;
  }
  Advance(width);
  return effect;
}

int ConsoleScreen::PutSingles(const char* bytes, int count) {
  if (wrapPending_) return 0;
  // From column 78 with count 5, n is 3; the third byte fills column 80 and leaves the wrap
  // pending.
  const int n = std::min(count, kColumns - column_ + 1);
  ScreenCell* cell = &At(row_, column_);
  int i = 0;
  for (; i < n && cell[i].part == ScreenCell::Part::Single; ++i) {
    cell[i].bytes = {bytes[i], '\0'};
    cell[i].pen = pen_;
  }
  if (i > 0) Advance(i);
  return i;
}

void ConsoleScreen::CarriageReturn() {
  column_ = 1;
  wrapPending_ = false;
}

bool ConsoleScreen::LineFeed() {
  wrapPending_ = false;
  if (row_ < kRows) {
    ++row_;
    return false;
  }
  ScrollUp();
  return true;
}

void ConsoleScreen::Backspace() {
  if (column_ > 1) --column_;
  wrapPending_ = false;
}

void ConsoleScreen::MoveTo(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
  wrapPending_ = false;
}

void ConsoleScreen::Clear() {
  // The blank cell copied over the screen in doubling blocks: a few copies
  // of memory instead of a store for every field of every cell.
  cells_[0] = ScreenCell{};
  cells_[0].pen = pen_;
  for (std::size_t done = 1; done < cells_.size();) {
    // The cap keeps the last block inside the array: of 1920 cells, 1024 are done and 896 remain.
    const std::size_t more = std::min(done, cells_.size() - done);
    std::memcpy(&cells_[done], &cells_[0], more * sizeof(ScreenCell));
    done += more;
  }
  MoveTo(1, 1);
}

void ConsoleScreen::SelectGraphicRendition(const int* parameters, int count) {
  if (count == 0) {
    pen_ = Pen{};
    return;
  }
  // Parameters act in order, so 1, 0, 33 ends as plain yellow; unlisted ones are skipped.
  for (int i = 0; i < count; ++i) {
    int p = parameters[i];
    if (p == 0) {
      pen_ = Pen{};
    } else if (p == 1) {
      pen_.intensity = true;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = static_cast<std::uint8_t>(p - 30);
    } else if (p >= 40 && p <= 47) {
      pen_.background = static_cast<std::uint8_t>(p - 40);
    }
  }
}

}  // namespace ze
