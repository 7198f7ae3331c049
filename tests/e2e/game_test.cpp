// Whole games played with digit keys against the real program. A person who
// opens on a corner always gets the centre in reply, and from there the
// computer's play does not depend on the clock, so each step names the board
// the computer answers with (cells 1 to 9: O circle, X cross, . empty).
#include <algorithm>

#include "e2e/harness.h"
#include "e2e/ze_screen.h"

namespace ze::e2e {
namespace {

const std::string kFast = "/L50";

struct Move {
  std::string key;
  std::string boardAfter;  // after the move and, unless it ends the game, the reply
};

// Plays the moves, each once the program waits for it, and checks the
// preview of the mark to come before every move of a person.
void Play(Session& s, const std::vector<Move>& moves, bool circleFirst = true) {
  int marks = 0;
  for (const Move& m : moves) {
    SCOPED_TRACE("move " + m.key);
    ASSERT_TRUE(s.WaitUntilListening()) << s.Dump();
    EXPECT_TRUE(ShowsNextMark(s, (marks % 2 == 0) == circleFirst));
    s.Send(m.key);
    ASSERT_TRUE(s.WaitFor([&] { return Board(s) == m.boardAfter; }))
        << "board " << Board(s) << ", expected " << m.boardAfter << "\n"
        << s.Dump();
    marks = static_cast<int>(
        std::count_if(m.boardAfter.begin(), m.boardAfter.end(), [](char c) { return c != '.'; }));
  }
}

::testing::AssertionResult ShowsResultBox(const Session& s, const std::string& text, Style style) {
  const std::string blank(26, ' ');
  const std::string rule = " " + std::string(24, '=') + " ";
  const Element box[] = {
      {13, 3, blank, kPlain},         {15, 3, blank, kPlain},         {17, 3, blank, kPlain},
      {18, 3, rule, kBoldOnRed},      {19, 3, blank, kBoldOnMagenta}, {20, 3, text, style},
      {21, 3, blank, kBoldOnMagenta}, {22, 3, rule, kBoldOnRed},      {23, 3, blank, kPlain},
  };
  for (const Element& e : box) {
    ::testing::AssertionResult r = s.ShowsAt(e.row, e.column, e.text, e.style);
    if (!r) return r;
  }
  return ::testing::AssertionSuccess();
}

// Enter on the first settings screen, up to the person's first turn.
void StartGame(Session& s, const std::string& firstPlayer = kHuman) {
  ASSERT_TRUE(WaitForSettingsScreen(s, firstPlayer));
  s.Send("\r");
  EXPECT_TRUE(s.WaitFor([&] { return s.Shows(12, 20, "ﾘﾀｰﾝ", kBoldOnYellow); }))
      << "the Enter label lights up as the game starts\n"
      << s.Dump();
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(17, 3, "☆つぎは", kCyanText); })) << s.Dump();
  EXPECT_TRUE(ShowsGameStart(s, ""));
  EXPECT_TRUE(s.ShowsAt(10, 16, firstPlayer, kInverse)) << "the first-player line stays";
}

TEST(Game, DrawAgainstTheComputerWithTheLastMoveMadeForThePerson) {
  Session s({kFast});
  ASSERT_NO_FATAL_FAILURE(StartGame(s));
  const int bells = s.Bells();
  // A full-width digit is a digit too.
  ASSERT_NO_FATAL_FAILURE(Play(s, {{"１", "O...X...."}, {"9", "OX..X...O"}, {"8", "OX..X.XOO"}}));
  // Keys that are not the digit of a free cell are ignored: a cursor key
  // (never read as Escape), a letter, 0, a taken cell.
  for (const char* ignored : {"\x1b[A", "x", "0", "５"}) {
    ASSERT_TRUE(s.WaitUntilListening());
    s.Send(ignored);
  }
  // The person's fifth mark goes by itself into the last free cell, 4.
  ASSERT_NO_FATAL_FAILURE(Play(s, {{"3", "OXOOXXXOO"}}));
  // The streak's numeral comes last.
  ASSERT_TRUE(s.WaitFor([&] {
    return s.Shows(20, 3, kDrawText, kBoldWhite) && s.Shows(3, 52, "１", kBoldOnGreen);
  })) << s.Dump();
  EXPECT_EQ(Board(s), "OXOOXXXOO");
  EXPECT_TRUE(ShowsResultBox(s, kDrawText, kBoldWhite));
  EXPECT_TRUE(s.ShowsAt(3, 54, "□□□□□□□□□", kPlain));
  EXPECT_EQ(s.Bells(), bells) << "no bell for a draw";
  EXPECT_TRUE(s.WaitFor([&] { return s.Shows(24, 3, kPressEnterPrompt, kBoldWhite); }));

  // Left alone, the wait ends and the settings screen offers the other side.
  ASSERT_TRUE(WaitForSettingsScreen(s, kComputer));
  EXPECT_TRUE(ShowsSettingsScreen(s, kComputer, false));
  EXPECT_EQ(s.Clears(), 1) << "nothing is cleared between games";
}

