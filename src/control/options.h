// The command-line switches, read once at the first start: /L gives the delay
// count, /M and /T choose the mouse or the touch panel, /F the reverse-video
// colour forms. Anything else on the command line is ignored.
#pragma once

#include <string>

namespace ze {

// The command-line text as Shift-JIS, consumed from the front by NextOptionToken.
extern std::string optionText;

void ParseOptions();
std::string NextOptionToken();

}  // namespace ze
