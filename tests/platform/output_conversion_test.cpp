#include "platform/output_conversion.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#ifdef ZE_HAVE_VTERM
#include <vterm.h>
#endif

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/output.h"
#include "control/state.h"
#include "platform/char_width.h"
#include "platform/cp932.h"
#include "platform/euc_jp.h"
#include "platform/utf8.h"
#include "support/colours.h"
#include "support/hex.h"

namespace ze {
namespace {

constexpr TerminalEncoding kUtf8 = TerminalEncoding::Utf8;
constexpr TerminalEncoding kShiftJis = TerminalEncoding::ShiftJis;
constexpr ColourDepth kIndexed = ColourDepth::Indexed16;
constexpr ColourDepth kTrue = ColourDepth::TrueColour;

std::string At(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// An Ambiguous character written over two blanked columns, then a move past them.
std::string Repaired(int column, std::string_view utf8) {
  return "  \x1b[" + std::to_string(column) + "G" + std::string(utf8) + "\x1b[" +
         std::to_string(std::min(column + 2, 80)) + "G";
}

const std::string kPlain = "\x1b[0;37;40m";  // light grey on black
const std::string kCircle = Hex("81 9B");    // ○
const std::string kSquare = Hex("81 A1");    // ■

std::string Screenful();

// EUC-JP output read back as UTF-8, escape sequences and all.
std::string AsUtf8(std::string_view eucJp) {
  std::string out;
  EucJpDecoder decoder;
  for (char b : eucJp) {
    EucJpDecoder::Answer answer = decoder.Feed(static_cast<unsigned char>(b));
    if (answer == EucJpDecoder::Answer::Complete) {
      AppendUtf8(DecodeCp932(decoder.Code()).value_or(U'\uFFFD'), out);
    } else if (answer != EucJpDecoder::Answer::Partial) {
      out += "<bad>";
    }
  }
  return out;
}

std::string Convert(OutputConverter& converter, std::string_view bytes) {
  std::string out;
  converter.Convert(bytes, out);
  return out;
}

struct Case {
  const char* name;
  std::string input;
  std::string output;
};

// After a clear in the plain pen, as every screen of the game begins, so that
// the cases show only what their own bytes give.
void Check(TerminalEncoding encoding, const Case& c) {
  OutputConverter converter(encoding, kIndexed);
  Convert(converter, "\x1b[2J");
  EXPECT_EQ(Convert(converter, c.input), c.output) << c.name;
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
      {"Ambiguous in a row", At(2, 1) + Hex("81 9C 81 9A 81 99 81 9F 81 7E"),
       At(2, 1) + Repaired(1, "●") + Repaired(3, "★") + Repaired(5, "☆") + Repaired(7, "◆") +
           Repaired(9, "×")},
      {"Ambiguous in the last two columns", At(2, 79) + kCircle, At(2, 79) + Repaired(79, "○")},
      {"Greek and Cyrillic", Hex("83 BF 84 40"), Repaired(1, "α") + Repaired(3, "А")},
      {"pair with no character", Hex("85 40") + kCircle, "??" + Repaired(3, "○")},
      {"lead byte without trail", Hex("82 0D"), "?\r"},
      {"single bytes with no character", Hex("80 A0 FD FE FF"), "?????"},
  };
  for (const Case& c : cases) Check(kUtf8, c);
}

// An EUC-JP terminal gets what a UTF-8 one gets, the characters in EUC-JP;
// the geta mark for what EUC-JP lacks.
TEST(OutputConversion, EucJpTextKeepsTheWidthOfItsShiftJisForm) {
  const Case cases[] = {
      {"ASCII", "abc (^-^)/~", "abc (^-^)/~"},
      {"wide characters", Hex("82 A0 81 40 81 96 8F 9F 82 54"),
       Hex("A4 A2 A1 A1 A1 F6 BE A1 A3 B5")},
      {"half-width katakana after SS2", Hex("B4 DD"), Hex("8E B4 8E DD")},
      {"Ambiguous at a known column", At(5, 10) + kCircle, At(5, 10) + Repaired(10, Hex("A1 FB"))},
      {"the NEC row 13 as its JIS X 0208 code", Hex("87 90"), Repaired(1, Hex("A2 E2"))},
      {"the NEC row 13 without one", Hex("87 40") + "x", Hex("A2 AE") + "x"},
      {"the IBM rows", Hex("FA 5C ED 40"), Hex("A2 AE A2 AE")},
      {"pair with no character", Hex("85 40"), "??"},
      {"single bytes with no character", Hex("80 A0 FD"), "???"},
  };
  for (const Case& c : cases) Check(TerminalEncoding::EucJp, c);
}

// Pens, moves, clears and repaints are those of a UTF-8 terminal.
TEST(OutputConversion, EucJpGetsTheUtf8StreamInItsEncoding) {
  OutputConverter utf8(kUtf8, kTrue);
  OutputConverter eucJp(TerminalEncoding::EucJp, kTrue);
  std::string expected = Convert(utf8, Screenful());
  std::string got = Convert(eucJp, Screenful());
  utf8.Repaint(expected);
  eucJp.Repaint(got);
  utf8.SmallWindowNotice(60, 20, expected);
  eucJp.SmallWindowNotice(60, 20, got);
  EXPECT_EQ(AsUtf8(got), expected);
}

TEST(OutputConversion, FollowsTheCursorForTheRepair) {
  const Case cases[] = {
      {"CR", At(3, 20) + "ab\r" + kCircle, At(3, 20) + "ab\r" + Repaired(1, "○")},
      {"LF keeps the column", At(2, 5) + "\n" + kCircle, At(2, 5) + "\n" + Repaired(5, "○")},
      {"BS", "ab\b" + kCircle, "ab\b" + Repaired(2, "○")},
      {"ESC [ H", At(5, 5) + "ab\x1b[H" + kCircle, At(5, 5) + "ab" + At(1, 1) + Repaired(1, "○")},
      {"ESC [ row H", At(5, 9) + "\x1b[7H" + kCircle, At(5, 9) + At(7, 1) + Repaired(1, "○")},
      {"HVP", "\x1b[4;6f" + kCircle, At(4, 6) + Repaired(6, "○")},
      {"clear homes the cursor", At(9, 9) + "\x1b[2J" + kCircle,
       At(9, 9) + "\x1b[2J\x1b[H" + Repaired(1, "○")},
      {"a position off the screen is its edge", "\x1b[99;0H" + kCircle,
       At(24, 1) + Repaired(1, "○")},
  };
  for (const Case& c : cases) Check(kUtf8, c);
}

// Only what the DOS console knew reaches the terminal: anything else would
// move the terminal's cursor or change its modes behind the model's back.
TEST(OutputConversion, WhatTheConsoleDoesNotKnowIsLeftOut) {
  const Case cases[] = {
      {"pointer-mode header bar", Hex("1B FE 1B FE") + "\x1b[42m" + Hex("81 40") + kCircle,
       "\x1b[0;37;42m　" + Repaired(3, "○")},
      {"ESC and a high byte", Hex("1B 80 61"), "a"},
      {"ESC ESC: the second one counts", "\x1b\x1b[1ma", "\x1b[0;97;40ma"},
      {"two-byte escapes",
       "\x1b"
       "7\x1b(Ba",
       "a"},
      {"private and other sequences", "\x1b[?25l\x1b[30G\x1b[J\x1b[1 qa", "a"},
      {"other controls",
       "a\t\x0e\x7f\x01"
       "b",
       "ab"},
      {"BEL passes", "\a", "\a"},
      {"cut CSI", "\x1b[3" + Hex("82 A0"), "あ"},
      {"overlong CSI", "\x1b[" + std::string(500, '1') + "Hx", "x"},
      {"seventeen parameters", "\x1b[" + std::string(16, ';') + "1mx", "x"},
  };
  for (const Case& c : cases) Check(kUtf8, c);
}

TEST(OutputConversion, ShiftJisTerminalGetsTheBytesUnchanged) {
  const std::string text = Hex("82 A0 81 9B 5C 7E B4 85 40") + At(3, 50) + "\x1b[1;37m\x1b[?25l";
  const Case cases[] = {
      {"text and sequences", text, text},
      {"clear homes the cursor", "\x1b[2J", "\x1b[2J\x1b[H"},
      {"pointer-mode header bar", Hex("1B FE 1B FE") + "a", "a"},
  };
  for (const Case& c : cases) Check(kShiftJis, c);
}

// DOS colours on a UTF-8 terminal, every pen written whole. Reverse video
// swaps the colours, the intensity staying with the one that becomes the
// panel.
TEST(OutputConversion, DosColoursInBothDepths) {
  const struct {
    const char* name;
    std::string style;
    std::string indexed;
    std::string rgb;  // foreground, background
  } cases[] = {
      {"plain", "", "0;37;40", "170;170;170m\x1b[48;2;0;0;0"},
      {"Blue", "\x1b[34m", "0;34;40", "0;0;170m\x1b[48;2;0;0;0"},
      {"yellow is brown", "\x1b[33m", "0;33;40", "170;85;0m\x1b[48;2;0;0;0"},
      {"BoldYellow", "\x1b[1;33m", "0;93;40", "255;255;85m\x1b[48;2;0;0;0"},
      {"BoldWhite", "\x1b[1;37m", "0;97;40", "255;255;255m\x1b[48;2;0;0;0"},
      {"OnGreen", "\x1b[42m", "0;37;42", "170;170;170m\x1b[48;2;0;170;0"},
      {"BoldOnWhite", "\x1b[1;47m", "0;97;47", "255;255;255m\x1b[48;2;170;170;170"},
      {"Inverse", "\x1b[7m", "0;30;47", "0;0;0m\x1b[48;2;170;170;170"},
      {"/F OnGreen", "\x1b[32;7m", "0;30;42", "0;0;0m\x1b[48;2;0;170;0"},
      {"/F BoldOnWhite", "\x1b[1;37;7m", "0;30;107", "0;0;0m\x1b[48;2;255;255;255"},
      {"/F BoldOnRed", "\x1b[1;31;7m", "0;30;101", "0;0;0m\x1b[48;2;255;85;85"},
      {"reversed on a background", "\x1b[1;33;44;7m", "0;34;103", "0;0;170m\x1b[48;2;255;255;85"},
      {"reset within", "\x1b[1;33;0;34m", "0;34;40", "0;0;170m\x1b[48;2;0;0;0"},
      {"empty SGR is a reset", "\x1b[1m\x1b[m", "0;37;40", "170;170;170m\x1b[48;2;0;0;0"},
      {"others ignored", "\x1b[4;5;8;39;49;90m", "0;37;40", "170;170;170m\x1b[48;2;0;0;0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputConverter indexed(kUtf8, kIndexed);
    EXPECT_EQ(Convert(indexed, c.style + "a"), "\x1b[" + c.indexed + "ma");
    OutputConverter rgb(kUtf8, kTrue);
    EXPECT_EQ(Convert(rgb, c.style + "a"), "\x1b[0;38;2;" + c.rgb + "ma");
  }
  // A Shift-JIS terminal keeps the game's own SGR and its own colours.
  OutputConverter sjis(kShiftJis, kTrue);
  EXPECT_EQ(Convert(sjis, "\x1b[1;37;7ma"), "\x1b[1;37;7ma");
}

// The colours of text and of the cell behind it that a terminal with this
// palette shows after the bytes' SGR sequences, reverse video undone; one
// that draws bold as bright takes SGR 1 with 30..37 as 90..97.
struct Seen {
  int text;
  int panel;
};
Seen SeenAfter(std::string_view bytes, const Palette& palette, bool boldAsBright) {
  int fg = -1, bg = -1;  // a palette index, or -1 for the terminal's own
  int fgRgb = 0, bgRgb = 0;
  bool bold = false, reverse = false;
  for (const std::vector<int>& p : SgrSequences(bytes)) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      int v = p[i];
      if (v == 0) {
        fg = bg = -1, bold = reverse = false;
      } else if (v == 1) {
        bold = true;
      } else if (v == 7) {
        reverse = true;
      } else if ((v == 38 || v == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        int rgb = (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
        (v == 38 ? fgRgb : bgRgb) = rgb;
        (v == 38 ? fg : bg) = 16;
        i += 4;
      } else if (v >= 30 && v <= 37) {
        fg = v - 30;
      } else if (v >= 90 && v <= 97) {
        fg = v - 90 + 8;
      } else if (v >= 40 && v <= 47) {
        bg = v - 40;
      } else if (v >= 100 && v <= 107) {
        bg = v - 100 + 8;
      }
    }
  }
  int f = fg == 16 ? fgRgb : palette[static_cast<std::size_t>(fg < 0 ? 7 : fg)];
  if (bold && boldAsBright && fg >= 0 && fg < 8) f = palette[static_cast<std::size_t>(fg + 8)];
  int b = bg == 16 ? bgRgb : palette[static_cast<std::size_t>(bg < 0 ? 0 : bg)];
  return reverse ? Seen{b, f} : Seen{f, b};
}

// With /F every panel the game draws in colour is a reversed style; its text
// reads at WCAG's 4.5:1 or better in the VGA colours, and in a terminal's own
// 16 colours whether or not it draws bold as bright.
TEST(OutputConversion, ReversedPanelsAreReadable) {
  const ColourMode saved = programState.colourMode;
  programState.colourMode = ColourMode::Reverse;
  int panels = 0;
  for (int style = 0; style <= static_cast<int>(TextStyle::Inverse); ++style) {
    const std::string sequence(StyleSequence(static_cast<TextStyle>(style)));
    for (ColourDepth depth : {kTrue, kIndexed}) {
      OutputConverter converter(kUtf8, depth);
      const std::string out = Convert(converter, "\x1b[2J" + sequence + "A");
      for (const Palette* palette : {&kVgaColours, &kXtermColours}) {
        if (depth == kTrue && palette != &kVgaColours) continue;
        for (bool boldAsBright : {false, true}) {
          const Seen seen = SeenAfter(out, *palette, boldAsBright);
          if (seen.panel == (*palette)[0]) continue;  // no panel: the black of the screen
          ++panels;
          EXPECT_GE(Contrast(seen.text, seen.panel), 4.5)
              << "style " << style << " ESC" << sequence.substr(1)
              << (depth == kTrue ? " in true colour" : " indexed")
              << (palette == &kXtermColours ? " in xterm's colours" : "")
              << (boldAsBright ? " bold as bright" : "") << ": " << std::hex << seen.text << " on "
              << seen.panel;
        }
      }
    }
  }
  EXPECT_EQ(panels, 8 * 6) << "every style with a panel, in every way it is seen";
  programState.colourMode = saved;
}

// Some terminals (mlterm) drop an SGR of more than ten parameters whole.
TEST(OutputConversion, NoSgrHasMoreThanTenParameters) {
  std::string stream = "\x1b[2J";
  for (int p = 0; p < 256; ++p) {
    stream += "\x1b[0";
    if (p & 1) stream += ";1";
    if (p & 2) stream += ";7";
    stream += ";3" + std::to_string((p >> 2) & 7) + ";4" + std::to_string(p >> 5) + "mx";
  }
  for (ColourDepth depth : {kTrue, kIndexed}) {
    OutputConverter converter(kUtf8, depth);
    std::string out = Convert(converter, stream);
    converter.Repaint(out);
    EXPECT_LE(MostSgrParameters(out), 10u) << (depth == kTrue ? "true colour" : "indexed");
  }
}

TEST(OutputConversion, FewerBytesWhereNothingChanges) {
  const Case cases[] = {
      {"a pen written once for a run", "\x1b[1;33mab\x1b[0m\x1b[1;33mc\x1b[0m d",
       "\x1b[0;93;40mabc" + kPlain + " d"},
      {"SGR with no text after it", "\x1b[1;33m\x1b[0m", ""},
      {"no move to where the cursor is", At(3, 5) + At(3, 5) + "a" + At(3, 6) + "b",
       At(3, 5) + "ab"},
      {"a move from a pending wrap is written", At(1, 80) + "x" + At(1, 80) + "y",
       At(1, 80) + "x" + At(1, 80) + "y"},
  };
  for (const Case& c : cases) Check(kUtf8, c);
  // The first clear sets the plain pen, so that it paints black; the first
  // move is written even to (1, 1), where the terminal's cursor may not be.
  OutputConverter fresh(kUtf8, kIndexed);
  EXPECT_EQ(Convert(fresh, "\x1b[0m\x1b[2J"), kPlain + "\x1b[2J\x1b[H");
  OutputConverter unknown(kUtf8, kIndexed);
  EXPECT_EQ(Convert(unknown, At(1, 1)), At(1, 1));
}

TEST(OutputConversion, SequencesAndCharactersSplitAcrossCallsAreKept) {
  const std::string input = At(5, 10) + "\x1b[1;37m" + kCircle + Hex("82 A0 B4") + "\x1b[2J" +
                            Hex("1B FE") + kSquare + "x\x1b[0m";
  for (TerminalEncoding encoding : {kUtf8, kShiftJis}) {
    OutputConverter reference(encoding, kIndexed);
    const std::string whole = Convert(reference, input);
    for (std::size_t cut = 1; cut < input.size(); ++cut) {
      OutputConverter converter(encoding, kIndexed);
      std::string got = Convert(converter, input.substr(0, cut));
      got += Convert(converter, input.substr(cut));
      EXPECT_EQ(got, whole) << "cut at " << cut;
    }
    OutputConverter converter(encoding, kIndexed);
    std::string got;
    for (char c : input) got += Convert(converter, std::string(1, c));
    EXPECT_EQ(got, whole) << "byte by byte";
    for (int row = 1; row <= ConsoleScreen::kRows; ++row) {
      for (int column = 1; column <= ConsoleScreen::kColumns; ++column) {
        ASSERT_EQ(converter.Screen().Cell(row, column), reference.Screen().Cell(row, column))
            << "byte by byte, the model at " << row << "," << column;
      }
    }
  }
}

// The model's text of a row from a column, as Shift-JIS bytes; "|" stands
// for the right half of a double-byte character.
std::string Cells(const ConsoleScreen& screen, int row, int column, int width) {
  std::string out;
  for (int c = column; c < column + width; ++c) {
    const ScreenCell& cell = screen.Cell(row, c);
    if (cell.part == ScreenCell::Part::RightHalf) {
      out += '|';
    } else {
      out += cell.bytes[0];
      if (cell.part == ScreenCell::Part::Lead) out += cell.bytes[1];
    }
  }
  return out;
}

const std::string kA = Hex("82 A0");  // あ
const std::string kI = Hex("82 A2");  // い
const std::string kU = Hex("82 A4");  // う

// Runs of characters and short sequences are taken at once; the bytes one
// call each take the long way. Both must give the same bytes and the same
// model, wherever a run meets half of a double-byte character, the end of a
// row or a pending wrap.
TEST(OutputConversion, ARunGivesWhatItsBytesGiveOneByOne) {
  const std::string kSpace = Hex("81 40");  // the ideographic space
  const std::string bar = "\x1b[42m" + kSpace + kSpace + kSpace + "\x1b[0m";
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"ASCII over the halves of double-byte characters",
       At(3, 10) + kA + kI + kU + At(3, 11) + "abcd" + At(3, 10) + "x" + At(3, 13) + "yz"},
      {"double-byte over double-byte, in step and out of step",
       At(4, 1) + kA + kI + kU + At(4, 1) + kU + kI + At(4, 2) + kA + kCircle + At(4, 4) + "q"},
      {"ASCII to the end of a row and on", At(5, 75) + "0123456789" + "abc\r\n" + "def"},
      {"a double-byte character that would start in the last column",
       At(6, 79) + kA + kI + At(7, 80) + kU + "x"},
      {"Ambiguous characters in a run", At(8, 5) + kCircle + kCircle + kSquare + "x" + kCircle},
      {"bars in colours, a bright pen, reverse video",
       At(9, 1) + bar + "\x1b[1;33m" + kA + "ab" + "\x1b[1;32;7m" + kSpace + "\x1b[m" + "c"},
      {"half-width katakana, a lead byte alone, a code without a character",
       At(10, 1) + Hex("D8 C0 B0 DD") + Hex("82") + "a" + Hex("85 40") + "b" + Hex("81 FD")},
      {"sequences: short, long, a leader, cut off, unknown",
       At(11, 1) + "\x1b[;5H" + "\x1b[0;1;31;42;7;37;40;33;45;36;46mx" + "\x1b[?25l" + "\x1b[12;1" +
           "z" + "\x1b[5Xy" + "\x1b[1234567890;99999999Hw" + "\x1b[2J" + "v"},
      {"the bottom row, a line feed that scrolls", At(24, 70) + "0123456789" + kA + "\n" + kI},
  };
  for (TerminalEncoding encoding : {kUtf8, TerminalEncoding::EucJp, kShiftJis}) {
    for (ColourDepth depth : {kIndexed, kTrue}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << ", encoding " << static_cast<int>(encoding)
                                          << ", depth " << static_cast<int>(depth));
        OutputConverter whole(encoding, depth);
        OutputConverter single(encoding, depth);
        std::string prefix = "\x1b[2J" + At(3, 9) + Hex("82 A0 82 A2 82 A4 82 A6") + kA;
        std::string expected = Convert(whole, prefix + c.input);
        std::string got;
        for (char b : prefix + c.input) got += Convert(single, std::string(1, b));
        EXPECT_EQ(got, expected);
        EXPECT_EQ(single.Screen().Row(), whole.Screen().Row());
        EXPECT_EQ(single.Screen().Column(), whole.Screen().Column());
        EXPECT_EQ(single.Screen().WrapPending(), whole.Screen().WrapPending());
        EXPECT_EQ(single.Screen().CurrentPen(), whole.Screen().CurrentPen());
        for (int row = 1; row <= ConsoleScreen::kRows; ++row) {
          for (int column = 1; column <= ConsoleScreen::kColumns; ++column) {
            ASSERT_EQ(single.Screen().Cell(row, column), whole.Screen().Cell(row, column))
                << "the model at " << row << "," << column;
          }
        }
      }
    }
  }
}

