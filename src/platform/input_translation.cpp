#include "platform/input_translation.h"

#include <cstdint>
#include <optional>

#include "platform/cp932.h"
#include "platform/euc_jp.h"
#include "platform/shift_jis.h"

namespace ze {
namespace {

constexpr char kEscape = 0x1B;
constexpr unsigned char kCtrlL = 0x0C;

// What the PC console sends after its NUL prefix.
constexpr char kUp = 'H';
constexpr char kDown = 'P';
constexpr char kLeft = 'K';
constexpr char kRight = 'M';
constexpr char kHome = 0x47;
constexpr char kEnd = 0x4F;
constexpr char kPageUp = 0x49;
constexpr char kPageDown = 0x51;
constexpr char kInsert = 0x52;
constexpr char kF1 = 0x3B;  // F1..F10 are 3B..44
// Every other key and sequence. The PC's own codes for F11 and F12 (85, 86)
// are Shift-JIS lead bytes, which would take the next key as their trail.
constexpr char kOtherKey = 0x01;
constexpr char kCtrlAt = 0x03;  // the PC's code for Ctrl-@ after its NUL

void Extended(std::string& keys, char code) {
  keys += '\0';
  keys += code;
}

char FunctionKey(int n) {
  return static_cast<char>(kF1 + n - 1);
}

// The CSI n ~ forms of VT220, xterm and rxvt (rxvt ends modified keys in
// $ ^ @ instead). Delete is handled by the caller.
char TildeKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return kHome;
    case 2:
      return kInsert;
    case 4:
    case 8:
      return kEnd;
    case 5:
      return kPageUp;
    case 6:
      return kPageDown;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return FunctionKey(n - 10);
  if (n >= 17 && n <= 21) return FunctionKey(n - 11);
  return kOtherKey;
}

// The final bytes that CSI and SS3 share for Home, End and F1 to F4.
std::optional<char> HomeEndOrFunctionKey(unsigned char final) {
  if (final == 'H') return kHome;
  if (final == 'F') return kEnd;
  if (final >= 'P' && final <= 'S') return FunctionKey(final - 'P' + 1);
  return std::nullopt;
}

std::optional<char> CursorKey(unsigned char final) {
  switch (final) {
    case 'A':
    case 'a':
      return kUp;
    case 'B':
    case 'b':
      return kDown;
    case 'C':
    case 'c':
      return kRight;
    case 'D':
    case 'd':
      return kLeft;
    default:
      return std::nullopt;
  }
}

std::optional<MouseReport> DecodeMouse(int code, bool released, int column, int row) {
  using Kind = MouseReport::Kind;
  using Button = MouseReport::Button;
  if (code < 0 || code >= 128) return std::nullopt;  // buttons 8 and up
  constexpr Button kByLowBits[] = {Button::Left, Button::Middle, Button::Right, Button::None};
  Button button = kByLowBits[code & 3];
  if (code & 64)
    return MouseReport{released ? Kind::Release : Kind::Press, Button::Wheel, column, row};
  if (code & 32) return MouseReport{Kind::Motion, button, column, row};
  if (released || button == Button::None) return MouseReport{Kind::Release, button, column, row};
  return MouseReport{Kind::Press, button, column, row};
}

}  // namespace

InputTranslator::InputTranslator(TerminalEncoding encoding) : encoding_(encoding) {}

void InputTranslator::Feed(std::string_view bytes, std::string& keys,
                           std::vector<MouseReport>& mice) {
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    while (!Step(b, keys, mice)) {
    }
  }
}

bool InputTranslator::Pending() const {
  return state_ != State::Ground;
}

bool InputTranslator::TakeRepaintRequest() {
  bool requested = repaintRequested_;
  repaintRequested_ = false;
  return requested;
}

void InputTranslator::Flush(std::string& keys) {
  // Only ESC alone and ESC with one more byte are keys typed by a person (ESC
  // and Alt with a key); a longer cut sequence is a key or report that lost
  // its end, and is dropped like a cut character.
  if (state_ == State::Escape) {
    keys += kEscape;
  } else if (state_ == State::Sequence && parser_.Length() == 2) {
    keys += kEscape;
    keys += static_cast<char>(parser_.Sequence().introducer);
  }
  utf8_.Reset();
  eucJp_.Reset();
  state_ = State::Ground;
}

