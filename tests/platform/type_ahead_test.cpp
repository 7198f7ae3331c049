#include "platform/type_ahead.h"

#include <gtest/gtest.h>

#include <string>

namespace ze {
namespace {

std::string ReadAll(TypeAhead& keys) {
  std::string bytes;
  while (std::optional<std::uint8_t> b = keys.ReadByte()) bytes += static_cast<char>(*b);
  return bytes;
}

TEST(TypeAheadTest, HoldsFifteenKeysAndDropsTheRest) {
  const struct {
    const char* name;
    std::string added;
    std::string read;
  } cases[] = {
      {"a paste of 500 spaces", std::string(500, ' '), std::string(15, ' ')},
      {"single bytes in order", "0123456789abcdefgh", "0123456789abcde"},
      // Cursor keys (NUL and a code) and double-byte characters are one key.
      {"two-byte keys", std::string("\0H", 2) + "\x82\x54" + std::string(14, 'x') + "\x82\x55",
       std::string("\0H", 2) + "\x82\x54" + std::string(13, 'x')},
      {"a lead byte at the end, alone", "\x82", "\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TypeAhead keys;
    keys.Add(c.added);
    EXPECT_LE(keys.Keys(), TypeAhead::kKeys);
    EXPECT_EQ(ReadAll(keys), c.read);
    EXPECT_TRUE(keys.Empty());
  }
}

TEST(TypeAheadTest, AKeyReadMakesRoomForOneMore) {
  TypeAhead keys;
  keys.Add(std::string(20, 'a'));
  keys.Add("b");  // full: dropped
  ASSERT_EQ(keys.ReadByte(), 'a');
  keys.Add("cd");  // room for the c only
  EXPECT_EQ(ReadAll(keys), std::string(14, 'a') + "c");
  // A key begun leaves the buffer with its first byte; its second still
  // comes next.
  keys.Add(std::string(15, 'e'));
  keys.Clear();
  keys.Add(std::string("\0P", 2) + std::string(14, 'f'));
  ASSERT_EQ(keys.ReadByte(), 0);
  keys.Add("g");
  EXPECT_EQ(keys.ReadByte(), 'P');
  EXPECT_EQ(ReadAll(keys), std::string(14, 'f') + "g");
}

}  // namespace
}  // namespace ze
