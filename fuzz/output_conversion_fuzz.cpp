// The console's Shift-JIS output converted for today's terminals, under any
// byte stream split into any Convert calls, with the console's screen model
// following it.
//
// Input: byte 0 chooses how the rest is read (bit 0: as raw console bytes, or
// as a little program of the things the game writes: text, double-byte
// characters, Locate, styles, CR LF, clear, cursor moves, and raw bytes among
// them), bytes 1 and 2 seed the split points. What must always hold:
// - for a UTF-8 terminal, every Convert gives valid UTF-8;
// - after every Convert, libvterm fed the output (a terminal that draws the
//   Ambiguous characters one column wide) has its cursor where the model has
//   it, and a model of a terminal that draws every character outside ASCII
//   and half-width katakana two wide has it in the same column wherever its
//   column is known;
// - at the end, libvterm's cells show the model's single-byte characters in
//   the model's colours (the VGA palette), and a repaint drawn on a second
//   libvterm that shows garbage gives the same cells and cursor as the
//   stream did;
// - for a Shift-JIS terminal, the terminal's cursor column, counted in bytes
//   as the console counts them, is the one the console bytes give.
//
// On a Shift-JIS terminal the bytes pass as the game wrote them, so not every
// byte stream fixes a column there: bytes the console has no meaning for
// (other controls, ESC with a byte that starts no sequence, a cut sequence)
// leave the column unknown until CR, Locate or a clear fixes it again, and
// text past column 80 wraps there. Sequences that change a terminal's modes
// for good (private modes, margins, tab stops, strings) end that check for
// the rest of the input. A UTF-8 terminal gets only what the model follows.
#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "check.h"
#include "platform/output_conversion.h"

namespace ze {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;
// Longer parameter texts are beyond what the DOS console keeps of a sequence.
constexpr std::size_t kParameterTextLimit = 60;

using fuzz::Random;

// The code points of a UTF-8 text, or nothing when it is not valid UTF-8.
std::optional<std::vector<char32_t>> DecodeUtf8(std::string_view text) {
  std::vector<char32_t> out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    int more;
    char32_t c;
    char32_t least;
    if (b < 0x80) {
      more = 0, c = b, least = 0;
    } else if (b >= 0xC0 && b < 0xE0) {
      more = 1, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b < 0xF0) {
      more = 2, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b < 0xF8) {
      more = 3, c = b & 0x07, least = 0x10000;
    } else {
      return std::nullopt;
    }
    if (text.size() - i <= static_cast<std::size_t>(more)) return std::nullopt;
    for (int k = 1; k <= more; ++k) {
      auto t = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((t & 0xC0) != 0x80) return std::nullopt;
      c = c << 6 | (t & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out.push_back(c);
    i += static_cast<std::size_t>(more) + 1;
  }
  return out;
}

// Follows the cursor column through a byte stream the way a console does.
// The DOS console reads Shift-JIS and homes the cursor on ESC[2J; the
// terminals the converter writes for do not home it.
class ColumnModel {
 public:
  enum class Text {
    ShiftJis,     // a double-byte character two columns, every other byte one
    Utf8TwoWide,  // every character outside ASCII and half-width katakana two
  };

  ColumnModel(Text text, bool clearHomes) : text_(text), clearHomes_(clearHomes) {}

  void Feed(std::string_view bytes) {
    for (char c : bytes) Step(static_cast<unsigned char>(c));
  }

  // The column, when the bytes so far fix one on the screen.
  std::optional<int> Column() const {
    if (poisoned_ || !known_ || column_ > kColumns) return std::nullopt;
    return column_;
  }
  bool Poisoned() const { return poisoned_; }

 private:
  enum class State { Ground, Lead, Utf8, Escape, Csi };

  void Step(unsigned char b) {
    switch (state_) {
      case State::Ground:
        Ground(b);
        return;
      case State::Lead:
        state_ = State::Ground;
        if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) {
          Put(2);
          return;
        }
        // A lead byte cut off by a control or an escape: the console's
        // reading of the pair is its own.
        known_ = false;
        Ground(b);
        return;
      case State::Utf8:
        utf8_ += static_cast<char>(b);
        if (utf8_.size() == utf8Needed_) {
          state_ = State::Ground;
          auto decoded = DecodeUtf8(utf8_);
          FUZZ_CHECK(decoded && decoded->size() == 1);
          char32_t c = (*decoded)[0];
          Put(c >= 0xFF61 && c <= 0xFF9F ? 1 : 2);
        }
        return;
      case State::Escape:
        Escape(b);
        return;
      case State::Csi:
        if (b >= 0x20 && b <= 0x3F) {
          parameters_ += static_cast<char>(b);
          return;
        }
        state_ = State::Ground;
        if (b < 0x40 || b > 0x7E) {
          // Cut off by a byte that belongs to no sequence, which then acts
          // on its own.
          known_ = false;
          Ground(b);
        } else {
          Csi(b);
        }
        return;
    }
  }

  void Ground(unsigned char b) {
    if (b == 0x1B) {
      state_ = State::Escape;
    } else if (b == '\r') {
      column_ = 1;
      known_ = true;
    } else if (b == '\n' || b == 0x07) {
      // Down a row, or the bell: the column stays.
    } else if (b == '\b') {
      if (column_ > 1) {
        --column_;
      } else {
        known_ = false;
      }
    } else if (b == '\t') {
      column_ = (column_ - 1) / 8 * 8 + 9;
      if (column_ > kColumns) known_ = false;
    } else if (b == 0x0E || b == 0x0F) {
      poisoned_ = true;  // character set shifts
    } else if (b < 0x20 || b == 0x7F) {
      known_ = false;
    } else if (b < 0x80) {
      Put(1);
    } else if (text_ == Text::ShiftJis) {
      if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
        state_ = State::Lead;
      } else {
        Put(1);
      }
    } else {
      utf8_.assign(1, static_cast<char>(b));
      utf8Needed_ = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      FUZZ_CHECK(b >= 0xC2 && b <= 0xF4);
      state_ = State::Utf8;
    }
  }

