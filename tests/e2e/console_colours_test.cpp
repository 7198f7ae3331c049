// The colours and the cursor of the DOS console, read back from libvterm's
// cells: plain text light grey on black, intensity as the bright colours
// (never left to the terminal's bold), the whole 80x24 area black whatever
// the terminal's own background, the VGA palette where the terminal says it
// has 24-bit colour, reverse video that stays readable, and the cursor hidden
// from the first screen to the exit.
#include <signal.h>

#include "e2e/harness.h"
#include "e2e/ze_screen.h"
#include "support/colours.h"

namespace ze::e2e {
namespace {

const std::string kFast = "/L50";

// The VGA text palette.
constexpr int kVga[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                          0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                          0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

// A text and the palette entries it is seen in, reverse video undone.
struct Coloured {
  const char* what;
  int row;
  int column;
  std::string text;
  int fg;
  int bg;
};

const Coloured kSettingsScreen[] = {
    {"rule line, plain", 3, 33, kRuleLine, kWhite, kBlack},
    {"first-player line, bold yellow", 10, 1, "  ★先手(○)は ", kBright + kYellow, kBlack},
    {"board frame, cyan", 4, 33, "%%%%%%", kCyan, kBlack},
    {"board shadow, blue", 5, 77, "■", kBlue, kBlack},
    {"two-player offer, green", 20, 1, "  ★ ＣＯＭのかわりに人が ★", kGreen, kBlack},
    {"header bar, on green", 1, 51, kBanner, kWhite, kGreen},
    {"title box, bold on magenta", 4, 3, "＊＊＊", kBright + kWhite, kMagenta},
    {"first player's name, inverse", 10, 16, kHuman, kBlack, kWhite},
};

const Coloured kGameScreen[] = {
    {"a mark, bold white", 17, 38, "●●●", kBright + kWhite, kBlack},
    {"cell number, bold yellow", CellRow(9), CellColumn(9), "９", kBright + kYellow, kBlack},
    {"input instruction, bold yellow", 13, 3, "◆入れたいところの数字を", kBright + kYellow, kBlack},
    {"next-mark preview, cyan", 17, 3, "☆つぎは", kCyan, kBlack},
    {"draw-count line, plain", 3, 39, "引き分け回数", kWhite, kBlack},
};

// Whether every cell of the text is in its colours: palette indexes, or with
// 24-bit colour their VGA values.
::testing::AssertionResult InColours(const Session& s, const Coloured& c, bool trueColour) {
  ::testing::AssertionResult shown = s.ShowsAt(c.row, c.column, c.text);
  if (!shown) return shown << " (" << c.what << ")";
  int columns = 0;
  for (std::size_t i = 0; i < c.text.size(); ++i) {
    const unsigned char b = static_cast<unsigned char>(c.text[i]);
    if ((b & 0xC0) == 0x80) continue;
    // Every character but ASCII and half-width katakana is two columns wide.
    columns += b < 0x80 || (b == 0xEF && i + 1 < c.text.size() &&
                            static_cast<unsigned char>(c.text[i + 1]) >= 0xBD)
                   ? 1
                   : 2;
  }
  for (int col = c.column; col < c.column + columns; ++col) {
    const ScreenCell cell = s.Cell(c.row, col);
    if (cell.secondHalf) continue;
    const ShownColours seen = Shown(cell);
    // A blank (a wide glyph's padding) shows no foreground.
    const bool blank = cell.text.empty() || cell.text == " ";
    const bool right = trueColour ? (blank || seen.fgRgb == kVga[c.fg]) && seen.bgRgb == kVga[c.bg]
                                  : (blank || seen.fg == c.fg) && seen.bg == c.bg;
    if (!right) {
      char want[64];
      if (trueColour) {
        std::snprintf(want, sizeof want, "fg %06X on %06X", kVga[c.fg], kVga[c.bg]);
      } else {
        std::snprintf(want, sizeof want, "fg %d on %d", c.fg, c.bg);
      }
      return ::testing::AssertionFailure()
             << c.what << " at row " << c.row << " column " << col << ": expected " << want
             << ", seen fg " << seen.fg << " on " << seen.bg << " (rgb " << std::hex << seen.fgRgb
             << " on " << seen.bgRgb << std::dec << ", reverse " << cell.reverse << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// No cell of the screen is left in the terminal's own background, and the
// places nothing is drawn on are black.
::testing::AssertionResult BlackWhereNothingIsDrawn(const Session& s, bool trueColour) {
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) {
      const ShownColours seen = Shown(s.Cell(r, c));
      if (seen.bg == kDefault) {
        return ::testing::AssertionFailure()
               << "row " << r << " column " << c << " is in the terminal's own background\n"
               << s.Dump();
      }
    }
  }
  for (auto [row, first, last] : {std::tuple{2, 1, 80}, {24, 1, 80}, {9, 1, 32}, {15, 29, 32}}) {
    for (int c = first; c <= last; ++c) {
      const ShownColours seen = Shown(s.Cell(row, c));
      if (trueColour ? seen.bgRgb != kVga[kBlack] : seen.bg != kBlack) {
        return ::testing::AssertionFailure()
               << "row " << row << " column " << c << " is not black: " << seen.bg << " (rgb "
               << std::hex << seen.bgRgb << std::dec << ")";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

void CheckColours(const std::vector<std::string>& environment, bool trueColour) {
  LaunchOptions options;
  options.arguments = {kFast};
  options.environment = environment;
  Session s(options);
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(10, 16, kHuman) && s.Shows(12, 1, kOkLine); }))
      << s.Dump();
  ASSERT_TRUE(s.WaitUntilListening());
  EXPECT_TRUE(BlackWhereNothingIsDrawn(s, trueColour));
  for (const Coloured& c : kSettingsScreen) EXPECT_TRUE(InColours(s, c, trueColour));

  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(17, 3, "☆つぎは") && s.Shows(13, 3, "◆"); }));
  ASSERT_TRUE(s.WaitUntilListening());
  s.Send("1");
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(GlyphTop(5), GlyphLeft(5), kCross[0]); })) << s.Dump();
  ASSERT_TRUE(s.WaitUntilListening());
  EXPECT_TRUE(BlackWhereNothingIsDrawn(s, trueColour));
  for (const Coloured& c : kGameScreen) EXPECT_TRUE(InColours(s, c, trueColour));
  // Some terminals (mlterm) drop an SGR of more than ten parameters whole.
  EXPECT_LE(MostSgrParameters(s.Output()), 10u);
}

