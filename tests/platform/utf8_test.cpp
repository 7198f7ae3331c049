/*
 * Feeds byte strings to Utf8Decoder and compares its answers with a readable transcript, then
 * checks that what AppendUtf8 writes decodes to the same character. Decode is the driver for the
 * first part: it turns answers into text and repeats a byte after a cut.
 */
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace ze {
namespace {

// What the decoder makes of bytes: each character as U+hex, each byte left
// out as "?", each cut character as "cut" (its byte then fed again).
std::string Decode(const std::string& bytes) {
  Utf8Decoder decoder;
  std::string out;
  // The index moves only at the end of the body: after Cut the byte that broke the sequence was
  // not used and must be fed again. With E3 81 41 the third byte gives "cut2", and its second
  // feeding gives U+41.
  for (std::size_t i = 0; i < bytes.size();) {
    auto answer = decoder.Feed(static_cast<unsigned char>(bytes[i]));
    if (answer == Utf8Decoder::Answer::Cut) {
      out += "cut" + std::to_string(decoder.Length()) + ' ';
      continue;
    }
    if (answer == Utf8Decoder::Answer::Invalid) out += "? ";
    if (answer == Utf8Decoder::Answer::Complete) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "U+%X ", static_cast<unsigned>(decoder.Character()));
      out += buffer;
    }
    ++i;
  }
  if (decoder.Pending()) out += "pending" + std::to_string(decoder.Length());
  return out;
}

TEST(Utf8, DecodesWellFormedAndRejectsTheRest) {
  const struct {
    std::string bytes;
    std::string decoded;
  } cases[] = {
      {"A", "U+41 "},
      {"\xC2\x80", "U+80 "},
      {"\xDF\xBF", "U+7FF "},
      {"\xE0\xA0\x80", "U+800 "},
      {"\xEF\xBF\xBF", "U+FFFF "},
      {"\xF0\x90\x80\x80", "U+10000 "},
      {"\xF4\x8F\xBF\xBF", "U+10FFFF "},
      {"\x80", "? "},
      {"\xC0\xAF", "? ? "},                 // overlong "/"
      {"\xC1\xBF", "? ? "},                 // overlong
      {"\xE0\x9F\xBF", "cut1 ? ? "},        // overlong three bytes
      {"\xED\xA0\x80", "cut1 ? ? "},        // surrogate
      {"\xF0\x8F\xBF\xBF", "cut1 ? ? ? "},  // overlong four bytes
      {"\xF4\x90\x80\x80", "cut1 ? ? ? "},  // past 10FFFF
      {"\xF5\x80", "? ? "},
      {"\xE3\x81"
       "A",
       "cut2 U+41 "},  // cut by another character
      {"\xE3\x81", "pending2"},
      {"\xE3\xE3\x81\x82", "cut1 U+3042 "},
  };
  // E0 9F BF shows the pattern of the overlong cases: 9F may not follow E0, so E0 is cut at length
  // 1, then 9F and BF are refused as stray bytes.
  for (const auto& c : cases) EXPECT_EQ(Decode(c.bytes), c.decoded) << c.decoded;
}

TEST(Utf8, WritesEveryLengthAndReadsItBack) {
  for (char32_t c : {0x00u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0x3042u, 0xFFFFu, 0x10000u, 0x10FFFFu}) {
    std::string bytes;
    AppendUtf8(c, bytes);
    Utf8Decoder decoder;
    // Starts as Invalid so that an empty result from AppendUtf8 would fail too, even for U+0000,
    // which must give one byte.
    Utf8Decoder::Answer last = Utf8Decoder::Answer::Invalid;
    for (char b : bytes) last = decoder.Feed(static_cast<unsigned char>(b));
    EXPECT_EQ(last, Utf8Decoder::Answer::Complete) << static_cast<unsigned>(c);
    EXPECT_EQ(decoder.Character(), c);
    EXPECT_EQ(static_cast<int>(bytes.size()), decoder.Length());
  }
}

}  // namespace
}  // namespace ze
