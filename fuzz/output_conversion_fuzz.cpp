// The console's Shift-JIS output converted for today's terminals, under any
// byte stream split into any Convert calls.
//
// Input: byte 0 chooses how the rest is read (bit 0: as raw console bytes, or
// as a little program of the things the game writes: text, double-byte
// characters, Locate, styles, CR LF, clear, cursor moves, and raw bytes among
// them), bytes 1 and 2 seed the split points. What must always hold:
// - for a UTF-8 terminal, every Convert gives valid UTF-8;
// - after every Convert, the terminal's cursor is in the column that the
//   console bytes so far give on the DOS console, where a text's byte length
//   is its width. The terminal is libvterm, which draws the Ambiguous
//   characters one column wide, and a model of a terminal that draws every
//   character outside ASCII and half-width katakana two wide; for a
//   Shift-JIS terminal, a model that counts bytes as the console does.
//
// Not every byte stream fixes a column on the DOS console: bytes it has no
// meaning for (other controls, ESC with a byte that starts no sequence, a cut
// sequence) leave the column unknown until CR, Locate or a clear fixes it
// again, and text past column 80 wraps there. Sequences that change a
// terminal's modes for good (private modes, margins, tab stops, strings) end
// the column check for the rest of the input.
#include <vterm.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
    vterm_state_reset(state_, 1);
  }
  ~Vterm() { vterm_free(vt_); }
  Vterm(const Vterm&) = delete;
  Vterm& operator=(const Vterm&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }
  int Column() const {
    VTermPos pos;
    vterm_state_get_cursorpos(state_, &pos);
    return pos.col + 1;
  }

 private:
  VTerm* vt_;
  VTermState* state_ = nullptr;
};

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

void CheckUtf8(std::string_view bytes, std::uint32_t seed) {
  OutputConverter converter(TerminalEncoding::Utf8);
  ColumnModel console(ColumnModel::Text::ShiftJis, true);
  ColumnModel twoWide(ColumnModel::Text::Utf8TwoWide, false);
  Vterm oneWide;
  Random random{seed | 1};
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::string_view piece = bytes.substr(at, random.Below(random.Below(4) == 0 ? 40 : 6));
    at += piece.size();
    std::string out = converter.Convert(piece);
    FUZZ_CHECK(DecodeUtf8(out));
    if (console.Poisoned()) continue;
    console.Feed(piece);
    // What ends the check is kept from the terminals, too: a repeat count
    // in the millions is legal, and libvterm would carry it out.
    if (console.Poisoned()) continue;
    twoWide.Feed(out);
    oneWide.Feed(out);
    FUZZ_CHECK(!twoWide.Poisoned());
    if (std::optional<int> column = console.Column()) {
      FUZZ_CHECK(oneWide.Column() == *column);
      FUZZ_CHECK(twoWide.Column() == column);
    }
  }
}

void CheckShiftJis(std::string_view bytes, std::uint32_t seed) {
  OutputConverter converter(TerminalEncoding::ShiftJis);
  ColumnModel console(ColumnModel::Text::ShiftJis, true);
  ColumnModel terminal(ColumnModel::Text::ShiftJis, false);
  Random random{seed | 1};
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::string_view piece = bytes.substr(at, random.Below(random.Below(4) == 0 ? 40 : 6));
    at += piece.size();
    std::string out = converter.Convert(piece);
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
  ze::CheckUtf8(bytes, seed);
  ze::CheckShiftJis(bytes, seed);
  return 0;
}
