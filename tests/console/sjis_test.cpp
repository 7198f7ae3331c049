#include "console/sjis.h"

#include <gtest/gtest.h>

#include "platform/cp932.h"

namespace ze {
namespace {

// The game's own table writes each character as the program's codec does,
// which is held against the C library's CP932 in its own test.
TEST(Sjis, EveryTableEntryMatchesTheCp932Codec) {
  for (std::size_t i = 0; i < SjisTableSize(); ++i) {
    char32_t c = SjisTableUnicode(i);
    EXPECT_EQ(EncodeCp932(c), SjisTableCode(i)) << static_cast<unsigned>(c);
    if (i > 0) {
      EXPECT_LT(SjisTableUnicode(i - 1), SjisTableUnicode(i));
    }
  }
}

TEST(Sjis, ConvertsMixedTextAndMarksUnknownCharacters) {
  EXPECT_EQ(Sjis("あなたの勝ち"), "\x82\xa0\x82\xc8\x82\xbd\x82\xcc\x8f\x9f\x82\xbf");
  EXPECT_EQ(Sjis("(^-^)/~ ｴﾝﾀｰ"), "(^-^)/~ \xb4\xdd\xc0\xb0");
  EXPECT_EQ(Sjis("－"), "\x81\x7c");
  EXPECT_EQ(Sjis("\xf0\x9f\x98\x80"), "\x81\xac");  // an emoji has no Shift-JIS form
}

}  // namespace
}  // namespace ze
