// The command-line switches: tokens, the switch/value split, each switch's
// effect and their order effects, and the driver calls they make.
#include "control/options.h"

#include <gtest/gtest.h>

#include "console/clock.h"
#include "console/sjis.h"
#include "control/state.h"
#include "support/program_run.h"
#include "support/scripted_platform.h"

namespace ze::test {
namespace {

// Runs the option code against a scripted platform, with the program's globals zeroed before each
// test. ParseOptions, NextOptionToken and ReadDelayConstant leave their results in globals, so the
// tests set the input, call one of them and read those globals back.
class OptionsTest : public testing::Test {
 protected:
  void SetUp() override {
    SetPlatform(&platform);
    ZeroProgramData();
  }
  // The installed pointer refers to a member of this fixture, so it is withdrawn before that
  // member is destroyed.
  void TearDown() override { SetPlatform(nullptr); }

  // The driver calls made so far, as "f<function>[:<inputs>]".
  std::string Calls() const {
    // Inputs are shown only for functions 2 (al) and 4 (bx and dx); any other call appears as its
    // bare number. One positioning therefore reads "f2:1 f4:270,100 f2:0".
    std::string out;
    for (const DriverRegisters& c : platform.DriverCalls()) {
      if (!out.empty()) out += ' ';
      out += "f" + std::to_string(c.ah);
      if (c.ah == 2) out += ":" + std::to_string(c.al);
      if (c.ah == 4) out += ":" + std::to_string(c.bx) + "," + std::to_string(c.dx);
    }
    return out;
  }

