#include "platform/euc_jp.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp932.h"
#include "platform/terminal_text.h"
#include "support/hex.h"

namespace ze {
namespace {

std::string Encoded(std::uint16_t code) {
  char bytes[2];
  return std::string(bytes, EncodeEucJp(code, bytes));
}

TEST(EucJp, WritesJisX0208AndTheHalfWidthKatakana) {
  const struct {
    const char* name;
    std::uint16_t code;
    std::string eucJp;  // "" when EUC-JP cannot carry it
  } cases[] = {
      {"ASCII", 'A', "A"},
      {"half-width katakana after SS2", 0xBC, Hex("8E BC")},
      {"the first half-width katakana", 0xA1, Hex("8E A1")},
      {"あ", 0x82A0, Hex("A4 A2")},
      {"勝", 0x8F9F, Hex("BE A1")},
      {"○, Ambiguous elsewhere", 0x819B, Hex("A1 FB")},
      {"〓", 0x81AC, Hex("A2 AE")},
      {"the first code", 0x8140, Hex("A1 A1")},
      {"熙, the last of row 84", 0xEAA4, Hex("F4 A6")},
      {"≒ of the NEC row 13 as the JIS X 0208 one", 0x8790, Hex("A2 E2")},
      {"￢ of the NEC-selected IBM rows as the JIS X 0208 one", 0xEEF9, Hex("A2 CC")},
      {"① of the NEC row 13", 0x8740, ""},
      {"纊 of the NEC-selected IBM rows", 0xED40, ""},
      {"ⅰ of the IBM rows", 0xFA40, ""},
      {"a user-defined character", 0xF040, ""},
      {"a pair with no character", 0x8540, ""},
      {"a single byte with no character", 0x80, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Encoded(c.code), c.eucJp) << c.name;
}

// Every code of rows 1..8 and 16..84 is JIS X 0208 as EUC-JP has it: read
// back, it gives its code again; the code EUC-JP writes for the other rows'
// characters reads back as the same character.
TEST(EucJp, EveryCodeItWritesReadsBack) {
  int written = 0;
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    auto c = static_cast<std::uint16_t>(code);
    std::string bytes = Encoded(c);
    if (bytes.empty()) continue;
    ++written;
    EucJpDecoder decoder;
    EucJpDecoder::Answer answer = EucJpDecoder::Answer::Invalid;
    for (char b : bytes) answer = decoder.Feed(static_cast<unsigned char>(b));
    ASSERT_EQ(answer, EucJpDecoder::Answer::Complete) << std::hex << code;
    EXPECT_EQ(DecodeCp932(decoder.Code()), DecodeCp932(c)) << std::hex << code;
    // A character's own code comes back as it is.
    if (EncodeCp932(*DecodeCp932(c)) == c) {
      EXPECT_EQ(decoder.Code(), c) << std::hex << code;
    }
  }
  // ASCII, 63 half-width katakana, the 6,879 characters of JIS X 0208, and
  // the characters of the NEC and IBM rows that JIS X 0208 has too.
  EXPECT_GT(written, 128 + 63 + 6879);
}

TEST(EucJp, ReadsWhatItCanAndDropsTheRest) {
  const struct {
    const char* name;
    std::string eucJp;
    std::string sjis;  // each character without a code, and each bad byte, as 〓
  } cases[] = {
      {"ASCII", "/M /L50", "/M /L50"},
      {"full-width digits", Hex("A3 B5 A3 B0"), Hex("82 54 82 4F")},
      {"half-width katakana", Hex("8E BC 8E D8"), Hex("BC D8")},
      {"JIS X 0212 after SS3", Hex("8F B0 A1") + "M", Hex("81 AC") + "M"},
      {"row 13", Hex("AD A1"), Hex("81 AC")},
      {"rows 85 to 94", Hex("F5 A1 FE FE"), Hex("81 AC 81 AC")},
      {"an empty cell of row 2", Hex("A2 AF"), Hex("81 AC")},
      {"bytes that start nothing", "/" + Hex("80 FF A0") + "M",
       "/" + Hex("81 AC 81 AC 81 AC") + "M"},
      {"cut by ASCII", Hex("A4") + "M", Hex("81 AC") + "M"},
      {"SS2 cut by a lead byte", Hex("8E E0 A1"), Hex("81 AC E0 9F")},
      {"SS3 cut", Hex("8F B0") + "M", Hex("81 AC 81 AC") + "M"},
      {"cut at the end", "M" + Hex("A4"), "M" + Hex("81 AC")},
  };
  for (const auto& c : cases) EXPECT_EQ(EucJpToShiftJis(c.eucJp), c.sjis) << c.name;
}

TEST(EucJp, ShiftJisTextBecomesEucJp) {
  EXPECT_EQ(ShiftJisToEucJp("\x83\x81\x83\x82\x83\x8A\x95\x73\x91\xAB\x82\xC5\x82\xB7\xA1"),
            Hex("A5 E1 A5 E2 A5 EA C9 D4 C2 AD A4 C7 A4 B9 8E A1"));  // メモリ不足です｡
  EXPECT_EQ(ShiftJisToEucJp("ze " + Hex("87 40") + " " + Hex("82")),
            "ze " + Hex("A2 AE") + " " + Hex("A2 AE"));
}

}  // namespace
}  // namespace ze
