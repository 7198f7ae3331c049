// A filter between ze.exe and the terminal of the tests: Shift-JIS in (code
// page 932), UTF-8 out, each read written at once; escape sequences pass as
// they are. It stands for a Japanese console's font, which shows every
// double-byte character two columns wide: one that the terminal draws in one
// column (○ ★ ×) is followed by a blank for its right half.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/char_width.h"
#include "platform/cp932.h"
#include "platform/shift_jis.h"
#include "platform/utf8.h"

int main() {
  char buffer[4096];
  int lead = -1;
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return 0;
    std::string out;
    for (ssize_t i = 0; i < n; ++i) {
      const auto b = static_cast<unsigned char>(buffer[i]);
      std::uint16_t code = b;
      if (lead >= 0) {
        code = static_cast<std::uint16_t>(lead << 8 | b);
        lead = -1;
      } else if (ze::IsTextLeadByte(b)) {
        lead = b;
        continue;
      }
      if (code < 0x80) {
        out += static_cast<char>(code);
      } else if (auto c = ze::DecodeCp932(code)) {
        ze::AppendUtf8(*c, out);
        if (code > 0xFF && !ze::IsWideCharacter(*c)) out += ' ';
      } else {
        out += "\xEF\xBF\xBD";
      }
    }
    for (std::string_view rest = out; !rest.empty();) {
      const ssize_t w = ::write(STDOUT_FILENO, rest.data(), rest.size());
      if (w <= 0) return 1;
      rest.remove_prefix(static_cast<std::size_t>(w));
    }
  }
}
