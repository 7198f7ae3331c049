/*
 * Checks an escape sequence parser that is fed one byte at a time, starting after the ESC. Parse
 * drives a fresh parser for every input, stops at the first answer other than Partial, and copies
 * the outcome into a Parsed for the tests to compare. The tests cover the three answers in turn:
 * Complete with its parts, Partial while the final byte is still to come, and NotASequence when a
 * byte fits no form. Over-limit input still has to end in Complete, with the sequence marked
 * malformed.
 */
#include "platform/escape_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ze {
namespace {

using Answer = EscapeParser::Answer;

// The Partial default is what an empty input reports, since the loop in Parse then never runs.
struct Parsed {
  Answer answer = Answer::Partial;
  int taken = 0;  // bytes of the input taken before the answer, ESC not counted
  int length = 0;
  EscapeSequence sequence;
};

// Feeds the bytes after ESC until the parser answers something other than
// Partial, or the bytes run out.
Parsed Parse(const std::string& afterEscape, unsigned char body = 0) {
  EscapeParser parser;
  if (body != 0) {
    parser.BeginBody(body);
  } else {
    parser.Begin();
  }
  Parsed p;
  for (char c : afterEscape) {
    p.answer = parser.Feed(static_cast<unsigned char>(c));
    // The byte that cuts a sequence off is left out of the count, while a final byte is included,
    // so a complete sequence has taken equal to the input size.
    if (p.answer != Answer::NotASequence) ++p.taken;
    if (p.answer != Answer::Partial) break;
  }
  p.length = parser.Length();
  p.sequence = parser.Sequence();
  return p;
}

std::vector<int> Parameters(const EscapeSequence& s) {
  // Only the first parameterCount entries belong to the sequence, so the comparison stops there.
  return std::vector<int>(s.parameters.begin(), s.parameters.begin() + s.parameterCount);
}

TEST(EscapeParser, CompleteSequencesGiveTheirParts) {
  // An empty parameter before a separator reads as 0, so "[;5H" gives {0, 5}, but "[H" has no
  // parameters at all.
  const struct {
    const char* name;
    std::string input;
    unsigned char introducer, leader, final;
    std::vector<int> parameters;
    std::string intermediates;
  } cases[] = {
      {"SGR", "[1;37;7m", '[', 0, 'm', {1, 37, 7}, ""},
      {"CUP without parameters", "[H", '[', 0, 'H', {}, ""},
      {"empty parameters", "[;5H", '[', 0, 'H', {0, 5}, ""},
      {"sub-parameters as parameters", "[38:2:1m", '[', 0, 'm', {38, 2, 1}, ""},
      {"leader", "[?25l", '[', '?', 'l', {25}, ""},
      {"SGR mouse", "[<0;300;100M", '[', '<', 'M', {0, 300, 100}, ""},
      {"intermediate", "[1 q", '[', 0, 'q', {1}, " "},
      {"ESC and a final", "7", 0, 0, '7', {}, ""},
      {"ESC intermediate final", "(B", 0, 0, 'B', {}, "("},
      {"huge value kept at the limit", "[123456789C", '[', 0, 'C', {99999}, ""},
      {"16 parameters",
       "[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m",
       '[',
       0,
       'm',
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = Parse(c.input);
    ASSERT_EQ(p.answer, Answer::Complete);
    // Parse stops at the first Complete, so a smaller count here would mean the parser ended
    // before the final byte.
    EXPECT_EQ(p.taken, static_cast<int>(c.input.size()));
    EXPECT_EQ(p.sequence.introducer, c.introducer);
    EXPECT_EQ(p.sequence.leader, c.leader);
    EXPECT_EQ(p.sequence.final, c.final);
    EXPECT_EQ(Parameters(p.sequence), c.parameters);
    EXPECT_EQ(std::string(p.sequence.intermediates.begin(),
                          p.sequence.intermediates.begin() + p.sequence.intermediateCount),
              c.intermediates);
    EXPECT_FALSE(p.sequence.malformed);
  }
}

TEST(EscapeParser, PartialUntilTheFinalByte) {
  for (std::string prefix : {"", "[", "[1", "[1;", "[?", "[1 ", "("}) {
    SCOPED_TRACE(prefix);
    Parsed p = Parse(prefix);
    EXPECT_EQ(p.answer, Answer::Partial);
    // The length counts the ESC too: "[1;" is three bytes and gives 4.
    EXPECT_EQ(p.length, 1 + static_cast<int>(prefix.size()));
  }
}

// A byte that fits no form is not taken; Length() says what was read before.
TEST(EscapeParser, AByteThatFitsNoFormCutsTheSequenceOff) {
  // The expected length leaves out the offending byte: "[12\r" gives 4, for ESC, "[", "1" and "2".
  const struct {
    const char* name;
    std::string input;
    int length;
  } cases[] = {
      {"ESC and a high byte", "\xfe", 1},      {"ESC ESC", "\x1b", 1},
      {"ESC and a control", "\r", 1},          {"CSI cut by CR", "[12\r", 4},
      {"CSI cut by ESC", "[1;\x1b", 4},        {"CSI cut by DEL", "[\x7f", 2},
      {"CSI cut by a UTF-8 byte", "[\xe3", 2}, {"intermediates cut", "( \n", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = Parse(c.input);
    EXPECT_EQ(p.answer, Answer::NotASequence);
    EXPECT_EQ(p.length, c.length);
  }
}

// Sixteen semicolons separate 17 empty parameters, one more than the 16 that the complete
// sequences above may carry.
TEST(EscapeParser, SequencesBeyondItsLimitsAreReadToTheEndButMalformed) {
  const struct {
    const char* name;
    std::string input;
  } cases[] = {
      {"longer than the limit", "[" + std::string(EscapeParser::kMaxLength, '1') + "H"},
      {"17 parameters", "[" + std::string(16, ';') + "m"},
      {"leader out of place", "[1?h"},
      {"parameter after an intermediate", "[1 2q"},
      {"three intermediates", "[   q"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = Parse(c.input);
    EXPECT_EQ(p.answer, Answer::Complete);
    EXPECT_EQ(p.taken, static_cast<int>(c.input.size()));
    EXPECT_TRUE(p.sequence.malformed);
  }
  // However long, the length stays bounded.
  Parsed p = Parse("[" + std::string(100000, '9') + "A");
  // The count stops one past the limit, which still tells an overlong sequence from one of exactly
  // kMaxLength.
  EXPECT_EQ(p.length, EscapeParser::kMaxLength + 1);
  EXPECT_EQ(p.sequence.Parameter(0, 1), EscapeParser::kMaxParameterValue);
}

// The keys' SS3 form: ESC O, parameters, final.
TEST(EscapeParser, BodyAfterAnIntroducerTheCallerSaw) {
  Parsed p = Parse("5C", 'O');
  EXPECT_EQ(p.answer, Answer::Complete);
  EXPECT_EQ(p.sequence.introducer, 'O');
  EXPECT_EQ(Parameters(p.sequence), std::vector<int>{5});
  EXPECT_EQ(p.sequence.final, 'C');
  // ESC and the introducer both count although the parser was fed neither, and the CR does not.
  EXPECT_EQ(Parse("\r", 'O').length, 2);
}

}  // namespace
}  // namespace ze
