// Every way the program can end gives the terminal back as it found it:
// canonical input with echo, no mouse reports. Signals end it with their own
// status; a terminal that goes away ends it at once.
#include <signal.h>
#include <vterm.h>

#include "e2e/harness.h"
#include "e2e/ze_screen.h"

namespace ze::e2e {
namespace {

::testing::AssertionResult ModesAsBefore(const Session& s) {
  const termios after = s.TerminalModes();
  const termios& before = s.InitialModes();
  if (after.c_lflag != before.c_lflag || after.c_iflag != before.c_iflag ||
      after.c_oflag != before.c_oflag || after.c_cflag != before.c_cflag ||
      after.c_cc[VMIN] != before.c_cc[VMIN] || after.c_cc[VTIME] != before.c_cc[VTIME]) {
    return ::testing::AssertionFailure()
           << std::hex << "lflag " << after.c_lflag << " (was " << before.c_lflag << "), iflag "
           << after.c_iflag << " (was " << before.c_iflag << "), oflag " << after.c_oflag
           << " (was " << before.c_oflag << ")";
  }
  return ::testing::AssertionSuccess();
}

TEST(TerminalRestore, SignalsEndTheProgramWithTheTerminalGivenBack) {
  for (int sig : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    Session s({"/L50", "/M"});
    ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
    ASSERT_NE(s.MouseMode(), VTERM_PROP_MOUSE_NONE) << "mouse reports on in Mouse mode";
    ASSERT_EQ(s.TerminalModes().c_lflag & (ECHO | ICANON), 0u);

    s.Signal(sig);
    std::optional<ExitStatus> status = s.WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_TRUE((status->exited && status->code == 128 + sig) ||
                (!status->exited && status->signal == sig))
        << status->Describe();
    EXPECT_TRUE(ModesAsBefore(s));
    s.CatchUp();
    EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE) << "mouse reports are switched off";
  }
}

// Whether the program waits for input or plays on by itself, losing its
// terminal ends it.
TEST(TerminalRestore, ClosingTheTerminalEndsTheProgramPromptly) {
  struct Case {
    const char* what;
    const char* keys;
  } cases[] = {{"waiting on the settings screen", ""}, {"playing a demonstration", "d"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s({"/L50"});
    ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
    s.Send(c.keys);
    if (*c.keys) {
      ASSERT_TRUE(s.WaitForRowContaining(13, "入れたいところの数字を"));
    }
    s.CloseMaster();
    std::optional<ExitStatus> status = s.WaitForExit(Duration(3000));
    ASSERT_TRUE(status) << "still running three seconds after its terminal went away";
  }
}

TEST(TerminalRestore, MouseModeWithoutATerminalIsADriverError) {
  LaunchOptions options;
  options.arguments = {"/M"};
  options.stdinFromDevNull = true;
  Session s(options);
  std::optional<ExitStatus> status = s.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();
  s.CatchUp();
  EXPECT_TRUE(s.ShowsAt(1, 1, "MOUSEﾄﾞﾗｲﾊﾞｰでエラーが発生。", kPlain)) << s.Dump();
  EXPECT_EQ(s.Bells(), 1);
  EXPECT_EQ(s.Clears(), 0) << "nothing is drawn before the options are read";
  EXPECT_TRUE(ModesAsBefore(s));
  EXPECT_EQ(s.MouseMode(), VTERM_PROP_MOUSE_NONE);
}

}  // namespace
}  // namespace ze::e2e
