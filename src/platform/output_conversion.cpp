#include "platform/output_conversion.h"

#include <iconv.h>

#include <algorithm>

#include "platform/char_width.h"

namespace ze {
namespace {

// Longer than any sequence the game writes; a CSI beyond this is skipped.
constexpr std::size_t kSequenceLimit = 64;
constexpr int kPositionLimit = 9999;
constexpr char kEscape = 0x1B;

bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

bool IsTrailByte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

int Clamp(int v) {
  return std::clamp(v, 1, kPositionLimit);
}

// The code point of one well-formed UTF-8 character.
char32_t DecodeUtf8(const char* s, std::size_t n) {
  auto b = [s](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(s[i])); };
  switch (n) {
    case 1:
      return b(0);
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

void MoveToColumn(int column, std::string& out) {
  out += "\x1b[";
  out += std::to_string(column);
  out += 'G';
}

}  // namespace

struct OutputConverter::Codec {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  Codec() : cd(iconv_open("UTF-8", "CP932")) {}
  ~Codec() {
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;
};

OutputConverter::OutputConverter(TerminalEncoding encoding) : encoding_(encoding) {
  if (encoding_ == TerminalEncoding::Utf8) codec_ = std::make_unique<Codec>();
  sequence_.reserve(kSequenceLimit + 1);
}

OutputConverter::~OutputConverter() = default;

std::string OutputConverter::Convert(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    while (!Step(b, out)) {
    }
  }
  return out;
}

bool OutputConverter::Step(unsigned char b, std::string& out) {
  switch (state_) {
    case State::Ground:
      return StepGround(b, out);
    case State::Lead:
      state_ = State::Ground;
      if (IsTrailByte(b)) {
        const char pair[] = {static_cast<char>(lead_), static_cast<char>(b)};
        PutCharacter(pair, 2, out);
        return true;
      }
      // A lead byte without its trail: shown as one column it cannot fill.
      if (encoding_ == TerminalEncoding::Utf8) {
        out += '?';
      } else {
        out += static_cast<char>(lead_);
      }
      Advance(1);
      return false;
    case State::Escape:
      if (b == kEscape) return true;  // the earlier ESC led nowhere
      if (b == '[') {
        sequence_ += '[';
        state_ = State::Csi;
        return true;
      }
      if (b >= 0x20 && b <= 0x2F) {
        sequence_ += static_cast<char>(b);
        state_ = State::EscIntermediate;
        return true;
      }
      state_ = State::Ground;
      // ESC with a byte no terminal knows (the pointer-mode header bar starts
      // with ESC FE ESC FE) would show as garbage: both bytes are left out.
      if (b < 0x30 || b > 0x7E) return true;
      out += kEscape;
      out += static_cast<char>(b);
      switch (b) {
        case '7':
          savedRow_ = row_;
          savedColumn_ = column_;
          break;
        case '8':
          row_ = savedRow_;
          column_ = savedColumn_;
          break;
        case 'c':
          row_ = column_ = 1;
          break;
        case 'D':
          row_ = Clamp(row_ + 1);
          break;
        case 'E':
          row_ = Clamp(row_ + 1);
          column_ = 1;
          break;
        case 'M':
          row_ = Clamp(row_ - 1);
          break;
        default:
          break;
      }
      return true;
    case State::EscIntermediate:
      if (b >= 0x20 && b <= 0x2F && sequence_.size() < kSequenceLimit) {
        sequence_ += static_cast<char>(b);
        return true;
      }
      state_ = State::Ground;
      if (b >= 0x30 && b <= 0x7E) {
        out += sequence_;
        out += static_cast<char>(b);
        return true;
      }
      return false;
    case State::Csi:
      if (b >= 0x20 && b <= 0x3F) {
        sequence_ += static_cast<char>(b);
        if (sequence_.size() > kSequenceLimit) state_ = State::CsiOverlong;
        return true;
      }
      state_ = State::Ground;
      if (b >= 0x40 && b <= 0x7E) {
        sequence_ += static_cast<char>(b);
        FinishCsi(b, out);
        return true;
      }
      return false;  // cut off: what was read of it is left out
    case State::CsiOverlong:
      if (b >= 0x20 && b <= 0x3F) return true;
      state_ = State::Ground;
      return b >= 0x40 && b <= 0x7E;
  }
  return true;
}

bool OutputConverter::StepGround(unsigned char b, std::string& out) {
  if (b == kEscape) {
    sequence_.assign(1, kEscape);
    state_ = State::Escape;
    return true;
  }
  if (IsLeadByte(b)) {
    lead_ = b;
    state_ = State::Lead;
    return true;
  }
  if (b >= 0xA1 && b <= 0xDF) {
    const char kana = static_cast<char>(b);
    PutCharacter(&kana, 1, out);
    return true;
  }
  if (b >= 0x80) {
    // 80, A0 and FD..FF are no characters in CP932.
    out += encoding_ == TerminalEncoding::Utf8 ? '?' : static_cast<char>(b);
    Advance(1);
    return true;
  }
  out += static_cast<char>(b);
  switch (b) {
    case '\r':
      column_ = 1;
      break;
    case '\n':
      row_ = Clamp(row_ + 1);
      break;
    case '\b':
      column_ = Clamp(column_ - 1);
      break;
    case '\t':
      column_ = Clamp((column_ - 1) / 8 * 8 + 9);
      break;
    default:
      if (b >= 0x20 && b < 0x7F) Advance(1);
      break;
  }
  return true;
}

void OutputConverter::FinishCsi(unsigned char final, std::string& out) {
  out += sequence_;
  // Only plain parameters move the cursor in a way followed here; private
  // and intermediate forms pass without being looked at.
  std::string_view body(sequence_);
  body = body.substr(2, body.size() - 3);
  int parameters[2] = {0, 0};
  std::size_t count = 0;
  for (char c : body) {
    if (c >= '0' && c <= '9') {
      if (count < 2 && parameters[count] < kPositionLimit) {
        parameters[count] = parameters[count] * 10 + (c - '0');
      }
    } else if (c == ';') {
      ++count;
    } else {
      return;
    }
  }
  auto orOne = [](int v) { return v == 0 ? 1 : v; };
  int n = orOne(parameters[0]);
  switch (final) {
    case 'H':
    case 'f':
      row_ = Clamp(n);
      column_ = Clamp(orOne(parameters[1]));
      break;
    case 'G':
    case '`':
      column_ = Clamp(n);
      break;
    case 'd':
      row_ = Clamp(n);
      break;
    case 'A':
      row_ = Clamp(row_ - n);
      break;
    case 'B':
      row_ = Clamp(row_ + n);
      break;
    case 'C':
      column_ = Clamp(column_ + n);
      break;
    case 'D':
      column_ = Clamp(column_ - n);
      break;
    case 'E':
      row_ = Clamp(row_ + n);
      column_ = 1;
      break;
    case 'F':
      row_ = Clamp(row_ - n);
      column_ = 1;
      break;
    case 'J':
      // Today's terminals clear without moving the cursor; the DOS console
      // homed it, and the title screen draws on from there.
      if (parameters[0] == 2) {
        out += "\x1b[H";
        row_ = column_ = 1;
      }
      break;
    case 's':
      savedRow_ = row_;
      savedColumn_ = column_;
      break;
    case 'u':
      row_ = savedRow_;
      column_ = savedColumn_;
      break;
    default:
      break;
  }
}

void OutputConverter::PutCharacter(const char* sjis, int width, std::string& out) {
  if (encoding_ == TerminalEncoding::ShiftJis) {
    out.append(sjis, static_cast<std::size_t>(width));
    Advance(width);
    return;
  }
  char utf8[8];
  char* in = const_cast<char*>(sjis);
  std::size_t inLeft = static_cast<std::size_t>(width);
  char* o = utf8;
  std::size_t outLeft = sizeof utf8;
  bool converted = false;
  if (codec_->cd != reinterpret_cast<iconv_t>(-1)) {
    converted = iconv(codec_->cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1) &&
                inLeft == 0 && outLeft < sizeof utf8;
    if (!converted) iconv(codec_->cd, nullptr, nullptr, nullptr, nullptr);
  }
  if (!converted) {
    out.append(static_cast<std::size_t>(width), '?');
    Advance(width);
    return;
  }
  std::size_t n = sizeof utf8 - outLeft;
  if (width == 2 && !IsWideCharacter(DecodeUtf8(utf8, n))) {
    int first = column_;
    out += "  ";
    MoveToColumn(first, out);
    out.append(utf8, n);
    MoveToColumn(Clamp(first + 2), out);
  } else {
    out.append(utf8, n);
  }
  Advance(width);
}

void OutputConverter::Advance(int columns) {
  column_ = Clamp(column_ + columns);
}

}  // namespace ze
