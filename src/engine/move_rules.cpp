/*
 * Shifts the scores of empty cells after the first, second and third mark, so that ChooseBestCell,
 * which just takes the highest, answers the opening well. ReevaluateBoard runs these rules after
 * its line checks, and that order matters: the corner replies read the 1s that dead lines leave,
 * and other rules overwrite them. The opening selector links two turns: it names the computer's
 * first cell and later picks the matching reply row.
 */
#include "engine/move_rules.h"

#include "console/clock.h"

namespace ze {
namespace {

std::int32_t& Cell(CellIndex c) {
  return gameState.board[c];
}

bool Empty(CellIndex c) {
  return Cell(c) >= 0;
}

constexpr CellIndex kCorners[4] = {1, 3, 7, 9};

enum class Reply { Bonus, Corner, Edge, Centre };

// The reply rule for each openingSelector, with the cells it is given.
struct ReplyRow {
  Reply rule;
  CellIndex cells[8];
};

constexpr ReplyRow kReplyRules[10] = {
    {Reply::Bonus, {}},
    {Reply::Corner, {3, 7, 9}},
    {Reply::Edge, {9, 8, 7, 6, 5, 4, 3, 1}},
    {Reply::Corner, {1, 9, 7}},
    {Reply::Edge, {3, 6, 9, 2, 5, 8, 1, 7}},
    {Reply::Centre, {}},
    {Reply::Edge, {7, 4, 1, 8, 5, 2, 9, 3}},
    {Reply::Corner, {1, 9, 3}},
    {Reply::Edge, {1, 2, 3, 4, 5, 6, 7, 9}},
    {Reply::Corner, {3, 7, 1}},
};

// Each pair of player 1's marks threatens a fork on its corner.
struct ForkCheck {
  CellIndex x, y, corner;
};

constexpr ForkCheck kForkChecks[12] = {
    {2, 4, 1}, {2, 7, 1}, {3, 4, 1}, {4, 8, 7}, {4, 9, 7}, {1, 8, 7},
    {2, 6, 3}, {2, 9, 3}, {1, 6, 3}, {6, 8, 9}, {6, 7, 9}, {3, 8, 9},
};

}  // namespace

void TakeOpeningSelector() {
  gameState.openingSelector = static_cast<std::uint16_t>(ReadClock().second % 10);
}

void CornerOpeningRule() {
  // Untouched corners sum to 16; a mark of player 1 turns a 4 into -1, giving 11, and one of
  // player 2 gives 10. Lowering the rest to 2 leaves the centre's 5 on top.
  std::int32_t s = Cell(1) + Cell(9) + Cell(3) + Cell(7);
  if (s == 11 || (programState.demoMode == 1 && s == 10)) {
    for (CellIndex c : {1, 9, 3, 7}) {
      if (Empty(c)) Cell(c) = 2;
    }
  }
}

void CentreOpeningRule() {
  if (Cell(5) == -1 || (programState.demoMode == 1 && Cell(5) == -2)) {
    int k = ReadClock().second % 4;
    Cell(kCorners[k]) = 5;
  }
}

void CornerReplyRule(CellIndex a, CellIndex b, CellIndex c) {
  // With side 2 on cell 1 the call is (3, 7, 9). A reply on 5 gives 4 - 1 + 4 = 7 and picks 9; a
  // reply on 9 kills the diagonal, so the centre drops to 1, the sum is 9 and the pick is 3.
  std::int32_t s = Cell(a) + Cell(5) + Cell(b);
  CellIndex target = 5;
  if (s == 3 || s == 7 || s == 8) {
    target = c;
  } else if (s == 9) {
    target = a;
  } else if (s == 13) {
    target = b;
  }
  Cell(target) = 6;
}

void EdgeReplyRule(CellIndex p1, CellIndex p2, CellIndex p3, CellIndex p4, CellIndex p5,
                   CellIndex p6, CellIndex p7, CellIndex p8) {
  struct Check {
    CellIndex mark, seven, six;
  };
  // With 2 opened and 9 replied, cell 3 gets 7 and the centre 6. A reply on p7 or p8 matches no
  // check, so the line scores stand.
  const Check checks[6] = {{p1, p7, p5}, {p2, p6, p8}, {p3, p8, p5},
                           {p4, p5, p7}, {p5, p3, p8}, {p6, p5, p8}};
  for (const Check& check : checks) {
    if (Cell(check.mark) == -1) {
      Cell(check.seven) = 7;
      Cell(check.six) = 6;
    }
  }
}

void CentreReplyRule() {
  constexpr CellIndex kOpposite[4] = {9, 7, 3, 1};
  for (int i = 0; i < 4; ++i) {
    if (Cell(kCorners[i]) == -1) Cell(kOpposite[i]) = 6;
  }
}

void EdgeBonusRule() {
  for (CellIndex c : {2, 4, 6, 8}) {
    if (Empty(c)) Cell(c) = 5;
  }
}

void ForkCornerRule() {
  for (const ForkCheck& check : kForkChecks) {
    // Adding keeps the line check's verdict: an untouched corner rises from 4 to 6, above the
    // centre's 5, but one on a dead line only from 1 to 3.
    if (Cell(check.x) + Cell(check.y) == -2 && Empty(check.corner)) Cell(check.corner) += 2;
  }
}

void ApplyReplyRule() {
  const ReplyRow& row = kReplyRules[gameState.openingSelector];
  const CellIndex* p = row.cells;
  switch (row.rule) {
    case Reply::Bonus:
      if (ReadClock().second % 2 == 1) EdgeBonusRule();
      break;
    case Reply::Corner:
      CornerReplyRule(p[0], p[1], p[2]);
      break;
    case Reply::Edge:
      EdgeReplyRule(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
      break;
    case Reply::Centre:
      CentreReplyRule();
      break;
  }
}

}  // namespace ze
