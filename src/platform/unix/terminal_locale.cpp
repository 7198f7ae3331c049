#include "platform/unix/terminal_locale.h"

#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ze {
namespace {

// Lower case, letters and digits only: "Shift_JIS", "SHIFT-JIS" and "shiftjis"
// are one name, as the C library itself compares codesets.
std::string NormalisedCodeset(std::string_view locale) {
  std::size_t dot = locale.find('.');
  if (dot == std::string_view::npos) return {};
  std::string_view codeset = locale.substr(dot + 1);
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

}  // namespace

TerminalEncoding EncodingForLocale(const char* lcAll, const char* lcCtype, const char* lang) {
  const char* locale = "";
  for (const char* candidate : {lcAll, lcCtype, lang}) {
    if (candidate != nullptr && *candidate != '\0') {
      locale = candidate;
      break;
    }
  }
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

}  // namespace ze
