/*
 * Hands made-up console key and mouse records to a ConsoleRecordReader and compares what it gives
 * with expected bytes or report text. KeysOf sends all key records of a row through one reader,
 * since a character beyond 16 bits comes as two records and the first half must be kept until the
 * second arrives. The mouse records form one sequence through a single reader, so a step's
 * expected report depends on the buttons held in the step before. Ctrl-L is tested apart: it gives
 * no byte and shows only in TakeRepaintRequest.
 */
#include "platform/console_records.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/hex.h"
#include "support/mouse_reports.h"

namespace ze {
namespace {

// Virtual-key code 0, for records that bring a character with no key behind it.
constexpr std::uint16_t kNoKey = 0;

std::string AsHex(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    char two[4];
    // Where char is signed, 0x82 without the cast would widen to FFFFFF82, and the four-byte
    // buffer would keep only FFF of it.
    std::snprintf(two, sizeof two, "%02X ", static_cast<unsigned char>(c));
    out += two;
  }
  return out;
}

// A key pressed: its virtual-key code and the character the console gives.
ConsoleKey Down(std::uint16_t virtualKey, char16_t character = 0, std::uint16_t repeat = 1) {
  return {true, virtualKey, character, repeat};
}

std::string KeysOf(const std::vector<ConsoleKey>& records) {
  ConsoleRecordReader reader;
  std::string keys;
  for (const ConsoleKey& r : records) reader.Key(r, keys);
  return keys;
}

struct KeyCase {
  const char* name;
  std::vector<ConsoleKey> records;
  const char* dosBytes;  // hex
};

// The bytes the game's keyboard reads, as a PC console sends them and as the
// Unix translator gives them for the same keys.
TEST(ConsoleRecords, KeysGiveTheBytesOfTheDosConsole) {
  // A leading 00 makes a two-byte code, as 00 3B for F1; Esc and Delete without a character still
  // give one byte. The halves D840 and DC0B join to 0x10000 + (0x40 << 10) + 0x0B = U+2000B, one
  // character and so one 81 AC, not two.
  const KeyCase cases[] = {
      {"digit", {Down('5', u'5')}, "35"},
      {"full-width digit from the input method", {Down(kNoKey, u'５')}, "82 54"},
      {"Enter", {Down(0x0D, u'\r')}, "0D"},
      {"Space", {Down(0x20, u' ')}, "20"},
      {"Tab", {Down(0x09, u'\t')}, "09"},
      {"D", {Down('D', u'D')}, "44"},
      {"half-width katakana shi", {Down(kNoKey, u'ｼ')}, "BC"},
      {"Esc, which has no character", {Down(0x1B)}, "1B"},
      {"Esc with the character the console host gives it", {Down(0x1B, u'\x1b')}, "1B"},
      {"F1", {Down(0x70)}, "00 3B"},
      {"F5", {Down(0x74)}, "00 3F"},
      {"F10", {Down(0x79)}, "00 44"},
      {"F11", {Down(0x7A)}, "00 01"},
      {"F12", {Down(0x7B)}, "00 01"},
      {"F13", {Down(0x7C)}, "00 01"},
      {"Insert", {Down(0x2D)}, "00 52"},
      {"Delete", {Down(0x2E)}, "7F"},
      {"Home", {Down(0x24)}, "00 47"},
      {"End", {Down(0x23)}, "00 4F"},
      {"Page Up", {Down(0x21)}, "00 49"},
      {"Page Down", {Down(0x22)}, "00 51"},
      {"cursor up", {Down(0x26)}, "00 48"},
      {"cursor down", {Down(0x28)}, "00 50"},
      {"cursor left", {Down(0x25)}, "00 4B"},
      {"cursor right", {Down(0x27)}, "00 4D"},
      {"Backspace", {Down(0x08, u'\b')}, "08"},
      {"Ctrl-C typed with input processing off", {Down('C', u'\x03')}, "03"},
      {"Ctrl-Break, which comes as a control event", {Down(0x03, u'\x03')}, ""},
      {"a key let go", {{false, '5', u'5', 1}}, ""},
      {"Shift alone", {Down(0x10)}, ""},
      {"the input method's own key", {Down(0xE5)}, ""},
      {"a held key repeated", {Down('1', u'1', 3)}, "31 31 31"},
      {"Esc and [ as two keys", {Down(0x1B), Down(0xDB, u'[')}, "1B 5B"},
      {"Esc repeated", {Down(0x1B, 0, 2)}, "1B 1B"},
      {"a character beyond code page 932 in two halves",
       {Down(kNoKey, 0xD840), Down(kNoKey, 0xDC0B)},
       "81 AC"},
      {"a lone second half", {Down(kNoKey, 0xDC0B)}, ""},
  };
  for (const KeyCase& c : cases) {
    // The expected text goes through Hex and back, so both sides have AsHex's blank after each
    // byte and a failure shows NULs and controls readably.
    EXPECT_EQ(AsHex(KeysOf(c.records)), AsHex(Hex(c.dosBytes))) << c.name;
  }
}

TEST(ConsoleRecords, CtrlLAsksForARepaintAndIsNoKey) {
  ConsoleRecordReader reader;
  std::string keys;
  reader.Key(Down('L', u'\x0c'), keys);
  reader.Key(Down('L', u'\x0c'), keys);
  EXPECT_EQ(keys, "");
  // Two presses came before this, yet the second take finds nothing: the request is a flag, not a
  // count.
  EXPECT_TRUE(reader.TakeRepaintRequest());
  EXPECT_FALSE(reader.TakeRepaintRequest());
}

TEST(ConsoleRecords, MouseRecordsBecomeTheTerminalsReports) {
  constexpr std::uint32_t kMoved = 0x1;  // MOUSE_MOVED
  constexpr std::uint32_t kDoubleClick = 0x2;
  constexpr std::uint32_t kWheeled = 0x4;
  const std::uint32_t left = ConsoleMouse::kLeft;
  const std::uint32_t right = ConsoleMouse::kRight;
  // The order matters, as a report comes from the difference to the buttons of the previous step.
  // With left held, left | right reports only the right press; going on to right alone reports the
  // release of left. An unchanged mask with the wheel flag reports nothing.
  const struct {
    ConsoleMouse record;
    const char* reports;
  } steps[] = {
      {{0, kMoved, 3, 4}, ""},  // moved with no button: nothing the driver needs
      {{left, 0, 10, 5}, "press left 10,5"},
      {{left, kMoved, 12, 6}, "motion left 12,6"},
      {{left | right, 0, 12, 6}, "press right 12,6"},
      {{left | right, kWheeled, 12, 6}, ""},
      {{right, 0, 13, 6}, "release left 13,6"},
      {{0, 0, 13, 6}, "release right 13,6"},
      // The second press of a double click is a press like the first.
      {{left, 0, 20, 7}, "press left 20,7"},
      {{0, 0, 20, 7}, "release left 20,7"},
      {{left, kDoubleClick, 20, 7}, "press left 20,7"},
      {{ConsoleMouse::kMiddle | left, 0, 20, 7}, "press middle 20,7"},
  };
  ConsoleRecordReader reader;
  for (const auto& step : steps) {
    std::vector<MouseReport> reports;
    reader.Mouse(step.record, reports);
    EXPECT_EQ(Describe(reports), step.reports)
        << "buttons " << step.record.buttons << " flags " << step.record.flags;
  }
}

}  // namespace
}  // namespace ze
