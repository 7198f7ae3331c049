/*
 * Works out the terminal's encoding and the message language from locale strings alone. Each
 * decision takes the first variable that is set and not empty; the encoding then rests on its
 * normalised codeset, the language on its first letters. The variants for the environment only
 * pass getenv() results on, so the rules themselves depend on nothing but their arguments.
 */
#include "platform/unix/terminal_locale.h"

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace ze {
namespace {

// Lower case, letters and digits only: "Shift_JIS", "SHIFT-JIS" and "shiftjis"
// are one name, as the C library itself compares codesets.
std::string NormalisedCodeset(std::string_view locale) {
  std::size_t dot = locale.find('.');
  // No codeset, as in "C" or "ja_JP": the empty name equals none in the tables, so the encoding
  // falls to UTF-8.
  if (dot == std::string_view::npos) return {};
  std::string_view codeset = locale.substr(dot + 1);
  // Without an "@", find() gives npos and substr() keeps the whole codeset.
  codeset = codeset.substr(0, codeset.find('@'));
  std::string name;
  for (char c : codeset) {
    if (c >= 'A' && c <= 'Z') {
      name += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      name += c;
    }
  }
  return name;
}

// The first of the variables that is set and not empty, in order.
std::string_view FirstSet(std::initializer_list<const char*> variables) {
  for (const char* candidate : variables) {
    if (candidate != nullptr && *candidate != '\0') return candidate;
  }
  return {};
}

}  // namespace

TerminalEncoding EncodingForLocale(const char* lcAll, const char* lcCtype, const char* lang) {
  std::string_view locale = FirstSet({lcAll, lcCtype, lang});
  static constexpr std::array<std::string_view, 5> kShiftJisNames = {"sjis", "shiftjis", "cp932",
                                                                     "windows31j", "pck"};
  static constexpr std::array<std::string_view, 2> kEucJpNames = {"eucjp", "ujis"};
  std::string codeset = NormalisedCodeset(locale);
  for (std::string_view name : kShiftJisNames) {
    if (codeset == name) return TerminalEncoding::ShiftJis;
  }
  for (std::string_view name : kEucJpNames) {
    if (codeset == name) return TerminalEncoding::EucJp;
  }
  return TerminalEncoding::Utf8;
}

TerminalEncoding EncodingOfEnvironment() {
  return EncodingForLocale(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

bool JapaneseMessagesForLocale(const char* lcAll, const char* lcMessages, const char* lang) {
  std::string_view locale = FirstSet({lcAll, lcMessages, lang});
  if (locale.substr(0, 2) != "ja") return false;
  // The length is tested first, so that locale[2] exists when it is read; "jam" fails here, as its
  // third character is no separator.
  return locale.size() == 2 || locale[2] == '_' || locale[2] == '.' || locale[2] == '@';
}

bool JapaneseMessagesOfEnvironment() {
  return JapaneseMessagesForLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                   std::getenv("LANG"));
}

}  // namespace ze
