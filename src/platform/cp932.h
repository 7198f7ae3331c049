// The C library's conversion between UTF-8 and code page 932, the one way the
// platform reaches it. It is opened only where the terminal's encoding needs
// it, and a conversion that cannot be opened (no such conversion on the
// system, or no memory for it) is told apart from a character without a
// code, so that the program can say so instead of drawing question marks.
#pragma once

#include <cstddef>
#include <string_view>

namespace ze {

enum class Cp932Direction { FromUtf8, ToUtf8 };

class Cp932Converter {
 public:
  explicit Cp932Converter(Cp932Direction direction);
  ~Cp932Converter();
  Cp932Converter(const Cp932Converter&) = delete;
  Cp932Converter& operator=(const Cp932Converter&) = delete;

  // False when the conversion could not be opened.
  bool Ready() const { return handle_ != nullptr; }

  // Converts one whole character (or any text that converts in one piece) to
  // out, which holds capacity bytes. Gives the bytes written, or 0 when the
  // text has no form in the other encoding, does not fit, or the conversion
  // is not open; the conversion is then ready for the next text.
  std::size_t Convert(std::string_view text, char* out, std::size_t capacity) const;

 private:
  void* handle_ = nullptr;  // the iconv_t, null when not open
};

}  // namespace ze
