// The move rules of the first three marks: they adjust positional scores only,
// never a mark or a threat score, and with the line rule they make the
// computer on side 2 unbeatable. The clock's second gives the variety.
#pragma once

#include "control/state.h"

namespace ze {

void TakeOpeningSelector();
void CornerOpeningRule();
void CentreOpeningRule();
void CornerReplyRule(CellIndex a, CellIndex b, CellIndex c);
void EdgeReplyRule(CellIndex p1, CellIndex p2, CellIndex p3, CellIndex p4, CellIndex p5,
                   CellIndex p6, CellIndex p7, CellIndex p8);
void CentreReplyRule();
void EdgeBonusRule();
void ForkCornerRule();

// After the second mark of a game that side 2 opened: the rule that
// openingSelector assigns (EdgeBonusRule on an odd second when it is 0).
void ApplyReplyRule();

}  // namespace ze
