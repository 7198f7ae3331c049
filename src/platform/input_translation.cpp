#include "platform/input_translation.h"

#include <iconv.h>

#include <optional>

namespace ze {
namespace {

// Longer than any key or mouse report; a CSI beyond this is skipped.
constexpr int kCsiLimit = 64;
// Terminal replies (title, colours, capabilities) fit well within this.
constexpr int kStringLimit = 256;
constexpr int kParameterLimit = 1000000;

constexpr char kEscape = 0x1B;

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

struct InputTranslator::Codec {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  Codec() : cd(iconv_open("CP932", "UTF-8")) {}
  ~Codec() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;
};

InputTranslator::InputTranslator(TerminalEncoding encoding) : encoding_(encoding) {
  if (encoding_ == TerminalEncoding::Utf8) codec_ = std::make_unique<Codec>();
}

InputTranslator::~InputTranslator() = default;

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

void InputTranslator::Flush(std::string& keys, std::vector<MouseReport>&) {
  // Only ESC alone and ESC with one more byte are keys typed by a person (ESC
  // and Alt with a key); a longer cut sequence is a key or report that lost
  // its end, and is dropped like a cut character.
  switch (state_) {
    case State::Escape:
      keys += kEscape;
      break;
    case State::Csi:
    case State::Ss3:
    case State::String:
      if (length_ == 2) {
        keys += kEscape;
        keys += static_cast<char>(introducer_);
      }
      break;
    default:
      break;
  }
  state_ = State::Ground;
}

bool InputTranslator::Step(unsigned char b, std::string& keys, std::vector<MouseReport>& mice) {
  switch (state_) {
    case State::Ground:
      return StepGround(b, keys);
    case State::Utf8:
      return StepUtf8(b, keys);
    case State::ShiftJisTrail:
      state_ = State::Ground;
      if ((b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC)) {
        keys += static_cast<char>(lead_);
        keys += static_cast<char>(b);
        return true;
      }
      // A lead byte without its trail would take the next key as its trail.
      return false;
    case State::Escape:
      switch (b) {
        case '[':
        case 'O':
          StartSequence(b == '[' ? State::Csi : State::Ss3);
          introducer_ = b;
          return true;
        case 'P':
        case ']':
        case 'X':
        case '^':
        case '_':
          StartSequence(State::String);
          introducer_ = b;
          return true;
        case kEscape:
          keys += kEscape;
          return true;
        default:
          // Alt with a key: ESC, then the key itself.
          keys += kEscape;
          state_ = State::Ground;
          return false;
      }
    case State::Csi:
      return StepCsi(b, keys, mice);
    case State::CsiOverlong:
      if (b >= 0x20 && b <= 0x3F) return true;
      state_ = State::Ground;
      return b >= 0x40 && b <= 0x7E;
    case State::Ss3:
      return StepSs3(b, keys);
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
      mouse_[static_cast<std::size_t>(length_ - 3)] = b;
      if (++length_ == 6) {
        state_ = State::Ground;
        FinishX10(mice);
      }
      return true;
    case State::String:
    case State::StringEscape:
      return StepString(b, keys);
  }
  return true;
}

bool InputTranslator::StepGround(unsigned char b, std::string& keys) {
  if (b == 0x00) {
    Extended(keys, kCtrlAt);
  } else if (b == kEscape) {
    state_ = State::Escape;
  } else if (b == 0x7F || b == 0x08) {
    keys += '\x08';
  } else if (b < 0x80) {
    keys += static_cast<char>(b);
  } else if (encoding_ == TerminalEncoding::ShiftJis) {
    if ((b >= 0x81 && b <= 0x9F) || b >= 0xE0) {
      lead_ = b;
      state_ = State::ShiftJisTrail;
    } else {
      keys += static_cast<char>(b);
    }
  } else {
    // The ranges of the second byte exclude overlong forms, surrogates and
    // code points past 10FFFF.
    nextLow_ = 0x80;
    nextHigh_ = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      utf8Needed_ = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      utf8Needed_ = 2;
      if (b == 0xE0) nextLow_ = 0xA0;
      if (b == 0xED) nextHigh_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      utf8Needed_ = 3;
      if (b == 0xF0) nextLow_ = 0x90;
      if (b == 0xF4) nextHigh_ = 0x8F;
    } else {
      return true;  // a continuation byte or a byte UTF-8 never uses
    }
    utf8_[0] = static_cast<char>(b);
    utf8Length_ = 1;
    state_ = State::Utf8;
  }
  return true;
}

bool InputTranslator::StepUtf8(unsigned char b, std::string& keys) {
  if (b < nextLow_ || b > nextHigh_) {
    state_ = State::Ground;
    return false;
  }
  utf8_[static_cast<std::size_t>(utf8Length_++)] = static_cast<char>(b);
  nextLow_ = 0x80;
  nextHigh_ = 0xBF;
  if (--utf8Needed_ == 0) {
    state_ = State::Ground;
    FinishUtf8(keys);
  }
  return true;
}

void InputTranslator::FinishUtf8(std::string& keys) {
  char out[8];
  char* in = utf8_.data();
  std::size_t inLeft = static_cast<std::size_t>(utf8Length_);
  char* o = out;
  std::size_t outLeft = sizeof out;
  bool converted = false;
  if (codec_ && codec_->cd != reinterpret_cast<iconv_t>(-1)) {
    converted = iconv(codec_->cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1) &&
                inLeft == 0;
    if (!converted) iconv(codec_->cd, nullptr, nullptr, nullptr, nullptr);
  }
  std::size_t n = sizeof out - outLeft;
  auto first = static_cast<unsigned char>(out[0]);
  // One printable byte or one double-byte character; never a control, and
  // never a lone byte the keyboard would take for a lead byte.
  bool usable =
      converted &&
      ((n == 1 && ((first >= 0x20 && first <= 0x7E) || (first >= 0xA1 && first <= 0xDF))) ||
       (n == 2 && ((first >= 0x81 && first <= 0x9F) || first >= 0xE0)));
  if (usable) {
    keys.append(out, n);
  } else {
    keys += "\x81\xAC";  // 〓
  }
}

void InputTranslator::StartSequence(State state) {
  state_ = state;
  length_ = 2;
  parameters_.fill(0);
  parameterCount_ = 0;
  private_ = 0;
  intermediate_ = false;
  skipping_ = false;
}

void InputTranslator::AddParameterByte(unsigned char b) {
  if (b >= '0' && b <= '9') {
    if (parameterCount_ == 0) parameterCount_ = 1;
    if (parameterCount_ <= static_cast<int>(parameters_.size())) {
      int& p = parameters_[static_cast<std::size_t>(parameterCount_ - 1)];
      if (p < kParameterLimit) p = p * 10 + (b - '0');
    }
  } else if (b == ';' || b == ':') {
    if (parameterCount_ == 0) parameterCount_ = 1;
    if (parameterCount_ < kCsiLimit) ++parameterCount_;
  } else if (length_ == 3) {
    private_ = b;  // < = > ? right after the introducer
  } else {
    intermediate_ = true;  // misplaced: no key has this form
  }
}

int InputTranslator::Parameter(int i) const {
  return i < parameterCount_ && i < static_cast<int>(parameters_.size())
             ? parameters_[static_cast<std::size_t>(i)]
             : 0;
}

bool InputTranslator::StepCsi(unsigned char b, std::string& keys, std::vector<MouseReport>& mice) {
  if (b < 0x20 || b > 0x7E) {
    // Not part of any sequence: the sequence is cut off here.
    state_ = State::Ground;
    if (length_ == 2) {
      keys += kEscape;
      keys += '[';
    }
    return false;
  }
  if (++length_ > kCsiLimit) {
    state_ = b >= 0x40 ? State::Ground : State::CsiOverlong;
    return true;
  }
  if (length_ == 3 && b == 'M') {
    state_ = State::X10Mouse;
    return true;
  }
  if (length_ == 3 && b == '[') {
    state_ = State::LinuxFunction;
    return true;
  }
  if (b >= 0x30 && b <= 0x3F) {
    AddParameterByte(b);
  } else if (b <= 0x2F) {
    // rxvt ends Shift-modified keys in $, which is otherwise an
    // intermediate byte (as in the mode reports CSI ? n ; m $ y).
    if (b == '$' && private_ == 0 && !intermediate_ && parameterCount_ == 1) {
      state_ = State::Ground;
      FinishCsi(b, keys, mice);
    } else {
      intermediate_ = true;
    }
  } else {
    state_ = State::Ground;
    FinishCsi(b, keys, mice);
  }
  return true;
}

void InputTranslator::FinishCsi(unsigned char final, std::string& keys,
                                std::vector<MouseReport>& mice) {
  if (private_ == '<' && (final == 'M' || final == 'm') && !intermediate_) {
    if (parameterCount_ == 3) {
      if (auto report = DecodeMouse(Parameter(0), final == 'm', Parameter(1), Parameter(2))) {
        mice.push_back(*report);
      }
    }
    return;
  }
  if (private_ != 0 || intermediate_) {
    Extended(keys, kOtherKey);
    return;
  }
  if (final == 'M' && parameterCount_ == 3) {
    // urxvt's decimal form: the button code plus 32, then column and row.
    if (auto report = DecodeMouse(Parameter(0) - 32, false, Parameter(1), Parameter(2))) {
      mice.push_back(*report);
    }
    return;
  }
  if (auto cursor = CursorKey(final); cursor && (final <= 'Z' || parameterCount_ == 0)) {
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
      if (Parameter(0) == 3) {
        keys += '\x7F';  // Delete, read by the keyboard as ESC
      } else {
        Extended(keys, TildeKey(Parameter(0)));
      }
      return;
    default:
      Extended(keys, kOtherKey);
      return;
  }
}

bool InputTranslator::StepSs3(unsigned char b, std::string& keys) {
  if (b < 0x20 || b > 0x7E) {
    state_ = State::Ground;
    if (length_ == 2) {
      keys += kEscape;
      keys += 'O';
    }
    return false;
  }
  if (++length_ > kCsiLimit) {
    state_ = b >= 0x40 ? State::Ground : State::CsiOverlong;
    return true;
  }
  if (b >= 0x30 && b <= 0x3F) {
    AddParameterByte(b);
    if (private_ != 0) intermediate_ = true;
  } else if (b <= 0x2F) {
    intermediate_ = true;
  } else {
    state_ = State::Ground;
    FinishSs3(b, keys);
  }
  return true;
}

void InputTranslator::FinishSs3(unsigned char final, std::string& keys) {
  if (intermediate_) {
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

bool InputTranslator::StepString(unsigned char b, std::string& keys) {
  if (state_ == State::StringEscape) {
    if (b != '\\') {
      // The string was cut off by a new escape sequence.
      state_ = State::Escape;
      return false;
    }
  } else if (b == kEscape) {
    state_ = State::StringEscape;
    return true;
  } else if (b != 0x07) {
    if (++length_ > kStringLimit) {
      length_ = kStringLimit;
      skipping_ = true;
    }
    return true;
  }
  // Ended by BEL or ESC backslash.
  state_ = State::Ground;
  if (!skipping_) Extended(keys, kOtherKey);
  return true;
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
