// The pointer options against the real terminal layer: SGR mouse reports
// from the terminal become the driver's buttons and positions. With /M a row
// is 16 driver units high, with /T 19; the same clicks land either way. The
// right button starts a demonstration in both modes but abandons a computer
// turn only with /M.
#include <vterm.h>

#include "e2e/harness.h"
#include "e2e/ze_screen.h"

namespace ze::e2e {
namespace {

using Button = Session::Button;

struct PointerCase {
  const char* option;
  const std::string* endPrompt;
};

void PrintTo(const PointerCase& c, std::ostream* os) {
  *os << c.option;
}

class PointerModes : public ::testing::TestWithParam<PointerCase> {};

// A person's move by clicking the cell; the mark is placed at the press.
void ClickCell(Session& s, int cell, const std::string& boardAfter) {
  ASSERT_TRUE(s.WaitUntilListening()) << s.Dump();
  s.Click(CellRow(cell), CellColumn(cell));
  ASSERT_TRUE(s.WaitFor([&] { return Board(s) == boardAfter; }))
      << "after a click on cell " << cell << ": " << Board(s) << ", expected " << boardAfter << "\n"
      << s.Dump();
}

// Enter starts each game here; clicks on the settings screen have a test of
// their own below.
TEST_P(PointerModes, ClicksPlaceMarksAbandonTheGameAndDragQuits) {
  const PointerCase& mode = GetParam();
  Session s({"/L50", mode.option});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  EXPECT_TRUE(ShowsSettingsScreen(s, kHuman, false, true));
  EXPECT_NE(s.MouseMode(), VTERM_PROP_MOUSE_NONE) << "the terminal reports the mouse";

  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(17, 3, "☆つぎは", kCyanText); })) << s.Dump();
  EXPECT_TRUE(ShowsGameStart(s, mode.option));
  ASSERT_NO_FATAL_FAILURE(ClickCell(s, 1, "O...X...."));
  ASSERT_NO_FATAL_FAILURE(ClickCell(s, 9, "OX..X...O"));

  // Clicks on a taken cell, left and right of the board's columns, on the
  // panel and below the board change nothing.
  for (auto [row, column] :
       {std::pair{CellRow(5), CellColumn(5)}, {7, 33}, {7, 76}, {13, 10}, {23, 50}}) {
    ASSERT_TRUE(s.WaitUntilListening());
    s.Click(row, column);
    ASSERT_TRUE(s.WaitUntilListening());
    EXPECT_EQ(Board(s), "OX..X...O") << "after a click at row " << row << " column " << column;
  }

  // The header row abandons the game.
  const int clears = s.ClearsReceived();
  s.Click(1, 60);
  ASSERT_TRUE(s.WaitFor([&] { return s.Clears() > clears; })) << s.Dump();
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  EXPECT_TRUE(ShowsSettingsScreen(s, kHuman, false, true));

  // A game played to its end by clicks; the prompt names the mouse only in
  // Mouse mode.
  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(17, 3, "☆つぎは", kCyanText); })) << s.Dump();
  ASSERT_NO_FATAL_FAILURE(ClickCell(s, 1, "O...X...."));
  ASSERT_NO_FATAL_FAILURE(ClickCell(s, 2, "OOX.X...."));
  ASSERT_NO_FATAL_FAILURE(ClickCell(s, 4, "OOXOX.X.."));
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(20, 3, kComputerWins, kBoldOnWhite); })) << s.Dump();
  EXPECT_TRUE(s.WaitFor([&] { return s.Shows(24, 3, *mode.endPrompt, kBoldWhite); })) << s.Dump();
  ASSERT_TRUE(WaitForSettingsScreen(s, kComputer));

  // Pressed on the OK line, dragged up and let go over the header bar: the
  // release decides, and the program ends.
  s.MousePress(12, 10);
  s.MouseDrag(6, 10);
  s.MouseDrag(1, 10);
  s.MouseRelease(1, 10);
  std::optional<ExitStatus> status = s.WaitForExit();
  ASSERT_TRUE(status) << s.Dump();
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  s.CatchUp();
  EXPECT_TRUE(s.ShowsAt(13, 34, kFarewell, kGreenText));
  EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE) << "mouse reports are switched off at the end";
  EXPECT_EQ(s.TerminalModes().c_lflag, s.InitialModes().c_lflag);
}