bool InputTranslator::Step(unsigned char b, std::string& keys, std::vector<MouseReport>& mice) {
  switch (state_) {
    case State::Ground:
      return StepGround(b, keys);
    case State::Utf8:
      return StepUtf8(b, keys);
    case State::EucJp:
      return StepEucJp(b, keys);
    case State::ShiftJisTrail:
      state_ = State::Ground;
      if (IsTrailByte(b)) {
        keys += static_cast<char>(lead_);
        keys += static_cast<char>(b);
        return true;
      }
      // A lead byte without its trail would take the next key as its trail.
      return false;
    case State::Escape:
      if (b == '[' || b == 'O') {
        parser_.BeginBody(b);
        state_ = State::Sequence;
        return true;
      }
      // ESC and another byte: ESC, then the key itself (Alt with a key, or
      // the console's ESC and one more key). A second ESC waits in turn.
      keys += kEscape;
      if (b == kEscape) return true;
      state_ = State::Ground;
      return false;
    case State::Sequence:
      return StepSequence(b, keys, mice);
    case State::LinuxFunction:
      state_ = State::Ground;
      if (b >= 'A' && b <= 'E') {
        Extended(keys, FunctionKey(b - 'A' + 1));
        return true;
      }
      if (b >= 0x40 && b <= 0x7E) {
        Extended(keys, kOtherKey);
        return true;
      }
      return false;
    case State::X10Mouse:
      // Raw bytes, not characters: they may be anything from 00 to FF.
      mouse_[static_cast<std::size_t>(mouseBytes_)] = b;
      if (++mouseBytes_ == 3) {
        state_ = State::Ground;
        FinishX10(mice);
      }
      return true;
  }
  return true;
}

bool InputTranslator::StepGround(unsigned char b, std::string& keys) {
  if (b == 0x00) {
    Extended(keys, kCtrlAt);
  } else if (b == kEscape) {
    state_ = State::Escape;
  } else if (b == kCtrlL) {
    repaintRequested_ = true;
  } else if (b == 0x7F || b == 0x08) {
    keys += '\x08';
  } else if (b < 0x80) {
    keys += static_cast<char>(b);
  } else if (encoding_ == TerminalEncoding::EucJp) {
    // A byte that starts no character is left out.
    if (eucJp_.Feed(b) == EucJpDecoder::Answer::Partial) state_ = State::EucJp;
  } else if (encoding_ == TerminalEncoding::ShiftJis) {
    if (IsKeyLeadByte(b)) {
      lead_ = b;
      state_ = State::ShiftJisTrail;
    } else {
      keys += static_cast<char>(b);
    }
  } else {
    // A byte that starts no character is left out.
    if (utf8_.Feed(b) == Utf8Decoder::Answer::Partial) state_ = State::Utf8;
  }
  return true;
}

bool InputTranslator::StepUtf8(unsigned char b, std::string& keys) {
  switch (utf8_.Feed(b)) {
    case Utf8Decoder::Answer::Partial:
      return true;
    case Utf8Decoder::Answer::Complete:
      state_ = State::Ground;
      FinishUtf8(keys);
      return true;
    default:
      state_ = State::Ground;
      return false;
  }
}

bool InputTranslator::StepEucJp(unsigned char b, std::string& keys) {
  switch (eucJp_.Feed(b)) {
    case EucJpDecoder::Answer::Partial:
      return true;
    case EucJpDecoder::Answer::Complete:
      state_ = State::Ground;
      // The half-width katakana arrive as their byte, JIS X 0208 as the
      // double-byte code it has in Shift-JIS.
      AppendCp932(eucJp_.Code(), keys);
      return true;
    case EucJpDecoder::Answer::Cut:
      state_ = State::Ground;
      return false;
    case EucJpDecoder::Answer::NoCode:
      // A character without a Shift-JIS code (JIS X 0212, say) is still a
      // key, as on UTF-8.
      state_ = State::Ground;
      keys += kGetaMarkBytes;
      return true;
    default:
      state_ = State::Ground;
      return true;
  }
}

void InputTranslator::FinishUtf8(std::string& keys) {
  std::optional<std::uint16_t> code = EncodeCp932(utf8_.Character());
  // One printable byte or one double-byte character; never a control, and
  // never a lone byte the keyboard would take for a lead byte.
  bool usable = code && ((*code >= 0x20 && *code <= 0x7E) || (*code >= 0xA1 && *code <= 0xDF) ||
                         (*code > 0xFF && IsKeyLeadByte(static_cast<unsigned char>(*code >> 8))));
  if (usable) {
    AppendCp932(*code, keys);
  } else {
    keys += kGetaMarkBytes;
  }
}

