#include "platform/euc_jp.h"

#include "platform/cp932.h"
#include "platform/shift_jis.h"

namespace ze {
namespace {

constexpr unsigned char kSs2 = 0x8E;
constexpr unsigned char kSs3 = 0x8F;

// The rows of JIS X 0208 that CP932 holds as JIS X 0208 has them: the symbols,
// letters and kana of rows 1 to 8 and the kanji of rows 16 to 84.
bool IsJisX0208Row(int row) {
  return (row >= 1 && row <= 8) || (row >= 16 && row <= 84);
}

struct RowCell {
  int row;   // 1..120
  int cell;  // 1..94
};

// The row and cell of a double-byte Shift-JIS code, by the arithmetic that
// maps the 94x94 JIS table onto lead and trail bytes.
RowCell RowCellOf(std::uint16_t code) {
  int lead = code >> 8;
  int trail = code & 0xFF;
  int pair = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;  // two rows per lead byte
  if (trail >= 0x9F) return {pair * 2 + 2, trail - 0x9E};
  return {pair * 2 + 1, trail - (trail >= 0x80 ? 0x40 : 0x3F)};
}

std::uint16_t ShiftJisOf(int row, int cell) {
  int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
  int trail = row % 2 == 0 ? cell + 0x9E : cell + 0x3F + (cell >= 64 ? 1 : 0);
  return static_cast<std::uint16_t>(lead << 8 | trail);
}

}  // namespace

std::size_t EncodeEucJp(std::uint16_t code, char (&out)[2]) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code >= 0xA1 && code <= 0xDF) {
    out[0] = static_cast<char>(kSs2);
    out[1] = static_cast<char>(code);
    return 2;
  }
  std::optional<char32_t> c = DecodeCp932(code);
  if (!c || code <= 0xFF) return 0;
  // The NEC row 13 and the NEC-selected IBM rows repeat some characters of
  // JIS X 0208 (≒ ∵ ￢ ...): their first code is a JIS X 0208 one.
  std::uint16_t written = EncodeCp932(*c).value_or(code);
  RowCell rc = RowCellOf(written);
  if (!IsJisX0208Row(rc.row)) return 0;
  out[0] = static_cast<char>(0xA0 + rc.row);
  out[1] = static_cast<char>(0xA0 + rc.cell);
  return 2;
}

EucJpDecoder::Answer EucJpDecoder::Feed(unsigned char b) {
  if (needed_ > 0) {
    bool fits = bytes_[0] == kSs2 ? b >= 0xA1 && b <= 0xDF : b >= 0xA1 && b <= 0xFE;
    if (!fits) {
      needed_ = 0;
      return Answer::Cut;
    }
    bytes_[length_++] = b;
    if (--needed_ > 0) return Answer::Partial;
    if (bytes_[0] == kSs2) {
      code_ = b;
      return Answer::Complete;
    }
    if (bytes_[0] == kSs3) return Answer::NoCode;
    int row = bytes_[0] - 0xA0;
    if (!IsJisX0208Row(row)) return Answer::NoCode;
    code_ = ShiftJisOf(row, b - 0xA0);
    return DecodeCp932(code_) ? Answer::Complete : Answer::NoCode;
  }
  bytes_[0] = b;
  length_ = 1;
  if (b < 0x80) {
    code_ = b;
    return Answer::Complete;
  }
  if (b == kSs2 || (b >= 0xA1 && b <= 0xFE)) {
    needed_ = 1;
  } else if (b == kSs3) {
    needed_ = 2;
  } else {
    length_ = 0;
    return Answer::Invalid;
  }
  return Answer::Partial;
}

void EucJpDecoder::Reset() {
  needed_ = 0;
  length_ = 0;
}

std::string ShiftJisToEucJp(std::string_view sjis) {
  std::string out;
  out.reserve(sjis.size());
  for (std::size_t i = 0; i < sjis.size();) {
    auto lead = static_cast<unsigned char>(sjis[i]);
    std::uint16_t code = lead;
    std::size_t n = 1;
    if (IsTextLeadByte(lead) && i + 1 < sjis.size()) {
      code = static_cast<std::uint16_t>(lead << 8 | static_cast<unsigned char>(sjis[i + 1]));
      n = 2;
    }
    char bytes[2];
    std::size_t written = EncodeEucJp(code, bytes);
    if (written == 0) {
      out += kEucJpGetaMark;
    } else {
      out.append(bytes, written);
    }
    i += n;
  }
  return out;
}

}  // namespace ze
