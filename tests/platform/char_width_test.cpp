#include "platform/char_width.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "platform/cp932.h"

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

// Every double-byte code of CP932: the blocks that are two columns wide
// everywhere answer wide, the Ambiguous blocks of the Shift-JIS set answer not
// wide, and nothing decodes outside the BMP.
TEST(CharWidth, EveryCp932DoubleByteCodeAgreesWithItsBlock) {
  auto decode = [](unsigned code) { return DecodeCp932(static_cast<std::uint16_t>(code)); };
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
  EXPECT_GT(decoded, 9000);
  // The half-width katakana are single bytes and one column wide.
  for (char32_t c = 0xFF61; c <= 0xFF9F; ++c) {
    EXPECT_FALSE(IsWideCharacter(c));
  }
}

}  // namespace
}  // namespace ze