// Clicks on the lines of the settings screen act as their keys; the board
// area starts a game and the header bar quits. The press and the release of
// each click reach the program together, as they do from a quick tap.
TEST_P(PointerModes, ClicksOnTheSettingsScreen) {
  const PointerCase& mode = GetParam();
  Session s({"/L50", mode.option});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));

  s.Click(13, 10);  // the Space line
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(13, 20, "空白", kBoldOnYellow); })) << s.Dump();
  ASSERT_TRUE(WaitForSettingsScreen(s, kComputer));
  s.Click(21, 10);  // the Tab line
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(23, 12, kTwoPlayerIndicator); })) << s.Dump();
  ASSERT_TRUE(s.WaitUntilListening());
  s.Click(12, 10);  // the OK line
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(13, 1, "  ◆入れたいところの数字を  "); })) << s.Dump();
  ASSERT_TRUE(s.WaitUntilListening());
  EXPECT_TRUE(ShowsGameStart(s, mode.option));

  ASSERT_TRUE(s.WaitUntilListening());
  int clears = s.ClearsReceived();
  s.Send("\x1b");
  ASSERT_TRUE(s.WaitFor([&] { return s.Clears() > clears; }));
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  s.Click(2, 79);  // from column 34 on, any row starts the game
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(17, 3, "☆つぎは", kCyanText); })) << s.Dump();

  ASSERT_TRUE(s.WaitUntilListening());
  clears = s.ClearsReceived();
  s.Send("\x1b");
  ASSERT_TRUE(s.WaitFor([&] { return s.Clears() > clears; }));
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  s.Click(2, 33);  // the header bar, left of the board
  std::optional<ExitStatus> status = s.WaitForExit();
  ASSERT_TRUE(status) << s.Dump();
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  s.CatchUp();
  EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE);
}

INSTANTIATE_TEST_SUITE_P(E2E, PointerModes,
                         ::testing::Values(PointerCase{"/M", &kClickPrompt},
                                           PointerCase{"/T", &kPressEnterPrompt}),
                         [](const auto& param) {
                           return std::string(param.param.option[1] == 'M' ? "Mouse" : "Touch");
                         });

// With the right button held in Mouse mode the program goes round for ever:
// the settings screen starts a demonstration, whose first computer turn
// abandons it before any mark. Once the button is let go it either waits on
// the settings screen or, if a demonstration game read the release first,
// plays on and draws marks: then Escape stops it. Either way it ends up on the
// first settings screen.
::testing::AssertionResult ReleaseRightAndSettle(Session& s) {
  s.MouseRelease(17, 13, Button::Right);
  for (int round = 0; round < 100; ++round) {
    if (s.WaitFor([&] { return AnyMark(s); }, Duration(20))) {
      ::testing::AssertionResult stopped = StopDemonstration(s);
      if (!stopped) return stopped;
      break;
    }
    if (s.WaitUntilListening(Duration(20))) break;
  }
  return WaitForSettingsScreen(s, kHuman);
}

TEST(Pointer, RightButtonStartsADemonstrationAndInMouseModeAbandonsIt) {
  struct Case {
    const char* what;
    const char* startKey;  // none: the right button starts the demonstration
  } cases[] = {{"held on the settings screen", ""}, {"pressed in a demonstration", "d"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s({kDemonstrationPace, "/M"});
    ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
    if (*c.startKey) {
      s.Send(c.startKey);
      ASSERT_TRUE(s.WaitFor([&] { return GameStarting(s); })) << s.Dump();
    }
    const int clears = s.Clears();
    s.MousePress(17, 13, Button::Right);
    ASSERT_TRUE(s.WaitFor([&] { return GameStarting(s) && s.Clears() == clears; }))
        << "a demonstration is under way\n"
        << s.Dump();
    // The button abandons the game at the next computer turn; held from the
    // game's start, before any mark.
    bool marked = false;
    ASSERT_TRUE(s.WaitFor([&] {
      marked = marked || AnyMark(s);
      return s.Clears() > clears;
    })) << s.Dump();
    if (!*c.startKey) {
      EXPECT_FALSE(marked) << "the computer turn was abandoned before its mark";
    }
    ASSERT_TRUE(ReleaseRightAndSettle(s));
    EXPECT_TRUE(ShowsSettingsScreen(s, kHuman, false, true));

    s.Send("\x1b");
    ASSERT_TRUE(s.WaitForExit());
    s.CatchUp();
    EXPECT_TRUE(s.ShowsAt(13, 34, kFarewell, kGreenText));
    EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE);
  }
}

TEST(Pointer, RightButtonStartsADemonstrationThatTouchModeDoesNotAbandon) {
  Session s({kDemonstrationPace, "/T"});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  s.MousePress(17, 13, Button::Right);
  ASSERT_TRUE(s.WaitFor([&] { return GameStarting(s); })) << s.Dump();
  // Held all the while, the button leaves the demonstration to play out.
  ASSERT_TRUE(s.WaitFor([&] {
    return s.Shows(20, 3, kDrawText, kBoldWhite) && s.Shows(3, 52, "１", kBoldOnGreen);
  })) << s.Dump();
  EXPECT_EQ(s.Clears(), 1);
  ASSERT_TRUE(s.WaitFor([&] { return GameStarting(s) && s.Shows(3, 52, "１", kBoldOnGreen); }));
  EXPECT_EQ(s.ClearsReceived(), 1) << "no game was abandoned";

  s.MouseRelease(17, 13, Button::Right);
  ASSERT_TRUE(StopDemonstration(s));
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  s.Send("\x1b");
  ASSERT_TRUE(s.WaitForExit());
  s.CatchUp();
  EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE);
}

}  // namespace
}  // namespace ze::e2e
