// The program under test beside the one built with the tests: for the same
// switches and locale, the same bytes from its start to the moment it first
// waits for a key. Given a build for another processor (ZE_TEST_COMMAND,
// with its emulator), this shows that neither the byte order nor the
// size of a word nor the signedness of char changes what it writes.
#include <cstdio>

#include "e2e/harness.h"

namespace ze::e2e {
namespace {

struct FirstScreenCase {
  const char* lang;
  std::vector<std::string> arguments;
};

// The first offset where the two differ, with the bytes around it in hex.
std::string FirstDifference(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  auto hex = [&](const std::string& bytes) {
    std::string text;
    for (std::size_t i = at < 8 ? 0 : at - 8; i < bytes.size() && i < at + 16; ++i) {
      char byte[4];
      std::snprintf(byte, sizeof byte, "%02X ", static_cast<unsigned char>(bytes[i]));
      text += byte;
    }
    return text;
  };
  return "byte " + std::to_string(at) + " of " + std::to_string(got.size()) + " (against " +
         std::to_string(want.size()) + "): " + hex(got) + "against " + hex(want);
}

TEST(FirstScreen, IsTheSameBytesAsTheBuildMachinesProgram) {
  const std::vector<FirstScreenCase> cases = {
      {"C.UTF-8", {}},           {"C.UTF-8", {"/L10", "/M"}},
      {"ja_JP.SJIS", {"/L10"}},  {"ja_JP.SJIS", {"/L10", "/T", "/F"}},
      {"ja_JP.eucJP", {"/L10"}}, {"ja_JP.eucJP", {"/L10", "/M", "/F"}},
  };
  for (const FirstScreenCase& c : cases) {
    std::string name = c.lang;
    for (const std::string& a : c.arguments) name += " " + a;
    SCOPED_TRACE(name);
    auto options = [&](std::string program) {
      LaunchOptions o;
      o.arguments = c.arguments;
      o.environment = DefaultEnvironment();
      o.environment[0] = std::string("LANG=") + c.lang;
      o.eucJp = std::string_view(c.lang).ends_with("eucJP");
      o.program = std::move(program);
      return o;
    };
    Session reference(options(ZE_BINARY));
    Session tested(options(""));  // ProgramCommand()
    ASSERT_TRUE(reference.WaitUntilListening()) << reference.Dump();
    ASSERT_TRUE(tested.WaitUntilListening()) << tested.Dump();
    EXPECT_GT(reference.Clears(), 0) << reference.Dump();
    EXPECT_TRUE(tested.Output() == reference.Output())
        << FirstDifference(tested.Output(), reference.Output());
  }
}

}  // namespace
}  // namespace ze::e2e