  ScriptedPlatform platform;
};

constexpr const char* kInit = "f0";
const std::string kPosition = "f2:1 f4:270,100 f2:0";
// Built from kPosition at start-up, so it must stay below it. This is the trace of a first /M:
// initialise, then position.
const std::string kMouse = std::string(kInit) + " " + kPosition;

// One command line and the complete state expected after it; calls is in the format of Calls().
struct OptionCase {
  std::string commandLine;
  ColourMode colour;
  int rowUnit;
  PointerMode pointer;
  int delayUnitsPerSecond;
  std::string calls;
};

constexpr ColourMode kBg = ColourMode::Background;
constexpr ColourMode kRev = ColourMode::Reverse;
constexpr PointerMode kNone = PointerMode::None;
constexpr PointerMode kMouseMode = PointerMode::Mouse;
constexpr PointerMode kTouch = PointerMode::Touch;

TEST_F(OptionsTest, EachCommandLineHasItsEffects) {
  // The rows with /M and /T show what each switch adds. In "/t /M" the f0 comes from /T and the
  // positioning from /M, while the row unit stays 19. In "/M /T" the second switch makes no call,
  // yet still changes the mode and the row unit. A repeated /M positions again without a second
  // f0.
  const OptionCase cases[] = {
      {"", kBg, 16, kNone, 0, ""},
      // The count of /L: written directly behind the letter, by the number rule.
      {"/L300", kBg, 16, kNone, 300, ""},
      {"/l300", kBg, 16, kNone, 300, ""},
      {Sjis("/L３００"), kBg, 16, kNone, 300, ""},
      {Sjis("/L3０0"), kBg, 16, kNone, 300, ""},
      {"/L 300", kBg, 16, kNone, 0, ""},
      {"/L0", kBg, 16, kNone, 0, ""},
      {"/L-0", kBg, 16, kNone, 0, ""},
      {"/L12x", kBg, 16, kNone, 0, ""},
      {"/L+5", kBg, 16, kNone, 0, ""},
      {"/L-", kBg, 16, kNone, 0, ""},
      {"/L", kBg, 16, kNone, 0, ""},
      {"/L500 /L700", kBg, 16, kNone, 700, ""},
      {"/L500 /Lx", kBg, 16, kNone, 500, ""},
      {"/L500 /L0", kBg, 16, kNone, 0, ""},
      // A negative count would make every wait practically endless: ignored.
      {"/L-5", kBg, 16, kNone, 0, ""},
      {Sjis("/L500 /L－５"), kBg, 16, kNone, 500, ""},
      // Only the first two characters of a token are the switch.
      {"/Mouse", kBg, 16, kMouseMode, 0, kMouse},
      {"/M/F", kBg, 16, kMouseMode, 0, kMouse},
      {"/m /f", kRev, 16, kMouseMode, 0, kMouse},
      {"/M,/F", kRev, 16, kMouseMode, 0, kMouse},
      {"/M\xA4/F", kRev, 16, kMouseMode, 0, kMouse},
      {Sjis("/M、/F"), kRev, 16, kMouseMode, 0, kMouse},
      {Sjis("/M　/F"), kRev, 16, kMouseMode, 0, kMouse},
      {Sjis("/M，/F"), kRev, 16, kMouseMode, 0, kMouse},
      {"/M\t/F", kRev, 16, kMouseMode, 0, kMouse},
      {std::string("/M\0/F", 5), kRev, 16, kMouseMode, 0, kMouse},
      {"/M\x1f/F", kRev, 16, kMouseMode, 0, kMouse},
      {"/M\x7f/F", kBg, 16, kMouseMode, 0, kMouse},
      // 81 40 inside 88 81 40 is not an ideographic space: 88 81 is one character.
      {"/M\x88\x81\x40/F", kBg, 16, kMouseMode, 0, kMouse},
      // A lead byte at the very end is a character of its own.
      {"/F\x81", kRev, 16, kNone, 0, ""},
      // The pointer is initialised once; the last of /M and /T decides the mode.
      {"/T", kBg, 19, kTouch, 0, kInit},
      {"/t /M", kBg, 19, kMouseMode, 0, kMouse},
      {"/M /T", kBg, 19, kTouch, 0, kMouse},
      {"/M /M", kBg, 16, kMouseMode, 0, kMouse + " " + kPosition},
      {"/F /F /M /T /M", kRev, 19, kMouseMode, 0, kMouse + " " + kPosition},
      // Nothing else is a switch.
      {"-M", kBg, 16, kNone, 0, ""},
      {Sjis("／Ｍ"), kBg, 16, kNone, 0, ""},
      {Sjis("/Ｍ"), kBg, 16, kNone, 0, ""},
      {Sjis("Ｌ/M"), kBg, 16, kNone, 0, ""},
      {"/X /Y300 M F /", kBg, 16, kNone, 0, ""},
      {"//M", kBg, 16, kNone, 0, ""},
  };
  for (const OptionCase& c : cases) {
    SCOPED_TRACE("command line \"" + ToUtf8(c.commandLine) + "\"");
    // A rejected switch leaves its setting alone, as "/L500 /Lx" keeps 500, so a value left from
    // the previous row would show up in this one.
    ZeroProgramData();
    platform.events.clear();
    optionText = c.commandLine;
    ParseOptions();
    EXPECT_EQ(programState.colourMode, c.colour);
    EXPECT_EQ(programState.rowUnit, c.rowUnit);
    EXPECT_EQ(programState.pointerMode, c.pointer);
    EXPECT_EQ(programState.delayUnitsPerSecond, c.delayUnitsPerSecond);
    EXPECT_EQ(Calls(), c.calls);
    // The platform must hold the final row unit even when /T follows /M and changes 16 to 19;
    // without a pointer switch it stays 0.
    EXPECT_EQ(platform.pointerRowUnit, c.pointer == kNone ? 0 : c.rowUnit);
    // This field belongs to the platform, which lives through all the rows, so it is reset by
    // hand.
    platform.pointerRowUnit = 0;
  }
}

TEST_F(OptionsTest, NextOptionTokenTakesOneTokenAndTheSeparatorsInFrontOfIt) {
  struct TokenCase {
    std::string text;
    std::vector<std::string> tokens;
    std::string restAfterFirst;
  };
  // From "/L300,,/M" the first call takes "/L300" and leaves ",,/M"; the second skips the commas
  // and takes "/M". Some literals are split because b and c are hex digits and would otherwise be
  // read as part of the escape before them.
  const TokenCase cases[] = {
      {"", {}, ""},
      {" \t ", {}, ""},
      {"/L300,,/M", {"/L300", "/M"}, ",,/M"},
      {Sjis("　/T、、/F　"), {"/T", "/F"}, Sjis("、、/F　")},
      {"a\xA4"
       "b\x81\x43"
       "c",
       {"a", "b", "c"},
       "\xA4"
       "b\x81\x43"
       "c"},
      {"\x88\x81\x40 x", {"\x88\x81\x40", "x"}, " x"},
      {"x\x81", {"x\x81"}, ""},
  };
  for (const TokenCase& c : cases) {
    SCOPED_TRACE("text \"" + ToUtf8(c.text) + "\"");
    optionText = c.text;
    std::vector<std::string> tokens;
    // An empty token means the end of the text, which is why text made only of separators yields
    // no tokens.
    for (std::string t = NextOptionToken(); !t.empty(); t = NextOptionToken()) {
      if (tokens.empty()) {
        EXPECT_EQ(optionText, c.restAfterFirst);
      }
      tokens.push_back(t);
    }
    EXPECT_EQ(tokens, c.tokens);
    // Reaching the end also uses up trailing separators, and asking again still gives an empty
    // token.
    EXPECT_EQ(optionText, "");
    EXPECT_EQ(NextOptionToken(), "");
  }
}

TEST(OptionsDriverError, EndsTheProgramBeforeAnythingIsDrawn) {
  // Function 4 is reached only through /M, so "/T /M" fails at its second switch, after /T has
  // already initialised the pointer.
  const struct {
    const char* commandLine;
    int failingFunction;
  } cases[] = {{"/M", 0}, {"/T", 0}, {"/M", 2}, {"/M", 4}, {"/T /M", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.commandLine) + " failing function " +
                 std::to_string(c.failingFunction));
    ProgramRun run(c.commandLine);
    run.platform.failingDriverFunction = c.failingFunction;
    run.Type("\r");
    EXPECT_EQ(run.Run(), 1);
    // The whole output is compared, so a single screen byte before or after the message would fail
    // the test.
    EXPECT_EQ(run.platform.Output(), Sjis("MOUSEﾄﾞﾗｲﾊﾞｰでエラーが発生。") + "\r\n\a");
  }
}

TEST(OptionsDriverError, TouchModeNeverPositionsThePointer) {
  ProgramRun run("/T /L1000");
  // With function 4 set to fail, an exit status of 0 shows that /T did not call it.
  run.platform.failingDriverFunction = 4;
  run.Type("\x1b");
  EXPECT_EQ(run.Run(), 0);
}

TEST_F(OptionsTest, DelayConstantFromMdelay) {
  const struct {
    std::vector<std::string> environment;
    std::int32_t constant;
  } cases[] = {
      {{}, 532},
      {{"PATH=/bin", "MDELAY=1000", "MDELAY=7"}, 1000},
      {{Sjis("MDELAY=１０００")}, 1000},
      {{"MDELAY=-0"}, 0},
      {{"MDELAY=-5"}, 532},  // negative: every wait would be practically endless
      {{"MDELAY=100ms"}, 532},
      {{"mdelay=100"}, 532},
  };
  for (const auto& c : cases) {
    platform.environment = c.environment;
    // The constant is not cleared between rows, so 532 straight after the row that gave 0 shows
    // that the fallback is assigned, not merely left in place.
    ReadDelayConstant();
    // The first row has an empty environment, on which back() would be undefined.
    EXPECT_EQ(delayConstant, c.constant) << (c.environment.empty() ? "" : c.environment.back());
  }
}

}  // namespace
}  // namespace ze::test
