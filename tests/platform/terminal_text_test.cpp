/*
 * Checks how text from the system becomes Shift-JIS: one UTF-8 string through Utf8ToShiftJis, one
 * string in a given encoding through SystemTextAsShiftJis, and a list of arguments through
 * CommandLineText. Expected Japanese text is spelled as bytes, while the inputs are partly plain
 * literals, so those must reach the compiler as UTF-8.
 */
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

namespace ze {
namespace {

TEST(TerminalTextTest, Utf8BecomesShiftJis) {
  const struct {
    std::string utf8;
    std::string sjis;
  } cases[] = {
      {"/M /L1000", "/M /L1000"},
      {"", ""},
      {"／Ｍ", "\x81\x5E\x82\x6C"},
      {"/L１０００", "/L\x82\x50\x82\x4F\x82\x4F\x82\x4F"},
      {"/L－５", "/L\x81\x7C\x82\x54"},
      {"ｼ", "\xBC"},
      {"MDELAY=1000", "MDELAY=1000"},
      // Not UTF-8: each bad byte stands as a geta mark, so that it never joins
      // what is around it into a switch.
      {"a\xFF"
       "b",
       "a\x81\xAC"
       "b"},
      {"/\xFFM", "/\x81\xACM"},
      {"\xC0\xAF/M", "\x81\xAC\x81\xAC/M"},              // overlong "/"
      {"\xED\xA0\x80/M", "\x81\xAC\x81\xAC\x81\xAC/M"},  // surrogate
      {"/M\xE3\x81", "/M\x81\xAC\x81\xAC"},              // cut at the end
      // Characters that code page 932 lacks become the geta mark.
      {"/M\xF0\x9F\x98\x80", "/M\x81\xAC"},  // emoji
      {"한/M", "\x81\xAC/M"},
      {"é", "\x81\xAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToShiftJis(c.utf8), c.sjis);
  }
}

TEST(TerminalTextTest, ArgumentsJoinWithSingleBlanksWithoutACut) {
  EXPECT_EQ(CommandLineText({}, TerminalEncoding::Utf8), "");
  EXPECT_EQ(CommandLineText({"/M"}, TerminalEncoding::Utf8), "/M");
  // An empty argument keeps its separator, so two blanks meet here.
  EXPECT_EQ(CommandLineText({"/M", "", "/f"}, TerminalEncoding::Utf8), "/M  /f");
  EXPECT_EQ(CommandLineText({"/L", "１"}, TerminalEncoding::Utf8), "/L \x82\x50");

  // 100 arguments of two bytes and 99 blanks give 200 + 99 = 299 bytes; the tail shows that the
  // last argument arrived whole.
  std::vector<std::string> many(100, "/F");
  std::string joined = CommandLineText(many, TerminalEncoding::Utf8);
  EXPECT_EQ(joined.size(), 299u);
  EXPECT_EQ(joined.substr(joined.size() - 3), " /F");
}

TEST(TerminalTextTest, ShiftJisSystemTextPassesUnchanged) {
  std::string sjis = "/L\x82\x50\x82\x4F";
  EXPECT_EQ(CommandLineText({sjis, "/M"}, TerminalEncoding::ShiftJis), sjis + " /M");
  EXPECT_EQ(SystemTextAsShiftJis("MDELAY=\x82\x50", TerminalEncoding::ShiftJis), "MDELAY=\x82\x50");
  EXPECT_EQ(SystemTextAsShiftJis("MDELAY=１", TerminalEncoding::Utf8), "MDELAY=\x82\x50");
  // A3 B1 is the full-width 1 in EUC-JP and 82 50 the same character in Shift-JIS, so three
  // encodings lead to one result.
  EXPECT_EQ(SystemTextAsShiftJis("MDELAY=\xA3\xB1", TerminalEncoding::EucJp), "MDELAY=\x82\x50");
  EXPECT_EQ(CommandLineText({"/L\xA3\xB1", "/M"}, TerminalEncoding::EucJp), "/L\x82\x50 /M");
}

}  // namespace
}  // namespace ze
