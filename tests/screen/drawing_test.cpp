/*
 * Compares the console bytes of the drawing functions with layouts spelled out in Shift-JIS, and
 * replays those bytes on a screen model where the finished picture matters. Input comes largely
 * from programState and gameState, so a test sets these first, clears platform.events between
 * rounds, calls the function and reads platform.Output(). The byte comparisons fix the order of
 * writes as well as the text, because later writes cover earlier ones. Widths are counted in
 * bytes, which equal columns here since a double-byte character takes two of each.
 */
#include "screen/drawing.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "console/console_fixture.h"
#include "console/sjis.h"
#include "support/screen_model.h"

namespace ze {
namespace {

using namespace ze::testing;

// The style sequences in Background mode, spelled out.
constexpr std::string_view kBlue = "\x1b[34m";
constexpr std::string_view kGreen = "\x1b[32m";
constexpr std::string_view kCyan = "\x1b[36m";
constexpr std::string_view kBoldWhite = "\x1b[1;37m";
constexpr std::string_view kBoldYellow = "\x1b[1;33m";
constexpr std::string_view kOnGreen = "\x1b[42m";
// With bold, a 4x code sets the background. Reverse mode reaches the same colour with 3x and 7:
// bold on red is 1;41 here and 1;31;7 there, as StylesFollowTheColourMode expects.
constexpr std::string_view kBoldOnWhite = "\x1b[1;47m";
constexpr std::string_view kBoldOnRed = "\x1b[1;41m";
constexpr std::string_view kBoldOnMagenta = "\x1b[1;45m";
constexpr std::string_view kBoldOnGreen = "\x1b[1;42m";
constexpr std::string_view kBoldOnYellow = "\x1b[1;43m";
constexpr std::string_view kBoldOnCyan = "\x1b[1;46m";
constexpr std::string_view kInverse = "\x1b[7m";

// A text of the layout, checked against the width the layout gives it.
std::string Width(std::size_t width, std::string text) {
  // The size in bytes is the width in columns. A mismatch is reported but the text is still
  // returned, so the comparison that uses it runs as well.
  EXPECT_EQ(text.size(), width) << "expected text has the wrong width: " << text;
  return text;
}

// Indexed by the digit's value: entry 3 is 82 52.
const std::string kFullWidthDigits[10] = {
    Hex("82 4F"), Hex("82 50"), Hex("82 51"), Hex("82 52"), Hex("82 53"),
    Hex("82 54"), Hex("82 55"), Hex("82 56"), Hex("82 57"), Hex("82 58"),
};
const std::string kWin = Hex("8F 9F");  // 勝

// Five rows of ten bytes. The 20 20 in the second row looks like the double-byte blank 81 40 but
// differs in bytes, so the byte comparisons tell them apart.
const std::string kCircle[5] = {
    Hex("81 40 81 9C 81 9C 81 9C 81 40"), Hex("81 9C 81 40 81 40 20 20 81 9C"),
    Hex("81 9C 81 40 81 40 81 40 81 9C"), Hex("81 9C 81 40 81 40 81 40 81 9C"),
    Hex("81 40 81 9C 81 9C 81 9C 81 40"),
};
const std::string kCross[5] = {
    Hex("81 A1 81 40 81 40 81 40 81 A1"), Hex("81 40 81 A1 81 40 81 A1 81 40"),
    Hex("81 40 81 40 81 A1 81 40 81 40"), Hex("81 40 81 A1 81 40 81 A1 81 40"),
    Hex("81 A1 81 40 81 40 81 40 81 A1"),
};

// 4 + 7 + 13 = 24 columns, used both in the header bar and on the goodbye screen.
const std::string kBanner = Hex("82 79 82 64") + "  v1.15" + Sp(13);  // ＺＥ

using DrawingTest = ConsoleTest;

// The screen after everything written so far.
test::ScreenModel Screen(const ScriptedPlatform& platform) {
  // The model is built anew from the current output, so anything drawn before the last
  // platform.events.clear() is not on it.
  test::ScreenModel screen;
  screen.Apply(platform.Output());
  return screen;
}

void PlaceMark(PlayerId player, CellIndex cell) {
  // DrawMark takes its player and cell from gameState, so both must be set before the call. It
  // also raises gameState.moveCount by one.
  gameState.currentPlayer = static_cast<std::uint16_t>(player);
  gameState.chosenCell = static_cast<std::uint16_t>(cell);
  DrawMark();
}

// The big marks as they stand on the screen: the first player's circle, the
// other side's cross, five rows of five double-byte columns (the circle's
// second row with two single-byte blanks), in bold white.
TEST_F(DrawingTest, DrawMarkShowsTheFirstPlayersCircleAndTheOthersCross) {
  const char* circle[5] = {"　●●●　", "●　　  ●", "●　　　●", "●　　　●", "　●●●　"};
  const char* cross[5] = {"■　　　■", "　■　■　", "　　■　　", "　■　■　", "■　　　■"};
  // Both numberings are tried, with 3 - first turning 1 into 2 and 2 into 1. The glyph must follow
  // whether the player is programState.firstPlayer, not the player's number.
  for (PlayerId first = 1; first <= 2; ++first) {
    platform.events.clear();
    programState.firstPlayer = static_cast<std::uint16_t>(first);
    programState.secondPlayer = static_cast<std::uint16_t>(3 - first);
    PlaceMark(first, 7);      // the top left cell
    PlaceMark(3 - first, 3);  // the bottom right one
    test::ScreenModel screen = Screen(platform);
    for (int i = 0; i < 5; ++i) {
      EXPECT_TRUE(screen.ShowsStyled(5 + i, 36, circle[i], test::sgr::BoldWhite))
          << "first player " << first << "\n"
          << screen.Dump();
      EXPECT_TRUE(screen.ShowsStyled(17 + i, 64, cross[i], test::sgr::BoldWhite))
          << "first player " << first << "\n"
          << screen.Dump();
    }
  }
}

// The cell numbers lie as on a numeric keypad, and a mark covers its own
// cell's number and no other: the cells are where the keys say.
TEST_F(DrawingTest, EveryMarkCoversItsOwnNumberAndTheNumbersFollowTheKeypad) {
  const char* numerals[10] = {"", "１", "２", "３", "４", "５", "６", "７", "８", "９"};
  // Finds where the digits 1 to 9 stand. Rows count from 1, so a row left at 0 means the digit is
  // not shown; if a digit stood twice, the later position would win.
  auto numbersShown = [&](const test::ScreenModel& screen) {
    struct {
      int row = 0, column = 0;
    } where[10];
    for (int r = 1; r <= test::ScreenModel::kRows; ++r) {
      // Stops one column early because the text compared is two columns wide.
      for (int c = 1; c < test::ScreenModel::kColumns; ++c) {
        for (int n = 1; n <= 9; ++n) {
          if (screen.Text(r, c, 2) == Sjis(numerals[n])) where[n] = {r, c};
        }
      }
    }
    // A built-in array cannot be returned from a function, so it is copied into a std::array.
    return std::to_array(where);
  };
  ShowCellNumbers();
  const auto where = numbersShown(Screen(platform));
  // Stops the test here if a digit is missing, since the comparisons below would otherwise work on
  // row and column 0.
  for (int n = 1; n <= 9; ++n) ASSERT_NE(where[n].row, 0) << n << " is not shown";
  for (int n : {1, 4, 7}) {
    // A row of the keypad: n, n + 1, n + 2 from left to right.
    EXPECT_EQ(where[n + 1].row, where[n].row);
    EXPECT_EQ(where[n + 2].row, where[n].row);
    EXPECT_LT(where[n].column, where[n + 1].column);
    EXPECT_LT(where[n + 1].column, where[n + 2].column);
    // The columns are the same in every row.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(where[n + k].column, where[1 + k].column);
  }
  // Rows grow downwards, so 7, 8, 9 at the top have the smallest row.
  EXPECT_LT(where[7].row, where[4].row);
  EXPECT_LT(where[4].row, where[1].row);

  for (CellIndex cell = 1; cell <= 9; ++cell) {
    platform.events.clear();
    // The count is reset because DrawMark adds to it; each round can then expect exactly 1. The
    // cleared events likewise keep the previous round's mark off the screen.
    gameState.moveCount = 0;
    ShowCellNumbers();
    PlaceMark(1, cell);
    const auto after = numbersShown(Screen(platform));
    for (int n = 1; n <= 9; ++n) {
      // The mark's middle row crosses the digit's row, and its middle character lands on the
      // digit, so that digit goes even under the hollow circle.
      EXPECT_EQ(after[n].row != 0, n != cell) << "after a mark on " << cell << ", number " << n;
    }
    EXPECT_EQ(gameState.moveCount, 1);
  }
}

// The draw counter's boxes, then one numeral per draw over them from the
// left, the tenth as 勝.
TEST_F(DrawingTest, ShowDrawStreakCoversOneBoxPerDrawAndTheTenthIsTheWin) {
  const struct {
    int streak;
    const char* counter;
  } cases[] = {
      {0, "□□□□□□□□□□"},          {1, "１□□□□□□□□□"},           {3, "１２３□□□□□□□"},
      {9, "１２３４５６７８９□"}, {10, "１２３４５６７８９勝"},
  };
  for (const auto& c : cases) {
    platform.events.clear();
    // ShowGameStartScreen draws the streak's numerals itself, so the streak is held at 0 for that
    // call. The numerals checked below then come from ShowDrawStreak alone.
    programState.drawStreak = 0;
    ShowGameStartScreen();  // the counter with its empty boxes
    programState.drawStreak = static_cast<std::uint16_t>(c.streak);
    ShowDrawStreak();
    test::ScreenModel screen = Screen(platform);
    EXPECT_TRUE(screen.Shows(3, 52, c.counter)) << c.streak << "\n" << screen.Dump();
    for (int i = 0; i < c.streak; ++i) {
      // The boxes are two columns wide and start at column 52, so draw number i + 1 lies at 52 + 2
      // * i and the tenth at 70.
      EXPECT_EQ(screen.StyleAt(3, 52 + 2 * i), test::sgr::BoldOnGreen) << c.streak << " " << i;
    }
  }
}

std::string HeaderBar(bool pointer) {
  // Without a pointer the bar fills the row: 2 + 48 + 24 + 6 = 80 columns. With one, the first
  // double-byte blank gives way to two ESC FE pairs, which stand outside any style.
  return (pointer ? Hex("1B FE 1B FE") : Sgr(kOnGreen, kIdeo)) +
         Sgr(kOnGreen, Width(48, Rep(kIdeo, 24))) + Sgr(kOnGreen, kBanner) +
         Sgr(kOnGreen, Width(6, Rep(kIdeo, 3)));
}

TEST_F(DrawingTest, HeaderBarInEveryPointerMode) {
  const struct {
    PointerMode mode;
    bool pointer;
  } cases[] = {{PointerMode::None, false}, {PointerMode::Mouse, true}, {PointerMode::Touch, true}};
  for (const auto& c : cases) {
    programState.pointerMode = c.mode;
    platform.events.clear();
    DrawHeaderBar();
    EXPECT_EQ(platform.Output(), HeaderBar(c.pointer)) << static_cast<int>(c.mode);
  }
}

TEST_F(DrawingTest, TitleScreen) {
  // Thirteen double-byte asterisks make 26 columns, so the box spans columns 3 to 28. The middle
  // line reaches the same width with twelve double-byte characters and two single blanks.
  const std::string edge = Width(26, Rep(kAsterisk, 13));
  const std::string side = Width(26, kAsterisk + Rep(kIdeo, 11) + kAsterisk);
  const std::string middle =
      Width(26, kAsterisk + kIdeo + kWhiteCircle + kIdeo + kCrossSign + kIdeo + Sjis("ゲ") + kIdeo +
                    Sjis("ー") + kIdeo + Sjis("ム") + "  " + kAsterisk);
  // The pointer mode is left as the fixture sets it, and the expected bar is the one without a
  // pointer. The bar has no position of its own: it relies on the screen clear before it to bring
  // the cursor home.
  DrawTitleScreen();
  EXPECT_EQ(platform.Output(),
            Hex("1B 5B 32 4A") + HeaderBar(false) + "\r\n\r\n" + At(4, 3) +
                Sgr(kBoldOnMagenta, edge) + At(5, 3) + Sgr(kBoldOnMagenta, side) + At(6, 3) +
                Sgr(kBoldOnMagenta, middle) + At(7, 3) + Sgr(kBoldOnMagenta, side) + At(8, 3) +
                Sgr(kBoldOnMagenta, edge));
}

TEST_F(DrawingTest, BoardWithRuleLineFrameAndShadow) {
  const std::string rule =
      Width(45, Sjis("引き分けが") + kFullWidthDigits[1] + kFullWidthDigits[0] +
                    Sjis("回続けば、あなたの勝ち！") + "(^-^)/~");
  const std::string border = Width(44, std::string(44, '%'));
  // Three cells of 12 columns between four walls of 2 make 44. The first cell's inside is columns
  // 35 to 46, so a ten-column glyph at column 36 leaves one blank on either side; the next cells
  // lie 14 columns further on.
  const std::string cells = Width(44, "%%" + Sp(12) + "%%" + Sp(12) + "%%" + Sp(12) + "%%");
  std::string want = At(3, 33) + rule + At(4, 33) + Sgr(kCyan, border);
  for (int row = 5; row <= 22; ++row) {
    // With the top border on row 4, borders come at every sixth row and leave five rows between
    // them, the height of a glyph.
    bool isBorder = row == 10 || row == 16 || row == 22;
    // The shadow square follows the 44 columns of the board directly, at columns 77 and 78. The
    // top border has none.
    want += At(row, 33) + Sgr(kCyan, isBorder ? border : cells) + Sgr(kBlue, kBlackSquare);
  }
  // Two blank columns, then 22 squares of two columns: the bottom shadow starts at column 35 and
  // ends at 78, below the right-hand shadow.
  want += At(23, 33) + Sgr(kBlue, Width(46, kIdeo + Rep(kBlackSquare, 22)));
  DrawBoard();
  EXPECT_EQ(platform.Output(), want);
}

TEST_F(DrawingTest, SettingsPanel) {
  const std::string frame = Width(28, "  " + kWhiteStar + Sp(22) + kWhiteStar);
  // Thirteen lines of 28 columns for rows 10 to 22. The eight blanks in the first line are columns
  // 15 to 22, where ShowFirstPlayerName later writes a six-column name at column 16.
  const std::string lines[13] = {
      Sgr(kBoldYellow, Width(28, "  " + kBlackStar + Sjis("先手") + "(" + kWhiteCircle + ")" +
                                     Sjis("は") + Sp(8) + Sjis("です") + kBlackStar)),
      Sgr(kBoldYellow, frame),
      Sgr(kBoldYellow, Width(28, "  " + kWhiteStar + " " + Sjis("Ｏ．Ｋ＝＝＞〔") +
                                     Hex("B4 DD C0 B0") + Sjis("〕") + " " + kWhiteStar)),
      Sgr(kBoldYellow,
          Width(28, "  " + kWhiteStar + " " + Sjis("変える＝＝＞〔空白〕") + " " + kWhiteStar)),
      Sgr(kBoldYellow, frame),
      Width(28, "  " + kWhiteStar + "  " + Sjis("〔空白〕をおすと、") + "  " + kWhiteStar),
      Width(28, "  " + kWhiteStar + Sjis("引き分け数は") + kFullWidthDigits[0] + Sjis("になるよ") +
                    kWhiteStar),
      Sp(28),
      Sp(28),
      Sp(28),
      Sgr(kGreen, Width(28, "  " + kBlackStar + " " + Hex("82 62 82 6E 82 6C") +
                                Sjis("のかわりに人が") + " " + kBlackStar)),
      Sgr(kGreen,
          Width(28, "  " + kBlackStar + " " + Sjis("やる？＝＝＞〔タブ〕") + " " + kBlackStar)),
      Sp(28),
  };
  // The cursor is placed once; after that the carriage return and line feed bring each line back
  // to column 1. A line drawn elsewhere in between would shift the rest of the panel.
  std::string want = At(10, 1);
  for (const std::string& line : lines) want += line + "\r\n";
  DrawSettingsPanel();
  EXPECT_EQ(platform.Output(), want);
}

TEST_F(DrawingTest, FirstPlayerNameInBothColourModes) {
  // Both names are six bytes long, so one written over the other leaves nothing behind. The two
  // modes differ in the style alone, not in position or text.
  const struct {
    ColourMode mode;
    PlayerId first;
    std::string want;
  } cases[] = {
      {ColourMode::Background, 1, At(10, 16) + Sgr(kInverse, Sjis("あなた"))},
      {ColourMode::Background, 2, At(10, 16) + Sgr(kInverse, Hex("82 62 82 6E 82 6C"))},
      {ColourMode::Reverse, 1, At(10, 16) + Sgr("\x1b[1;37;7m", Sjis("あなた"))},
      {ColourMode::Reverse, 2, At(10, 16) + Sgr("\x1b[1;37;7m", Hex("82 62 82 6E 82 6C"))},
  };
  for (const auto& c : cases) {
    programState.colourMode = c.mode;
    programState.firstPlayer = static_cast<std::uint16_t>(c.first);
    platform.events.clear();
    ShowFirstPlayerName();
    EXPECT_EQ(platform.Output(), c.want) << static_cast<int>(c.mode) << " " << c.first;
  }
}

TEST_F(DrawingTest, TwoPlayerIndicatorOnAndOff) {
  programState.twoPlayer = 1;
  ShowTwoPlayerIndicator();
  EXPECT_EQ(platform.Output(), At(23, 12) + Sgr(kOnGreen, Hex("82 62 82 6E 82 6C")) + "=>" +
                                   Sgr(kOnGreen, Sjis("人")) + "\r\n");
  platform.events.clear();
  programState.twoPlayer = 0;
  ShowTwoPlayerIndicator();
  // Ten blanks cover what the indicator shows when on: 6 + 2 + 2 columns.
  EXPECT_EQ(platform.Output(), At(23, 12) + Sp(10) + "\r\n");
}

std::string CellNumbers() {
  // Entry 0 is a filler so that the index is the cell number. A digit lies in the middle of its
  // cell's glyph: cell 7 has its glyph at row 5, column 36 and its digit two rows down and four
  // columns right, at 7, 40.
  const struct {
    int row, column;
  } at[10] = {{0, 0},   {19, 40}, {19, 54}, {19, 68}, {13, 40},
              {13, 54}, {13, 68}, {7, 40},  {7, 54},  {7, 68}};
  std::string out;
  for (int k = 1; k <= 9; ++k)
    out += At(at[k].row, at[k].column) + Sgr(kBoldYellow, kFullWidthDigits[k]);
  return out;
}

TEST_F(DrawingTest, CellNumbers) {
  ShowCellNumbers();
  EXPECT_EQ(platform.Output(), CellNumbers());
}

TEST_F(DrawingTest, DrawStreakNumeralsCoverTheBoxes) {
  // The streak is still 0 here, and no draws must mean no output at all, not even a cursor move.
  ShowDrawStreak();
  EXPECT_EQ(platform.Output(), "");

  programState.drawStreak = 3;
  ShowDrawStreak();
  EXPECT_EQ(platform.Output(), At(3, 52) + Sgr(kBoldOnGreen, kFullWidthDigits[1]) + At(3, 54) +
                                   Sgr(kBoldOnGreen, kFullWidthDigits[2]) + At(3, 56) +
                                   Sgr(kBoldOnGreen, kFullWidthDigits[3]));

  platform.events.clear();
  programState.drawStreak = 10;
  ShowDrawStreak();
  std::string want;
  // Numeral i stands at 50 + 2 * i: the first at 52, the ninth at 68. The tenth position, 70,
  // takes the win character, as there is no single digit for 10.
  for (int i = 1; i <= 9; ++i) want += At(3, 50 + 2 * i) + Sgr(kBoldOnGreen, kFullWidthDigits[i]);
  want += At(3, 70) + Sgr(kBoldOnGreen, kWin);
  EXPECT_EQ(platform.Output(), want);
}

TEST_F(DrawingTest, GameStartScreenForEveryPointerMode) {
  // 6 + 12 + 1 = 19 columns precede the boxes, and the line starts at column 33, so the first box
  // is at 33 + 19 = 52. ShowDrawStreak depends on that column.
  const std::string drawCount =
      Width(45, Sp(6) + Sjis("引き分け回数") + " " + Rep(kWhiteSquare, 10) + Sp(6));
  // The three texts differ in length but are padded to 28 columns, so each covers the whole width
  // of the panel line beneath it.
  const struct {
    PointerMode mode;
    std::string how;
  } cases[] = {
      {PointerMode::None, Sp(9) + Sjis("おしましょう。") + Sp(5)},
      {PointerMode::Mouse, Sp(9) + Sjis("左クリック。") + Sp(7)},
      {PointerMode::Touch, Sp(9) + Sjis("タッチ！！") + kIdeo + kIdeo + Sp(5)},
  };
  for (const auto& c : cases) {
    programState.pointerMode = c.mode;
    programState.drawStreak = 2;
    platform.events.clear();
    ShowGameStartScreen();
    // The order matters twice. The label at row 12, column 20 comes first and is wiped by the 28
    // blanks written to row 12 further on; drawn later, it would stay. The numerals follow the
    // empty boxes, which would otherwise cover them. Rows 11 to 16 and then 20 and 21 replace the
    // settings panel's texts, while row 10 with the first player's name is left standing.
    std::string want =
        At(12, 20) + Sgr(kBoldOnYellow, Hex("D8 C0 B0 DD")) + At(3, 33) + drawCount + At(3, 52) +
        Sgr(kBoldOnGreen, kFullWidthDigits[1]) + At(3, 54) +
        Sgr(kBoldOnGreen, kFullWidthDigits[2]) + CellNumbers() + At(11, 1) + Sp(28) + "\r\n" +
        Sp(28) + "\r\n" +
        Sgr(kBoldYellow, Width(28, "  " + kBlackDiamond + Sjis("入れたいところの数字を") + "  ")) +
        "\r\n" + Sp(28) + "\r\n" + Sgr(kBoldYellow, Width(28, c.how)) + "\r\n" + Sp(28) + "\r\n" +
        At(20, 1) + Sp(28) + "\r\n" + Sp(28) + std::string(kPark);
    EXPECT_EQ(platform.Output(), want) << static_cast<int>(c.mode);
  }
}

TEST_F(DrawingTest, NextMarkIsTheCircleWhileTheMoveCountIsEven) {
  for (int count = 0; count <= 9; ++count) {
    gameState.moveCount = static_cast<std::uint16_t>(count);
    platform.events.clear();
    ShowNextMark();
    // The parity of the move count decides, not gameState.currentPlayer. Count 0 gives the circle,
    // 1 the cross, and after the ninth move the cross is still drawn.
    const std::string* glyph = count % 2 == 0 ? kCircle : kCross;
    std::string want = At(17, 3) + Sgr(kCyan, kWhiteStar + Sjis("つぎは"));
    for (int i = 0; i < 5; ++i) want += At(17 + i, 12) + Sgr(kCyan, glyph[i]) + "\r\n";
    // The last NewLine leaves the cursor at row 22, column 1.
    EXPECT_EQ(platform.Output(), want) << count;
    // Showing the next mark must leave the count alone; DrawMark is what raises it.
    EXPECT_EQ(gameState.moveCount, count);
  }
}

TEST_F(DrawingTest, MarksGoIntoTheirCellsAndRaiseTheMoveCount) {
  // Top left corners of the glyphs. Rows step by 6 and columns by 14, the distance from cell to
  // cell including one wall, and the numbers run from the bottom row upwards.
  const struct {
    int top, left;  // first row and column of the glyph
  } at[10] = {{0, 0},   {17, 36}, {17, 50}, {17, 64}, {11, 36},
              {11, 50}, {11, 64}, {5, 36},  {5, 50},  {5, 64}};
  // The first player is number 2 here, so the circle belongs to player 2. A glyph chosen by player
  // number would fail.
  programState.firstPlayer = 2;
  programState.secondPlayer = 1;
  for (int cell = 1; cell <= 9; ++cell) {
    // Players alternate, the first player (the circle) on the odd cells.
    PlayerId player = cell % 2 == 1 ? 2 : 1;
    gameState.currentPlayer = static_cast<std::uint16_t>(player);
    gameState.chosenCell = static_cast<std::uint16_t>(cell);
    platform.events.clear();
    DrawMark();
    const std::string* glyph = player == 2 ? kCircle : kCross;
    std::string want;
    for (int i = 0; i < 5; ++i)
      want += At(at[cell].top + i, at[cell].left) + Sgr(kBoldWhite, glyph[i]);
    // The cursor is parked once, after the fifth row, not after each row.
    want += kPark;
    EXPECT_EQ(platform.Output(), want) << cell;
    // The count is not reset between rounds, so after the mark on cell n it stands at n.
    EXPECT_EQ(gameState.moveCount, cell);
  }
}

TEST_F(DrawingTest, ResultBoxThenWinAndDrawTexts) {
  const std::string rule = Width(26, " " + std::string(24, '=') + " ");
  // Rows 14, 16 and 20 are not written. The closing move to row 20, column 3 leaves the cursor
  // where the result text belongs.
  const std::string box = At(13, 3) + Sp(26) + At(15, 3) + Sp(26) + At(17, 3) + Sp(26) + At(18, 3) +
                          Sgr(kBoldOnRed, rule) + At(19, 3) + Sgr(kBoldOnMagenta, Sp(26)) +
                          At(21, 3) + Sgr(kBoldOnMagenta, Sp(26)) + At(22, 3) +
                          Sgr(kBoldOnRed, rule) + At(23, 3) + Sp(26) + At(20, 3);
  DrawResultBox();
  EXPECT_EQ(platform.Output(), box);

  // The three texts are written where the cursor stands, so DrawResultBox has to come directly
  // before them. All are 26 columns wide, the width of the box, and so fill its open row. The
  // lambdas capture nothing, which lets them convert to plain function pointers.
  const struct {
    std::string_view style;
    std::string text;
    void (*show)();
  } cases[] = {
      {kBoldOnCyan,
       Width(26, "  " + kBlackCircle + Sp(3) + Sjis("あなたの勝ち") + Sp(3) + kBlackCircle + "  "),
       [] { ShowWinText(1); }},
      {kBoldOnWhite,
       Width(26, "  " + kBlackDiamond + Sp(3) + Hex("82 62 82 6E 82 6C") + Sjis("の勝ち") + Sp(3) +
                     kBlackDiamond + "  "),
       [] { ShowWinText(2); }},
      {kBoldWhite,
       Width(26, Sjis("〕") + Sp(4) + Sjis("ひ") + Sp(2) + Sjis("き") + Sp(2) + Sjis("わ") + Sp(2) +
                     Sjis("け") + Sp(4) + Sjis("〔")),
       [] { ShowDrawText(); }},
  };
  for (const auto& c : cases) {
    platform.events.clear();
    c.show();
    // No cursor move is expected in front of the text; a write between box and text would put it
    // in the wrong place.
    EXPECT_EQ(platform.Output(), Sgr(c.style, c.text));
  }
}

TEST_F(DrawingTest, CongratulationsWithTwoBellsInPlace) {
  const std::string first =
      Width(26, "  " + kBlackCircle + "  " + Sjis("お め で と う") + "  " + kBlackCircle + "  ");
  const std::string second =
      Width(26, "  " + kBlackCircle + Sjis("あなたのねばり勝ち") + kBlackCircle + "  ");
  // Eleven rows, 13 to 23, each 26 columns wide, cover the result box, including the row with its
  // text. A bell goes out after the cursor move and before the styled text; it takes no column, so
  // the text still starts at column 3.
  const std::string want =
      At(13, 3) + Sp(26) + At(14, 3) + Sgr(kBoldOnRed, Sp(26)) + At(15, 3) +
      Sgr(kBoldOnMagenta, Sp(26)) + At(16, 3) + "\a" + Sgr(kBoldOnWhite, first) + At(17, 3) +
      Sgr(kBoldOnMagenta, Sp(26)) + At(18, 3) + Sgr(kBoldOnWhite, Sp(26)) + At(19, 3) +
      Sgr(kBoldOnMagenta, Sp(26)) + At(20, 3) + "\a" + Sgr(kBoldOnWhite, second) + At(21, 3) +
      Sgr(kBoldOnMagenta, Sp(26)) + At(22, 3) + Sgr(kBoldOnRed, Sp(26)) + At(23, 3) + Sp(26) +
      std::string(kPark);
  DrawCongratulations();
  EXPECT_EQ(platform.Output(), want);
}

TEST_F(DrawingTest, EndPromptByPointerModeAndItsClearing) {
  const std::string mouse = Width(22, "  " + Sjis("マウス左クリック！") + "  ");
  const std::string enter =
      Width(22, "  " + Sjis("〔") + Hex("B4 DD C0 B0") + Sjis("〕をおして！") + "  ");
  // Touch shares the Enter text, and only Mouse has its own. The table holds references, so both
  // strings have to outlive it.
  const struct {
    PointerMode mode;
    const std::string& text;
  } cases[] = {
      {PointerMode::None, enter}, {PointerMode::Mouse, mouse}, {PointerMode::Touch, enter}};
  for (const auto& c : cases) {
    programState.pointerMode = c.mode;
    platform.events.clear();
    ShowEndPrompt();
    EXPECT_EQ(platform.Output(), At(24, 3) + Sgr(kBoldWhite, c.text)) << static_cast<int>(c.mode);
  }
  platform.events.clear();
  ClearEndPrompt();
  // The blanks match the 22 columns shared by both prompts, so one clearing call serves whichever
  // was shown.
  EXPECT_EQ(platform.Output(), At(24, 3) + Sp(22));
}

TEST_F(DrawingTest, GoodbyeScreen) {
  // No screen clear is part of the output. Both texts are centred in 80 columns: 24 columns from
  // column 29 leave 28 on either side, and 14 from column 34 leave 33.
  DrawGoodbyeScreen();
  EXPECT_EQ(platform.Output(), At(10, 29) + kBanner + At(13, 34) +
                                   Sgr(kGreen, Width(14, kBlackDiamond + " " + Sjis("ま た ね") +
                                                             " " + kBlackDiamond)));
}

TEST_F(DrawingTest, StylesFollowTheColourMode) {
  programState.colourMode = ColourMode::Reverse;
  DrawResultBox();
  ShowWinText(1);
  const std::string out = platform.Output();
  // The bold red, magenta and cyan backgrounds must appear as a text colour with 7 added.
  EXPECT_NE(out.find(Sgr("\x1b[1;31;7m", " " + std::string(24, '=') + " ")), std::string::npos);
  EXPECT_NE(out.find(Sgr("\x1b[1;35;7m", Sp(26))), std::string::npos);
  EXPECT_NE(out.find("\x1b[1;36;7m"), std::string::npos);
  // This prefix begins the bold background codes 1;41 to 1;47, so one search rules out a style
  // left over from Background mode.
  EXPECT_EQ(out.find("\x1b[1;4"), std::string::npos);
}

// A screen that follows the console bytes the way the DOS console does, to
// check where the elements land as a whole: every byte takes one column.
class CellMap {
 public:
  // The cursor carries over from call to call, so the output can be fed event by event, but an
  // escape sequence must lie whole within one call. A sequence without an end fails the test and
  // leaves the rest of the bytes unread.
  void Apply(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      char b = bytes[i];
      if (b == '\x1b') {
        if (i + 1 < bytes.size() && bytes[i + 1] == '[') {
          // H, m and J are the final letters known here. A sequence ending in another letter would
          // run on to the next of these and swallow the text between.
          std::size_t end = bytes.find_first_of("HmJ", i + 2);
          ASSERT_NE(end, std::string::npos);
          if (bytes[end] == 'H') {
            // Expects both numbers: for ESC [ 5 ; 3 3 H the parameters are "5;33", giving row 5
            // and column 33. A bare ESC [ H would make std::stoi throw.
            std::string params = bytes.substr(i + 2, end - i - 2);
            std::size_t semi = params.find(';');
            row_ = std::stoi(params.substr(0, semi));
            column_ = std::stoi(params.substr(semi + 1));
          } else if (bytes[end] == 'J') {
            // The DOS console homes the cursor on a clear, and the header bar depends on it.
            row_ = column_ = 1;
          }
          i = end;
        } else {
          ++i;  // ESC and one byte (the pointer mode's 1B FE): nothing shown
        }
      } else if (b == '\r') {
        column_ = 1;
      } else if (b == '\n') {
        EXPECT_LE(row_, 23) << "a new line on the last row scrolls the screen";
        // A line feed keeps the column; the return to column 1 comes from the carriage return
        // before it.
        ++row_;
      } else if (b == '\a') {
      } else {
        EXPECT_TRUE(row_ >= 1 && row_ <= 24 && column_ >= 1 && column_ <= 80)
            << "written at " << row_ << "," << column_;
        // Recorded even if the position was out of range, and again when a place is overwritten. A
        // double-byte character leaves two entries, one for each of its bytes.
        written_.push_back({row_, column_});
        ++column_;
      }
    }
  }
  const std::vector<std::pair<int, int>>& Written() const { return written_; }

