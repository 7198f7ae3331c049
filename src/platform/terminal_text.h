// The command line and the environment as the game reads them: Shift-JIS
// text, as a DOS program found them in its memory. On a UTF-8 or EUC-JP
// system they are converted; on a Shift-JIS one they are passed on as they
// are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/input_translation.h"

namespace ze {

// UTF-8 as Shift-JIS (code page 932). A character that code page 932 lacks,
// and each byte that is not UTF-8, becomes the geta mark 81 AC.
std::string Utf8ToShiftJis(std::string_view utf8);
// EUC-JP as Shift-JIS, the same way.
std::string EucJpToShiftJis(std::string_view eucJp);

// Text of the system in the terminal's encoding, as Shift-JIS.
std::string SystemTextAsShiftJis(std::string_view text, TerminalEncoding encoding);

// The program's arguments (without its name) joined with single blanks, as
// Shift-JIS, however long.
std::string CommandLineText(const std::vector<std::string>& arguments, TerminalEncoding encoding);

}  // namespace ze
