#include "platform/cp932.h"

#include <iconv.h>

namespace ze {
namespace {

const iconv_t kClosed = reinterpret_cast<iconv_t>(-1);

}  // namespace

#ifdef __EMSCRIPTEN__
// For now: the browser's C library knows only the JIS X 0208 form.
constexpr char kCp932[] = "SHIFT_JIS";
#else
constexpr char kCp932[] = "CP932";
#endif

Cp932Converter::Cp932Converter(Cp932Direction direction) {
  iconv_t cd = direction == Cp932Direction::FromUtf8 ? iconv_open(kCp932, "UTF-8")
                                                     : iconv_open("UTF-8", kCp932);
  if (cd != kClosed) handle_ = cd;
}

Cp932Converter::~Cp932Converter() {
  if (handle_ != nullptr) iconv_close(static_cast<iconv_t>(handle_));
}

std::size_t Cp932Converter::Convert(std::string_view text, char* out, std::size_t capacity) const {
  if (handle_ == nullptr || text.empty()) return 0;
  auto cd = static_cast<iconv_t>(handle_);
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* o = out;
  std::size_t outLeft = capacity;
  bool whole = iconv(cd, &in, &inLeft, &o, &outLeft) != static_cast<std::size_t>(-1) &&
               inLeft == 0 && outLeft < capacity;
  if (!whole) {
    // Back to the initial state, so that a failed text leaves nothing behind.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return 0;
  }
  return capacity - outLeft;
}

}  // namespace ze