TEST(ConsoleScreen, OverwritingHalfOfADoubleByteCharacterBlanksTheOtherHalf) {
  const struct {
    const char* name;
    std::string input;
    std::string cells;  // row 1 from column 1
    std::string output;
  } cases[] = {
      {"its right half", kA + kI + At(1, 2) + "x", " x" + kI + "|", At(1, 2) + "\b x"},
      {"its left half", kA + kI + At(1, 3) + "x", kA + "|x ", At(1, 3) + "x \x1b[4G"},
      {"halves of two by one", kA + kI + At(1, 2) + kU, " " + kU + "| ",
       At(1, 2) + "\b う \x1b[4G"},
      {"exactly", kA + At(1, 1) + kI, kI + "|  ", At(1, 1) + "い"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputConverter converter(kUtf8, kIndexed);
    Convert(converter, "\x1b[2J");
    std::string out = Convert(converter, c.input);
    EXPECT_EQ(Cells(converter.Screen(), 1, 1, 4), c.cells);
    EXPECT_EQ(out.substr(out.size() - c.output.size()), c.output);
  }
}

// The header bar fills row 1 to column 80; the cursor waits there for CR LF.
TEST(ConsoleScreen, TheLastColumnHoldsTheCursorWithAWrapPending) {
  const struct {
    const char* name;
    std::string input;
    int row, column;
    bool pending;
    std::string output;  // the end of the terminal's bytes
  } cases[] = {
      {"a character in column 80", At(1, 80) + "x", 1, 80, true, "x"},
      {"a double-byte one in 79 and 80", At(1, 79) + kA, 1, 80, true, "あ"},
      {"CR LF after it", At(1, 80) + "x\r\n", 2, 1, false, "x\r\n"},
      {"the next character wraps", At(1, 80) + "xy", 2, 2, false, "x\r\ny"},
      {"BS leaves column 80, by a move", At(1, 80) + "x\b", 1, 79, false, "x" + At(1, 79)},
      {"LF from it, after a move", At(1, 79) + kA + "\n", 2, 80, false, "あ" + At(1, 80) + "\n"},
      {"a double-byte one from column 80 goes whole to the next row", At(3, 80) + kA, 4, 3, false,
       At(3, 80) + " \r\nあ"},
      {"at the bottom the screen scrolls", At(24, 80) + "xy", 24, 2, false, "x\r\ny"},
      {"LF at the bottom scrolls", At(24, 5) + "x\n", 24, 6, false, "x\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OutputConverter converter(kUtf8, kIndexed);
    Convert(converter, "\x1b[2J");
    std::string out = Convert(converter, c.input);
    const ConsoleScreen& screen = converter.Screen();
    EXPECT_EQ(screen.Row(), c.row);
    EXPECT_EQ(screen.Column(), c.column);
    EXPECT_EQ(screen.WrapPending(), c.pending);
    ASSERT_GE(out.size(), c.output.size());
    EXPECT_EQ(out.substr(out.size() - c.output.size()), c.output);
  }
  OutputConverter converter(kUtf8, kIndexed);
  Convert(converter, "\x1b[2J" + At(3, 79) + kI + kA + At(24, 80) + "xy");
  const ConsoleScreen& screen = converter.Screen();
  EXPECT_EQ(Cells(screen, 2, 79, 2), kI + "|") << "row 3, scrolled up";
  EXPECT_EQ(Cells(screen, 3, 1, 2), kA + "|");
  EXPECT_EQ(Cells(screen, 23, 80, 1), "x");
  EXPECT_EQ(Cells(screen, 24, 1, 2), "y ");
}

TEST(ConsoleScreen, ClearBlanksEveryCellInThePenAndHomesTheCursor) {
  OutputConverter converter(kUtf8, kIndexed);
  Convert(converter, At(5, 5) + "\x1b[1;33mab\x1b[0m\a" + At(9, 9) + "\x1b[44m\x1b[2J");
  const ConsoleScreen& screen = converter.Screen();
  EXPECT_EQ(screen.Row(), 1);
  EXPECT_EQ(screen.Column(), 1);
  Pen blue;
  blue.background = 4;
  for (int row : {1, 5, 24}) {
    for (int column : {1, 5, 80}) {
      EXPECT_EQ(screen.Cell(row, column).bytes[0], ' ');
      EXPECT_EQ(screen.Cell(row, column).pen, blue);
    }
  }
  // BEL changes no cell; the pen follows SGR.
  OutputConverter bell(kUtf8, kIndexed);
  Convert(bell, "\x1b[2J\x1b[1;37;7ma\a\x1b[0mb");
  EXPECT_EQ(Cells(bell.Screen(), 1, 1, 3), "ab ");
  EXPECT_EQ(bell.Screen().Cell(1, 1).pen, (Pen{true, true, 7, 0}));
  EXPECT_EQ(bell.Screen().Cell(1, 2).pen, Pen{});
}

// Something like the game's screens: a header bar to column 80, wide and
// Ambiguous characters in every style of both colour modes, halves
// overwritten, and the cursor left with a wrap pending.
std::string Screenful() {
  std::string s = "\x1b[2J\x1b[42m" + std::string(48, ' ') + "\x1b[0m\x1b[42m" +
                  Hex("82 79 82 64") + "  v1.15" + std::string(45, ' ') + "\x1b[0m\r\n\r\n";
  s += At(4, 3) + "\x1b[1;45m" + Hex("81 96 81 96 81 96") + "\x1b[0m";
  s += At(10, 1) + "\x1b[1;33m  " + Hex("81 9A 90 E6 8E E8") + "(" + kCircle + ")\x1b[0m";
  s += At(5, 33) + "\x1b[36m%%" + std::string(12, ' ') + "%%\x1b[0m\x1b[34m" + kSquare + "\x1b[0m";
  s += At(6, 36) + "\x1b[1;37m" + Hex("81 40 81 9C 81 9C 81 9C 81 40") + "\x1b[0m";
  s += At(18, 3) + "\x1b[1;31;7m ==== \x1b[0m" + "\x1b[32;7m" + kA + "\x1b[0m\x1b[7mrev\x1b[0m";
  s += At(20, 3) + kA + kI + At(20, 4) + "x" + At(21, 79) + kSquare;
  s += At(23, 80) + "\x1b[1;47m" + "z";
  return s;
}

// What follows reads the output through libvterm, which a build for
// another processor lacks.
#ifdef ZE_HAVE_VTERM

// libvterm as the terminal: the cells, their colours and the cursor.
class Terminal {
 public:
  explicit Terminal(int rows = 24, int columns = 80) : vt_(vterm_new(rows, columns)) {
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
  }
  ~Terminal() { vterm_free(vt_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Feed(std::string_view bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

  // The cell as text: its characters, colours and attributes.
  std::string Describe(int row, int column) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    // A cell erased and a cell written with a blank look the same.
    std::string out = c.chars[0] == 0 ? "32," : "";
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i) {
      out += std::to_string(c.chars[i]) + ",";
    }
    auto rgb = [this](VTermColor colour) {
      vterm_screen_convert_color_to_rgb(screen_, &colour);
      return std::to_string(colour.rgb.red) + ":" + std::to_string(colour.rgb.green) + ":" +
             std::to_string(colour.rgb.blue);
    };
    return out + " w" + std::to_string(c.width) + " fg" + rgb(c.fg) + " bg" + rgb(c.bg) +
           (c.attrs.bold ? " bold" : "") + (c.attrs.reverse ? " reverse" : "");
  }
  std::string Text(int row) const {
    std::string out;
    VTermRect rect{row - 1, row, 0, 80};
    char buffer[400];
    std::size_t n = vterm_screen_get_text(screen_, buffer, sizeof buffer, rect);
    out.assign(buffer, n);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
  }
  // Whether the cell shows only what an erase left there: nothing written on
  // it since (a written blank holds a space).
  bool Erased(int row, int column) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c.chars[0] == 0;
  }
  // The first cell, if any, that only an erase painted.
  std::optional<std::pair<int, int>> FirstErased(int rows, int columns) const {
    for (int row = 1; row <= rows; ++row) {
      for (int column = 1; column <= columns; ++column) {
        if (Erased(row, column) && (column == 1 || !WideAt(row, column - 1))) {
          return std::pair{row, column};
        }
      }
    }
    return std::nullopt;
  }
  bool WideAt(int row, int column) const {
    VTermScreenCell c;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    return c.width == 2;
  }
  std::pair<int, int> Cursor() const {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return {pos.row + 1, pos.col + 1};
  }

 private:
  VTerm* vt_;
  VTermScreen* screen_;
};

// The cursor as well, unless told otherwise (a window wider than the
// console's takes a wrap pending in column 80 differently).
testing::AssertionResult SameScreen(const Terminal& a, const Terminal& b, bool cursorToo = true) {
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (a.Describe(row, column) != b.Describe(row, column)) {
        return testing::AssertionFailure()
               << "row " << row << " column " << column << ": " << a.Describe(row, column)
               << " against " << b.Describe(row, column);
      }
    }
  }
  if (cursorToo && a.Cursor() != b.Cursor()) {
    return testing::AssertionFailure() << "the cursor differs";
  }
  return testing::AssertionSuccess();
}