  // Past the last column the console wraps and a terminal waits to: neither
  // is followed here.
  void Put(int width) {
    column_ += width;
    if (column_ > kColumns) known_ = false;
  }

  void Escape(unsigned char b) {
    state_ = State::Ground;
    switch (b) {
      case '[':
        parameters_.clear();
        state_ = State::Csi;
        return;
      case '7':
        savedColumn_ = column_;
        savedKnown_ = known_;
        return;
      case '8':
        column_ = savedColumn_;
        known_ = savedKnown_;
        return;
      case 'E':
        column_ = 1;
        known_ = true;
        return;
      case 'D':
      case 'M':
      case '=':
      case '>':
        return;
      case 0x1B:
        known_ = false;
        state_ = State::Escape;
        return;
      default:
        if (b >= 0x20 && b <= 0x7E) {
          poisoned_ = true;  // resets, tab stops, strings, character sets
        } else {
          known_ = false;  // ESC with a byte that starts nothing
        }
        return;
    }
  }

  void Csi(unsigned char final) {
    std::vector<long> values(1, 0);
    for (char c : parameters_) {
      if (c >= '0' && c <= '9') {
        if (values.back() < 100000) values.back() = values.back() * 10 + (c - '0');
      } else if (c == ';') {
        values.push_back(0);
      } else {
        poisoned_ = true;  // private and intermediate forms
        return;
      }
    }
    // libvterm 0.1.4 writes parameters past its 16 over its own memory.
    if (values.size() > 16) {
      poisoned_ = true;
      return;
    }
    // What a sequence of a known final does with a parameter text this long
    // is the console's own; a final not known ends the check whatever the
    // text's length, since the terminal carries it out (a repeat of millions).
    static constexpr std::string_view kKnownFinals = "HfJKmABdCDG`EF";
    if (kKnownFinals.find(static_cast<char>(final)) == std::string_view::npos) {
      poisoned_ = true;
      return;
    }
    if (parameters_.size() > kParameterTextLimit) {
      known_ = false;
      return;
    }
    // A column past the screen leaves the column unknown.
    auto MoveTo = [this](long column) {
      known_ = column <= kColumns;
      if (known_) column_ = static_cast<int>(column);
    };
    auto value = [&values](std::size_t i) {
      long v = i < values.size() ? values[i] : 0;
      return v == 0 ? 1L : v;
    };
    switch (final) {
      case 'H':
      case 'f':
        MoveTo(value(0) > kRows ? kColumns + 1 : value(1));
        return;
      case 'J':
        if (values.size() == 1 && values[0] == 2) {
          if (clearHomes_) {
            column_ = 1;
            known_ = true;
          }
        } else {
          known_ = false;
        }
        return;
      case 'K':
      case 'm':
      case 'A':
      case 'B':
      case 'd':
        return;
      case 'C':
        if (value(0) >= kColumns || column_ + value(0) > kColumns) {
          known_ = false;
        } else {
          column_ += static_cast<int>(value(0));
        }
        return;
      case 'D':
        column_ = value(0) >= column_ ? 1 : column_ - static_cast<int>(value(0));
        return;
      case 'G':
      case '`':
        MoveTo(value(0));
        return;
      case 'E':
      case 'F':
        column_ = 1;
        known_ = true;
        return;
      default:
        // Among them CSI s and u, which not every terminal takes for saving
        // and restoring the cursor (libvterm does not).
        poisoned_ = true;
        return;
    }
  }

