#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/console_fixture.h"

namespace ze {
namespace {

using testing::ConsoleTest;
using testing::Hex;

using KeyboardTest = ConsoleTest;

TEST_F(KeyboardTest, ReadKeyByteTurnsDelAndNulIntoEscape) {
  platform.QueueKeys(Hex("7F 00 1B 41 FF"));
  std::vector<int> got;
  while (auto b = ReadKeyByte()) got.push_back(*b);
  EXPECT_EQ(got, (std::vector<int>{27, 27, 27, 0x41, 0xFF}));
  EXPECT_FALSE(ReadKeyByte().has_value());
}

TEST_F(KeyboardTest, TryReadKeyReturnsNothingAtOnceWhenNoKeyIsWaiting) {
  KeyRead k = TryReadKey();
  EXPECT_FALSE(k.read);
  EXPECT_EQ(k.code, 0);
  // A key that becomes available later is not waited for.
  platform.QueueKeys("a", ScriptedPlatform::kSecond);
  EXPECT_FALSE(TryReadKey().read);
  EXPECT_EQ(platform.nowNs, 0u);
}

TEST_F(KeyboardTest, TryReadKeyJoinsLeadAndTrailBytes) {
  // Single bytes, among them Ctrl-C (03), half-width katakana (A1..DF) and the
  // non-lead bytes 80 and A0; then lead bytes 81..9F and E0..FF with a trail,
  // whose trail goes through the DEL and NUL rule too.
  const struct {
    const char* hex;
    KeyCode code;
  } cases[] = {
      {"41", 0x41},      {"0D", 13},        {"03", 3},         {"BC", 188},       {"A0", 0xA0},
      {"DF", 0xDF},      {"80", 0x80},      {"7F", 27},        {"00", 27},        {"81 40", 0x8140},
      {"82 54", 33364},  {"9F 7E", 0x9F7E}, {"E0 40", 0xE040}, {"FC 4F", 0xFC4F}, {"FD 41", 0xFD41},
      {"FE 41", 0xFE41}, {"FF 41", 0xFF41}, {"81 7F", 0x811B}, {"81 00", 0x811B},
  };
  for (const auto& c : cases) {
    platform.QueueKeys(Hex(c.hex));
    KeyRead k = TryReadKey();
    EXPECT_TRUE(k.read) << c.hex;
    EXPECT_EQ(k.code, c.code) << c.hex;
    EXPECT_FALSE(platform.InputPending()) << c.hex;
  }
}

TEST_F(KeyboardTest, LeadByteWithoutTrailIsLeadTimes256) {
  for (int lead : {0x81, 0x9F, 0xE0, 0xFF}) {
    platform.QueueKeys(std::string(1, static_cast<char>(lead)));
    KeyRead k = TryReadKey();
    EXPECT_TRUE(k.read);
    EXPECT_EQ(k.code, lead * 256);
  }
  // A trail byte that arrives only later is not part of the key.
  platform.QueueKeys(Hex("82"));
  platform.QueueKeys(Hex("54"), ScriptedPlatform::kSecond);
  EXPECT_EQ(TryReadKey().code, 0x8200);
}

// Translation of the code 27 followed by whatever is waiting.
TEST_F(KeyboardTest, TranslateEscapeKeyTable) {
  const struct {
    const char* second;  // hex of the waiting bytes after the escape
    KeyCode result;
  } cases[] = {
      {"48", 30},  {"50", 31},  {"4B", 29},    {"4D", 28},    {"1B", 27},
      {"53", '1'}, {"54", '2'}, {"55", '3'},   {"56", '4'},   {"57", '5'},
      {"52", 27},  {"58", 27},  {"35", 27},    {"3B", 27},    {"68", 27},  // h: case matters
      {"7F", 27},  {"00", 27},  {"82 54", 27}, {"81 48", 27}, {"82 48", 27},
  };
  for (const auto& c : cases) {
    platform.QueueKeys(Hex(c.second));
    EXPECT_EQ(TranslateEscapeKey(27), c.result) << c.second;
    EXPECT_FALSE(platform.InputPending()) << c.second << " was not consumed whole";
  }
}

TEST_F(KeyboardTest, TranslateEscapeKeyLeavesOtherCodesAndReadsNothing) {
  platform.QueueKeys("H");
  for (KeyCode code : {KeyCode{0x41}, KeyCode{9}, KeyCode{0x8254}, KeyCode{28}, KeyCode{0x1B00}}) {
    EXPECT_EQ(TranslateEscapeKey(code), code);
  }
  EXPECT_TRUE(platform.InputPending());
}

TEST_F(KeyboardTest, EscapeAloneStaysEscape) {
  platform.QueueKeys(Hex("1B"));
  KeyRead k = TryReadKey();
  ASSERT_TRUE(k.read);
  EXPECT_EQ(TranslateEscapeKey(k.code), 27);
}

TEST_F(KeyboardTest, ThreeByteEscapeSequenceLeavesItsLastByteWaiting) {
  platform.QueueKeys("\x1b[A");
  EXPECT_EQ(TranslateEscapeKey(TryReadKey().code), 27);
  KeyRead next = TryReadKey();
  EXPECT_TRUE(next.read);
  EXPECT_EQ(next.code, 65);
}

TEST_F(KeyboardTest, CursorKeyWithNulPrefix) {
  platform.QueueKeys(Hex("00 48"));
  EXPECT_EQ(TranslateEscapeKey(TryReadKey().code), 30);
  EXPECT_FALSE(platform.InputPending());

  // Without translation the H stays waiting for the next read.
  platform.QueueKeys(Hex("00 48"));
  EXPECT_EQ(TryReadKey().code, 27);
  EXPECT_EQ(TryReadKey().code, 72);
}

TEST_F(KeyboardTest, DigitValueTable) {
  const struct {
    KeyCode code;
    bool valid;
    int value;
  } cases[] = {
      {0x30, true, 0},    {0x35, true, 5},    {0x39, true, 9},    {0x2F, false, 0},
      {0x3A, false, 0},   {3, false, 0},      {0, false, 0},      {0x824F, true, 0},
      {0x8254, true, 5},  {0x8258, true, 9},  {0x824E, false, 0}, {0x8259, false, 0},
      {0x0130, false, 0}, {0x3082, false, 0}, {0xFFFF, false, 0}, {0x8200, false, 0},
  };
  for (const auto& c : cases) {
    DigitResult d = DigitValue(c.code);
    EXPECT_EQ(d.valid, c.valid) << std::hex << c.code;
    if (c.valid) {
      EXPECT_EQ(d.value, c.value) << std::hex << c.code;
    }
  }
}

TEST_F(KeyboardTest, DrainKeysTakesEverythingWaitingAndDoubleByteCharactersWhole) {
  platform.QueueKeys(Hex("1B 48 82 54 31 81"));
  platform.QueueKeys("7", ScriptedPlatform::kSecond);
  DrainKeys();
  // Only the key that was not yet there is left; no trail byte was split off.
  ASSERT_TRUE(platform.InputPending());
  platform.nowNs = ScriptedPlatform::kSecond;
  EXPECT_EQ(TryReadKey().code, '7');
  EXPECT_FALSE(platform.InputPending());
}

}  // namespace
}  // namespace ze