// The repaint draws the model's screen on a terminal that shows anything
// else, and leaves cursor and pen so that the stream goes on as if the
// terminal had never lost its screen.
TEST(Repaint, GivesTheScreenTheStreamGaveOnAFreshTerminal) {
  const std::string more = "w\x1b[0m" + At(2, 2) + kCircle + "\x1b[1;33mq";
  for (ColourDepth depth : {kIndexed, kTrue}) {
    SCOPED_TRACE(depth == kIndexed ? "indexed" : "true colour");
    OutputConverter converter(kUtf8, depth);
    Terminal reference;
    reference.Feed(Convert(converter, Screenful()));

    std::string repaint;
    converter.Repaint(repaint);
    Terminal fresh;
    fresh.Feed("\x1b[31;44mgarbage\x1b[5;5H" + std::string("\xe3\x81\x82 \x1b[7m") + "junk");
    fresh.Feed(repaint);
    EXPECT_TRUE(SameScreen(reference, fresh));

    const std::string after = Convert(converter, more);
    reference.Feed(after);
    fresh.Feed(after);
    EXPECT_TRUE(SameScreen(reference, fresh)) << "after more output";
  }
}

// On a terminal whose erase shows its own background (GNU screen without
// defbce), no cell of the window is left to a clear, neither by the game's
// clears nor by a repaint or the small-window notice, in a window of 80x24
// or larger; the screen is the one a terminal that erases in the pen shows.
TEST(Repaint, WithoutEraseInThePenEveryCellIsWritten) {
  struct Window {
    int columns, rows;
  };
  for (Window window : {Window{80, 24}, Window{90, 30}}) {
    SCOPED_TRACE(std::to_string(window.columns) + "x" + std::to_string(window.rows));
    OutputConverter lean(kUtf8, kIndexed);
    OutputConverter filled(kUtf8, kIndexed, false);
    filled.SetWindowSize(window.columns, window.rows);
    Terminal reference(window.rows, window.columns);
    Terminal shown(window.rows, window.columns);
    reference.Feed(Convert(lean, Screenful()));
    shown.Feed(Convert(filled, Screenful()));
    EXPECT_TRUE(reference.FirstErased(window.rows, window.columns)) << "the check sees erases";
    EXPECT_EQ(shown.FirstErased(window.rows, window.columns), std::nullopt);
    EXPECT_TRUE(SameScreen(reference, shown));

    std::string repaint;
    filled.Repaint(repaint);
    Terminal fresh(window.rows, window.columns);
    fresh.Feed("\x1b[31;44mgarbage");
    fresh.Feed(repaint);
    EXPECT_EQ(fresh.FirstErased(window.rows, window.columns), std::nullopt) << "after a repaint";
    EXPECT_TRUE(SameScreen(reference, fresh, window.columns == 80));
  }
  OutputConverter filled(kUtf8, kIndexed, false);
  std::string notice;
  filled.SmallWindowNotice(60, 20, notice);
  Terminal small(20, 60);
  small.Feed(notice);
  EXPECT_EQ(small.FirstErased(20, 60), std::nullopt) << "the notice";
}

