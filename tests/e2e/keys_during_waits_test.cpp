// The keyboard during the game's pauses: Ctrl-L is answered at once, as a
// resize is, while every other key stays waiting, in order, for the read
// that comes after the pause.
#include "e2e/harness.h"
#include "e2e/ze_screen.h"

namespace ze::e2e {
namespace {

// The longest delay unit there is (MDELAY × 5 = 2^32 - 1 passes of the empty
// loop), nine to the second: a second lasts many seconds on any machine,
// while a tenth is no wait at all, so that the settings screen's keys and
// the blinking prompt do not hold a test up.
LaunchOptions LongPauses() {
  LaunchOptions options;
  options.arguments = {"/L9"};
  options.environment = DefaultEnvironment();
  options.environment.push_back("MDELAY=858993459");
  return options;
}

// What another program leaves on the screen.
const std::string kGarbage =
    "\x1b[0;44m\x1b[2J\x1b[H$ ls\r\nfoo  bar\r\n\x1b[12;1H\x1b[1;31m" + std::string(80, '#');

// Another program writes over the screen during a pause, then Ctrl-L: the
// screen is mended while the pause still runs, before what follows it.
::testing::AssertionResult RepaintedDuringThePause(Session& s,
                                                   const std::function<bool()>& pauseOver) {
  if (!s.WaitUntilPausing()) return ::testing::AssertionFailure() << "no pause\n" << s.Dump();
  const ScreenImage pausing = s.Image();
  s.WriteToTerminal(kGarbage);
  s.Send("\x0c");
  if (!s.WaitForImage(pausing, kDefaultTimeout, 1, 0, pauseOver)) {
    return ::testing::AssertionFailure()
           << (pauseOver() ? "repainted only after the pause" : "not repainted") << "\n"
           << s.ShowsImage(pausing).message();
  }
  return ::testing::AssertionSuccess();
}

TEST(CtrlLDuringAPause, TheComputersSecond) {
  Session s(LongPauses());
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  ASSERT_TRUE(PlayTheFirstCircle(s));
  EXPECT_TRUE(RepaintedDuringThePause(s, [&] { return Board(s) == "O...X...."; }));
}

TEST(CtrlLDuringAPause, TheEndOfGameWait) {
  Session s(LongPauses());
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  s.Send("\t");
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(23, 12, kTwoPlayerIndicator); })) << s.Dump();
  ASSERT_TRUE(s.WaitUntilListening());
  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([&] { return GameStarting(s); })) << s.Dump();
  for (auto [key, board] : {std::pair{"1", "O........"},
                            {"4", "O..X....."},
                            {"2", "OO.X....."},
                            {"5", "OO.XX...."},
                            {"3", "OOOXX...."}}) {
    ASSERT_TRUE(s.WaitUntilListening()) << "before " << key;
    s.Send(key);
    // Clang 14 cannot capture a structured binding; a copy can be.
    ASSERT_TRUE(s.WaitFor([&, want = board] { return Board(s) == want; })) << s.Dump();
  }
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(20, 3, kHumanWins); })) << s.Dump();
  EXPECT_TRUE(RepaintedDuringThePause(s, [&] { return s.Shows(24, 3, kPressEnterPrompt); }));
}

TEST(CtrlLDuringAPause, ADemonstration) {
  Session s(LongPauses());
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  s.Send("D");
  ASSERT_TRUE(s.WaitFor([&] { return GameStarting(s); })) << s.Dump();
  EXPECT_TRUE(RepaintedDuringThePause(s, [&] { return AnyMark(s); }));
}

// Keys typed during the computer's second, after a Ctrl-L, reach the game
// in the order typed once the pause is over: the turn reads one key, and an
// Escape abandons the game only if it is that key.
TEST(KeysDuringAPause, WaitInOrderForTheReadAfterIt) {
  struct Case {
    const char* name;
    std::string keys;
    bool abandons;
  };
  for (const Case& c : {Case{"Escape", "\x0c\x1b", true}, Case{"a digit, then Escape",
                                                               "\x0c"
                                                               "5\x1b",
                                                               false}}) {
    SCOPED_TRACE(c.name);
    // Calibrated: the pause lasts a second.
    Session s(std::vector<std::string>{});
    ASSERT_TRUE(s.WaitFor([&] { return s.Shows(10, 16, kHuman, kInverse); }, Duration(20000)));
    ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
    ASSERT_TRUE(PlayTheFirstCircle(s));
    ASSERT_TRUE(s.WaitUntilPausing());
    s.Send(c.keys);
    if (c.abandons) {
      EXPECT_TRUE(s.WaitFor([&] { return s.Shows(10, 16, kHuman, kInverse) && !AnyMark(s); }))
          << "the Escape typed during the pause abandons the game after it\n"
          << s.Dump();
    } else {
      ASSERT_TRUE(s.WaitFor([&] { return Board(s) == "O...X...."; })) << s.Dump();
      ASSERT_TRUE(s.WaitUntilListening());
      EXPECT_EQ(Board(s), "O...X....");
      EXPECT_TRUE(ShowsNextMark(s, true)) << "the person's turn goes on\n" << s.Dump();
    }
  }
}

// A paste on the settings screen: 500 spaces, each a change of the first
// player with its flash of two tenths, then Escape a second later. The
// keyboard holds 15 keys and drops the rest, so the Escape is read after a
// few flashes and the program ends, not minutes later.
TEST(APaste, LeavesTheGameAtMostFifteenKeysBehind) {
  // Calibrated: the flashes last their two tenths.
  Session s(std::vector<std::string>{});
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(10, 16, kHuman, kInverse); }, Duration(20000)));
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  EXPECT_TRUE(APasteThenEscapeEndsTheProgram(s));
  std::optional<ExitStatus> status = s.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
}

}  // namespace
}  // namespace ze::e2e
