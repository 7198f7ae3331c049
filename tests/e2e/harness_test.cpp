// The harness itself, against the shell: what it reads back from libvterm,
// its frozen view, its waits and the exit statuses it reports. These pass
// whatever state the game is in.
#include "e2e/harness.h"

#include <signal.h>

namespace ze::e2e {
namespace {

// Session can be neither copied nor moved, so the return statement has to build it directly in the
// caller's variable. A named local returned here would not compile.
Session Shell(const std::string& script) {
  LaunchOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", script};
  return Session(std::move(options));
}

TEST(Harness, ReadsCellsTheirWidthsAndAttributes) {
  Session s = Shell(
      "printf '\\033[1;42mＺＥ\\033[0m x\\033[7m●\\033[0m\\033[3;5H\\033[31;45mab\\033[0m'; "
      "read line; echo \"got:$line\"");
  // "ab" is printed last, so once it shows, row 1 is complete in the view too.
  ASSERT_TRUE(s.WaitForText(3, 5, "ab")) << s.Dump();

  ScreenCell z = s.Cell(1, 1);
  EXPECT_EQ(z.text, "Ｚ");
  EXPECT_EQ(z.width, 2);
  EXPECT_TRUE(z.bold);
  EXPECT_EQ(z.bg, kGreen);
  EXPECT_EQ(z.fg, kDefault);
  EXPECT_TRUE(s.Cell(1, 2).secondHalf);
  // The two wide letters fill columns 1 to 4, so column 5 is the space written after the reset,
  // and the green must not reach it.
  EXPECT_EQ(s.Cell(1, 5).bg, kDefault);

  // libvterm draws the ambiguous-width circle narrow; the blank after it is
  // taken as its second column.
  ScreenCell circle = s.Cell(1, 7);
  EXPECT_EQ(circle.text, "●");
  EXPECT_EQ(circle.width, 1);
  EXPECT_TRUE(circle.reverse);
  EXPECT_TRUE(s.ShowsAt(1, 1, "ＺＥ x●", Style{}));
  // Eight columns: 2 + 2 for the letters, 1 for the space, 1 for x, and 2 for the circle with its
  // blank.
  EXPECT_EQ(s.TextAt(1, 1, 8), "ＺＥ x●");
  EXPECT_TRUE(s.ShowsAt(3, 5, "ab", Style{0, 0, kRed, kMagenta}));
  EXPECT_FALSE(s.ShowsAt(3, 5, "ab", Style{1, kAny, kAny, kAny}));
  EXPECT_FALSE(s.ShowsAt(3, 4, "ab"));

  ASSERT_TRUE(s.WaitUntilListening()) << "the shell should sit in read";
  // The terminal's usual input mode turns the carriage return into the newline that ends the
  // shell's read.
  s.Send("hi\r");
  EXPECT_TRUE(s.WaitForScreenContaining("got:hi")) << s.Dump();
  std::optional<ExitStatus> status = s.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited);
  EXPECT_EQ(status->code, 0);
  // The shell has ended, so this must be false. The short limit keeps a failure from costing the
  // default 30 seconds.
  EXPECT_FALSE(s.WaitUntilListening(Duration(50)));
  termios after = s.TerminalModes();
  EXPECT_EQ(after.c_lflag, s.InitialModes().c_lflag);
}

TEST(Harness, ViewStopsAtTheFirstByteWhereTheConditionHolds) {
  Session s = Shell("printf 'one'; printf '\\033[2J\\033[Htwo'; read x");
  ASSERT_TRUE(s.WaitForText(1, 1, "one"));
  // Even if all the output has already arrived, the view stands at the "e" of "one", before the
  // clear.
  EXPECT_EQ(s.Clears(), 0);
  ASSERT_TRUE(s.WaitForText(1, 1, "two"));
  EXPECT_EQ(s.Clears(), 1);
  EXPECT_EQ(s.TextAt(1, 1, 5), "two  ");
}

TEST(Harness, ReportsExitCodesAndSignals) {
  // value is the exit code when exited is true, otherwise the signal number. $$ is the shell's own
  // pid, so the second script dies by the signal itself instead of exiting with a code such as
  // 143.
  struct Case {
    const char* script;
    bool exited;
    int value;
  } cases[] = {{"exit 3", true, 3}, {"kill -TERM $$", false, SIGTERM}};
  for (const Case& c : cases) {
    Session s = Shell(c.script);
    std::optional<ExitStatus> status = s.WaitForExit();
    ASSERT_TRUE(status) << c.script;
    EXPECT_EQ(status->exited, c.exited) << c.script << ": " << status->Describe();
    EXPECT_EQ(c.exited ? status->code : status->signal, c.value) << c.script;
  }
}

TEST(Harness, KillsWhatStillRunsWhenTheTestEnds) {
  pid_t pid;
  {
    Session s = Shell("while :; do :; done");
    pid = s.Pid();
    ASSERT_TRUE(s.Running());
  }
  // Signal 0 only asks whether the pid exists. A zombie still does, so -1 shows that the child was
  // reaped as well as killed.
  EXPECT_EQ(::kill(pid, 0), -1) << "the child should be gone and reaped";
}

// The size goes to the pty, and the kernel tells the program; the view takes
// the size too.
TEST(Harness, ResizeGivesThePtyItsSizeAndSignalsTheProgram) {
  Session s =
      Shell("trap 'echo; echo \"size $(stty size)\"' WINCH; echo ready; while :; do read x; done");
  ASSERT_TRUE(s.WaitForScreenContaining("ready"));
  // The trap is set before "ready" is printed, and this wait puts the shell in read before the
  // size changes.
  ASSERT_TRUE(s.WaitUntilListening());
  s.Resize(20, 60);
  EXPECT_EQ(s.Rows(), 20);
  EXPECT_EQ(s.Columns(), 60);
  EXPECT_TRUE(s.WaitForScreenContaining("size 20 60")) << s.Dump();
  EXPECT_EQ(s.RowText(1).size(), 60u);
}

TEST(Harness, ImagesAndWhatOtherProgramsWrite) {
  Session s = Shell("printf '\\033[1;31mred\\033[0m plain'; read x");
  ASSERT_TRUE(s.WaitForText(1, 1, "red plain"));
  ASSERT_TRUE(s.WaitUntilListening());
  const ScreenImage before = s.Image();
  EXPECT_TRUE(s.ShowsImage(before));
  s.WriteToTerminal("\x1b[1;1H\x1b[1;31mr\x1b[0m");
  EXPECT_TRUE(s.ShowsImage(before)) << "the same character in the same attributes";
  s.WriteToTerminal("\x1b[1;1H\x1b[0mr");
  EXPECT_FALSE(s.ShowsImage(before)) << "the same character without the bold red";
  // Only row 1 was written on, so rows 2 to 24 still match.
  EXPECT_TRUE(s.ShowsImage(before, 2, kRows));
}

// As a shell's job the program can be stopped and continued, and its end is
// reported as its own.
TEST(Harness, AJobStopsContinuesAndEndsAsItself) {
  struct Case {
    const char* script;
    bool exited;
    int value;
  } cases[] = {{"echo ready; read x; echo \"got:$x\"; exit 3", true, 3},
               {"echo ready; read x; kill -TERM $$", false, SIGTERM}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    LaunchOptions job;
    job.program = "/bin/sh";
    job.arguments = {"-c", c.script};
    job.jobControl = true;
    Session s(std::move(job));
    ASSERT_TRUE(s.WaitForScreenContaining("ready"));
    s.Signal(SIGTSTP);
    // SIGCONT discards a stop that is still pending, so the stop must have taken effect before the
    // job is continued.
    ASSERT_TRUE(s.WaitUntilStopped());
    s.Signal(SIGCONT);
    s.Send("hi\r");
    std::optional<ExitStatus> status = s.WaitForExit();
    ASSERT_TRUE(status);
    EXPECT_EQ(status->exited, c.exited) << status->Describe();
    EXPECT_EQ(c.exited ? status->code : status->signal, c.value);
    if (c.exited) {
      // WaitForExit leaves the last output in the pending bytes; this brings it into the view.
      s.CatchUp();
      EXPECT_TRUE(s.WaitForScreenContaining("got:hi")) << s.Dump();
    }
  }
}

}  // namespace
}  // namespace ze::e2e
