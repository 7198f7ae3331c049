/*
 * Builds the text and styles expected on ze's screens and compares them with what a Session shows,
 * then drives the program by keys from one screen to the next. The settings check takes its title,
 * panel and frame rows from the same helpers twice: joined into full rows to catch stray text,
 * then as placed elements to check the styles. The functions that send keys wait for a visible
 * sign before the next key. A check stops at its first mismatch and returns that as its result.
 */
#include "e2e/ze_screen.h"

namespace ze::e2e {
namespace {

// Takes two columns on the screen, so column sums count it twice.
const std::string kIdeographicSpace = "　";

std::string Spaces(int n) {
  // A negative n would turn into a huge size in the cast and throw, so callers keep n at zero or
  // more.
  return std::string(static_cast<std::size_t>(n), ' ');
}

// Holds for rows 4 to 8. Each result is 26 columns wide: 13 wide stars, or two stars around 11
// wide spaces (2 + 22 + 2).
std::string TitleRow(int row) {
  if (row == 4 || row == 8) return Repeat("＊", 13);
  if (row == 6) return "＊　○　×　ゲ　ー　ム  ＊";
  return "＊" + Repeat(kIdeographicSpace, 11) + "＊";
}

// 44 columns in either form: 4 * 2 + 3 * 12 for a row through the cells. The bars on 4, 10, 16 and
// 22 leave five rows between them, the height of a mark.
std::string FrameRow(int row) {
  if (row == 4 || row == 10 || row == 16 || row == 22) return Repeat("%", 44);
  return "%%" + Spaces(12) + "%%" + Spaces(12) + "%%" + Spaces(12) + "%%";
}

struct PanelRow {
  std::string text;
  Style style;
};

// Each text fills the panel's 28 columns. On row 10 that holds only for a firstPlayer six columns
// wide: 15 before it, 6 for the name, 7 after it.
PanelRow SettingsPanelRow(int row, const std::string& firstPlayer) {
  switch (row) {
    case 10:
      return {"  ★先手(○)は " + firstPlayer + " です★", kBoldYellow};
    case 11:
    case 14:
      return {"  ☆                      ☆", kBoldYellow};
    case 12:
      return {kOkLine, kBoldYellow};
    case 13:
      return {"  ☆ 変える＝＝＞〔空白〕 ☆", kBoldYellow};
    case 15:
      return {"  ☆  〔空白〕をおすと、  ☆", kPlain};
    case 16:
      return {"  ☆引き分け数は０になるよ☆", kPlain};
    case 20:
      return {"  ★ ＣＯＭのかわりに人が ★", kGreenText};
    case 21:
      return {"  ★ やる？＝＝＞〔タブ〕 ★", kGreenText};
    default:
      return {Spaces(28), kPlain};
  }
}

// n runs from 1 to 10; anything else reads outside the array. The tenth entry is not a numeral but
// the sign for a win, as the tenth draw in a row gives the person the game.
std::string FullWidthNumeral(int n) {
  static const char* const numerals[] = {"１", "２", "３", "４", "５",
                                         "６", "７", "８", "９", "勝"};
  return numerals[n - 1];
}

}  // namespace

::testing::AssertionResult ShowsSettingsScreen(const Session& s, const std::string& firstPlayer,
                                               bool twoPlayer, bool pointerMode) {
  // The header bar: in a pointer mode the bar starts with two escape pairs
  // that a terminal does not show, so it begins one ideographic space later
  // and ends two columns short.
  const std::string bar = Repeat(kIdeographicSpace, pointerMode ? 24 : 25) + kBanner + Spaces(13) +
                          Repeat(kIdeographicSpace, 3);
  // Both choices are 10 columns wide, so the rest of row 23 stays in place.
  const std::string indicator = twoPlayer ? kTwoPlayerIndicator : Spaces(10);

  // One entry more than there are rows, so that the index is the screen's row number; rows[0] is
  // unused.
  std::vector<std::string> rows(kRows + 1);
  // Brings the pointer-mode row to 80 columns: 48 + 11 + 13 + 6 is 78, plus these 2. Without a
  // pointer the 25 wide spaces give 80 at once.
  rows[1] = bar + (pointerMode ? Spaces(2) : "");
  rows[2] = Spaces(80);
  rows[3] = Spaces(32) + kRuleLine + Spaces(3);
  for (int r = 4; r <= 22; ++r) {
    std::string left = r <= 8   ? Spaces(2) + TitleRow(r)
                       : r == 9 ? Spaces(28)
                                : SettingsPanelRow(r, firstPlayer).text;
    // 28 + 4 + 44 + 4 = 80. The block at column 77 is the frame's shadow, which starts one row
    // below the frame's top, hence the blanks on row 4.
    rows[r] = left + Spaces(4) + FrameRow(r) + (r == 4 ? Spaces(4) : "■" + Spaces(2));
  }
  // The shadow's lower edge: 11 + 10 + 11 columns, then a wide space at 33, so the blocks start at
  // 35, two columns right of the frame.
  rows[23] = Spaces(11) + indicator + Spaces(11) + kIdeographicSpace + Repeat("■", 22) + Spaces(2);
  rows[24] = Spaces(80);
  for (int r = 1; r <= kRows; ++r) {
    if (s.RowText(r) != rows[r]) {
      return ::testing::AssertionFailure() << "row " << r << " is\n  \"" << s.RowText(r)
                                           << "\"\nexpected\n  \"" << rows[r] << "\"\n"
                                           << s.Dump();
    }
  }

  std::vector<Element> elements = {
      {1, 1, bar, kOnGreen},           {3, 33, kRuleLine, kPlain},
      {4, 33, FrameRow(4), kCyanText}, {10, 16, firstPlayer, kInverse},
      {10, 22, " です★", kBoldYellow}, {23, 33, kIdeographicSpace + Repeat("■", 22), kBlueText},
  };
  for (int r = 4; r <= 8; ++r) elements.push_back({r, 3, TitleRow(r), kBoldOnMagenta});
  for (int r = 5; r <= 22; ++r) {
    elements.push_back({r, 33, FrameRow(r), kCyanText});
    elements.push_back({r, 77, "■", kBlueText});
  }
  // Starts at 11 because row 10 changes style around the name and is given as three elements:
  // columns 1, 16 and 22.
  for (int r = 11; r <= 22; ++r) {
    PanelRow p = SettingsPanelRow(r, firstPlayer);
    elements.push_back({r, 1, p.text, p.style});
  }
  elements.push_back({10, 1, "  ★先手(○)は ", kBoldYellow});
  // The indicator is split where its style changes: six columns of name from 12, the arrow at 18,
  // the last character at 20.
  if (twoPlayer) {
    elements.push_back({23, 12, kComputer, kOnGreen});
    elements.push_back({23, 18, "=>", kPlain});
    elements.push_back({23, 20, "人", kOnGreen});
  } else {
    elements.push_back({23, 12, Spaces(10), kPlain});
  }
  for (const Element& e : elements) {
    ::testing::AssertionResult r = s.ShowsAt(e.row, e.column, e.text, e.style);
    if (!r) return r;
  }

  // Blank places are the console's black: nothing but the header bar is
  // written on row 2, in columns 29 to 32, on row 9 of the panel or on row 24.
  const Style blank{kAny, 0, kAny, kBlack};
  for (auto [row, first, last] : {std::tuple{2, 1, 80}, {24, 1, 80}, {9, 1, 32}}) {
    ::testing::AssertionResult r = s.StyledRange(row, first, last, blank);
    if (!r) return r;
  }
  for (int r = 3; r <= 23; ++r) {
    ::testing::AssertionResult res = s.StyledRange(r, 29, 32, blank);
    if (!res) return res;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShowsGameStart(const Session& s, const std::string& pointerOption,
                                          int drawStreak) {
  // Any option but "/M" and "/T" gets the keyboard's text. All three are padded to 28 columns, so
  // a match also shows that the settings panel's row 15 is fully overwritten.
  const std::string instruction = pointerOption == "/M"   ? "         左クリック。       "
                                  : pointerOption == "/T" ? "         タッチ！！　　     "
                                                          : "         おしましょう。     ";
  std::vector<Element> elements = {
      {3, 33, "      引き分け回数 ", kPlain},
      {3, 72, Spaces(6), kPlain},
      {11, 1, Spaces(28), kPlain},
      {12, 1, Spaces(28), kPlain},
      {13, 1, "  ◆入れたいところの数字を  ", kBoldYellow},
      {14, 1, Spaces(28), kPlain},
      {15, 1, instruction, kBoldYellow},
      {16, 1, Spaces(28), kPlain},
  };
  // The label ends at column 51, so box i stands at 50 + 2 * i: the first at 52, the tenth at 70,
  // with the blanks following at 72. A streak of 3 turns the boxes at 52, 54 and 56 into numerals.
  for (int i = 1; i <= 10; ++i) {
    if (i <= drawStreak) {
      elements.push_back({3, 50 + 2 * i, FullWidthNumeral(i), kBoldOnGreen});
    } else {
      elements.push_back({3, 50 + 2 * i, "□", kPlain});
    }
  }
  for (int cell = 1; cell <= 9; ++cell) {
    elements.push_back({CellRow(cell), CellColumn(cell), FullWidthNumeral(cell), kBoldYellow});
  }
  // Only the listed places are compared; unlike the settings check, stray text elsewhere passes.
  for (const Element& e : elements) {
    ::testing::AssertionResult r = s.ShowsAt(e.row, e.column, e.text, e.style);
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult ShowsNextMark(const Session& s, bool circle) {
  ::testing::AssertionResult r = s.ShowsAt(17, 3, "☆つぎは", kCyanText);
  // Ends as soon as r fails, so the result returned describes the first row that differs.
  for (int i = 0; i < 5 && r; ++i) {
    r = s.ShowsAt(17 + i, 12, circle ? kCircle[i] : kCross[i], kCyanText);
  }
  return r;
}

::testing::AssertionResult StopDemonstration(Session& s) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    const int clears = s.ClearsReceived();
    // If no game start appears, further attempts are pointless and the loop goes straight to the
    // failure.
    if (!s.WaitFor([&] { return GameStarting(s); })) break;
    s.Send("\x1b");
    // A clear beyond the count taken above is the sign that Escape was read. Without one in this
    // time, the next attempt waits for another game start.
    if (s.WaitFor([&] { return s.ClearsReceived() > clears; }, Duration(1000))) {
      return ::testing::AssertionSuccess();
    }
  }
  return ::testing::AssertionFailure() << "the demonstration does not stop\n" << s.Dump();
}

::testing::AssertionResult WaitForSettingsScreen(Session& s, const std::string& firstPlayer) {
  if (!s.WaitFor([&] { return s.Shows(10, 16, firstPlayer, kInverse); })) {
    return ::testing::AssertionFailure() << "no settings screen for " << firstPlayer << "\n"
                                         << s.Dump();
  }
  if (!s.WaitUntilListening()) {
    return ::testing::AssertionFailure() << "the program does not wait for input\n" << s.Dump();
  }
  // Checked again because output arriving during the second wait may have changed the name.
  return s.ShowsAt(10, 16, firstPlayer, kInverse);
}

::testing::AssertionResult APasteThenEscapeEndsTheProgram(Session& s) {
  int flashes = 0;
  bool lit = false;
  // Counts only the change from unlit to lit, since the condition may be tried many times during
  // one flash. Both waits share flashes and lit, so a flash still lit when the first wait ends is
  // not counted twice.
  auto count = [&] {
    bool now = s.Shows(13, 20, "空白", kBoldOnYellow);
    if (now && !lit) ++flashes;
    lit = now;
  };
  s.Send(std::string(500, ' '));
  if (!s.WaitFor([&] {
        count();
        return flashes >= 5;
      })) {
    return ::testing::AssertionFailure() << "the paste flashed " << flashes << " times\n"
                                         << s.Dump();
  }
  s.Send("\x1b");
  if (!s.WaitFor(
          [&] {
            // Must run at each try, before the goodbye is looked for, or flashes during this wait
            // would be missed.
            count();
            return s.Shows(13, 34, kFarewell);
          },
          Duration(60000))) {
    return ::testing::AssertionFailure() << "no goodbye after " << flashes << " flashes\n"
                                         << s.Dump();
  }
  // Reached only after the goodbye; exactly 16 still passes.
  if (flashes > 16) {
    return ::testing::AssertionFailure() << "the paste was taken whole: " << flashes << " flashes";
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult PlayTheFirstCircle(Session& s) {
  s.Send("\r");
  if (!s.WaitFor([&] { return GameStarting(s); })) {
    return ::testing::AssertionFailure() << "no game starts\n" << s.Dump();
  }
  // The screen may be drawn before the program reads keys, so the move is held back until it
  // listens.
  if (!s.WaitUntilListening()) {
    return ::testing::AssertionFailure() << "the game does not wait for a move\n" << s.Dump();
  }
  s.Send("1");
  // Both must hold at once: the circle alone could already stand while the preview of the cross is
  // still to be drawn.
  if (!s.WaitFor([&] { return Board(s) == "O........" && ShowsNextMark(s, false); })) {
    return ::testing::AssertionFailure() << "the computer's turn does not begin\n" << s.Dump();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace ze::e2e
