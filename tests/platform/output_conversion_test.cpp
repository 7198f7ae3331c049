#include "platform/output_conversion.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/char_width.h"
#include "support/hex.h"

namespace ze {
namespace {

std::string At(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// An Ambiguous character written over two blanked columns, then a move past them.
std::string Repaired(int column, std::string_view utf8) {
  return "  \x1b[" + std::to_string(column) + "G" + std::string(utf8) + "\x1b[" +
         std::to_string(column + 2) + "G";
}

const std::string kCircle = Hex("81 9B");  // ○
const std::string kSquare = Hex("81 A1");  // ■

struct Case {
  const char* name;
  std::string input;
  std::string output;
};

void Check(TerminalEncoding encoding, const Case& c) {
  OutputConverter converter(encoding);
  EXPECT_EQ(converter.Convert(c.input), c.output) << c.name;
}

TEST(OutputConversion, Utf8TextKeepsTheWidthOfItsShiftJisForm) {
  const Case cases[] = {
      {"ASCII", "abc (^-^)/~", "abc (^-^)/~"},
      {"wide characters as they are", Hex("82 A0 81 40 81 96 8F 9F 82 54"), "あ　＊勝５"},
      {"half-width katakana", Hex("B4 DD C0 B0"), "ｴﾝﾀｰ"},
      {"backslash, tilde, full-width minus", Hex("5C 7E 81 7C"), "\\~－"},
      {"Ambiguous at a known column", At(5, 10) + kCircle, At(5, 10) + Repaired(10, "○")},
      {"Ambiguous after a wide one", At(3, 33) + Hex("88 F8 81 A0"),
       At(3, 33) + "引" + Repaired(35, "□")},
      {"Ambiguous after half-width katakana", At(12, 20) + Hex("D8") + kSquare,
       At(12, 20) + "ﾘ" + Repaired(21, "■")},
      {"Ambiguous in a row", At(1, 1) + Hex("81 9C 81 9A 81 99 81 9F 81 7E"),
       At(1, 1) + Repaired(1, "●") + Repaired(3, "★") + Repaired(5, "☆") + Repaired(7, "◆") +
           Repaired(9, "×")},
      {"Greek and Cyrillic", Hex("83 BF 84 40"), Repaired(1, "α") + Repaired(3, "А")},
      {"styles and private sequences pass", "\x1b[1;37;7m\x1b[?25la\x1b[0m",
       "\x1b[1;37;7m\x1b[?25la\x1b[0m"},
      {"pair with no character", Hex("85 40") + kCircle, "??" + Repaired(3, "○")},
      {"lead byte without trail", Hex("82 0D"), "?\r"},
      {"single bytes with no character", Hex("80 A0 FD FE FF"), "?????"},
      {"cut CSI is left out", "\x1b[3" + Hex("82 A0"), "あ"},
      {"overlong CSI is left out", "\x1b[" + std::string(500, '1') + "Hx", "x"},
  };
  for (const Case& c : cases) Check(TerminalEncoding::Utf8, c);
}

TEST(OutputConversion, FollowsTheCursorForTheRepair) {
  const Case cases[] = {
      {"CR", At(3, 20) + "ab\r" + kCircle, At(3, 20) + "ab\r" + Repaired(1, "○")},
      {"LF keeps the column", At(2, 5) + "\n" + kCircle, At(2, 5) + "\n" + Repaired(5, "○")},
      {"BS", "ab\b" + kCircle, "ab\b" + Repaired(2, "○")},
      {"ESC [ n G", "\x1b[30G" + kCircle, "\x1b[30G" + Repaired(30, "○")},
      {"ESC [ H", At(5, 5) + "ab\x1b[H" + kCircle, At(5, 5) + "ab\x1b[H" + Repaired(1, "○")},
      {"ESC [ row H", At(5, 9) + "\x1b[7H" + kCircle, At(5, 9) + "\x1b[7H" + Repaired(1, "○")},
      {"clear homes the cursor", At(9, 9) + "\x1b[2J" + kCircle,
       At(9, 9) + "\x1b[2J\x1b[H" + Repaired(1, "○")},
      {"other clears do not", At(9, 9) + "\x1b[J" + kCircle,
       At(9, 9) + "\x1b[J" + Repaired(9, "○")},
  };
  for (const Case& c : cases) Check(TerminalEncoding::Utf8, c);
}

TEST(OutputConversion, EscapeBytesNoTerminalKnowsAreLeftOut) {
  const Case cases[] = {
      {"pointer-mode header bar", Hex("1B FE 1B FE") + "\x1b[42m" + Hex("81 40") + kCircle,
       "\x1b[42m　" + Repaired(3, "○")},
      {"ESC and a high byte", Hex("1B 80 61"), "a"},
      {"ESC ESC: the second one counts", "\x1b\x1b[0m", "\x1b[0m"},
      {"two-byte escapes pass",
       "\x1b"
       "7\x1b(B",
       "\x1b"
       "7\x1b(B"},
  };
  for (const Case& c : cases) Check(TerminalEncoding::Utf8, c);
}

TEST(OutputConversion, ShiftJisTerminalGetsTheBytesUnchanged) {
  const std::string text = Hex("82 A0 81 9B 5C 7E B4 85 40") + At(3, 50) + "\x1b[1;37m";
  const Case cases[] = {
      {"text and sequences", text, text},
      {"clear homes the cursor", "\x1b[2J", "\x1b[2J\x1b[H"},
      {"pointer-mode header bar", Hex("1B FE 1B FE") + "a", "a"},
  };
  for (const Case& c : cases) Check(TerminalEncoding::ShiftJis, c);
}

TEST(OutputConversion, SequencesAndCharactersSplitAcrossCallsAreKept) {
  const std::string input = At(5, 10) + "\x1b[1;37m" + kCircle + Hex("82 A0 B4") + "\x1b[2J" +
                            Hex("1B FE") + kSquare + "x";
  for (TerminalEncoding encoding : {TerminalEncoding::Utf8, TerminalEncoding::ShiftJis}) {
    const std::string whole = OutputConverter(encoding).Convert(input);
    for (std::size_t cut = 1; cut < input.size(); ++cut) {
      OutputConverter converter(encoding);
      std::string got = converter.Convert(input.substr(0, cut));
      got += converter.Convert(input.substr(cut));
      EXPECT_EQ(got, whole) << "cut at " << cut;
    }
    OutputConverter converter(encoding);
    std::string got;
    for (char c : input) got += converter.Convert(std::string(1, c));
    EXPECT_EQ(got, whole) << "byte by byte";
  }
  OutputConverter converter(TerminalEncoding::Utf8);
  EXPECT_EQ(converter.Convert(Hex("81")), "");
  EXPECT_EQ(converter.Convert(Hex("9B")), Repaired(1, "○"));
}

// A UTF-8 terminal that draws Ambiguous characters one or two columns wide,
// holding one character per cell. A wide character's second cell is empty.
class Terminal {
 public:
  explicit Terminal(int ambiguousWidth) : ambiguousWidth_(ambiguousWidth) {
    for (auto& row : cells_) row.fill("x");  // stale content to be covered
  }

  void Apply(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        std::size_t end = i + 2;
        while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
        Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (b == '\r') {
        column_ = 1, ++i;
      } else if (b == '\n') {
        ++row_, ++i;
      } else {
        std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        Put(bytes.substr(i, n));
        i += n;
      }
    }
  }

  // The character drawn at (row, column); "" for the second cell of a wide one.
  const std::string& Cell(int row, int column) const { return cells_[row][column]; }

 private:
  void Control(std::string_view parameters, char final) {
    int p[2] = {0, 0};
    int k = 0;
    for (char c : parameters) {
      if (c == ';') {
        ++k;
      } else if (k < 2) {
        p[k] = p[k] * 10 + (c - '0');
      }
    }
    if (final == 'H') {
      row_ = p[0] ? p[0] : 1;
      column_ = p[1] ? p[1] : 1;
    } else if (final == 'G') {
      column_ = p[0] ? p[0] : 1;
    }
  }

  void Put(std::string_view utf8) {
    char32_t cp = static_cast<unsigned char>(utf8[0]);
    if (utf8.size() > 1) {
      cp &= 0x3F >> (utf8.size() - 1);
      for (std::size_t i = 1; i < utf8.size(); ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
      }
    }
    bool narrow = cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F);
    int width = narrow ? 1 : IsWideCharacter(cp) ? 2 : ambiguousWidth_;
    cells_[row_][column_] = std::string(utf8);
    if (width == 2) cells_[row_][column_ + 1] = "";
    column_ += width;
  }