TEST(ConsoleColours, DosColoursInTheSixteenColourPalette) {
  CheckColours(DefaultEnvironment(), false);
}

TEST(ConsoleColours, VgaPaletteWhereTheTerminalHasTrueColour) {
  for (const char* value : {"truecolor", "24bit"}) {
    SCOPED_TRACE(value);
    std::vector<std::string> environment = DefaultEnvironment();
    environment.push_back(std::string("COLORTERM=") + value);
    CheckColours(environment, true);
  }
}

// With /F the background styles are shown by reverse video: every character
// on a panel reads at 4.5:1 or better (WCAG), in xterm's 16 colours and in
// the VGA colours of a terminal with 24-bit colour.
TEST(ConsoleColours, ReverseModeIsReadableEverywhere) {
  for (bool trueColour : {false, true}) {
    SCOPED_TRACE(trueColour ? "true colour" : "16 colours");
    auto readable = [trueColour](const Session& s) -> ::testing::AssertionResult {
      for (int r = 1; r <= kRows; ++r) {
        for (int c = 1; c <= kColumns; ++c) {
          const ScreenCell cell = s.Cell(r, c);
          const ShownColours seen = Shown(cell);
          if (seen.fg == kDefault || seen.bg == kDefault) {
            return ::testing::AssertionFailure()
                   << "row " << r << " column " << c << " is in the terminal's own colours\n"
                   << s.Dump();
          }
          if (cell.secondHalf || cell.text.empty() || cell.text == " " || cell.text == "　") {
            continue;
          }
          const int text = trueColour ? seen.fgRgb : kXtermColours[seen.fg];
          const int panel = trueColour ? seen.bgRgb : kXtermColours[seen.bg];
          if (panel != 0 && Contrast(text, panel) < 4.5) {
            char seenAs[64];
            std::snprintf(seenAs, sizeof seenAs, "%06X on %06X, %.2f:1", text, panel,
                          Contrast(text, panel));
            return ::testing::AssertionFailure() << "'" << cell.text << "' at row " << r
                                                 << " column " << c << " is " << seenAs << "\n"
                                                 << s.Dump();
          }
        }
      }
      return ::testing::AssertionSuccess();
    };
    LaunchOptions options;
    options.arguments = {kFast, "/F"};
    options.environment = DefaultEnvironment();
    if (trueColour) options.environment.push_back("COLORTERM=truecolor");
    Session s(options);
    ASSERT_TRUE(s.WaitFor([&] { return s.Shows(10, 16, kHuman) && s.Shows(12, 1, kOkLine); }));
    ASSERT_TRUE(s.WaitUntilListening());
    EXPECT_TRUE(readable(s));
    // The computer wins: its text and the result box are reversed styles.
    s.Send("\r");
    ASSERT_TRUE(s.WaitFor([&] { return s.Shows(17, 3, "☆つぎは"); }));
    for (const auto& move : {std::pair{"1", "O...X...."}, {"2", "OOX.X...."}, {"4", "OOXOX.X.."}}) {
      const char* key = move.first;
      const std::string board = move.second;
      ASSERT_TRUE(s.WaitUntilListening());
      s.Send(key);
      ASSERT_TRUE(s.WaitFor([&] { return BoardMarks(s) == board; })) << s.Dump();
    }
    ASSERT_TRUE(s.WaitFor([&] { return s.Shows(20, 3, kComputerWins); })) << s.Dump();
    EXPECT_TRUE(readable(s));
    EXPECT_LE(MostSgrParameters(s.Output()), 10u);
  }
}

