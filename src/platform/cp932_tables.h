// The tables of code page 932 that tools/gen_cp932.py writes into
// cp932_tables.cpp; only cp932.cpp reads them.
#pragma once

#include <cstdint>

namespace ze::cp932 {

// The lead bytes 81..9F, E0..EF and FA..FC, in this order, by the trail bytes
// 40..FC: the Unicode value of each double-byte code, 0 where there is none.
inline constexpr int kLeadCount = 50;
inline constexpr int kTrailCount = 0xFC - 0x40 + 1;
extern const char16_t kDecode[kLeadCount][kTrailCount];

// Every character that has a double-byte code (and the few that are written
// as a single byte they do not decode from), with the code CP932 writes for
// it, sorted by the character.
struct Encoding {
  char16_t unicode;
  std::uint16_t code;
};
inline constexpr int kEncodeCount = 7335;
extern const Encoding kEncode[kEncodeCount];

}  // namespace ze::cp932
