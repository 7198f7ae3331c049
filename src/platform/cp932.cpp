/*
 * Converts between CP932 codes and Unicode, using arithmetic for ASCII, half-width katakana and
 * the user-defined range, and tables for the rest. Both directions test the arithmetic ranges
 * first, so the tables are reached only by what those leave over. There is no shared mutable
 * state, and a failed conversion gives an empty optional.
 */
#include "platform/cp932.h"

#include <algorithm>
#include <iterator>

#include "platform/cp932_tables.h"

namespace ze {
namespace {

constexpr char32_t kHalfWidthKatakana = 0xFF61;  // A1..DF from here
constexpr char32_t kUserDefined = 0xE000;        // F0 40..F9 FC from here
constexpr int kTrailsPerLead = 188;              // 40..7E and 80..FC

// The row of a lead byte in the decoding table, or -1.
int LeadRow(unsigned lead) {
  if (lead >= 0x81 && lead <= 0x9F) return static_cast<int>(lead - 0x81);
  // The table packs the lead ranges without gaps: 31 rows for 81..9F, then 16 for E0..EF, so FA
  // starts at row 47.
  if (lead >= 0xE0 && lead <= 0xEF) return static_cast<int>(lead - 0xE0 + 31);
  if (lead >= 0xFA && lead <= 0xFC) return static_cast<int>(lead - 0xFA + 47);
  return -1;
}

int TrailIndex(unsigned trail) {
  // Closes the gap at 7F: 7E gives 62 and 80 gives 63, up to 187 for FC.
  return static_cast<int>(trail < 0x7F ? trail - 0x40 : trail - 0x41);
}

}  // namespace

std::optional<char32_t> DecodeCp932(std::uint16_t code) {
  if (code < 0x80) return code;
  if (code >= 0xA1 && code <= 0xDF) return kHalfWidthKatakana + (code - 0xA1);
  if (code <= 0xFF) return std::nullopt;
  unsigned lead = code >> 8;
  unsigned trail = code & 0xFF;
  if (trail < 0x40 || trail > 0xFC || trail == 0x7F) return std::nullopt;
  if (lead >= 0xF0 && lead <= 0xF9) {
    // F1 80 gives 188 + 63 = 251, hence U+E0FB.
    return kUserDefined + static_cast<char32_t>((lead - 0xF0) * kTrailsPerLead + TrailIndex(trail));
  }
  int row = LeadRow(lead);
  if (row < 0) return std::nullopt;
  // Unlike TrailIndex, the table keeps a column for 7F, so the trail is offset by 40 alone.
  char16_t c = cp932::kDecode[row][trail - 0x40];
  if (c == 0) return std::nullopt;
  return c;
}

std::optional<std::uint16_t> EncodeCp932(char32_t c) {
  if (c < 0x80) return static_cast<std::uint16_t>(c);
  if (c >= kHalfWidthKatakana && c <= kHalfWidthKatakana + (0xDF - 0xA1)) {
    return static_cast<std::uint16_t>(0xA1 + (c - kHalfWidthKatakana));
  }
  if (c >= kUserDefined && c < kUserDefined + 10 * kTrailsPerLead) {
    unsigned index = c - kUserDefined;
    unsigned lead = 0xF0 + index / kTrailsPerLead;
    unsigned trail = 0x40 + index % kTrailsPerLead;
    // Steps over 7F, undoing TrailIndex: remainder 63 would give 7F and becomes 80.
    if (trail >= 0x7F) ++trail;
    return static_cast<std::uint16_t>(lead << 8 | trail);
  }
  if (c > 0xFFFF) return std::nullopt;
  auto it = std::lower_bound(std::begin(cp932::kEncode), std::end(cp932::kEncode), c,
                             [](const cp932::Encoding& e, char32_t v) { return e.unicode < v; });
  // The search finds the first entry not below the character, so equality must still be checked.
  // It relies on the table being sorted by character.
  if (it == std::end(cp932::kEncode) || it->unicode != c) return std::nullopt;
  return it->code;
}

void AppendCp932(std::uint16_t code, std::string& out) {
  if (code > 0xFF) out += static_cast<char>(code >> 8);
  out += static_cast<char>(code & 0xFF);
}

}  // namespace ze
