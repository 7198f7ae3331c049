/*
 * Decodes UTF-8 through a small state machine and writes code points back as UTF-8. Between calls
 * it keeps the bits gathered, the bytes still due and the range allowed for the next one, so input
 * may break off after any byte.
 */
#include "platform/utf8.h"

namespace ze {

Utf8Decoder::Answer Utf8Decoder::Feed(unsigned char b) {
  if (needed_ > 0) {
    // length_ is left as it was, so after E3 81 then 41 the answer is Cut with Length() 2.
    if (b < nextLow_ || b > nextHigh_) {
      needed_ = 0;
      return Answer::Cut;
    }
    // E3 81 82 gathers 3, then C1, then 3042.
    character_ = character_ << 6 | (b & 0x3Fu);
    ++length_;
    nextLow_ = 0x80;
    nextHigh_ = 0xBF;
    return --needed_ == 0 ? Answer::Complete : Answer::Partial;
  }
  length_ = 1;
  if (b < 0x80) {
    character_ = b;
    return Answer::Complete;
  }
  // The ranges of the second byte exclude overlong forms, surrogates and
  // code points past 10FFFF.
  nextLow_ = 0x80;
  nextHigh_ = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    needed_ = 1;
    character_ = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    needed_ = 2;
    character_ = b & 0x0Fu;
    if (b == 0xE0) nextLow_ = 0xA0;
    if (b == 0xED) nextHigh_ = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    needed_ = 3;
    character_ = b & 0x07u;
    if (b == 0xF0) nextLow_ = 0x90;
    if (b == 0xF4) nextHigh_ = 0x8F;
  } else {
    length_ = 0;
    return Answer::Invalid;
  }
  return Answer::Partial;
}

void Utf8Decoder::Reset() {
  needed_ = 0;
  length_ = 0;
}

// Every longer form ends in the same low six bits: 3042 becomes E3 81 82.
void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
    return;
  }
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else {
    if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    }
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
}

}  // namespace ze
