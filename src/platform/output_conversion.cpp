#include "platform/output_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <utility>

#include "platform/char_width.h"
#include "platform/cp932.h"
#include "platform/euc_jp.h"
#include "platform/shift_jis.h"
#include "platform/utf8.h"

namespace ze {
namespace {

constexpr char kEscape = 0x1B;
constexpr int kRows = ConsoleScreen::kRows;
constexpr int kColumns = ConsoleScreen::kColumns;

// The text-mode palette of the VGA, by attribute colour (blue is 1 there)
// and intensity; indexed by the ANSI colour number, plus 8 for intensity.
struct Rgb {
  int r, g, b;
};
constexpr Rgb kVgaPalette[16] = {
    {0x00, 0x00, 0x00}, {0xAA, 0x00, 0x00}, {0x00, 0xAA, 0x00}, {0xAA, 0x55, 0x00},
    {0x00, 0x00, 0xAA}, {0xAA, 0x00, 0xAA}, {0x00, 0xAA, 0xAA}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0xFF, 0x55, 0x55}, {0x55, 0xFF, 0x55}, {0xFF, 0xFF, 0x55},
    {0x55, 0x55, 0xFF}, {0xFF, 0x55, 0xFF}, {0x55, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};

void AppendNumber(int n, std::string& out) {
  char digits[12];
  char* const end = digits + sizeof digits;
  char* at = end;
  auto v = n < 0 ? 0u - static_cast<unsigned>(n) : static_cast<unsigned>(n);
  do {
    *--at = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (n < 0) *--at = '-';
  out.append(at, static_cast<std::size_t>(end - at));
}

// CHA - ECMA-48 8.3.9
void MoveToColumn(int column, std::string& out) {
  out += "\x1b[";
  AppendNumber(column, out);
  out += 'G';
}

// CUP - ECMA-48 8.3.21
void MoveTo(int row, int column, std::string& out) {
  out += "\x1b[";
  AppendNumber(row, out);
  out += ';';
  AppendNumber(column, out);
  out += 'H';
}

// One character of the console at the given column, for a UTF-8 or EUC-JP
// terminal.
void AppendConvertedCharacter(TerminalEncoding encoding, char first, char second, int width,
                              int column, std::string& out) {
  auto lead = static_cast<unsigned char>(first);
  if (width == 1 && lead < 0x80) {
    out += first;
    return;
  }
  auto code = width == 2
                  ? static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(second))
                  : static_cast<std::uint16_t>(lead);
  std::optional<char32_t> c = DecodeCp932(code);
  if (!c) {
    out.append(static_cast<std::size_t>(width), '?');
    return;
  }
  char eucJp[2];
  std::size_t eucJpLength = 0;
  if (encoding == TerminalEncoding::EucJp) {
    eucJpLength = EncodeEucJp(code, eucJp);
    // The NEC and IBM rows have no place in EUC-JP: the geta mark stands in.
    if (eucJpLength == 0) {
      c = DecodeCp932(kGetaMark);
      eucJpLength = kEucJpGetaMark.size();
      kEucJpGetaMark.copy(eucJp, eucJpLength);
    }
  }
  bool ambiguous = width == 2 && !IsWideCharacter(*c);
  if (ambiguous) {
    out += "  ";
    MoveToColumn(column, out);
  }
  if (encoding == TerminalEncoding::EucJp) {
    out.append(eucJp, eucJpLength);
  } else {
    AppendUtf8(*c, out);
  }
  if (ambiguous) MoveToColumn(std::min(column + 2, kColumns), out);
}

// SGR - ECMA-48 8.3.117. On a UTF-8 terminal every pen is written whole, so
// that nothing of the terminal's own attributes or colours shows through.
void AppendPen(const Pen& pen, TerminalEncoding encoding, ColourDepth depth, std::string& out) {
  out += "\x1b[0";
  if (encoding == TerminalEncoding::ShiftJis) {
    // The console's own form, the terminal's colours.
    if (pen.intensity) out += ";1";
    if (pen.foreground != 7) {
      out += ";3";
      AppendNumber(pen.foreground, out);
    }
    if (pen.background != 0) {
      out += ";4";
      AppendNumber(pen.background, out);
    }
    if (pen.reverse) out += ";7";
    out += 'm';
    return;
  }
  // Palette indexes 0..15, intensity as the bright half. Reverse video swaps
  // them as a terminal that draws bold as bright does: the intensity stays
  // with the colour it was given, which becomes the panel, and the text takes
  // the background's colour. Keeping it with the text instead, as the VGA
  // attribute byte does, leaves dark grey on every /F panel, which cannot be
  // read.
  int foreground = pen.foreground + (pen.intensity ? 8 : 0);
  int background = pen.background;
  if (pen.reverse) std::swap(foreground, background);
  if (depth == ColourDepth::TrueColour) {
    // Two sequences: some terminals (mlterm) drop an SGR of more than ten
    // parameters whole.
    const Rgb& f = kVgaPalette[foreground];
    const Rgb& b = kVgaPalette[background];
    auto rgb = [&out](const Rgb& c) {
      AppendNumber(c.r, out);
      out += ';';
      AppendNumber(c.g, out);
      out += ';';
      AppendNumber(c.b, out);
    };
    out += ";38;2;";
    rgb(f);
    out += "m\x1b[48;2;";
    rgb(b);
  } else {
    out += ';';
    AppendNumber((foreground < 8 ? 30 : 90 - 8) + foreground, out);
    out += ';';
    AppendNumber((background < 8 ? 40 : 100 - 8) + background, out);
  }
  out += 'm';
}

// Blanks in the pen over every cell of a window of that size, for a terminal
// whose erase shows its own background; an absurd size is not followed.
void AppendBlanks(int columns, int rows, std::string& out) {
  const std::string blanks(static_cast<std::size_t>(std::clamp(columns, 0, 512)), ' ');
  for (int row = 1; row <= std::min(rows, 256); ++row) {
    MoveTo(row, 1, out);
    out += blanks;
  }
}

}  // namespace

TerminalTraits TerminalTraitsFor(const char* colorTerm, const char* term, const char* sty,
                                 const char* tmux) {
  auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
  const std::string_view termName = set(term) ? term : "";
  const bool gnuScreen = set(sty) || (termName.substr(0, 6) == "screen" && !set(tmux));
  TerminalTraits traits;
  if (set(colorTerm) && !gnuScreen) {
    const std::string_view v(colorTerm);
    if (v == "truecolor" || v == "24bit") traits.depth = ColourDepth::TrueColour;
  }
  const std::string_view bce = "-bce";
  traits.erasesInPen = !gnuScreen || (termName.size() >= bce.size() &&
                                      termName.substr(termName.size() - bce.size()) == bce);
  return traits;
}

TerminalTraits TerminalTraitsOfEnvironment() {
  return TerminalTraitsFor(std::getenv("COLORTERM"), std::getenv("TERM"), std::getenv("STY"),
                           std::getenv("TMUX"));
}

ColourDepth ColourDepthOfEnvironment() {
  return TerminalTraitsOfEnvironment().depth;
}

OutputConverter::OutputConverter(TerminalEncoding encoding, ColourDepth depth, bool erasesInPen)
    : encoding_(encoding), depth_(depth), erasesInPen_(erasesInPen) {}

void OutputConverter::SetWindowSize(int columns, int rows) {
  windowColumns_ = columns;
  windowRows_ = rows;
}

void OutputConverter::Convert(std::string_view bytes, std::string& out) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (state_ == State::Ground) {
      i += PutPlainRun(bytes.substr(i), out);
      if (i == bytes.size()) break;
    }
    if (state_ == State::Ground && bytes[i] == kEscape) {
      std::size_t length = TakeShortSequence(bytes.substr(i), out);
      i += length;
      if (length > 0) continue;
    }
    auto b = static_cast<unsigned char>(bytes[i++]);
    while (!Step(b, out)) {
    }
  }
}

