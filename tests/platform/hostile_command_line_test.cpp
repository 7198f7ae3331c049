// Command lines and environments far beyond what a DOS prompt could hold, run
// through the whole program on the scripted machine: switches given a thousand
// times, lines of a hundred kilobytes, values whose digits overflow 32 bits,
// and environments of thousands of entries. The program starts, takes the
// switches for what they are and quits on ESC as always.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/clock.h"
#include "console/pointer.h"
#include "console/sjis.h"
#include "control/state.h"
#include "support/program_run.h"

namespace ze::test {
namespace {

std::string Repeat(std::string_view piece, int times) {
  std::string s;
  s.reserve(piece.size() * static_cast<std::size_t>(times));
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// The driver calls of a run other than the button reads of the polling loops,
// one letter each: I initialise, E end, P position (with the position checked),
// < and > the calls around it.
std::string DriverCallsOf(const ProgramRun& run) {
  std::string calls;
  for (const DriverRegisters& c : run.platform.DriverCalls()) {
    switch (c.ah) {
      case 0:
        calls += 'I';
        break;
      case 1:
        calls += 'E';
        break;
      case 2:
        calls += c.al == 1 ? '<' : '>';
        break;
      case 4:
        calls += c.bx == 270 && c.dx == 100 ? 'P' : '?';
        break;
      default:
        break;
    }
  }
  return calls;
}

struct Outcome {
  PointerMode pointer;
  int rowUnit;
  ColourMode colour;
  int delayUnitsPerSecond;
  std::string driverCalls;
};

// Runs the program with the command line, quits it on the first settings
// screen (after any calibration) and reads what the options left.
Outcome RunAndQuit(const std::string& commandLine, std::vector<std::string> environment = {}) {
  ProgramRun run(commandLine);
  if (!environment.empty()) run.platform.environment = std::move(environment);
  run.TypeAt("\x1b", 5 * kSec);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_EQ(run.phase, Phase::Goodbye);
  EXPECT_EQ(run.titles.size(), 1u);
  return {programState.pointerMode, programState.rowUnit, programState.colourMode,
          programState.delayUnitsPerSecond, DriverCallsOf(run)};
}

constexpr PointerMode kNone = PointerMode::None;
constexpr PointerMode kMouse = PointerMode::Mouse;
constexpr PointerMode kTouch = PointerMode::Touch;
constexpr ColourMode kBg = ColourMode::Background;
constexpr ColourMode kRev = ColourMode::Reverse;
// The count the scripted machine's calibration arrives at (one DelayUnit is
// one virtual millisecond, a clock read one microsecond).
constexpr int kCalibrated = 999;

void ExpectOutcome(const Outcome& o, const Outcome& want) {
  EXPECT_EQ(o.pointer, want.pointer);
  EXPECT_EQ(o.rowUnit, want.rowUnit);
  EXPECT_EQ(o.colour, want.colour);
  EXPECT_EQ(o.delayUnitsPerSecond, want.delayUnitsPerSecond);
  EXPECT_EQ(o.driverCalls, want.driverCalls);
}

TEST(HostileCommandLine, SwitchesGivenAThousandTimes) {
  std::string countUp;
  for (int i = 1; i <= 1000; ++i) countUp += "/L" + std::to_string(i) + " ";
  const std::string positioned = Repeat("<P>", 1000);
  const struct {
    std::string what;
    std::string commandLine;
    Outcome outcome;
  } cases[] = {
      {"/M x1000", Repeat("/M ", 1000) + "/L1000", {kMouse, 16, kBg, 1000, "I" + positioned + "E"}},
      {"/T x1000", Repeat("/T ", 1000) + "/L1000", {kTouch, 19, kBg, 1000, "IE"}},
      {"/M /T x500",
       Repeat("/M /T ", 500) + "/L1000",
       {kTouch, 19, kBg, 1000, "I" + Repeat("<P>", 500) + "E"}},
      {"/F x1000", Repeat("/F ", 1000) + "/L1000", {kNone, 16, kRev, 1000, ""}},
      {"/L1 .. /L1000", countUp, {kNone, 16, kBg, 1000, ""}},
      {"/L1000 then /Lx x999", "/L1000 " + Repeat("/Lx ", 999), {kNone, 16, kBg, 1000, ""}},
      {"/L0 x1000", Repeat("/L0 ", 1000), {kNone, 16, kBg, kCalibrated, ""}},
      {"/Mouse/Fast x1000, one token each",
       Repeat("/Mouse/Fast,", 1000) + "/L1000",
       {kMouse, 16, kBg, 1000, "I" + positioned + "E"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectOutcome(RunAndQuit(c.commandLine), c.outcome);
  }
}

TEST(HostileCommandLine, LinesOfAHundredKilobytes) {
  const int k100 = 100'000;
  // Every kind of separator, single- and double-byte.
  const std::string separators =
      Repeat(std::string(" \t,\xA4\x01\x1F", 6) + Sjis("　、，") + std::string(1, '\0'), k100 / 13);
  const struct {
    std::string what;
    std::string commandLine;
    Outcome outcome;
  } cases[] = {
      // 10 to the power of 32 or more is 0 modulo 2 to the 32: only the last
      // digits count.
      {"a count of 100003 digits",
       "/L1" + std::string(k100, '0') + "300",
       {kNone, 16, kBg, 300, ""}},
      {"separators in front",
       separators + "/F" + separators + "/L1000" + separators,
       {kNone, 16, kRev, 1000, ""}},
      {"one switch with a long tail",
       "/F" + std::string(k100, 'x') + " /L1000",
       {kNone, 16, kRev, 1000, ""}},
      {"tokens that are no switch",
       Repeat("x/M -M /X ", k100 / 10) + "/L1000",
       {kNone, 16, kBg, 1000, ""}},
      // Lead bytes pair up; a lone one at the end of the run takes the blank
      // behind it as its second byte, and the /M after it joins the token.
      {"an even run of lead bytes",
       std::string(k100, '\x81') + " /M /L1000",
       {kMouse, 16, kBg, 1000, "I<P>E"}},
      {"an odd run of lead bytes",
       std::string(k100 + 1, '\x81') + " /M /L1000",
       {kNone, 16, kBg, 1000, ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectOutcome(RunAndQuit(c.commandLine), c.outcome);
  }
}

TEST(HostileEnvironment, LongMdelayValuesAndCrowdedEnvironments) {
  std::vector<std::string> crowded;
  for (int i = 0; i < 10'000; ++i) crowded.push_back("VARIABLE" + std::to_string(i) + "=MDELAY=1");
  crowded.push_back("MDELAY=300");
  crowded.push_back("MDELAY=400");
  const struct {
    std::string what;
    std::vector<std::string> environment;
    std::int32_t delayConstant;
  } cases[] = {
      {"a value of 100004 digits", {"MDELAY=1" + std::string(100'000, '0') + "200"}, 200},
      {"a value of 100000 letters", {"MDELAY=" + std::string(100'000, 'x')}, kDefaultDelayConstant},
      {"a value of 100000 full-width digits",
       {"MDELAY=" + Repeat(Sjis("０"), 100'000) + Sjis("７")},
       7},
      {"an entry of a hundred kilobytes before it",
       {std::string(100'000, 'M') + "=1", "MDELAY=250"},
       250},
      {"ten thousand entries before it", crowded, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RunAndQuit("/L1000", c.environment);
    EXPECT_EQ(delayConstant, c.delayConstant);
  }
}

}  // namespace
}  // namespace ze::test
