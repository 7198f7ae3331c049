#include "platform/char_width.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>

namespace ze {
namespace {

TEST(CharWidth, KnownCharacters) {
  const struct {
    char32_t c;
    bool wide;
  } cases[] = {
      {U'あ', true}, {U'ア', true}, {U'勝', true}, {U'　', true},  {U'＊', true}, {U'５', true},
      {U'〔', true}, {U'〓', true}, {U'－', true}, {U'○', false},  {U'●', false}, {U'■', false},
      {U'□', false}, {U'★', false}, {U'☆', false}, {U'◆', false},  {U'×', false}, {U'α', false},
      {U'Я', false}, {U'ｱ', false}, {U'A', false}, {U'\\', false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsWideCharacter(c.c), c.wide) << static_cast<unsigned>(c.c);
  }
}

// Every double-byte code the C library's CP932 table decodes: the blocks
// that are two columns wide everywhere answer wide, the Ambiguous blocks of
// the Shift-JIS set answer not wide, and nothing decodes outside the BMP.
TEST(CharWidth, EveryCp932DoubleByteCodeAgreesWithItsBlock) {
  iconv_t cd = iconv_open("UTF-32LE", "CP932");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  auto decode = [cd](unsigned code) -> std::optional<char32_t> {
    char in[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    unsigned char out[4];
    char* ip = in;
    std::size_t il = 2;
    char* op = reinterpret_cast<char*>(out);
    std::size_t ol = sizeof out;
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || ol != 0) {
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      return std::nullopt;
    }
    return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24);
  };
  int decoded = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (lead >= 0xA0 && lead <= 0xDF) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (trail == 0x7F) continue;
      unsigned code = lead << 8 | trail;
      std::optional<char32_t> c = decode(code);
      if (!c) continue;
      ++decoded;
      SCOPED_TRACE(testing::Message() << std::hex << code << " U+" << static_cast<unsigned>(*c));
      ASSERT_LT(*c, 0x10000u);
      bool kana = *c >= 0x3040 && *c <= 0x30FF;
      bool kanji = (*c >= 0x4E00 && *c <= 0x9FFF) || (*c >= 0xF900 && *c <= 0xFAFF);
      bool fullWidthForm = *c >= 0xFF01 && *c <= 0xFF60;
      if (kana || kanji || fullWidthForm) {
        EXPECT_TRUE(IsWideCharacter(*c));
      }
      bool greekOrCyrillic = *c >= 0x0391 && *c <= 0x0451;
      bool boxOrShape = *c >= 0x2500 && *c <= 0x25FF;
      bool circledDigit = *c >= 0x2460 && *c <= 0x2473;
      bool userDefined = *c >= 0xE000 && *c <= 0xF8FF;
      if (greekOrCyrillic || boxOrShape || circledDigit || userDefined) {
        EXPECT_FALSE(IsWideCharacter(*c));
      }
    }
  }
  iconv_close(cd);
  EXPECT_GT(decoded, 9000);
  // The half-width katakana are single bytes and one column wide.
  for (char32_t c = 0xFF61; c <= 0xFF9F; ++c) {
    EXPECT_FALSE(IsWideCharacter(c));
  }
}

}  // namespace
}  // namespace ze
