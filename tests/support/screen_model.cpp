/*
 * Rebuilds the console screen from output bytes and turns its Shift-JIS content back into UTF-8
 * for messages. Apply feeds each byte either to the escape sequence being collected in pending_,
 * to the cursor, or to Put, which stores it with the current style. Control carries out a finished
 * sequence and changes the cursor, cells or style that later bytes depend on. Because pending_,
 * style_ and the cursor outlive a call, output has to be applied in the order it was written, but
 * may be cut anywhere.
 */
#include "support/screen_model.h"

#include <cstdio>
#include <map>

#include "console/sjis.h"

namespace ze::test {
namespace {

// Writes one to three bytes, enough for code points up to U+FFFF: U+FF61 becomes EF BD A1.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

const std::map<std::uint16_t, char32_t>& ReverseTable() {
  // Built on the first call and kept. If two entries share a code, the later one wins.
  static const std::map<std::uint16_t, char32_t> table = [] {
    std::map<std::uint16_t, char32_t> t;
    for (std::size_t i = 0; i < SjisTableSize(); ++i) t[SjisTableCode(i)] = SjisTableUnicode(i);
    return t;
  }();
  return table;
}

void AppendHex(std::string& out, unsigned char b) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02X", b);
  out += buf;
}

}  // namespace

std::string ToUtf8(std::string_view sjis) {
  std::string out;
  for (std::size_t i = 0; i < sjis.size(); ++i) {
    auto b = static_cast<unsigned char>(sjis[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
    } else if (b >= 0xA1 && b <= 0xDF) {
      // The single-byte katakana lie in the same order in both codes, so an offset is enough: 0xB1
      // gives 0xFF61 + 0x10 = U+FF71.
      AppendUtf8(out, 0xFF61 + (b - 0xA1));
    } else if (((b >= 0x81 && b <= 0x9F) || b >= 0xE0) && i + 1 < sjis.size()) {
      auto code = static_cast<std::uint16_t>(b * 256 + static_cast<unsigned char>(sjis[i + 1]));
      auto found = ReverseTable().find(code);
      if (found != ReverseTable().end()) {
        AppendUtf8(out, found->second);
        ++i;
      } else {
        // Without a table entry only the lead byte is used up; the byte after it is then read on
        // its own.
        AppendHex(out, b);
      }
    } else {
      AppendHex(out, b);
    }
  }
  return out;
}

ScreenModel::ScreenModel() = default;

void ScreenModel::Put(char byte) {
  if (cursorRow < 1 || cursorRow > kRows || cursorColumn < 1 || cursorColumn > kColumns) {
    ++overflows;
  } else {
    Cell& cell = At(cursorRow, cursorColumn);
    cell.byte = byte;
    cell.style = style_;
  }
  // The cursor moves on even outside the grid and does not wrap to the next row, so each further
  // byte past column 80 adds another overflow.
  ++cursorColumn;
}

void ScreenModel::Control(std::string_view sequence) {
  // sequence is ESC "[" parameters final
  char final = sequence.back();
  std::string_view params = sequence.substr(2, sequence.size() - 3);
  if (final == 'H') {
    int row = 1;
    int column = 1;
    // Without a semicolon the cursor goes home to (1, 1).
    std::size_t semi = params.find(';');
    if (semi != std::string_view::npos) {
      row = std::stoi(std::string(params.substr(0, semi)));
      column = std::stoi(std::string(params.substr(semi + 1)));
    }
    cursorRow = row;
    cursorColumn = column;
  } else if (final == 'J' && params == "2") {
    // The cells lose their bytes and styles, but style_ stays in force for what is written next.
    cells_ = {};
    ++clears;
    cursorRow = 1;
    cursorColumn = 1;
  } else if (final == 'm') {
    // A new sequence replaces the style instead of adding to it, so after bold and then green a
    // cell records the green sequence alone.
    style_ = params == "0" ? std::string() : std::string(sequence);
  } else {
    ++unknownEscapes;
  }
}

void ScreenModel::Apply(std::string_view bytes) {
  for (char c : bytes) {
    if (!pending_.empty()) {
      pending_ += c;
      if (pending_.size() == 2 && c != '[') {
        ++unknownEscapes;
        pending_.clear();
      } else if (pending_.size() > 2 && c >= 0x40 && c <= 0x7E) {
        Control(pending_);
        pending_.clear();
      }
      continue;
    }
    switch (c) {
      case '\x1b':
        pending_ = c;
        break;
      case '\r':
        cursorColumn = 1;
        break;
      case '\n':
        // There is no scrolling: a line feed on row 24 is counted and the cursor stays on that
        // row.
        if (++cursorRow > kRows) {
          ++overflows;
          cursorRow = kRows;
        }
        break;
      case '\a':
        ++bells;
        break;
      default:
        Put(c);
    }
  }
}

std::string ScreenModel::Text(int row, int column, int width) const {
  std::string out;
  // Reading stops at column 80, so a text that would run past the edge comes back shorter and
  // fails the comparison in Shows. Row and column must be at least 1.
  for (int c = column; c < column + width && c <= kColumns; ++c) out += At(row, c).byte;
  return out;
}

const std::string& ScreenModel::StyleAt(int row, int column) const {
  return At(row, column).style;
}

::testing::AssertionResult ScreenModel::Shows(int row, int column, std::string_view utf8,
                                              const std::string_view* style) const {
  std::string want = Sjis(utf8);
  auto width = static_cast<int>(want.size());
  std::string got = Text(row, column, width);
  if (got != want) {
    return ::testing::AssertionFailure() << "row " << row << " column " << column << " shows \""
                                         << ToUtf8(got) << "\", not \"" << ToUtf8(want) << "\"";
  }
  if (style) {
    // Equal texts mean that the whole width lies inside the row, so each of these columns exists.
    for (int c = column; c < column + width; ++c) {
      if (StyleAt(row, c) != *style) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << c << " has style \"" << ToUtf8(StyleAt(row, c))
               << "\", not \"" << ToUtf8(*style) << "\"";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::string ScreenModel::Dump() const {
  std::string out;
  for (int r = 1; r <= kRows; ++r) out += ToUtf8(Row(r)) + "\n";
  return out;
}

}  // namespace ze::test