  Text text_;
  bool clearHomes_;
  State state_ = State::Ground;
  int column_ = 1;
  bool known_ = true;
  bool poisoned_ = false;
  int savedColumn_ = 1;
  bool savedKnown_ = true;
  std::string parameters_;
  std::string utf8_;
  std::size_t utf8Needed_ = 0;
};

// libvterm as the terminal that draws the Ambiguous characters one wide.
class Vterm {
 public:
  Vterm() : vt_(vterm_new(kRows, kColumns)) {
    vterm_set_utf8(vt_, 1);
    state_ = vterm_obtain_state(vt_);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Vterm() { vterm_free(vt_); }
  Vterm(const Vterm&) = delete;
  Vterm& operator=(const Vterm&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  VTermPos Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return pos;
  }
  VTermScreenCell Cell(int row, int column) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    // An erased cell and a written blank look the same.
    if (c.chars[0] == 0) c.chars[0] = ' ';
    vterm_screen_convert_color_to_rgb(screen_, &c.fg);
    vterm_screen_convert_color_to_rgb(screen_, &c.bg);
    return c;
  }

 private:
  VTerm* vt_;
  VTermState* state_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

bool SameRgb(const VTermColor& c, int r, int g, int b) {
  return c.rgb.red == r && c.rgb.green == g && c.rgb.blue == b;
}

// The terminal's cursor stands where the model's does. From a pending wrap
// libvterm holds it on the first column of a double-byte character drawn in
// columns 79 and 80.
bool CursorMatches(const Vterm& terminal, const ConsoleScreen& screen) {
  VTermPos pos = terminal.Cursor();
  if (pos.row + 1 != screen.Row()) return false;
  if (pos.col + 1 == screen.Column()) return true;
  return screen.WrapPending() && pos.col + 1 == kColumns - 1 &&
         screen.Cell(screen.Row(), kColumns - 1).part == ScreenCell::Part::Lead;
}

constexpr std::uint32_t kRightHalf = 0xFFFFFFFF;

bool SameCells(const Vterm& a, const Vterm& b) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      VTermScreenCell x = a.Cell(row, column);
      VTermScreenCell y = b.Cell(row, column);
      // libvterm leaves the right half of a wide character in the colours it
      // had; a terminal draws the character in those of its left half.
      if (x.chars[0] == kRightHalf && y.chars[0] == kRightHalf) continue;
      if (x.chars[0] != y.chars[0] || x.width != y.width ||
          !SameRgb(x.fg, y.fg.rgb.red, y.fg.rgb.green, y.fg.rgb.blue) ||
          !SameRgb(x.bg, y.bg.rgb.red, y.bg.rgb.green, y.bg.rgb.blue)) {
        std::fprintf(stderr, "row %d column %d: U+%04X w%d %02X%02X%02X/%02X%02X%02X against ", row,
                     column, x.chars[0], x.width, x.fg.rgb.red, x.fg.rgb.green, x.fg.rgb.blue,
                     x.bg.rgb.red, x.bg.rgb.green, x.bg.rgb.blue);
        std::fprintf(stderr, "U+%04X w%d %02X%02X%02X/%02X%02X%02X\n", y.chars[0], y.width,
                     y.fg.rgb.red, y.fg.rgb.green, y.fg.rgb.blue, y.bg.rgb.red, y.bg.rgb.green,
                     y.bg.rgb.blue);
        return false;
      }
    }
  }
  return true;
}

