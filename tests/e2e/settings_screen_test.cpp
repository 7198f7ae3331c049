// The title and settings screens on a UTF-8 terminal, and the keys of the
// settings screen, with the real program in a pseudo-terminal.
#include <vterm.h>

#include "e2e/harness.h"
#include "e2e/ze_screen.h"

namespace ze::e2e {
namespace {

// The count makes every pause a few hundred microseconds and skips the
// calibration at start.
const std::string kFast = "/L50";

TEST(SettingsScreen, TitleAndSettingsElementsInPlaceAndColour) {
  Session s({kFast});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  EXPECT_TRUE(ShowsSettingsScreen(s, kHuman, false));
  EXPECT_EQ(s.Clears(), 1) << "the title screen clears once, nothing else does";
}

::testing::AssertionResult ShowsGoodbye(const Session& s) {
  for (int r = 1; r <= kRows; ++r) {
    std::string expected(80, ' ');
    if (r == 10) expected = std::string(28, ' ') + kBanner + std::string(41, ' ');
    if (r == 13) expected = std::string(33, ' ') + kFarewell + std::string(33, ' ');
    if (s.RowText(r) != expected) {
      return ::testing::AssertionFailure()
             << "row " << r << " of the goodbye screen is \"" << s.RowText(r) << "\"\n"
             << s.Dump();
    }
  }
  ::testing::AssertionResult r = s.ShowsAt(10, 29, kBanner, kPlain);
  if (r) r = s.ShowsAt(13, 34, kFarewell, kGreenText);
  return r;
}

// Keys that a terminal sends for keys with no action here, then the key that
// quits: the goodbye screen, exit code 0, and the terminal as it was.
TEST(SettingsScreen, CursorKeyAndBackspaceStayEscapeAndDeleteQuit) {
  struct Case {
    const char* name;
    const char* key;
  } cases[] = {{"Escape", "\x1b"}, {"Delete", "\x1b[3~"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s({kFast});
    ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
    const termios playing = s.TerminalModes();
    EXPECT_EQ(playing.c_lflag & (ECHO | ICANON), 0u) << "raw mode while the game runs";

    // Cursor keys in both forms, Backspace and Ctrl-C.
    for (const char* harmless : {"\x1b[A", "\x7f", "\x1b[B", "\x1bOA", "\x03"}) {
      s.Send(harmless);
      ASSERT_TRUE(s.WaitUntilListening()) << "after a harmless key\n" << s.Dump();
    }
    EXPECT_TRUE(ShowsSettingsScreen(s, kHuman, false));
    const int bells = s.Bells();

    s.Send(c.key);
    std::optional<ExitStatus> status = s.WaitForExit();
    ASSERT_TRUE(status) << s.Dump();
    EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
    EXPECT_TRUE(s.WaitFor([&] { return static_cast<bool>(ShowsGoodbye(s)); }))
        << ShowsGoodbye(s).message();
    EXPECT_EQ(s.Bells(), bells + 1) << "quitting rings the bell once";
    s.CatchUp();
    EXPECT_TRUE(ShowsGoodbye(s));
    EXPECT_EQ(s.CursorPosition(), std::make_pair(13, 48)) << "the cursor stays behind the farewell";

    const termios after = s.TerminalModes();
    const termios& before = s.InitialModes();
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "echo and canonical input are back";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
    EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE);
  }
}

// Space and Tab light their label for a moment, then change the screen; each
// change undoes itself the second time.
TEST(SettingsScreen, SpaceAndTabFlashTheirLabelAndChangeTheSettings) {
  Session s({kFast});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));

  struct Step {
    const char* key;
    int column;  // of the label on its row
    int row;
    const char* label;
    Style flash;
    Style after;
    std::string firstPlayer;
    bool twoPlayer;
  } steps[] = {
      {" ", 20, 13, "空白", kBoldOnYellow, kBoldYellow, kComputer, false},
      {"\t", 20, 21, "タブ", kBoldOnGreen, kBoldGreen, kComputer, true},
      {"\t", 20, 21, "タブ", kBoldOnGreen, kBoldGreen, kComputer, false},
      {" ", 20, 13, "空白", kBoldOnYellow, kBoldYellow, kHuman, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string("key ") + (step.key[0] == ' ' ? "Space" : "Tab"));
    s.Send(step.key);
    EXPECT_TRUE(s.WaitFor([&] { return s.Shows(step.row, step.column, step.label, step.flash); }))
        << "the label lights up\n"
        << s.Dump();
    ASSERT_TRUE(s.WaitFor([&] {
      return s.Shows(step.row, step.column, step.label, step.after) &&
             s.Shows(10, 16, step.firstPlayer, kInverse) &&
             s.Shows(23, 12, step.twoPlayer ? kTwoPlayerIndicator : std::string(10, ' '));
    })) << s.Dump();
    ASSERT_TRUE(s.WaitUntilListening());
    if (step.twoPlayer) {
      EXPECT_TRUE(s.ShowsAt(23, 12, kComputer, kOnGreen));
      EXPECT_TRUE(s.ShowsAt(23, 18, "=>", kPlain));
      EXPECT_TRUE(s.ShowsAt(23, 20, "人", kOnGreen));
    }
    // The Tab label keeps the bold green of its flash's end, unlike the rest
    // of its row; everything else is as the settings screen draws it.
    if (step.row == 21) {
      EXPECT_TRUE(s.ShowsAt(21, 1, "  ★ やる？＝＝＞〔", kGreenText));
    }
  }
  EXPECT_EQ(s.Clears(), 1);
  s.Send("\x1b");
  ASSERT_TRUE(s.WaitForExit());
}

}  // namespace
}  // namespace ze::e2e
