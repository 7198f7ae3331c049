#include "platform/cp932.h"

#include <gtest/gtest.h>

#if __has_include(<iconv.h>)
#include <iconv.h>
#define ZE_HAVE_ICONV 1
#endif

#include <cstdint>
#include <optional>
#include <string>

namespace ze {
namespace {

std::string Hex(unsigned v) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04X", v);
  return buffer;
}

#ifdef ZE_HAVE_ICONV
// One conversion of the C library, a character or code at a time.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (Open()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool Open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The bytes the whole input converts to, or none.
  std::optional<std::string> Convert(const std::string& in) {
    std::string copy = in;
    char out[16];
    char* ip = copy.data();
    std::size_t il = copy.size();
    char* op = out;
    std::size_t ol = sizeof out;
    std::size_t r = iconv(cd_, &ip, &il, &op, &ol);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (r == static_cast<std::size_t>(-1) || il != 0) return std::nullopt;
    return std::string(out, sizeof out - ol);
  }

 private:
  iconv_t cd_;
};

std::string Utf32(char32_t c) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((c >> (8 * i)) & 0xFF);
  return s;
}
#endif

[[maybe_unused]] std::string Bytes(std::uint16_t code) {
  std::string s;
  AppendCp932(code, s);
  return s;
}

// Every single byte and every lead and trail byte pair decodes as the C
// library's CP932 decodes it, so a regenerated table that differs fails.
TEST(Cp932, DecodesEveryCodeAsTheCLibrary) {
#ifndef ZE_HAVE_ICONV
  GTEST_SKIP() << "no iconv";
#else
  Iconv iconv("UTF-32LE", "CP932");
  if (!iconv.Open()) GTEST_SKIP() << "the C library has no CP932";
  int characters = 0;
  auto check = [&](std::uint16_t code) {
    std::optional<std::string> want = iconv.Convert(Bytes(code));
    std::optional<char32_t> got = DecodeCp932(code);
    // Two characters (a single byte and the next) are no code either.
    if (want && want->size() != 4) want.reset();
    ASSERT_EQ(got.has_value(), want.has_value()) << Hex(code);
    if (!got) return;
    ++characters;
    EXPECT_EQ(Utf32(*got), *want) << Hex(code);
  };
  for (unsigned b = 0; b <= 0xFF; ++b) check(static_cast<std::uint16_t>(b));
  for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
    for (unsigned trail = 0x00; trail <= 0xFF; ++trail) {
      check(static_cast<std::uint16_t>(lead << 8 | trail));
    }
  }
  // 128 + 63 single bytes, 7,724 double-byte characters, 1,880 user-defined.
  EXPECT_EQ(characters, 128 + 63 + 7724 + 1880);
#endif
}

// Every Unicode character encodes as the C library's CP932 encodes it: the
// characters with two or three codes to the one it writes.
TEST(Cp932, EncodesEveryCharacterAsTheCLibrary) {
#ifndef ZE_HAVE_ICONV
  GTEST_SKIP() << "no iconv";
#else
  Iconv iconv("CP932", "UTF-32LE");
  if (!iconv.Open()) GTEST_SKIP() << "the C library has no CP932";
  for (char32_t c = 0; c < 0x110000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    std::optional<std::string> want = iconv.Convert(Utf32(c));
    // glibc swallows the tag characters (E0000..E007F) without a byte.
    if (want && want->empty()) want.reset();
    std::optional<std::uint16_t> got = EncodeCp932(c);
    ASSERT_EQ(got.has_value(), want.has_value()) << "U+" << Hex(c);
    if (got) {
      EXPECT_EQ(Bytes(*got), *want) << "U+" << Hex(c);
    }
  }
#endif
}

TEST(Cp932, EdgeCases) {
  const struct {
    std::uint16_t code;
    std::optional<char32_t> c;
  } decoded[] = {
      {0x00, U'\0'},          {0x5C, U'\\'},          {0x7E, U'~'},
      {0x7F, U'\x7F'},        {0x80, std::nullopt},   {0xA0, std::nullopt},
      {0xA1, U'｡'},           {0xDF, U'ﾟ'},           {0xFD, std::nullopt},
      {0xFF, std::nullopt},   {0x81, std::nullopt},   {0x8140, U'　'},
      {0x817F, std::nullopt}, {0x81AC, U'〓'},        {0x81AD, std::nullopt},
      {0x8740, U'①'},         {0x879C, U'∪'},         {0xED40, U'纊'},
      {0xEEFC, U'＂'},        {0xF040, U'\uE000'},    {0xF9FC, U'\uE757'},
      {0xFA40, U'ⅰ'},         {0xFC4B, U'黑'},        {0xFC4C, std::nullopt},
      {0x8130, std::nullopt}, {0xFD40, std::nullopt}, {0xA140, std::nullopt},
  };
  for (const auto& d : decoded) EXPECT_EQ(DecodeCp932(d.code), d.c) << Hex(d.code);

  const struct {
    char32_t c;
    std::optional<std::uint16_t> code;
  } encoded[] = {
      // Two or three codes: JIS X 0208, then the NEC row 13, then the IBM
      // rows, never the NEC-selected IBM rows.
      {U'≒', 0x81E0},
      {U'∵', 0x81E6},
      {U'￢', 0x81CA},
      {U'Ⅰ', 0x8754},
      {U'ⅰ', 0xFA40},
      {U'纊', 0xFA5C},
      {U'＂', 0xFA57},
      {U'∪', 0x81BE},
      // One way only.
      {U'¢', 0x8191},
      {U'〜', 0x8160},
      {U'−', 0x817C},
      {U'¥', 0x5C},
      {U'‾', 0x7E},
      {U'—', 0x815C},
      {U'―', 0x815C},
      {U'\uE000', 0xF040},
      {U'\uE03E', 0xF07E},
      {U'\uE03F', 0xF080},
      {U'\uE0BC', 0xF140},
      {U'\uE757', 0xF9FC},
      {U'｡', 0xA1},
      {U'ﾟ', 0xDF},
      {U'\x7F', 0x7F},
      {U'\x80', std::nullopt},
      {U'\uE758', std::nullopt},
      {U'\uFFFD', std::nullopt},
      {U'é', std::nullopt},
      {U'😀', std::nullopt},
      {0x10FFFF, std::nullopt},
  };
  for (const auto& e : encoded) EXPECT_EQ(EncodeCp932(e.c), e.code) << "U+" << Hex(e.c);
}

// Every code comes back from its character but the second and third codes of
// the 396 characters that have several: 398 codes.
TEST(Cp932, EveryCodeButTheDuplicatesComesBack) {
  int others = 0;
  for (unsigned code = 0; code <= 0xFFFF; ++code) {
    if (code > 0xFF && code < 0x8100) continue;
    std::optional<char32_t> c = DecodeCp932(static_cast<std::uint16_t>(code));
    if (!c) continue;
    std::optional<std::uint16_t> back = EncodeCp932(*c);
    ASSERT_TRUE(back) << Hex(code);
    if (*back != code) {
      ++others;
      EXPECT_EQ(DecodeCp932(*back), c) << Hex(code);
    }
  }
  EXPECT_EQ(others, 398);
}

}  // namespace
}  // namespace ze
