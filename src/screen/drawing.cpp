/*
 * Draws the game's screens piece by piece at fixed rows and columns, from programState and
 * gameState. Nothing is kept of what is on the screen: later pieces overwrite earlier ones, so
 * widths must match for old text to vanish. The settings panel gives way to the start screen, and
 * that to the result box, all left of the board. Texts are Shift-JIS, where a printed byte takes
 * one column, which makes the widths easy to count. DrawMark alone changes the game's state.
 */
#include "screen/drawing.h"

#include "console/output.h"
#include "console/sjis.h"

namespace ze {
namespace {

std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// n must not be negative: the cast would turn it into a huge length.
std::string Spaces(int n) {
  return std::string(static_cast<std::size_t>(n), ' ');
}

const std::string kIdeographicSpace = "\x81\x40";

// When styled is false, style is ignored; Plain puts Blue there only to fill the field.
struct StyledLine {
  bool styled;
  TextStyle style;
  std::string text;
};

void PrintLine(const StyledLine& line) {
  if (line.styled) {
    PrintStyled(line.style, line.text);
  } else {
    PrintText(line.text);
  }
}

StyledLine Plain(std::string text) {
  return {false, TextStyle::Blue, std::move(text)};
}
StyledLine Styled(TextStyle style, std::string text) {
  return {true, style, std::move(text)};
}

}  // namespace

// Five rows of ten columns each, blanks included, so that a mark wipes out whatever its area held.
// In the second row two narrow blanks stand for one wide one.
const std::array<std::string, 5>& CircleGlyph() {
  static const std::array<std::string, 5> glyph = {
      Sjis("　●●●　"), Sjis("●　　  ●"), Sjis("●　　　●"), Sjis("●　　　●"), Sjis("　●●●　"),
  };
  return glyph;
}

// The same five by ten as the circle, so the drawing code can use either without other changes.
const std::array<std::string, 5>& CrossGlyph() {
  static const std::array<std::string, 5> glyph = {
      Sjis("■　　　■"), Sjis("　■　■　"), Sjis("　　■　　"), Sjis("　■　■　"), Sjis("■　　　■"),
  };
  return glyph;
}

const std::string& BannerText() {
  static const std::string banner = Sjis("ＺＥ") + "  v1.15" + Spaces(13);
  return banner;
}

// The full-width digits follow one another from 82 50, so 3 gives 82 52. Ten yields the sign for a
// win instead, since ten draws in a row win the game. Outside 1 to 10 the result is empty and
// prints nothing.
std::string FullWidthNumeral(int n) {
  if (n < 1 || n > 10) return {};
  if (n == 10) return Sjis("勝");
  return {'\x82', static_cast<char>(0x4F + n)};
}

// Any player other than 1 gets the computer's name. Both names are six columns wide, so one fully
// replaces the other.
const std::string& PlayerName(PlayerId player) {
  static const std::string human = Sjis("あなた");
  static const std::string computer = Sjis("ＣＯＭ");
  return player == 1 ? human : computer;
}

void DrawTitleScreen() {
  ClearScreen();
  DrawHeaderBar();
  NewLine();
  NewLine();
  // Edge, side and middle are all 26 columns wide, which keeps the frame's right side straight.
  static const std::string edge = Repeat(Sjis("＊"), 13);
  static const std::string side = Sjis("＊") + Repeat(kIdeographicSpace, 11) + Sjis("＊");
  static const std::string middle = Sjis("＊　○　×　ゲ　ー　ム  ＊");
  const std::string* rows[5] = {&edge, &side, &middle, &side, &edge};
  for (int i = 0; i < 5; ++i) {
    Locate(4 + i, 3);
    PrintStyled(TextStyle::BoldOnMagenta, *rows[i]);
  }
}

void DrawHeaderBar() {
  if (programState.pointerMode == PointerMode::None) {
    PrintStyled(TextStyle::OnGreen, kIdeographicSpace);
  } else {
    PrintText("\x1b\xfe\x1b\xfe");
  }
  // Without a pointer the bar adds up to 80 columns: 2 for the first blank, 48 here, 24 for the
  // banner and 6 at the end.
  PrintStyled(TextStyle::OnGreen, Repeat(kIdeographicSpace, 24));
  PrintStyled(TextStyle::OnGreen, BannerText());
  PrintStyled(TextStyle::OnGreen, Repeat(kIdeographicSpace, 3));
}

void DrawBoard() {
  static const std::string rule = Sjis("引き分けが１０回続けば、あなたの勝ち！(^-^)/~");
  static const std::string border(44, '%');
  // 44 columns like the border: four walls of 2 and three cells of 12, room for a ten-column mark.
  static const std::string cells = "%%" + Spaces(12) + "%%" + Spaces(12) + "%%" + Spaces(12) + "%%";
  static const std::string square = Sjis("■");
  static const std::string bottom = kIdeographicSpace + Repeat(square, 22);
  Locate(3, 33);
  PrintText(rule);
  Locate(4, 33);
  PrintStyled(TextStyle::Cyan, border);
  // Borders at rows 10, 16 and 22 leave five rows for each cell, the height of a mark. The blue
  // square after each row and the bottom line, set one wide blank to the right, form a shadow.
  for (int row = 5; row <= 22; ++row) {
    Locate(row, 33);
    PrintStyled(TextStyle::Cyan, (row == 10 || row == 16 || row == 22) ? border : cells);
    PrintStyled(TextStyle::Blue, square);
  }
  Locate(23, 33);
  PrintStyled(TextStyle::Blue, bottom);
}

void DrawSettingsPanel() {
  static const std::string frame = Sjis("  ☆") + Spaces(22) + Sjis("☆");
  // Thirteen lines for rows 10 to 22, each 28 columns wide, so they end short of the board at
  // column 33. The eight blanks in the first line are columns 15 to 22, where ShowFirstPlayerName
  // puts its six.
  static const StyledLine lines[13] = {
      Styled(TextStyle::BoldYellow, Sjis("  ★先手(○)は") + Spaces(8) + Sjis("です★")),
      Styled(TextStyle::BoldYellow, frame),
      Styled(TextStyle::BoldYellow, Sjis("  ☆ Ｏ．Ｋ＝＝＞〔ｴﾝﾀｰ〕 ☆")),
      Styled(TextStyle::BoldYellow, Sjis("  ☆ 変える＝＝＞〔空白〕 ☆")),
      Styled(TextStyle::BoldYellow, frame),
      Plain(Sjis("  ☆  〔空白〕をおすと、  ☆")),
      Plain(Sjis("  ☆引き分け数は０になるよ☆")),
      Plain(Spaces(28)),
      Plain(Spaces(28)),
      Plain(Spaces(28)),
      Styled(TextStyle::Green, Sjis("  ★ ＣＯＭのかわりに人が ★")),
      Styled(TextStyle::Green, Sjis("  ★ やる？＝＝＞〔タブ〕 ★")),
      Plain(Spaces(28)),
  };
  Locate(10, 1);
  for (const StyledLine& line : lines) {
    PrintLine(line);
    NewLine();
  }
}

void ShowFirstPlayerName() {
  Locate(10, 16);
  TextStyle style = programState.colourMode == ColourMode::Background ? TextStyle::Inverse
                                                                      : TextStyle::BoldOnWhite;
  PrintStyled(style, PlayerName(programState.firstPlayer));
}

void ShowTwoPlayerIndicator() {
  Locate(23, 12);
  if (programState.twoPlayer) {
    PrintStyled(TextStyle::OnGreen, Sjis("ＣＯＭ"));
    PrintText("=>");
    PrintStyled(TextStyle::OnGreen, Sjis("人"));
  } else {
    // Ten blanks cover exactly the text of the other branch: 6 + 2 + 2 columns.
    PrintText(Spaces(10));
  }
  NewLine();
}

void ShowGameStartScreen() {
  // Lands on the four columns of the key's name in the panel's third line. The highlight is brief,
  // as the lines printed from row 11 on blank this row again.
  Locate(12, 20);
  PrintStyled(TextStyle::BoldOnYellow, Sjis("ﾘﾀｰﾝ"));
  Locate(3, 33);
  // 45 columns, as many as the rule that DrawBoard put here. The ten boxes begin at column 52, and
  // ShowDrawStreak fills them, so it has to come after this.
  PrintText(Spaces(6) + Sjis("引き分け回数 ") + Repeat(Sjis("□"), 10) + Spaces(6));
  ShowDrawStreak();
  ShowCellNumbers();

  static const std::string instruction = Sjis("  ◆入れたいところの数字を  ");
  static const std::string byKeys = Sjis("         おしましょう。     ");
  static const std::string byMouse = Sjis("         左クリック。       ");
  static const std::string byTouch = Sjis("         タッチ！！　　     ");
  const std::string& how = programState.pointerMode == PointerMode::Mouse   ? byMouse
                           : programState.pointerMode == PointerMode::Touch ? byTouch
                                                                            : byKeys;
  // Built on each call because how depends on the pointer mode; a static array would keep the
  // first choice.
  const StyledLine lines[6] = {
      Plain(Spaces(28)),
      Plain(Spaces(28)),
      Styled(TextStyle::BoldYellow, instruction),
      Plain(Spaces(28)),
      Styled(TextStyle::BoldYellow, how),
      Plain(Spaces(28)),
  };
  Locate(11, 1);
  for (const StyledLine& line : lines) {
    PrintLine(line);
    NewLine();
  }
  // Clears the panel's two green lines; rows 17 to 19 between are blank already.
  Locate(20, 1);
  PrintText(Spaces(28));
  NewLine();
  PrintText(Spaces(28));
  ParkCursor();
}

void ShowDrawStreak() {
  for (int i = 1; i <= programState.drawStreak; ++i) {
    // The first box is at column 52 and the tenth at 70. A streak of 0 leaves all boxes empty.
    Locate(3, 50 + 2 * i);
    PrintStyled(TextStyle::BoldOnGreen, FullWidthNumeral(i));
  }
}

void ShowCellNumbers() {
  for (CellIndex k = 1; k <= 9; ++k) {
    // The middle of the mark's area: third of five rows, columns 4 and 5 of 0 to 9. DrawMark later
    // covers the number.
    Locate(CellGlyphRow[k] + 3, CellGlyphColumn[k] + 4);
    PrintStyled(TextStyle::BoldYellow, FullWidthNumeral(k));
  }
}

void ShowNextMark() {
  Locate(17, 3);
  PrintStyled(TextStyle::Cyan, Sjis("☆つぎは"));
  // An even count means the first player is next. This agrees with DrawMark's choice as long as
  // the count starts at 0 and the players alternate.
  const auto& glyph = gameState.moveCount % 2 == 0 ? CircleGlyph() : CrossGlyph();
  for (int i = 1; i <= 5; ++i) {
    Locate(16 + i, 12);
    PrintStyled(TextStyle::Cyan, glyph[i - 1]);
    NewLine();
  }
}

void DrawMark() {
  CellIndex cell = gameState.chosenCell;
  const auto& glyph =
      gameState.currentPlayer == programState.firstPlayer ? CircleGlyph() : CrossGlyph();
  for (int i = 1; i <= 5; ++i) {
    Locate(CellGlyphRow[cell] + i, CellGlyphColumn[cell]);
    PrintStyled(TextStyle::BoldWhite, glyph[i - 1]);
  }
  // Counts the move as well as drawing it, so calling this again to redraw would switch the mark
  // ShowNextMark shows. chosenCell indexes the tables unchecked and must be a valid cell.
  ++gameState.moveCount;
  ParkCursor();
}

void DrawResultBox() {
  static const std::string rule = " " + std::string(24, '=') + " ";
  // Rows 14 and 16 are left out because the start screen already blanked them. Row 20 is left for
  // the result's text.
  const struct {
    int row;
    StyledLine line;
  } rows[8] = {
      {13, Plain(Spaces(26))},
      {15, Plain(Spaces(26))},
      {17, Plain(Spaces(26))},
      {18, Styled(TextStyle::BoldOnRed, rule)},
      {19, Styled(TextStyle::BoldOnMagenta, Spaces(26))},
      {21, Styled(TextStyle::BoldOnMagenta, Spaces(26))},
      {22, Styled(TextStyle::BoldOnRed, rule)},
      {23, Plain(Spaces(26))},
  };
  for (const auto& r : rows) {
    Locate(r.row, 3);
    PrintLine(r.line);
  }
  // ShowWinText and ShowDrawText print at the cursor without placing it, so one of them should
  // follow directly. Their texts fill the box's 26 columns.
  Locate(20, 3);
}

void ShowWinText(PlayerId player) {
  if (player == 1) {
    PrintStyled(TextStyle::BoldOnCyan, Sjis("  ●   あなたの勝ち   ●  "));
  } else {
    PrintStyled(TextStyle::BoldOnWhite, Sjis("  ◆   ＣＯＭの勝ち   ◆  "));
  }
}

void ShowDrawText() {
  PrintStyled(TextStyle::BoldWhite, Sjis("〕    ひ  き  わ  け    〔"));
}

void DrawCongratulations() {
  const struct {
    int row;
    bool beep;
    StyledLine line;
  } rows[11] = {
      {13, false, Plain(Spaces(26))},
      {14, false, Styled(TextStyle::BoldOnRed, Spaces(26))},
      {15, false, Styled(TextStyle::BoldOnMagenta, Spaces(26))},
      {16, true, Styled(TextStyle::BoldOnWhite, Sjis("  ●  お め で と う  ●  "))},
      {17, false, Styled(TextStyle::BoldOnMagenta, Spaces(26))},
      {18, false, Styled(TextStyle::BoldOnWhite, Spaces(26))},
      {19, false, Styled(TextStyle::BoldOnMagenta, Spaces(26))},
      {20, true, Styled(TextStyle::BoldOnWhite, Sjis("  ●あなたのねばり勝ち●  "))},
      {21, false, Styled(TextStyle::BoldOnMagenta, Spaces(26))},
      {22, false, Styled(TextStyle::BoldOnRed, Spaces(26))},
      {23, false, Plain(Spaces(26))},
  };
  // Unlike the result box this covers every row from 13 to 23, so nothing of that box shows
  // through.
  for (const auto& r : rows) {
    Locate(r.row, 3);
    if (r.beep) Beep();
    PrintLine(r.line);
  }
  ParkCursor();
}

void ShowEndPrompt() {
  Locate(24, 3);
  // Touch mode gets the text for the Enter key too. Both texts are 22 columns wide, the width
  // ClearEndPrompt erases.
  PrintStyled(TextStyle::BoldWhite, programState.pointerMode == PointerMode::Mouse
                                        ? Sjis("  マウス左クリック！  ")
                                        : Sjis("  〔ｴﾝﾀｰ〕をおして！  "));
}

void ClearEndPrompt() {
  Locate(24, 3);
  PrintText(Spaces(22));
}

void DrawGoodbyeScreen() {
  // Nothing is cleared first. The columns centre both texts on 80: 24 wide from 29, and 14 wide
  // from 34.
  Locate(10, 29);
  PrintText(BannerText());
  Locate(13, 34);
  PrintStyled(TextStyle::Green, Sjis("◆ ま た ね ◆"));
}

}  // namespace ze