std::size_t OutputConverter::TakeShortSequence(std::string_view bytes, std::string& out) {
  // ESC, "[", digits and ";", a final byte: the parser's reading of it,
  // without the parser.
  constexpr std::size_t kLongest = 16;
  if (bytes.size() < 3 || bytes[1] != '[') return 0;
  EscapeSequence s;
  s.introducer = '[';
  const std::size_t limit = std::min(bytes.size(), kLongest);
  for (std::size_t i = 2; i < limit; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= '0' && b <= '9') {
      if (s.parameterCount == 0) s.parameterCount = 1;
      int& p = s.parameters[static_cast<std::size_t>(s.parameterCount - 1)];
      p = std::min(p * 10 + (b - '0'), EscapeParser::kMaxParameterValue);
    } else if (b == ';') {
      s.parameterCount = s.parameterCount == 0 ? 2 : s.parameterCount + 1;
    } else if (b >= 0x40 && b <= 0x7E) {
      s.final = b;
      FinishSequence(s, bytes.substr(0, i + 1), out);
      return i + 1;
    } else {
      return 0;
    }
  }
  return 0;
}

std::size_t OutputConverter::PutPlainRun(std::string_view bytes, std::string& out) {
  const char* const p = bytes.data();
  const std::size_t n = bytes.size();
  const bool converted = encoding_ != TerminalEncoding::ShiftJis;
  bool penWritten = false;
  auto pen = [&] {
    if (converted && !penWritten) {
      SyncPen(out);
      penWritten = true;
    }
  };
  auto plainAscii = [](char c) { return c >= 0x20 && c < 0x7F; };
  std::size_t i = 0;
  while (i < n) {
    if (plainAscii(p[i])) {
      std::size_t end = i + 1;
      while (end < n && end - i < kColumns && plainAscii(p[end])) ++end;
      const auto put =
          static_cast<std::size_t>(screen_.PutSingles(p + i, static_cast<int>(end - i)));
      if (put == 0) break;
      pen();
      out.append(p + i, put);
      i += put;
      if (i < end) break;
      continue;
    }
    const auto lead = static_cast<unsigned char>(p[i]);
    if (i + 1 == n || !IsTextLeadByte(lead) || !IsTrailByte(static_cast<unsigned char>(p[i + 1]))) {
      break;
    }
    if (encoding_ == TerminalEncoding::Utf8) {
      const auto code =
          static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(p[i + 1]));
      if (code != plainCode_) {
        // The characters of two or three UTF-8 bytes; the rest (none, or a
        // code without a character) go the long way.
        std::optional<char32_t> c = DecodeCp932(code);
        if (!c || *c < 0x80 || *c > 0xFFFF) break;
        plainCode_ = code;
        plainWide_ = IsWideCharacter(*c);
        if (*c < 0x800) {
          plainUtf8_[0] = static_cast<char>(0xC0 | (*c >> 6));
          plainUtf8_[1] = static_cast<char>(0x80 | (*c & 0x3F));
          plainLength_ = 2;
        } else {
          plainUtf8_[0] = static_cast<char>(0xE0 | (*c >> 12));
          plainUtf8_[1] = static_cast<char>(0x80 | ((*c >> 6) & 0x3F));
          plainUtf8_[2] = static_cast<char>(0x80 | (*c & 0x3F));
          plainLength_ = 3;
        }
      }
      const int column = screen_.Column();
      if (!screen_.PutDoubleInPlace(p[i], p[i + 1])) break;
      pen();
      if (plainWide_) {
        out.append(plainUtf8_, plainLength_);
      } else {
        // As AppendConvertedCharacter writes an Ambiguous character.
        out += "  ";
        MoveToColumn(column, out);
        out.append(plainUtf8_, plainLength_);
        MoveToColumn(std::min(column + 2, kColumns), out);
      }
    } else if (encoding_ == TerminalEncoding::ShiftJis) {
      if (!screen_.PutDoubleInPlace(p[i], p[i + 1])) break;
      out.append(p + i, 2);
    } else {
      break;
    }
    i += 2;
  }
  return i;
}