// Output that never reached the terminal (while the window was too small)
// leaves the converter believing the terminal has it; a repaint makes that
// true.
TEST(Repaint, MakesGoodOutputThatWasNotShown) {
  OutputConverter converter(kUtf8, kIndexed);
  OutputConverter straight(kUtf8, kIndexed);
  Terminal shown;
  Terminal reference;
  const std::string first = Screenful();
  const std::string hidden = At(7, 7) + "\x1b[1;46m" + kA + "hidden";
  const std::string last = "\x1b[0m" + At(8, 8) + "x" + kCircle;
  shown.Feed(Convert(converter, first));
  Convert(converter, hidden);
  std::string notice;
  converter.SmallWindowNotice(60, 20, notice);
  shown.Feed(notice);
  std::string repaint;
  converter.Repaint(repaint);
  shown.Feed(repaint);
  shown.Feed(Convert(converter, last));
  reference.Feed(Convert(straight, first + hidden + last));
  EXPECT_TRUE(SameScreen(reference, shown));
}

// On a Shift-JIS terminal the repaint is console bytes: fed to another
// console, it gives the same cells.
TEST(Repaint, OnAShiftJisTerminalGivesTheSameCells) {
  OutputConverter converter(kShiftJis, kIndexed);
  Convert(converter, Screenful());
  std::string repaint;
  converter.Repaint(repaint);
  OutputConverter other(kShiftJis, kIndexed);
  Convert(other, "\x1b[2J\x1b[1;33mgarbage");
  Convert(other, repaint);
  for (int row = 1; row <= 24; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(converter.Screen().Cell(row, column), other.Screen().Cell(row, column))
          << row << "," << column;
    }
  }
  EXPECT_EQ(other.Screen().Row(), converter.Screen().Row());
  EXPECT_EQ(other.Screen().Column(), converter.Screen().Column());
  EXPECT_EQ(repaint.find("\x1b[38;"), std::string::npos) << "no colours of its own";
  // The pen is the stream's again, whatever the last cell drawn was in: the
  // plain one after the game's every styled text.
  for (const std::string& end : {std::string("\x1b[0m"), std::string("\x1b[0m\x1b[32m")}) {
    OutputConverter game(kShiftJis, kIndexed);
    Convert(game, Screenful() + end);
    std::string again;
    game.Repaint(again);
    OutputConverter shown(kShiftJis, kIndexed);
    Convert(shown, again);
    EXPECT_EQ(shown.Screen().CurrentPen(), game.Screen().CurrentPen())
        << "after ESC" << end.substr(1);
  }
}

