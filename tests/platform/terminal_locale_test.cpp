/*
 * Checks how the values of the locale variables decide two things: the encoding of the terminal
 * and whether messages are in Japanese. Each test walks a table whose rows hold three variable
 * values, strongest first, and the expected answer. The values go in as arguments, so no row has
 * to change the process's environment.
 */
#include "platform/unix/terminal_locale.h"

#include <gtest/gtest.h>

namespace ze {
namespace {

// The codeset is what stands between the dot and an optional "@" modifier, so "ja_JP.SJIS@euro"
// still gives Shift-JIS. Case and the choice of hyphen or underscore don't matter in the spellings
// listed, but the whole name must match: "ja_JP.eucJPms" falls back to UTF-8.
TEST(TerminalLocaleTest, FirstNonEmptyVariableNamesTheCodeset) {
  const struct {
    const char* lcAll;
    // A value that is set decides even when it names no codeset: "C" here with "ja_JP.SJIS" in
    // lang gives UTF-8, with no search further down.
    const char* lcCtype;
    const char* lang;
    TerminalEncoding expected;
  } cases[] = {
      {nullptr, nullptr, nullptr, TerminalEncoding::Utf8},
      {nullptr, nullptr, "C", TerminalEncoding::Utf8},
      {nullptr, nullptr, "POSIX", TerminalEncoding::Utf8},
      {nullptr, nullptr, "ja_JP.UTF-8", TerminalEncoding::Utf8},
      {nullptr, nullptr, "ja_JP", TerminalEncoding::Utf8},
      {nullptr, nullptr, "ja_JP.SJIS", TerminalEncoding::ShiftJis},
      {nullptr, nullptr, "ja_JP.sjis", TerminalEncoding::ShiftJis},
      {nullptr, nullptr, "ja_JP.Shift_JIS", TerminalEncoding::ShiftJis},
      {nullptr, nullptr, "ja_JP.SHIFT-JIS", TerminalEncoding::ShiftJis},
      {nullptr, nullptr, "ja_JP.cp932", TerminalEncoding::ShiftJis},
      {nullptr, nullptr, "ja_JP.Windows-31J", TerminalEncoding::ShiftJis},
      {nullptr, nullptr, "ja_JP.PCK", TerminalEncoding::ShiftJis},
      {nullptr, nullptr, "ja_JP.SJIS@euro", TerminalEncoding::ShiftJis},
      {nullptr, nullptr, "ja_JP.eucJP", TerminalEncoding::EucJp},
      {nullptr, nullptr, "ja_JP.EUC-JP", TerminalEncoding::EucJp},
      {nullptr, nullptr, "ja_JP.euc_jp", TerminalEncoding::EucJp},
      {nullptr, nullptr, "ja_JP.ujis", TerminalEncoding::EucJp},
      {nullptr, nullptr, "ja_JP.UJIS", TerminalEncoding::EucJp},
      {nullptr, nullptr, "ja_JP.eucJP@x", TerminalEncoding::EucJp},
      {"ja_JP.eucJP", "C.UTF-8", "ja_JP.SJIS", TerminalEncoding::EucJp},
      {nullptr, nullptr, "ja_JP.eucKR", TerminalEncoding::Utf8},
      {nullptr, nullptr, "ja_JP.eucJPms", TerminalEncoding::Utf8},
      // Not a codeset: the name before the dot says nothing.
      {nullptr, nullptr, "SJIS", TerminalEncoding::Utf8},
      {nullptr, nullptr, "ja_JP.SJISX", TerminalEncoding::Utf8},
      // LC_ALL over LC_CTYPE over LANG; an empty variable counts as unset.
      {"C.UTF-8", "ja_JP.SJIS", "ja_JP.SJIS", TerminalEncoding::Utf8},
      {"ja_JP.SJIS", "C.UTF-8", "C.UTF-8", TerminalEncoding::ShiftJis},
      {"", "ja_JP.SJIS", "C.UTF-8", TerminalEncoding::ShiftJis},
      {"", "", "ja_JP.PCK", TerminalEncoding::ShiftJis},
      {nullptr, "C", "ja_JP.SJIS", TerminalEncoding::Utf8},
  };
  for (const auto& c : cases) {
    // Null prints as "-" and an empty string as nothing, so a failure tells an unset variable from
    // an empty one.
    SCOPED_TRACE(::testing::Message()
                 << (c.lcAll ? c.lcAll : "-") << " / " << (c.lcCtype ? c.lcCtype : "-") << " / "
                 << (c.lang ? c.lang : "-"));
    EXPECT_EQ(EncodingForLocale(c.lcAll, c.lcCtype, c.lang), c.expected);
  }
}

// Only the language part counts, compared whole and in lower case: it ends at "_", ".", "@" or the
// end of the value. So "ja.SJIS" is Japanese, while "jam_JM.UTF-8" and "en_JP.UTF-8" are not.
TEST(TerminalLocaleTest, MessagesAreJapaneseWhenTheirLocaleNamesJapanese) {
  const struct {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    // False is also the answer when no variable is set.
    bool japanese;
  } cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "ja_JP.UTF-8", true},
      {nullptr, nullptr, "ja_JP.eucJP", true},
      {nullptr, nullptr, "ja_JP", true},
      {nullptr, nullptr, "ja", true},
      {nullptr, nullptr, "ja.SJIS", true},
      {nullptr, nullptr, "ja@cjknarrow", true},
      {nullptr, nullptr, "jam_JM.UTF-8", false},
      {nullptr, nullptr, "en_JP.UTF-8", false},
      {nullptr, nullptr, "JA_JP.UTF-8", false},
      {"C.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", false},
      {"ja_JP.UTF-8", "C", "C", true},
      {"", "ja_JP.UTF-8", "C", true},
      {"", "", "ja_JP.SJIS", true},
      {nullptr, "en_US.UTF-8", "ja_JP.UTF-8", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.lcAll ? c.lcAll : "-") << " / " << (c.lcMessages ? c.lcMessages : "-")
                 << " / " << (c.lang ? c.lang : "-"));
    // A mismatch doesn't end the loop, so one run reports every failing row.
    EXPECT_EQ(JapaneseMessagesForLocale(c.lcAll, c.lcMessages, c.lang), c.japanese);
  }
}

}  // namespace
}  // namespace ze