// Reads the rest of the input as things the game writes.
class Program {
 public:
  explicit Program(std::string_view data) : data_(data) {}

  std::string Bytes() {
    std::string out;
    while (at_ < data_.size()) Item(out);
    return out;
  }

 private:
  unsigned char Take() { return at_ < data_.size() ? static_cast<unsigned char>(data_[at_++]) : 0; }

  void Item(std::string& out) {
    static constexpr std::string_view kSymbols[] = {
        "\x81\x40", "\x81\x9B", "\x81\x7E", "\x81\x9C", "\x81\xA1", "\x81\xA0", "\x81\x9A",
        "\x81\x99", "\x81\x9F", "\x81\x96", "\x82\xA0", "\x82\x4F", "\x83\x41", "\x88\xF8",
        "\x83\xBF", "\x84\x40", "\x87\x40", "\x87\x99", "\xF0\x40", "\x85\x40", "\xEA\xA4",
    };
    static constexpr std::string_view kStyles[] = {
        "\x1b[34m",     "\x1b[1;37m", "\x1b[42m", "\x1b[32;7m", "\x1b[1;47m",
        "\x1b[1;37;7m", "\x1b[7m",    "\x1b[0m",  "\x1b[m",     "\x1b[1;45m",
    };
    unsigned char op = Take();
    switch (op % 16) {
      case 0:
      case 1:
        out += static_cast<char>(Take());  // any byte
        return;
      case 2:
      case 3:
        out += static_cast<char>(0x20 + Take() % 0x5F);  // printable ASCII
        return;
      case 4:
        out += static_cast<char>(0xA1 + Take() % 0x3F);  // half-width katakana
        return;
      case 5:
      case 6: {
        unsigned char lead = Take() % 60;
        out += static_cast<char>(lead < 31 ? 0x81 + lead : 0xE0 + (lead - 31));
        unsigned char trail = Take() % 188;
        out += static_cast<char>(trail < 63 ? 0x40 + trail : 0x80 + (trail - 63));
        return;
      }
      case 7:
      case 8:
        out += kSymbols[Take() % std::size(kSymbols)];
        return;
      case 9: {
        unsigned char row = Take();
        unsigned char column = Take();
        out += "\x1b[" + std::to_string(1 + row % 26) + ";" + std::to_string(1 + column % 84) + "H";
        return;
      }
      case 10:
        out += kStyles[Take() % std::size(kStyles)];
        return;
      case 11:
        out += "\r\n";
        return;
      case 12:
        out += "\x1b[2J";
        return;
      case 13: {
        static constexpr char kMoves[] = "ABCDGEFsu";
        unsigned char move = Take();
        out += "\x1b[";
        if (move & 0x80) out += std::to_string(move % 12);
        out += kMoves[move % (sizeof kMoves - 1)];
        return;
      }
      case 14:
        out += op & 0x10   ? "\x1b\xfe\x1b\xfe"
               : op & 0x20 ? "\x1b"
                             "7"
                           : "\x1b"
                             "8";
        return;
      default:
        out += op & 0x10 ? "\a" : op & 0x20 ? "\b" : "\t";
        return;
    }
  }

  std::string_view data_;
  std::size_t at_ = 0;
};

