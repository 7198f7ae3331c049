// The program on an EUC-JP terminal (LANG=ja_JP.eucJP): the same screens, in
// the same columns and colours, as on a UTF-8 terminal, and keys typed in
// EUC-JP that reach the game as the Shift-JIS keys they stand for.
#include "e2e/harness.h"
#include "e2e/ze_screen.h"

namespace ze::e2e {
namespace {

LaunchOptions Options(bool eucJp) {
  LaunchOptions options;
  options.arguments = {"/L50"};
  options.eucJp = eucJp;
  return options;
}

TEST(EucJpTerminal, ShowsEveryScreenAsAUtf8TerminalDoes) {
  Session utf8(Options(false));
  Session eucJp(Options(true));
  ASSERT_TRUE(WaitForSettingsScreen(utf8, kHuman));
  ASSERT_TRUE(WaitForSettingsScreen(eucJp, kHuman));
  ASSERT_TRUE(utf8.WaitUntilListening());
  ASSERT_TRUE(eucJp.WaitUntilListening());
  EXPECT_TRUE(eucJp.ShowsImage(utf8.Image())) << "the settings screen";

  // The game, and a full-width digit typed in EUC-JP (A3 B1).
  for (Session* s : {&utf8, &eucJp}) s->Send("\r");
  for (Session* s : {&utf8, &eucJp}) {
    ASSERT_TRUE(s->WaitFor([&] { return s->Shows(17, 3, "☆つぎは", kCyanText); })) << s->Dump();
    ASSERT_TRUE(s->WaitUntilListening());
    s->Send("１");
    ASSERT_TRUE(s->WaitFor([&] { return Board(*s) == "O...X...."; })) << s->Dump();
    ASSERT_TRUE(s->WaitUntilListening());
  }
  EXPECT_TRUE(eucJp.ShowsImage(utf8.Image())) << "the board after a move";

  // Ctrl-L draws the same screen again.
  const int clears = eucJp.Clears();
  eucJp.Send("\x0c");
  ASSERT_TRUE(eucJp.WaitFor([&] { return eucJp.Clears() > clears; }));
  ASSERT_TRUE(eucJp.WaitUntilListening());
  EXPECT_TRUE(eucJp.ShowsImage(utf8.Image())) << "after a repaint";

  // The bytes are EUC-JP, never UTF-8: あなた, and the half-width katakana
  // of ﾘﾀｰﾝ after SS2.
  const std::string& out = eucJp.Output();
  EXPECT_NE(out.find("\xA4\xA2\xA4\xCA\xA4\xBF"), std::string::npos);
  EXPECT_NE(out.find("\x8E\xD8\x8E\xC0\x8E\xB0\x8E\xDD"), std::string::npos);
  EXPECT_EQ(out.find("\xE3\x81"), std::string::npos);

  // Escape abandons the game; the settings screen comes back.
  for (Session* s : {&utf8, &eucJp}) {
    s->Send("\x1b");
    ASSERT_TRUE(WaitForSettingsScreen(*s, kHuman));
    ASSERT_TRUE(s->WaitUntilListening());
  }
  EXPECT_TRUE(eucJp.ShowsImage(utf8.Image())) << "the settings screen again";
}

}  // namespace
}  // namespace ze::e2e