  int ambiguousWidth_;
  int row_ = 1;
  int column_ = 1;
  std::array<std::array<std::string, 90>, 25> cells_;
};

// The board's shadow and a glyph row: every character lands on the columns
// of its Shift-JIS form, and the second column of an Ambiguous character
// drawn narrow shows a blank, not what was there before.
TEST(OutputConversion, BoardLinesUpWhateverWidthTheTerminalGivesAmbiguousCharacters) {
  const std::string circleRow2 = Hex("81 9C 81 40 81 40 20 20 81 9C");
  const std::string input = At(5, 33) + "\x1b[36m%%" + std::string(12, ' ') + "%%\x1b[0m" +
                            "\x1b[1;37m" + circleRow2 + "\x1b[0m|";
  for (int ambiguousWidth : {1, 2}) {
    SCOPED_TRACE(ambiguousWidth);
    Terminal terminal(ambiguousWidth);
    terminal.Apply(OutputConverter(TerminalEncoding::Utf8).Convert(input));
    const std::string second = ambiguousWidth == 1 ? " " : "";
    const std::vector<std::pair<int, std::string>> expected = {
        {33, "%"},    {34, "%"},  {35, " "},    {47, "%"},  {48, "%"}, {49, "●"},
        {50, second}, {51, "　"}, {52, ""},     {53, "　"}, {54, ""},  {55, " "},
        {56, " "},    {57, "●"},  {58, second}, {59, "|"},  {60, "x"},
    };
    for (const auto& [column, text] : expected) {
      EXPECT_EQ(terminal.Cell(5, column), text) << "column " << column;
    }
    // The right shadow, and a square after it.
    Terminal shadow(ambiguousWidth);
    shadow.Apply(OutputConverter(TerminalEncoding::Utf8)
                     .Convert(At(6, 75) + "%%" + kSquare + "\x1b[0m" + kSquare));
    EXPECT_EQ(shadow.Cell(6, 77), "■");
    EXPECT_EQ(shadow.Cell(6, 78), second);
    EXPECT_EQ(shadow.Cell(6, 79), "■");
    EXPECT_EQ(shadow.Cell(6, 81), "x");
  }
}

}  // namespace
}  // namespace ze