 private:
  int row_ = 1;
  int column_ = 1;
  std::vector<std::pair<int, int>> written_;
};

TEST_F(DrawingTest, NothingButTheHeaderTouchesTheGapRowsAndColumns) {
  for (PointerMode mode : {PointerMode::None, PointerMode::Mouse, PointerMode::Touch}) {
    programState.pointerMode = mode;
    programState.firstPlayer = 1;
    programState.twoPlayer = 1;
    // The full streak brings out all ten positions of the counter, the longest output
    // ShowDrawStreak gives.
    programState.drawStreak = 10;
    platform.events.clear();
    DrawTitleScreen();
    // Marks where the title's events end. The title has other limits than what follows, as the
    // header bar may use row 1.
    std::size_t afterTitle = platform.events.size();
    DrawSettingsPanel();
    DrawBoard();
    ShowFirstPlayerName();
    ShowTwoPlayerIndicator();
    ShowGameStartScreen();
    // Nine rounds put both glyphs on the board and show both forms of the next mark.
    // DrawGoodbyeScreen is not in the run, as its banner starts at column 29, inside the gap
    // tested below.
    for (int cell = 1; cell <= 9; ++cell) {
      ShowNextMark();
      gameState.currentPlayer = static_cast<std::uint16_t>(cell % 2 + 1);
      gameState.chosenCell = static_cast<std::uint16_t>(cell);
      DrawMark();
    }
    DrawResultBox();
    ShowDrawText();
    ShowDrawStreak();
    DrawCongratulations();
    ShowEndPrompt();
    ClearEndPrompt();

    CellMap title;
    for (std::size_t i = 0; i < afterTitle; ++i) title.Apply(platform.events[i].bytes);
    for (auto [row, column] : title.Written()) {
      // The header bar on row 1, or the title box at rows 4 to 8 and columns 3 to 28.
      EXPECT_TRUE(row == 1 || (row >= 4 && row <= 8 && column >= 3 && column <= 28))
          << row << "," << column;
    }
    // A new map starts at row 1, column 1, not where the title ended. This does no harm because
    // DrawSettingsPanel begins with a cursor move.
    CellMap rest;
    for (std::size_t i = afterTitle; i < platform.events.size(); ++i) {
      rest.Apply(platform.events[i].bytes);
    }
    for (auto [row, column] : rest.Written()) {
      // Rows 1 and 2 stay as the title left them, so the header is not overwritten. Columns 29 to
      // 32 separate the 28-column panel from the board at 33, row 9 separates the title box from
      // the panel, and 78 is the right edge of the board's shadow.
      EXPECT_FALSE(row <= 2) << row << "," << column;
      EXPECT_FALSE(column >= 29 && column <= 32) << row << "," << column;
      EXPECT_FALSE(row == 9 && column <= 28) << row << "," << column;
      EXPECT_FALSE(column > 78) << row << "," << column;
    }
  }
}

}  // namespace
}  // namespace ze