TEST(Game, ComputerWinsWhenThePersonLeavesItsLineOpen) {
  Session s({kFast});
  ASSERT_NO_FATAL_FAILURE(StartGame(s));
  const int bells = s.Bells();
  ASSERT_NO_FATAL_FAILURE(Play(s, {{"1", "O...X...."}, {"2", "OOX.X...."}, {"4", "OOXOX.X.."}}));
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(20, 3, kComputerWins, kBoldOnWhite); })) << s.Dump();
  EXPECT_EQ(Board(s), "OOXOX.X..");
  EXPECT_TRUE(ShowsResultBox(s, kComputerWins, kBoldOnWhite));
  EXPECT_TRUE(s.ShowsAt(3, 52, "□□□□□□□□□□", kPlain));
  EXPECT_EQ(s.Bells(), bells + 1) << "a win rings the bell";
  ASSERT_TRUE(WaitForSettingsScreen(s, kComputer));
  EXPECT_TRUE(ShowsSettingsScreen(s, kComputer, false));
}

// With Tab a second person plays the computer's side; its win is still
// announced as the computer's.
TEST(Game, TwoPlayerGameWonBySideTwo) {
  Session s({kFast});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  s.Send("\t");
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(23, 12, kTwoPlayerIndicator); }));
  ASSERT_NO_FATAL_FAILURE(StartGame(s));
  EXPECT_TRUE(s.ShowsAt(23, 12, kTwoPlayerIndicator)) << "the indicator stays into the game";
  ASSERT_NO_FATAL_FAILURE(Play(s, {{"1", "O........"},
                                   {"5", "O...X...."},
                                   {"3", "O.O.X...."},
                                   {"2", "OXO.X...."},
                                   {"7", "OXO.X.O.."},
                                   {"8", "OXO.X.OX."}}));
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(20, 3, kComputerWins, kBoldOnWhite); })) << s.Dump();
  EXPECT_TRUE(ShowsResultBox(s, kComputerWins, kBoldOnWhite));
  ASSERT_TRUE(WaitForSettingsScreen(s, kComputer));
  EXPECT_TRUE(ShowsSettingsScreen(s, kComputer, true)) << "two-player mode lasts";
}

// Escape in a person's turn drops the game and every setting: the title is
// drawn again and the settings screen is the first one.
TEST(Game, EscapeDuringAGameReturnsToTheTitleScreen) {
  Session s({kFast});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  s.Send(" ");
  ASSERT_TRUE(WaitForSettingsScreen(s, kComputer));
  s.Send("\t");
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(23, 12, kTwoPlayerIndicator); }));
  // Side 2, a person now, moves first and plays the circle.
  ASSERT_NO_FATAL_FAILURE(StartGame(s, kComputer));
  ASSERT_NO_FATAL_FAILURE(Play(s, {{"5", "....O...."}}));
  ASSERT_TRUE(s.WaitUntilListening());
  EXPECT_TRUE(ShowsNextMark(s, false));
  const int clears = s.ClearsReceived();
  s.Send("\x1b");
  ASSERT_TRUE(s.WaitFor([&] { return s.Clears() > clears; })) << "the screen is cleared";
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  EXPECT_TRUE(ShowsSettingsScreen(s, kHuman, false));
  EXPECT_EQ(s.Clears(), 2);
}

TEST(Game, DemonstrationPlaysByItselfUntilEscape) {
  Session s({kDemonstrationPace});
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  s.Send("d");
  // The computer never loses, so against itself every game is drawn; side 1
  // opens the first one with the circle.
  ASSERT_TRUE(s.WaitFor([&] {
    return s.Shows(20, 3, kDrawText, kBoldWhite) && s.Shows(3, 52, "１", kBoldOnGreen);
  })) << s.Dump();
  std::string board = Board(s);
  EXPECT_EQ(std::count(board.begin(), board.end(), 'O'), 5) << board;
  EXPECT_EQ(std::count(board.begin(), board.end(), 'X'), 4) << board;
  EXPECT_TRUE(ShowsResultBox(s, kDrawText, kBoldWhite));
  EXPECT_TRUE(s.ShowsAt(24, 3, std::string(22, ' '), kPlain)) << "no prompt in a demonstration";

  // The next game starts by itself and counts its draw too.
  ASSERT_TRUE(s.WaitFor([&] { return GameStarting(s) && s.Shows(3, 52, "１", kBoldOnGreen); }))
      << s.Dump();
  EXPECT_TRUE(s.ShowsAt(17, 3, std::string(8, ' '))) << "no next-mark preview for the computer";
  ASSERT_TRUE(s.WaitFor([&] { return s.Shows(3, 52, "１２", kBoldOnGreen); })) << s.Dump();
  EXPECT_TRUE(s.ShowsAt(20, 3, kDrawText, kBoldWhite));
  board = Board(s);
  EXPECT_EQ(std::count(board.begin(), board.end(), 'O'), 5) << board;

  ASSERT_TRUE(StopDemonstration(s));
  ASSERT_TRUE(WaitForSettingsScreen(s, kHuman));
  EXPECT_TRUE(ShowsSettingsScreen(s, kHuman, false));
}

}  // namespace
}  // namespace ze::e2e