// The VGA palette as the true-colour pens give it.
constexpr int kVga[16][3] = {
    {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

void CheckUtf8(std::string_view bytes, std::uint32_t seed) {
  OutputConverter converter(TerminalEncoding::Utf8, ColourDepth::TrueColour);
  ColumnModel twoWide(ColumnModel::Text::Utf8TwoWide, false);
  Vterm oneWide;
  Random random{seed | 1};
  // Every screen of the game begins with a clear; so do the cells compared.
  std::string first;
  converter.Convert("\x1b[2J", first);
  oneWide.Feed(first);
  twoWide.Feed(first);
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::string_view piece = bytes.substr(at, random.Below(random.Below(4) == 0 ? 40 : 6));
    at += piece.size();
    std::string out;
    converter.Convert(piece, out);
    FUZZ_CHECK(DecodeUtf8(out));
    twoWide.Feed(out);
    oneWide.Feed(out);
    FUZZ_CHECK(!twoWide.Poisoned());
    const ConsoleScreen& screen = converter.Screen();
    FUZZ_CHECK(CursorMatches(oneWide, screen));
    if (std::optional<int> column = twoWide.Column()) FUZZ_CHECK(*column == screen.Column());
  }

  const ConsoleScreen& screen = converter.Screen();
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const ScreenCell& cell = screen.Cell(row, column);
      VTermScreenCell shown = oneWide.Cell(row, column);
      if (cell.part == ScreenCell::Part::Single) {
        auto b = static_cast<unsigned char>(cell.bytes[0]);
        if (b < 0x80) FUZZ_CHECK(shown.chars[0] == b);
      } else if (cell.part == ScreenCell::Part::Lead) {
        FUZZ_CHECK(shown.chars[0] > 0x7F || shown.chars[0] == '?');
      }
      if (cell.part == ScreenCell::Part::RightHalf) continue;
      const Pen& pen = cell.pen;
      // Reverse video swaps the colours after intensity brightened the
      // foreground.
      int foreground = pen.foreground + (pen.intensity ? 8 : 0);
      int background = pen.background;
      if (pen.reverse) std::swap(foreground, background);
      bool sameColours =
          SameRgb(shown.fg, kVga[foreground][0], kVga[foreground][1], kVga[foreground][2]) &&
          SameRgb(shown.bg, kVga[background][0], kVga[background][1], kVga[background][2]);
      if (!sameColours) {
        std::fprintf(stderr,
                     "row %d column %d: colours %d on %d, shown %02X%02X%02X on %02X%02X%02X\n",
                     row, column, foreground, background, shown.fg.rgb.red, shown.fg.rgb.green,
                     shown.fg.rgb.blue, shown.bg.rgb.red, shown.bg.rgb.green, shown.bg.rgb.blue);
      }
      FUZZ_CHECK(sameColours);
    }
  }

  std::string repaint;
  converter.Repaint(repaint);
  FUZZ_CHECK(DecodeUtf8(repaint));
  Vterm fresh;
  fresh.Feed("\x1b[33;45mgarbage\x1b[7;9H\xe3\x81\x82\x1b[1m");
  fresh.Feed(repaint);
  FUZZ_CHECK(SameCells(oneWide, fresh));
  FUZZ_CHECK(CursorMatches(fresh, screen));
}

void CheckShiftJis(std::string_view bytes, std::uint32_t seed) {
  OutputConverter converter(TerminalEncoding::ShiftJis, ColourDepth::Indexed16);
  ColumnModel console(ColumnModel::Text::ShiftJis, true);
  ColumnModel terminal(ColumnModel::Text::ShiftJis, false);
  Random random{seed | 1};
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::string_view piece = bytes.substr(at, random.Below(random.Below(4) == 0 ? 40 : 6));
    at += piece.size();
    std::string out;
    converter.Convert(piece, out);
    if (console.Poisoned()) continue;
    console.Feed(piece);
    if (console.Poisoned()) continue;
    terminal.Feed(out);
    FUZZ_CHECK(!terminal.Poisoned());
    if (std::optional<int> column = console.Column()) FUZZ_CHECK(terminal.Column() == column);
  }
}

}  // namespace
}  // namespace ze

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  std::uint32_t seed = static_cast<std::uint32_t>(data[1]) << 8 | data[2];
  std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
  std::string bytes = data[0] & 1 ? std::string(rest) : ze::Program(rest).Bytes();
  if (std::getenv("ZE_FUZZ_SHOW")) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
  }
  ze::CheckUtf8(bytes, seed);
  ze::CheckShiftJis(bytes, seed);
  return 0;
}