TEST(SmallWindowNotice, SaysBothSizesInLinesThatFit) {
  const struct {
    int columns, rows;
    std::vector<std::string> lines;
  } cases[] = {
      // The sizes read alike on every terminal, with no gap where one draws
      // an Ambiguous × one column wide (libvterm does).
      {60, 20, {"必要 80x24", "現在 60x20", "画面を広げて", "ください"}},
      {11, 3, {"必要 80x24", "現在 11x3", "画面を広げ"}},
      {6, 1, {"必要 8"}},
      {0, 0, {""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    std::string out;
    OutputConverter(kUtf8, kIndexed).SmallWindowNotice(c.columns, c.rows, out);
    EXPECT_EQ(out.rfind(kPlain + "\x1b[H\x1b[2J", 0), 0u) << "clears in black first";
    Terminal terminal(std::max(c.rows, 1), 80);
    terminal.Feed(out);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(terminal.Text(static_cast<int>(i) + 1), c.lines[i]);
    }
  }
  std::string sjis;
  OutputConverter(kShiftJis, kIndexed).SmallWindowNotice(60, 20, sjis);
  EXPECT_NE(sjis.find(Hex("95 4B 97 76") + " 80x24"), std::string::npos);
  EXPECT_NE(sjis.find("60x20"), std::string::npos);
}

// COLORTERM asks for 24-bit pens, which GNU screen does not pass on; inside
// it an erase shows the terminal's own background unless TERM says bce.
TEST(OutputConversion, TerminalTraitsFromTheEnvironment) {
  const struct {
    const char* colorTerm;
    const char* term;
    const char* sty;
    const char* tmux;
    ColourDepth depth;
    bool erasesInPen;
  } cases[] = {
      {"truecolor", "xterm-256color", nullptr, nullptr, kTrue, true},
      {"24bit", "xterm", nullptr, nullptr, kTrue, true},
      {"", "xterm", nullptr, nullptr, kIndexed, true},
      {"256color", "xterm", nullptr, nullptr, kIndexed, true},
      {nullptr, nullptr, nullptr, nullptr, kIndexed, true},
      // GNU screen, by STY or by its own TERM, whatever COLORTERM says.
      {"truecolor", "screen", "1234.pts-0.host", nullptr, kIndexed, false},
      {"truecolor", "screen.xterm-256color", nullptr, nullptr, kIndexed, false},
      {"truecolor", "xterm-256color", "1234.pts-0.host", nullptr, kIndexed, false},
      {"truecolor", "screen-bce", "1234.pts-0.host", nullptr, kIndexed, true},
      {"truecolor", "screen.xterm-256color-bce", "1", "", kIndexed, true},
      {nullptr, "screen", "", nullptr, kIndexed, false},
      // tmux, which names itself screen too but sets TMUX.
      {"truecolor", "screen", nullptr, "/tmp/tmux-0/default,1,0", kTrue, true},
      {"truecolor", "tmux-256color", nullptr, "/tmp/tmux-0/default,1,0", kTrue, true},
      {nullptr, "screen-256color", "", "/tmp/tmux-0/default,1,0", kIndexed, true},
  };
  for (const auto& c : cases) {
    auto shown = [](const char* v) {
      return v ? "\"" + std::string(v) + "\"" : std::string("unset");
    };
    SCOPED_TRACE("COLORTERM " + shown(c.colorTerm) + " TERM " + shown(c.term) + " STY " +
                 shown(c.sty) + " TMUX " + shown(c.tmux));
    const TerminalTraits traits = TerminalTraitsFor(c.colorTerm, c.term, c.sty, c.tmux);
    EXPECT_EQ(traits.depth, c.depth);
    EXPECT_EQ(traits.erasesInPen, c.erasesInPen);
  }
}

// A UTF-8 terminal that draws Ambiguous characters one or two columns wide,
// holding one character per cell. A wide character's second cell is empty.
class NarrowOrWideTerminal {
 public:
  explicit NarrowOrWideTerminal(int ambiguousWidth) : ambiguousWidth_(ambiguousWidth) {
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
    NarrowOrWideTerminal terminal(ambiguousWidth);
    OutputConverter converter(kUtf8, kIndexed);
    terminal.Apply(Convert(converter, input));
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
    NarrowOrWideTerminal shadow(ambiguousWidth);
    OutputConverter other(kUtf8, kIndexed);
    shadow.Apply(Convert(other, At(6, 75) + "%%" + kSquare + "\x1b[0m" + kSquare));
    EXPECT_EQ(shadow.Cell(6, 77), "■");
    EXPECT_EQ(shadow.Cell(6, 78), second);
    EXPECT_EQ(shadow.Cell(6, 79), "■");
    EXPECT_EQ(shadow.Cell(6, 80), second);
  }
}
#endif  // ZE_HAVE_VTERM

}  // namespace
}  // namespace ze