// Hidden from the first screen on, in every screen of a game, and shown again
// however the program ends.
TEST(ConsoleCursor, HiddenWhileTheGameRunsAndShownAfterIt) {
  for (bool byQuitting : {true, false}) {
    SCOPED_TRACE(byQuitting ? "quit" : "SIGTERM");
    Session s({kFast});
    ASSERT_TRUE(s.WaitFor([&] { return s.Shows(12, 1, kOkLine); }));
    ASSERT_TRUE(s.WaitUntilListening());
    EXPECT_FALSE(s.CursorVisible()) << "on the settings screen";
    s.Send("\r");
    ASSERT_TRUE(s.WaitFor([&] { return s.Shows(17, 3, "☆つぎは"); }));
    ASSERT_TRUE(s.WaitUntilListening());
    s.Send("1");
    ASSERT_TRUE(s.WaitFor([&] { return s.Shows(GlyphTop(5), GlyphLeft(5), kCross[0]); }));
    ASSERT_TRUE(s.WaitUntilListening());
    EXPECT_FALSE(s.CursorVisible()) << "in a game";
    if (byQuitting) {
      const int clears = s.ClearsReceived();
      s.Send("\x1b");  // abandons the game
      ASSERT_TRUE(s.WaitFor([&] { return s.Clears() > clears && s.Shows(12, 1, kOkLine); }));
      ASSERT_TRUE(s.WaitUntilListening());
      EXPECT_FALSE(s.CursorVisible()) << "after an abandoned game";
      s.Send("\x1b");  // quits
    } else {
      s.Signal(SIGTERM);
    }
    ASSERT_TRUE(s.WaitForExit());
    s.CatchUp();
    EXPECT_TRUE(s.CursorVisible()) << "after the program";
  }
}

}  // namespace
}  // namespace ze::e2e
