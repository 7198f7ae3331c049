// Which encoding the terminal expects, told by the locale variables alone, so
// that a Shift-JIS or EUC-JP terminal gets its encoding even where no such
// locale is installed on the machine.
#pragma once

#include "platform/input_translation.h"

namespace ze {

// The first non-empty of LC_ALL, LC_CTYPE and LANG decides; a null pointer is
// an unset variable. Shift-JIS or EUC-JP when the codeset part (after the
// dot, before any "@") names it under any of its usual names, in any case and
// with or without "-" and "_"; UTF-8 otherwise, the C and POSIX locales
// included.
TerminalEncoding EncodingForLocale(const char* lcAll, const char* lcCtype, const char* lang);

// The same for this process's environment.
TerminalEncoding EncodingOfEnvironment();

// Whether messages are to be in Japanese: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG names the language "ja" ("ja", "ja_JP.UTF-8",
// "ja.SJIS", "ja@..."), as the C library picks a translation.
bool JapaneseMessagesForLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The same for this process's environment.
bool JapaneseMessagesOfEnvironment();

}  // namespace ze
