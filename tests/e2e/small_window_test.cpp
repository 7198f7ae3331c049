// While the window is smaller than the game, a notice stands in its place:
// clicks on it do not act on the hidden game, not even a press that is let
// go once the window is large again; and the program's last words reach the
// terminal whatever its size.
#include "e2e/harness.h"
#include "e2e/ze_screen.h"

namespace ze::e2e {
namespace {

using Button = Session::Button;

constexpr int kSmallRows = 20;
constexpr int kSmallColumns = 60;

bool NoticeShown(const Session& s) {
  for (int r = 1; r <= s.Rows(); ++r) {
    if (s.RowText(r).find("画面を広げて") != std::string::npos) return true;
  }
  return false;
}

::testing::AssertionResult Shrink(Session& s) {
  s.Resize(kSmallRows, kSmallColumns);
  if (!s.WaitFor([&] { return NoticeShown(s); })) {
    return ::testing::AssertionFailure() << "no notice\n" << s.Dump();
  }
  if (!s.WaitUntilListening()) return ::testing::AssertionFailure() << "not listening";
  return ::testing::AssertionSuccess();
}

// On the settings screen a click on row 1 (the header bar) quits, one on the
// Space line changes the first player; on the notice neither acts.
TEST(SmallWindowNotice, ClicksOnItDoNotActOnTheSettingsScreen) {
  Session s({"/L50", "/M"});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  const ScreenImage settings = s.Image();
  ASSERT_TRUE(Shrink(s));

  for (int row : {1, 13}) {
    s.Click(row, 22);
    ASSERT_TRUE(s.WaitUntilListening()) << "a click on row " << row << " of the notice";
  }
  // Pressed on the notice, moved and let go once the window is large again.
  s.MousePress(1, 5);
  ASSERT_TRUE(s.WaitUntilListening());
  s.Resize(kRows, kColumns);
  ASSERT_TRUE(s.WaitForImage(settings)) << s.ShowsImage(settings).message();
  ASSERT_TRUE(s.WaitUntilListening());
  s.MouseDrag(13, 22);
  s.MouseRelease(13, 22);
  ASSERT_TRUE(s.WaitUntilListening()) << "the press begun on the notice quit the program";
  EXPECT_TRUE(s.ShowsImage(settings)) << "the press begun on the notice acted";

  // The pointer works as before.
  s.Click(13, 22);
  EXPECT_TRUE(WaitForSettingsScreen(s, kComputer)) << s.Dump();
}

// In a person's turn a click on row 1 abandons the game and one on a cell
// places a mark.
TEST(SmallWindowNotice, ClicksOnItDoNotActOnAPersonsTurn) {
  Session s({"/L50", "/M"});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  s.Send("\r");
  ASSERT_TRUE(s.WaitFor([&] { return GameStarting(s); })) << s.Dump();
  ASSERT_TRUE(s.WaitUntilListening());
  const ScreenImage turn = s.Image();
  ASSERT_TRUE(Shrink(s));
  for (auto [row, column] : {std::pair{1, 10}, {CellRow(5), CellColumn(5)}}) {
    s.Click(row, column);
    ASSERT_TRUE(s.WaitUntilListening()) << "a click at row " << row << " column " << column;
  }
  s.MousePress(CellRow(9), CellColumn(9));
  ASSERT_TRUE(s.WaitUntilListening());
  s.Resize(kRows, kColumns);
  ASSERT_TRUE(s.WaitForImage(turn)) << s.ShowsImage(turn).message();
  s.MouseRelease(CellRow(9), CellColumn(9));
  ASSERT_TRUE(s.WaitUntilListening());
  EXPECT_TRUE(s.ShowsImage(turn)) << "a click on the notice acted";

  s.Click(CellRow(1), CellColumn(1));
  EXPECT_TRUE(s.WaitFor([&] { return Board(s) == "O...X...."; })) << s.Dump();
}

LaunchOptions StartedSmall(std::vector<std::string> arguments) {
  LaunchOptions options;
  options.arguments = std::move(arguments);
  options.rows = kSmallRows;
  options.columns = kSmallColumns;
  return options;
}

TEST(SmallWindowLastWords, TheGoodbyeScreen) {
  Session s(StartedSmall({"/L50"}));
  ASSERT_TRUE(s.WaitFor([&] { return NoticeShown(s); })) << s.Dump();
  ASSERT_TRUE(s.WaitUntilListening());
  s.Send("\x1b");
  std::optional<ExitStatus> status = s.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code == 0) << status->Describe();
  s.CatchUp();
  EXPECT_TRUE(s.ShowsAt(13, 34, kFarewell, kGreenText)) << s.Dump();
  EXPECT_FALSE(NoticeShown(s)) << "the goodbye screen clears the notice";
  EXPECT_EQ(s.Bells(), 1);
}

// With the keys not from a terminal the mouse cannot be reported: the
// driver's error ends the program.
TEST(SmallWindowLastWords, ThePointingDevicesError) {
  LaunchOptions options = StartedSmall({"/M"});
  options.stdinFromDevNull = true;
  Session s(options);
  std::optional<ExitStatus> status = s.WaitForExit();
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();
  s.CatchUp();
  EXPECT_TRUE(s.WaitForScreenContaining("MOUSEﾄﾞﾗｲﾊﾞｰでエラーが発生。")) << s.Dump();
  EXPECT_TRUE(NoticeShown(s)) << "the message follows the notice";
  EXPECT_EQ(s.Bells(), 1);
}

// The memory refusal: from the least address space upward until one run is
// refused its memory; it says so on the screen.
TEST(SmallWindowLastWords, TheMemoryRefusal) {
#ifdef ZE_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#endif
  if (ProgramIsEmulated()) GTEST_SKIP() << "the limit would hold the emulator, not the program";
  constexpr unsigned long kStep = 8 * 1024;
  bool refused = false;
  int starts = 0;
  for (unsigned long limit = 1024 * 1024; !refused && starts < 16; limit += kStep) {
    ASSERT_LT(limit, 64ul * 1024 * 1024) << "the program never started";
    LaunchOptions options = StartedSmall({"/L50"});
    options.addressSpace = limit;
    Session s(options);
    std::optional<ExitStatus> status = s.WaitForExit(Duration(200));
    if (!status) {
      ++starts;  // it runs: past the point where memory is refused
      continue;
    }
    s.CatchUp();
    refused = s.Output().find("メモリ不足です｡") != std::string::npos;
    if (refused) {
      EXPECT_TRUE(status->exited && status->code == 1) << status->Describe();
      EXPECT_TRUE(s.WaitForScreenContaining("メモリ不足です｡")) << s.Dump();
    }
  }
  EXPECT_TRUE(refused) << "no limit gave the memory refusal";
}

}  // namespace
}  // namespace ze::e2e
