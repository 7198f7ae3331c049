/*
 * Feeds raw terminal bytes to an InputTranslator and checks what comes out: Shift-JIS key bytes,
 * mouse reports kept apart from the keys, and whether input was left waiting. Translate passes one
 * input through Feed in pieces, asks Pending, and only then calls Flush, which lets a lone ESC out
 * as a key and drops a character cut short. Check repeats this with different cuts, so a table row
 * holds only if the result rests on the bytes and not on how they arrive. The repaint test and the
 * closing byte sweep drive the translator directly, since they need calls that Translate does not
 * make.
 */
#include "platform/input_translation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex.h"
#include "support/mouse_reports.h"

namespace ze {
namespace {

struct Result {
  std::string keys;
  std::string mice;
  bool pending = false;  // before the final Flush
};

// Feeds the input in the pieces given by the cut positions, then flushes.
Result Translate(TerminalEncoding encoding, const std::string& input,
                 const std::vector<std::size_t>& cuts) {
  InputTranslator t(encoding);
  Result r;
  std::vector<MouseReport> mice;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    // Feed appends to r.keys and mice, so the pieces add up to one result. The cuts must rise: the
    // unsigned cut - from would wrap on a falling pair and hand over the whole rest.
    t.Feed(std::string_view(input).substr(from, cut - from), r.keys, mice);
    from = cut;
  }
  t.Feed(std::string_view(input).substr(from), r.keys, mice);
  // Pending has to be asked before Flush, after which it is false for every input. Flush is given
  // only the key string, so a mouse report cut short cannot come out of it.
  r.pending = t.Pending();
  t.Flush(r.keys);
  EXPECT_FALSE(t.Pending());
  r.mice = Describe(mice);
  return r;
}

struct Case {
  const char* name;
  std::string input;
  std::string keys;
  std::string mice = "";
  bool pending = false;  // the input ends inside a sequence that only Flush settles
};

// Every case is fed whole, cut at every single position, and one byte at a
// time, as a terminal behind ssh may deliver it; the result never changes.
void Check(TerminalEncoding encoding, const Case& c) {
  SCOPED_TRACE(c.name);
  std::vector<std::vector<std::size_t>> feeds = {{}};
  std::vector<std::size_t> everyByte;
  // For the three bytes ESC [ A the feeds are no cut, {1}, {2} and {1, 2}. A one-byte input has no
  // inner position, so it is simply fed whole twice.
  for (std::size_t i = 1; i < c.input.size(); ++i) {
    feeds.push_back({i});
    everyByte.push_back(i);
  }
  feeds.push_back(everyByte);
  for (const auto& cuts : feeds) {
    Result r = Translate(encoding, c.input, cuts);
    EXPECT_EQ(r.keys, c.keys) << "pieces: " << cuts.size() + 1;
    EXPECT_EQ(r.mice, c.mice) << "pieces: " << cuts.size() + 1;
    EXPECT_EQ(r.pending, c.pending) << "pieces: " << cuts.size() + 1;
  }
}

// The length is needed: built from "\0" alone, the string would end at the NUL and be empty.
const std::string kNul("\0", 1);

// The two-byte form of a key without a character: NUL, then its code. 'H' is 0x48, so
// Extended('H') is the 00 48 that the console records give for cursor up; 'P', 'M' and 'K' are
// down, right and left.
std::string Extended(char code) {
  return kNul + code;
}

// A valid character that Shift-JIS lacks still counts as a key and becomes the geta mark 81 AC,
// one for each character however many bytes it took: four for the emoji, two for é.
TEST(InputTranslation, Utf8CharactersBecomeShiftJis) {
  const Case cases[] = {
      {"ASCII and controls pass", "a5 D\r\t\x03", "a5 D\r\t\x03"},
      {"full-width digits", "０５９", Hex("82 4F 82 54 82 58")},
      {"half-width katakana is one byte", "ｼﾘ", Hex("BC D8")},
      {"hiragana and kanji", "あ勝", Hex("82 A0 8F 9F")},
      {"backslash and tilde stay ASCII", "\\~", "\\~"},
      {"full-width minus", "－", Hex("81 7C")},
      {"no Shift-JIS form", "\U0001F600é", Hex("81 AC 81 AC")},
  };
  for (const Case& c : cases) Check(TerminalEncoding::Utf8, c);
}

// Unlike a valid character without a code, a malformed one leaves no mark. C0 AF and E0 80 AF
// would both decode to 2F, the slash, if overlong forms were let through; ED A0 80 would be U+D800
// and F4 90 80 80 U+110000. The byte that cuts a character short is not lost with it: in E3 41 the
// A arrives, and an ESC there still starts its cursor key.
TEST(InputTranslation, InvalidUtf8IsDropped) {
  const Case cases[] = {
      {"stray continuation bytes", Hex("80 BF 41"), "A"},
      {"overlong two-byte form of /", Hex("C0 AF 41"), "A"},
      {"overlong three-byte form", Hex("E0 80 AF 41"), "A"},
      {"surrogate", Hex("ED A0 80 41"), "A"},
      {"past U+10FFFF", Hex("F4 90 80 80 41"), "A"},
      {"bytes UTF-8 never uses", Hex("F5 FE FF 41"), "A"},
      {"lead byte cut by ASCII", Hex("E3 41 E3 81 42"), "AB"},
      {"lead byte cut by ESC", Hex("E3 81 1B 5B 41"), Extended('H')},
      {"cut character at the end", Hex("41 E3 81"), "A", "", true},
  };
  for (const Case& c : cases) Check(TerminalEncoding::Utf8, c);
}

// The final byte alone picks the direction. Modifier parameters such as the 5 in ESC [ 1;5 A are
// ignored, and rxvt's lower-case finals count as the capitals do. In the last row the B ends its
// sequence, so the 5 behind it is a key of its own.
TEST(InputTranslation, CursorKeysInEveryFormNeverReadAsEscape) {
  const Case cases[] = {
      {"CSI up", "\x1b[A", Extended('H')},
      {"CSI down", "\x1b[B", Extended('P')},
      {"CSI right", "\x1b[C", Extended('M')},
      {"CSI left", "\x1b[D", Extended('K')},
      {"SS3 up", "\x1bOA", Extended('H')},
      {"SS3 left", "\x1bOD", Extended('K')},
      {"Ctrl modifier", "\x1b[1;5A", Extended('H')},
      {"Shift modifier", "\x1b[1;2D", Extended('K')},
      {"SS3 with modifier", "\x1bO5C", Extended('M')},
      {"rxvt Shift", "\x1b[b", Extended('P')},
      {"rxvt Ctrl", "\x1bOc", Extended('M')},
      {"several in a row", "\x1b[A\x1bOB5", Extended('H') + Extended('P') + "5"},
  };
  for (const Case& c : cases) Check(TerminalEncoding::Utf8, c);
}

// The byte 7F changes meaning on the way through: coming in it is Backspace and leaves as 08,
// while 7F going out stands for Delete, which arrives as ESC [ 3 ~.
TEST(InputTranslation, EditingAndFunctionKeysBecomeCodesThatReadAsEscape) {
  // In the tilde forms the first number names the key and a second one is ignored. The numbers
  // have gaps where the codes have none: 15 and 17 are F5 and F6, codes 3F and 40. Complete
  // sequences with no key of their own give 00 01 instead of vanishing. Sixteen semicolons
  // separate 17 parameters, and that is too many for the final A to count as cursor up. A typed
  // NUL becomes 00 03, so it cannot pass for the prefix of the next key.
  const Case cases[] = {
      {"Backspace DEL", "\x7f", "\b"},
      {"Backspace BS", "\b", "\b"},
      {"Delete", "\x1b[3~", "\x7f"},
      {"Ctrl-Delete", "\x1b[3;5~", "\x7f"},
      {"rxvt Shift-Delete", "\x1b[3$", "\x7f"},
      {"rxvt Ctrl-Delete", "\x1b[3^", "\x7f"},
      {"Home CSI H", "\x1b[H", Extended(0x47)},
      {"Home SS3 H", "\x1bOH", Extended(0x47)},
      {"Home 1~", "\x1b[1~", Extended(0x47)},
      {"Home rxvt 7~", "\x1b[7~", Extended(0x47)},
      {"End CSI F", "\x1b[F", Extended(0x4F)},
      {"End SS3 F", "\x1bOF", Extended(0x4F)},
      {"End 4~", "\x1b[4~", Extended(0x4F)},
      {"End rxvt 8~", "\x1b[8~", Extended(0x4F)},
      {"Page Up", "\x1b[5~", Extended(0x49)},
      {"Page Down", "\x1b[6~", Extended(0x51)},
      {"Ctrl-Page Down", "\x1b[6;5~", Extended(0x51)},
      {"Insert", "\x1b[2~", Extended(0x52)},
      {"rxvt Shift-Insert", "\x1b[2$", Extended(0x52)},
      {"rxvt Ctrl-Shift-Insert", "\x1b[2@", Extended(0x52)},
      {"F1 SS3", "\x1bOP", Extended(0x3B)},
      {"F4 SS3", "\x1bOS", Extended(0x3E)},
      {"Shift-F1", "\x1b[1;2P", Extended(0x3B)},
      {"F1 11~", "\x1b[11~", Extended(0x3B)},
      {"F5 15~", "\x1b[15~", Extended(0x3F)},
      {"Ctrl-F5 15;5~", "\x1b[15;5~", Extended(0x3F)},
      {"rxvt Ctrl-F5", "\x1b[15^", Extended(0x3F)},
      {"F6 17~", "\x1b[17~", Extended(0x40)},
      {"F10 21~", "\x1b[21~", Extended(0x44)},
      {"F11", "\x1b[23~", Extended(0x01)},
      {"F12", "\x1b[24~", Extended(0x01)},
      {"Linux F1", "\x1b[[A", Extended(0x3B)},
      {"Linux F5", "\x1b[[E", Extended(0x3F)},
      {"Shift-Tab", "\x1b[Z", Extended(0x01)},
      {"keypad 5 without NumLock", "\x1b[E", Extended(0x01)},
      {"unknown tilde key", "\x1b[99~", Extended(0x01)},
      {"private CSI", "\x1b[?1;2c", Extended(0x01)},
      {"CSI with intermediate", "\x1b[1 q", Extended(0x01)},
      {"CSI with a parameter after an intermediate", "\x1b[1 2q", Extended(0x01)},
      {"CSI of 17 parameters", "\x1b[" + std::string(16, ';') + "A", Extended(0x01)},
      {"Ctrl-@", kNul, Extended(0x03)},
  };
  for (const Case& c : cases) Check(TerminalEncoding::Utf8, c);
}

// No code above may be one the keyboard layer treats as a lead byte or folds
// into a cursor code or a digit.
TEST(InputTranslation, CodesAfterTheNulPrefixAreSafeForTheKeyboard) {
  const char* inputs[] = {"\x1b[H",   "\x1b[F",   "\x1b[5~",  "\x1b[6~",  "\x1b[2~",
                          "\x1b[11~", "\x1b[12~", "\x1b[13~", "\x1b[14~", "\x1b[15~",
                          "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~",
                          "\x1b[23~", "\x1b[24~", "\x1b[Z",   "\x1b[200~"};
  for (const char* in : inputs) {
    Result r = Translate(TerminalEncoding::Utf8, in, {});
    // An assertion that stops the test, because r.keys[1] is read next. The messages print in + 1
    // to leave out the ESC, which would act on the terminal showing them.
    ASSERT_EQ(r.keys.size(), 2u) << in + 1;
    auto code = static_cast<unsigned char>(r.keys[1]);
    EXPECT_EQ(r.keys[0], '\0') << in + 1;
    EXPECT_FALSE((code >= 0x81 && code <= 0x9F) || code >= 0xE0) << in + 1;
    // The allowed codes lie right beside the forbidden ones: Home is 47, G, next to H at 48, and
    // Insert is 52, R, next to S at 53. A code that is off by one would become a move.
    EXPECT_EQ(std::string("HPKMSTUVW").find(static_cast<char>(code)), std::string::npos) << in + 1;
  }
}

// Here the final byte less 0x40 is the character typed: p (70) gives 0 (30), y (79) gives 9 (39),
// M (4D) gives Enter (0D) and j (6A) gives * (2A).
TEST(InputTranslation, KeypadInApplicationModeTypesItsDigits) {
  const Case cases[] = {
      {"digits", "\x1bOp\x1bOq\x1bOw\x1bOy", "0179"},
      {"Enter", "\x1bOM", "\r"},
      {"operators", "\x1bOj\x1bOk\x1bOm\x1bOn\x1bOo", "*+-./"},
  };
  for (const Case& c : cases) Check(TerminalEncoding::Utf8, c);
}

// A lone ESC may still begin a sequence, so it waits for Flush. ESC [ and ESC O with nothing more
// come out as two keys, but once a parameter has followed, the whole sequence is dropped: ESC [
// Enter keeps all three bytes, ESC [ 1 2 Enter only the Enter. After ESC ESC the first is let out
// and the second may start a cursor key.
TEST(InputTranslation, EscapeAloneAndAltKeys) {
  // Some literals are split because a and 5 are hex digits: "\x1ba" would be read as one escape,
  // not as ESC and a letter.
  const Case cases[] = {
      {"ESC alone waits for Flush", "\x1b", "\x1b", "", true},
      {"Alt+letter",
       "\x1b"
       "a",
       "\x1b"
       "a"},
      {"Alt+digit",
       "\x1b"
       "5",
       "\x1b"
       "5"},
      {"Alt+Enter", "\x1b\r", "\x1b\r"},
      {"Alt+Backspace", "\x1b\x7f", "\x1b\b"},
      {"Alt+full-width character", "\x1b" + std::string("あ"), "\x1b" + Hex("82 A0")},
      {"ESC ESC then a cursor key", "\x1b\x1b[A", "\x1b" + Extended('H')},
      {"ESC ESC at the end", "\x1b\x1b", "\x1b\x1b", "", true},
      {"Alt+[ settled by Flush", "\x1b[", "\x1b[", "", true},
      {"Alt+O settled by Flush", "\x1bO", "\x1bO", "", true},
      {"Alt+[ cut by Enter", "\x1b[\r", "\x1b[\r"},
      {"cut CSI is dropped", "x\x1b[1;", "x", "", true},
      {"cut CSI before Enter", "\x1b[12\r", "\r"},
      {"cut mouse report is dropped", "\x1b[<0;10", "", "", true},
      {"ESC ] is ESC and the key", "\x1b]0;t\x1b[A", "\x1b]0;t" + Extended('H')},
  };
  for (const Case& c : cases) Check(TerminalEncoding::Utf8, c);
}

// In the SGR form the number holds the button in its low two bits, with 3 for none; 4, 8 and 16
// are modifiers, 32 marks motion and 64 the wheel. So 35 = 32 + 3 is motion with no button. The
// final M is a press and m a release. The urxvt form adds 32 to the button only, so 35 there is 3,
// a release that names no button.
TEST(InputTranslation, MouseReportsLeaveTheKeyStream) {
  // X10 adds 32 to all three bytes after ESC [ M: # 5 & is 35, 53, 38, a release at 21,6. They are
  // taken raw, before any character decoding, so FF 80 is column 223, row 96. A byte below 32
  // holds no position; 1B is expected as 224, one past the largest that a byte can carry.
  const Case cases[] = {
      {"SGR press and release", "\x1b[<0;10;5M\x1b[<0;10;5m", "",
       "press left 10,5, release left 10,5"},
      {"SGR right past column 223", "\x1b[<2;300;100M", "", "press right 300,100"},
      {"SGR middle", "\x1b[<1;96;3M", "", "press middle 96,3"},
      {"SGR modifiers ignored", "\x1b[<4;1;2M\x1b[<8;1;2M\x1b[<16;1;2M", "",
       "press left 1,2, press left 1,2, press left 1,2"},
      {"SGR drag and plain motion", "\x1b[<32;7;8M\x1b[<35;9;8M", "",
       "motion left 7,8, motion none 9,8"},
      {"SGR wheel", "\x1b[<64;3;4M\x1b[<65;3;4M", "", "press wheel 3,4, press wheel 3,4"},
      {"SGR with many digits", "\x1b[<0;000012;0000000007M", "", "press left 12,7"},
      {"keys around a report", "a\x1b[<0;1;1Mb", "ab", "press left 1,1"},
      {"urxvt decimal form", "\x1b[32;150;40M\x1b[35;150;40M", "",
       "press left 150,40, release none 150,40"},
      {"X10 press", "\x1b[M !!", "", "press left 1,1"},
      {"X10 release", "\x1b[M#5&", "", "release none 21,6"},
      {"X10 right with modifiers", "\x1b[M6(*", "", "press right 8,10"},
      {"X10 high bytes are no UTF-8", Hex("1B 5B 4D 20 FF 80") + "z", "z", "press left 223,96"},
      {"X10 byte that looks like ESC", Hex("1B 5B 4D 20 1B 5B") + "z", "z", "press left 224,59"},
      {"X10 wheel", "\x1b[M`!!", "", "press wheel 1,1"},
      {"X10 motion", "\x1b[MC!!", "", "motion none 1,1"},
  };
  for (const Case& c : cases) Check(TerminalEncoding::Utf8, c);
  // The same forms reach Shift-JIS terminals.
  Check(TerminalEncoding::ShiftJis,
        {"X10 in Shift-JIS", Hex("1B 5B 4D 22 82 A0"), "", "press right 98,128"});
}

// A trail byte may look like ASCII: in 83 5B the 5B belongs to the character and is no bracket. 0D
// cannot be a trail byte, so the 82 before it is dropped and the Enter kept, while the final 82
// waits until Flush drops it.
TEST(InputTranslation, ShiftJisBytesPassUnchanged) {
  const Case cases[] = {
      {"double-byte characters", Hex("82 54 82 A0 8F 9F"), Hex("82 54 82 A0 8F 9F")},
      {"half-width katakana", Hex("BC D8"), Hex("BC D8")},
      {"trail byte that is ASCII", Hex("83 41 83 5B"), Hex("83 41 83 5B")},
      {"ASCII and controls", "a\r\t\x03", "a\r\t\x03"},
      {"Backspace", "\x7f", "\b"},
      {"cursor key", "\x1b[A", Extended('H')},
      {"Alt+double-byte character", Hex("1B 82 A0"), Hex("1B 82 A0")},
      {"lead byte without trail is dropped", Hex("82 0D 82"), "\r", "", true},
  };
  for (const Case& c : cases) Check(TerminalEncoding::ShiftJis, c);
}

// SS2 (8E) takes one more byte and SS3 (8F) two, so 8F B0 A1 is one character and gives one mark.
// E0 is no half-width katakana, so in 8E E0 A1 the SS2 is dropped and E0 A1 read as a pair. Bytes
// that start nothing give no key here, although EucJpToShiftJis writes a mark for each in running
// text.
TEST(InputTranslation, EucJpBecomesShiftJis) {
  const Case cases[] = {
      {"full-width digit", Hex("A3 B5"), Hex("82 54")},
      {"kana and kanji", Hex("A4 A2 BE A1"), Hex("82 A0 8F 9F")},
      {"row 84, the last of JIS X 0208", Hex("F4 A6"), Hex("EA A4")},
      {"half-width katakana as SS2", Hex("8E BC 8E D8"), Hex("BC D8")},
      {"ASCII and controls", "a\r\t\x03", "a\r\t\x03"},
      {"cursor key", "\x1b[A", Extended('H')},
      {"Alt+double-byte character", Hex("1B A4 A2"), Hex("1B 82 A0")},
      // What Shift-JIS has no code for is still a key: the geta mark, as on
      // UTF-8.
      {"JIS X 0212 (SS3)", Hex("8F B0 A1") + "5", Hex("81 AC") + "5"},
      {"row 13", Hex("AD A1") + "5", Hex("81 AC") + "5"},
      {"an empty cell of row 2", Hex("A2 AF") + "5", Hex("81 AC") + "5"},
      {"a byte EUC-JP never starts with", Hex("80 FF A0") + "5", "5"},
      // A character cut short is dropped, the byte that cut it taken.
      {"cut by ASCII", Hex("A4") + "5", "5"},
      {"SS2 cut by a lead byte", Hex("8E E0 A1"), Hex("E0 9F")},
      {"cut at the end", "5" + Hex("A4"), "5", "", true},
      {"SS3 cut at the end", "5" + Hex("8F B0"), "5", "", true},
  };
  for (const Case& c : cases) Check(TerminalEncoding::EucJp, c);
}

// A fuzzer's endless sequence must neither grow the state nor let its bytes
// out as keys: a digit let out would be a move.
TEST(InputTranslation, OverlongSequencesAreSkippedWhole) {
  // These give nothing at all, not even the 00 01 of an unknown key. The x behind each shows that
  // skipping stops at the final byte and does not swallow the next key.
  const Case cases[] = {
      {"CSI of 1000 digits", "\x1b[" + std::string(1000, '7') + "A" + "x", "x"},
      {"SGR mouse of 1000 digits", "\x1b[<0;" + std::string(1000, '1') + ";1M" + "x", "x"},
      {"CSI with 1000 intermediates", "\x1b[" + std::string(1000, ' ') + "Ax", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Byte-at-a-time feeding of these is covered by the others; whole is enough.
    Result r = Translate(TerminalEncoding::Utf8, c.input, {});
    EXPECT_EQ(r.keys, c.keys);
    EXPECT_EQ(r.mice, "");
  }
}

// The program asks the terminal nothing, so no string comes in answer: ESC
// and the byte that would start one are ESC and that key, as the console
// gave them. On the settings screen ESC X d must quit, not swallow the d.
TEST(InputTranslation, EscapeWithAStringIntroducerIsEscapeAndTheKey) {
  const Case cases[] = {
      {"ESC X d", "\x1bXd", "\x1bXd"},
      {"ESC P", "\x1bP1", "\x1bP1"},
      {"ESC ]", "\x1b]", "\x1b]"},
      {"ESC ^ then a cursor key", "\x1b^\x1b[A", "\x1b^" + Extended('H')},
      {"ESC _ then ESC alone", "\x1b_\x1b", "\x1b_\x1b", "", true},
  };
  // The inputs are plain ASCII and ESC, so both encodings must give the same keys.
  for (const Case& c : cases) {
    Check(TerminalEncoding::Utf8, c);
    Check(TerminalEncoding::ShiftJis, c);
  }
}

// Ctrl-L asks for a repaint and is no key, wherever it comes: alone, cutting
// a sequence or a character short, or between the halves of nothing.
TEST(InputTranslation, CtrlLAsksForARepaintInsteadOfAKey) {
  const struct {
    const char* name;
    std::string input;
    std::string keys;
    bool repaint;
  } cases[] = {
      {"alone", "\x0c", "", true},
      {"between keys",
       "a\x0c\x0c"
       "5",
       "a5", true},
      {"cutting a CSI", "\x1b[1\x0c", "", true},
      {"after ESC", "\x1b\x0c", "\x1b", true},
      {"cutting a lead byte short", Hex("81 0C"), "", true},
      {"F2 is a key", "\x1b[12~", Extended(0x3C), false},
  };
  // One expected result serves both encodings: 81 is a lead byte in Shift-JIS and a stray
  // continuation byte in UTF-8, and either way it leaves no key.
  for (TerminalEncoding encoding : {TerminalEncoding::Utf8, TerminalEncoding::ShiftJis}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      InputTranslator t(encoding);
      std::string keys;
      std::vector<MouseReport> mice;
      // Fed byte by byte, so Ctrl-L always arrives in a call of its own, after the sequence it
      // cuts has been stored.
      for (char b : c.input) t.Feed(std::string(1, b), keys, mice);
      t.Flush(keys);
      EXPECT_EQ(keys, c.keys);
      EXPECT_EQ(t.TakeRepaintRequest(), c.repaint);
      EXPECT_FALSE(t.TakeRepaintRequest()) << "once per request";
    }
  }
}

// The prefixes stop at points where the translator has to remember something: inside a CSI, an
// SS3, a mouse report or a character. Each of the 256 byte values then follows, in a fresh
// translator so that no state carries over from the last one.
TEST(InputTranslation, SurvivesEveryByteAfterEveryPrefix) {
  const std::string prefixes[] = {
      "",        "\x1b",     "\x1b[",     "\x1b[1;", "\x1bO",   "\x1b[<0;1",  "\x1b[M",
      "\x1b[M ", "\x1b]0;t", "\x1b]\x1b", "\x1b[[",  Hex("E3"), Hex("F0 9F"), "\x1bP",
  };
  for (TerminalEncoding encoding : {TerminalEncoding::Utf8, TerminalEncoding::ShiftJis}) {
    for (const std::string& prefix : prefixes) {
      for (int b = 0; b < 256; ++b) {
        InputTranslator t(encoding);
        std::string keys;
        std::vector<MouseReport> mice;
        // Adding b as a char keeps a zero byte in the input. The z lets many sequences end, but
        // ESC [ M still lacks its third byte after it, and Flush has to clear that.
        t.Feed(prefix + static_cast<char>(b) + "z", keys, mice);
        t.Flush(keys);
        EXPECT_FALSE(t.Pending());
        // Whatever came before, a plain key after a settled byte still arrives.
        t.Feed("\x1b[A5", keys, mice);
        // Only the last three bytes, 00 48 35, are compared, because what comes before them
        // differs with the prefix and the byte. Anything left over in the translator would swallow
        // or change them.
        EXPECT_EQ(keys.substr(keys.size() - 3), Extended('H') + "5");
      }
    }
  }
}

}  // namespace
}  // namespace ze
