// UTF-8 read one byte at a time, for the keys as they arrive and for the
// command line and the environment alike, and written.
#pragma once

#include <string>

namespace ze {

class Utf8Decoder {
 public:
  enum class Answer {
    Partial,   // the byte belongs to a character not complete yet
    Complete,  // the byte ends a character: Character() gives it
    Invalid,   // the byte starts no character (a stray continuation byte,
               // C0, C1, F5..FF): it is left out
    Cut,       // the byte does not continue the character begun (an overlong
               // form, a surrogate, past 10FFFF, or another character): the
               // Length() bytes of that one are lost, and the byte must be
               // fed again
  };

  Answer Feed(unsigned char b);

  // True while a character is begun and not complete.
  bool Pending() const { return needed_ > 0; }
  // The bytes of the character begun so far.
  int Length() const { return length_; }
  char32_t Character() const { return character_; }
  // Forgets a character begun.
  void Reset();

 private:
  char32_t character_ = 0;
  int length_ = 0;
  int needed_ = 0;
  // The range of the next byte; narrower than 80..BF after some first bytes.
  unsigned char nextLow_ = 0x80;
  unsigned char nextHigh_ = 0xBF;
};

// Appends the UTF-8 form of a code point (below 110000, no surrogate).
void AppendUtf8(char32_t c, std::string& out);

}  // namespace ze