bool InputTranslator::StepSequence(unsigned char b, std::string& keys,
                                   std::vector<MouseReport>& mice) {
  const EscapeSequence& s = parser_.Sequence();
  // The input forms that are no control sequences, taken before the parser.
  if (s.introducer == '[' && parser_.Length() == 2 && (b == 'M' || b == '[')) {
    mouseBytes_ = 0;
    state_ = b == 'M' ? State::X10Mouse : State::LinuxFunction;
    return true;
  }
  if (s.introducer == '[' && b == '$' && s.leader == 0 && s.intermediateCount == 0 &&
      s.parameterCount == 1 && !s.malformed) {
    // rxvt ends Shift-modified keys in $, which is otherwise an
    // intermediate byte (as in the mode reports CSI ? n ; m $ y).
    state_ = State::Ground;
    EscapeSequence key = s;
    key.final = '$';
    FinishCsi(key, keys, mice);
    return true;
  }
  switch (parser_.Feed(b)) {
    case EscapeParser::Answer::Partial:
      return true;
    case EscapeParser::Answer::Complete:
      state_ = State::Ground;
      // Too long to be a key or a report: skipped whole.
      if (parser_.Length() > EscapeParser::kMaxLength) return true;
      if (s.introducer == '[') {
        FinishCsi(s, keys, mice);
      } else {
        FinishSs3(s, keys);
      }
      return true;
    case EscapeParser::Answer::NotASequence:
      // Cut off by a byte that belongs to no sequence.
      state_ = State::Ground;
      if (parser_.Length() == 2) {
        keys += kEscape;
        keys += static_cast<char>(s.introducer);
      }
      return false;
  }
  return true;
}

void InputTranslator::FinishCsi(const EscapeSequence& s, std::string& keys,
                                std::vector<MouseReport>& mice) {
  const unsigned char final = s.final;
  bool other = s.intermediateCount > 0 || s.malformed;
  if (s.leader == '<' && (final == 'M' || final == 'm') && !other) {
    if (s.parameterCount == 3) {
      if (auto report =
              DecodeMouse(s.Parameter(0, 0), final == 'm', s.Parameter(1, 0), s.Parameter(2, 0))) {
        mice.push_back(*report);
      }
    }
    return;
  }
  if (s.leader != 0 || other) {
    Extended(keys, kOtherKey);
    return;
  }
  if (final == 'M' && s.parameterCount == 3) {
    // urxvt's decimal form: the button code plus 32, then column and row.
    if (auto report =
            DecodeMouse(s.Parameter(0, 0) - 32, false, s.Parameter(1, 0), s.Parameter(2, 0))) {
      mice.push_back(*report);
    }
    return;
  }
  if (auto cursor = CursorKey(final); cursor && (final <= 'Z' || s.parameterCount == 0)) {
    Extended(keys, *cursor);
    return;
  }
  if (auto key = HomeEndOrFunctionKey(final)) {
    Extended(keys, *key);
    return;
  }
  switch (final) {
    case '~':
    case '^':
    case '@':
    case '$':
      if (s.Parameter(0, 0) == 3) {
        keys += '\x7F';  // Delete, read by the keyboard as ESC
      } else {
        Extended(keys, TildeKey(s.Parameter(0, 0)));
      }
      return;
    default:
      Extended(keys, kOtherKey);
      return;
  }
}

void InputTranslator::FinishSs3(const EscapeSequence& s, std::string& keys) {
  const unsigned char final = s.final;
  if (s.leader != 0 || s.intermediateCount > 0 || s.malformed) {
    Extended(keys, kOtherKey);
    return;
  }
  if (auto cursor = CursorKey(final)) {
    Extended(keys, *cursor);
    return;
  }
  // The numeric keypad in application mode: its digits are the cells.
  if (final >= 'p' && final <= 'y') {
    keys += static_cast<char>('0' + (final - 'p'));
    return;
  }
  if (auto key = HomeEndOrFunctionKey(final)) {
    Extended(keys, *key);
    return;
  }
  // The keypad's other keys in application mode: Enter and the operators.
  constexpr struct {
    unsigned char final;
    char key;
  } kKeypad[] = {{'M', '\r'}, {'j', '*'}, {'k', '+'}, {'l', ','},
                 {'m', '-'},  {'n', '.'}, {'o', '/'}, {'X', '='}};
  for (const auto& k : kKeypad) {
    if (k.final == final) {
      keys += k.key;
      return;
    }
  }
  Extended(keys, kOtherKey);
}

void InputTranslator::FinishX10(std::vector<MouseReport>& mice) {
  // Each byte is its value plus 32. A coordinate too large for the form
  // arrives as a byte below 33; it lies beyond column and row 223.
  auto coordinate = [](unsigned char byte) { return byte > 32 ? byte - 32 : 224; };
  if (auto report =
          DecodeMouse(mouse_[0] - 32, false, coordinate(mouse_[1]), coordinate(mouse_[2]))) {
    mice.push_back(*report);
  }
}

}  // namespace ze