bool OutputConverter::Step(unsigned char b, std::string& out) {
  switch (state_) {
    case State::Ground:
      return StepGround(b, out);
    case State::Lead:
      state_ = State::Ground;
      if (IsTrailByte(b)) {
        PutCharacter(static_cast<char>(lead_), static_cast<char>(b), 2, out);
        return true;
      }
      // A lead byte without its trail: one column it cannot fill.
      PutCharacter(static_cast<char>(lead_), '\0', 1, out);
      return false;
    case State::Escape:
      return StepEscape(b, out);
  }
  return true;
}

bool OutputConverter::StepGround(unsigned char b, std::string& out) {
  if (b == kEscape) {
    parser_.Begin();
    raw_[0] = kEscape;
    rawLength_ = 1;
    state_ = State::Escape;
    return true;
  }
  if (IsTextLeadByte(b)) {
    lead_ = b;
    state_ = State::Lead;
    return true;
  }
  if (b >= 0x20 && b != 0x7F) {
    // ASCII, half-width katakana, and the bytes CP932 has no character for
    // (80, A0, FD..FF), which take a column as the console shows them.
    PutCharacter(static_cast<char>(b), '\0', 1, out);
    return true;
  }
  // From a pending wrap terminals disagree on where BS and LF leave the
  // cursor (some hold it on the character's first column); a move settles it.
  bool pending = encoding_ != TerminalEncoding::ShiftJis && screen_.WrapPending();
  switch (b) {
    case '\r':
      screen_.CarriageReturn();
      break;
    case '\n':
      if (pending) MoveTo(screen_.Row(), screen_.Column(), out);
      // A scroll paints the new row in the pen, as a clear does.
      if (encoding_ != TerminalEncoding::ShiftJis && screen_.Row() == kRows) SyncPen(out);
      screen_.LineFeed();
      break;
    case '\b':
      screen_.Backspace();
      if (pending) {
        MoveTo(screen_.Row(), screen_.Column(), out);
        return true;
      }
      break;
    case '\a':
      break;
    default:
      // Other controls mean nothing to the console; a UTF-8 or EUC-JP
      // terminal might act on them.
      if (encoding_ != TerminalEncoding::ShiftJis) return true;
      break;
  }
  out += static_cast<char>(b);
  return true;
}

