#include "console/sjis.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace ze {
namespace {

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}

TEST(Sjis, EveryTableEntryMatchesTheCLibraryCp932Table) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  for (std::size_t i = 0; i < SjisTableSize(); ++i) {
    std::string in = Utf8(SjisTableUnicode(i));
    char out[4];
    char* ip = in.data();
    std::size_t il = in.size();
    char* op = out;
    std::size_t ol = sizeof out;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1)) << in;
    std::string got(out, sizeof out - ol);
    std::uint16_t code = SjisTableCode(i);
    std::string want = code > 0xFF
                           ? std::string{static_cast<char>(code >> 8), static_cast<char>(code)}
                           : std::string{static_cast<char>(code)};
    EXPECT_EQ(got, want) << in;
    if (i > 0) {
      EXPECT_LT(SjisTableUnicode(i - 1), SjisTableUnicode(i));
    }
  }
  iconv_close(cd);
}

TEST(Sjis, ConvertsMixedTextAndMarksUnknownCharacters) {
  EXPECT_EQ(Sjis("あなたの勝ち"), "\x82\xa0\x82\xc8\x82\xbd\x82\xcc\x8f\x9f\x82\xbf");
  EXPECT_EQ(Sjis("(^-^)/~ ｴﾝﾀｰ"), "(^-^)/~ \xb4\xdd\xc0\xb0");
  EXPECT_EQ(Sjis("－"), "\x81\x7c");
  EXPECT_EQ(Sjis("\xf0\x9f\x98\x80"), "\x81\xac");  // an emoji has no Shift-JIS form
}

}  // namespace
}  // namespace ze
