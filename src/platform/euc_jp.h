// EUC-JP, the traditional encoding of Japanese Unix terminals, as Shift-JIS
// (code page 932) codes: JIS X 0208 in two bytes A1..FE each, the half-width
// katakana as SS2 (8E) and their byte. The rows CP932 adds to JIS X 0208
// (the NEC row 13, the NEC-selected IBM rows, the user-defined and IBM rows)
// and JIS X 0212 (SS3, 8F) have no place in the other encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ze {

// The geta mark 〓 in EUC-JP, for what EUC-JP cannot carry.
constexpr std::string_view kEucJpGetaMark = "\xA2\xAE";

// The EUC-JP bytes of a CP932 code (a single byte, or lead times 256 plus
// trail), written to out; gives how many, 0 when EUC-JP cannot carry it. A
// character of the CP932 rows that has a JIS X 0208 code as well is written
// with that one.
std::size_t EncodeEucJp(std::uint16_t code, char (&out)[2]);

// EUC-JP read one byte at a time.
class EucJpDecoder {
 public:
  enum class Answer {
    Partial,   // the byte belongs to a character not complete yet
    Complete,  // the byte ends a character: Code() gives its CP932 code
    NoCode,    // the byte ends a character that CP932 lacks
    Invalid,   // the byte starts no character: it is left out
    Cut,       // the byte does not continue the character begun: the
               // Length() bytes of that one are lost, and the byte must be
               // fed again
  };

  Answer Feed(unsigned char b);

  bool Pending() const { return needed_ > 0; }
  int Length() const { return length_; }
  std::uint16_t Code() const { return code_; }
  void Reset();

 private:
  unsigned char bytes_[3] = {};
  int length_ = 0;
  int needed_ = 0;
  std::uint16_t code_ = 0;
};

// Shift-JIS text as EUC-JP; what EUC-JP cannot carry becomes the geta mark
// A2 AE.
std::string ShiftJisToEucJp(std::string_view sjis);

}  // namespace ze