bool OutputConverter::StepEscape(unsigned char b, std::string& out) {
  if (rawLength_ < EscapeParser::kMaxLength) raw_[rawLength_++] = static_cast<char>(b);
  switch (parser_.Feed(b)) {
    case EscapeParser::Answer::Partial:
      return true;
    case EscapeParser::Answer::Complete:
      state_ = State::Ground;
      FinishSequence(parser_.Sequence(),
                     std::string_view(raw_, static_cast<std::size_t>(rawLength_)), out);
      return true;
    case EscapeParser::Answer::NotASequence:
      state_ = State::Ground;
      // ESC with a byte that starts nothing (the pointer-mode header bar
      // starts with ESC FE ESC FE) would show as garbage: both are left out,
      // unless the byte is another ESC. A sequence cut off by a byte loses
      // what was read of it; the byte counts on its own.
      return parser_.Length() == 1 && b != kEscape;
  }
  return true;
}

void OutputConverter::FinishSequence(const EscapeSequence& s, std::string_view raw,
                                     std::string& out) {
  if (s.malformed) return;
  bool plain = s.IsPlainCsi();
  bool clear = plain && s.final == 'J' && s.parameterCount == 1 && s.parameters[0] == 2;
  if (encoding_ == TerminalEncoding::ShiftJis) {
    out.append(raw);
    if (!plain) return;
    switch (s.final) {
      case 'H':
      case 'f':
        screen_.MoveTo(s.Parameter(0, 1), s.Parameter(1, 1));
        break;
      case 'J':
        if (clear) {
          screen_.Clear();
          // The DOS console homed the cursor on a clear; terminals do not.
          out += "\x1b[H";
        }
        break;
      case 'm':
        screen_.SelectGraphicRendition(s.parameters.data(), s.parameterCount);
        break;
      default:
        break;
    }
    return;
  }
  if (!plain) return;
  switch (s.final) {
    case 'H':  // CUP - ECMA-48 8.3.21
    case 'f':  // HVP - ECMA-48 8.3.63
      MoveCursor(s.Parameter(0, 1), s.Parameter(1, 1), out);
      break;
    case 'J':  // ED - ECMA-48 8.3.39
      if (clear) {
        // The clear paints in the current pen (the terminal erases in its
        // background colour), so the plain pen gives the console's black.
        SyncPen(out);
        out += "\x1b[2J";
        if (!erasesInPen_) AppendBlanks(windowColumns_, windowRows_, out);
        out += "\x1b[H";
        screen_.Clear();
        cursorKnown_ = true;
      }
      break;
    case 'm':  // SGR - ECMA-48 8.3.117; written with the next character
      screen_.SelectGraphicRendition(s.parameters.data(), s.parameterCount);
      break;
    default:
      break;
  }
}

void OutputConverter::MoveCursor(int row, int column, std::string& out) {
  row = std::clamp(row, 1, kRows);
  column = std::clamp(column, 1, kColumns);
  bool already =
      cursorKnown_ && !screen_.WrapPending() && screen_.Row() == row && screen_.Column() == column;
  screen_.MoveTo(row, column);
  if (!already) MoveTo(row, column, out);
  cursorKnown_ = true;
}

void OutputConverter::SyncPen(std::string& out) {
  if (terminalPen_ && *terminalPen_ == screen_.CurrentPen()) return;
  terminalPen_ = screen_.CurrentPen();
  AppendPen(*terminalPen_, encoding_, depth_, out);
}

void OutputConverter::PutCharacter(char first, char second, int width, std::string& out) {
  if (encoding_ == TerminalEncoding::ShiftJis) {
    screen_.Put(first, second, width);
    out += first;
    if (width == 2) out += second;
    return;
  }
  SyncPen(out);
  ConsoleScreen::PutEffect effect = screen_.Put(first, second, width);
  // The terminal is made to do what the console did, without relying on
  // how it wraps or treats half of a wide character.
  if (effect.lastColumnBlanks == 2) out += "\b  ";
  if (effect.lastColumnBlanks == 1) out += ' ';
  if (effect.wrapped) out += "\r\n";
  if (effect.blankedLeft) out += "\b ";
  AppendConvertedCharacter(encoding_, first, second, width, effect.column, out);
  if (effect.blankedRight) {
    out += ' ';
    MoveToColumn(effect.column + width, out);
  }
}

void OutputConverter::Repaint(std::string& out) const {
  const Pen plain;
  Pen pen = plain;
  AppendPen(pen, encoding_, depth_, out);
  out += "\x1b[2J";
  // The plain blanks are drawn by the clear, or written by it here.
  if (!erasesInPen_ && encoding_ != TerminalEncoding::ShiftJis) {
    AppendBlanks(windowColumns_, windowRows_, out);
  }
  for (int row = 1; row <= kRows; ++row) {
    // Where the terminal's cursor is on this row; 0 before the first move.
    int at = 0;
    for (int column = 1; column <= kColumns; ++column) {
      const ScreenCell& cell = screen_.Cell(row, column);
      if (cell.part == ScreenCell::Part::RightHalf) continue;
      // The clear has drawn the plain blanks already.
      if (cell.bytes[0] == ' ' && cell.pen == plain) continue;
      int width = cell.part == ScreenCell::Part::Lead ? 2 : 1;
      if (at != column) MoveTo(row, column, out);
      if (cell.pen != pen) {
        pen = cell.pen;
        AppendPen(pen, encoding_, depth_, out);
      }
      if (encoding_ == TerminalEncoding::ShiftJis) {
        out.append(cell.bytes.data(), static_cast<std::size_t>(width));
      } else {
        AppendConvertedCharacter(encoding_, cell.bytes[0], cell.bytes[1], width, column, out);
      }
      // Past the last column the terminal holds the cursor there.
      at = column + width > kColumns ? 0 : column + width;
    }
  }
  MoveTo(screen_.Row(), screen_.Column(), out);
  // The pen the stream left the terminal with. A Shift-JIS terminal got the
  // game's own SGR as written, so its pen is the model's.
  std::optional<Pen> streamPen =
      encoding_ == TerminalEncoding::ShiftJis ? screen_.CurrentPen() : terminalPen_;
  if (streamPen && *streamPen != pen) AppendPen(*streamPen, encoding_, depth_, out);
}

void OutputConverter::SmallWindowNotice(int columns, int rows, std::string& out) const {
  // An ASCII x, one column on every terminal: terminals draw × one column
  // wide or two, and left a gap after it in the one.
  auto size = [](int c, int r) {
    return std::to_string(std::max(c, 0)) + "x" + std::to_string(std::max(r, 0));
  };
  const std::string lines[] = {
      "\x95\x4B\x97\x76 " + size(kColumns, kRows),         // 必要 80x24
      "\x8C\xBB\x8D\xDD " + size(columns, rows),           // 現在 60x20
      "\x89\xE6\x96\xCA\x82\xF0\x8D\x4C\x82\xB0\x82\xC4",  // 画面を広げて
      "\x82\xAD\x82\xBE\x82\xB3\x82\xA2",                  // ください
  };
  bool converted = encoding_ != TerminalEncoding::ShiftJis;
  if (converted) {
    AppendPen(Pen{}, encoding_, ColourDepth::Indexed16, out);
  } else {
    out += "\x1b[0m";
  }
  out += "\x1b[H\x1b[2J";
  if (converted && !erasesInPen_) {
    AppendBlanks(columns, rows, out);
    out += "\x1b[H";
  }
  int shown = std::clamp(rows, 1, static_cast<int>(std::size(lines)));
  for (int i = 0; i < shown; ++i) {
    if (i > 0) out += "\r\n";
    const std::string& line = lines[i];
    int column = 1;
    for (std::size_t k = 0; k < line.size();) {
      int width = IsTextLeadByte(static_cast<unsigned char>(line[k])) ? 2 : 1;
      // A line is cut where the window ends, never inside a character.
      if (column + width - 1 > std::max(columns, 1)) break;
      if (converted) {
        AppendConvertedCharacter(encoding_, line[k], width == 2 ? line[k + 1] : '\0', width, column,
                                 out);
      } else {
        out.append(line, k, static_cast<std::size_t>(width));
      }
      column += width;
      k += static_cast<std::size_t>(width);
    }
  }
}

}  // namespace ze
