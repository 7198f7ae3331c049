#include "platform/terminal_text.h"

#include "platform/cp932.h"
#include "platform/euc_jp.h"
#include "platform/utf8.h"

namespace ze {
namespace {

constexpr std::string_view kGetaMark = "\x81\xAC";

}  // namespace

std::string Utf8ToShiftJis(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  Utf8Decoder decoder;
  // A character without a code, or a byte that is not UTF-8, stands as the
  // geta mark: dropping a bad byte would join what is around it, so that
  // "/\xffM" would read as the switch /M.
  auto bad = [&out](int bytes) {
    for (int i = 0; i < bytes; ++i) out += kGetaMark;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    switch (decoder.Feed(static_cast<unsigned char>(utf8[i]))) {
      case Utf8Decoder::Answer::Partial:
        break;
      case Utf8Decoder::Answer::Complete:
        if (auto code = EncodeCp932(decoder.Character())) {
          AppendCp932(*code, out);
        } else {
          out += kGetaMark;
        }
        break;
      case Utf8Decoder::Answer::Invalid:
        bad(1);
        break;
      case Utf8Decoder::Answer::Cut:
        bad(decoder.Length());
        continue;  // the byte again, on its own
    }
    ++i;
  }
  if (decoder.Pending()) bad(decoder.Length());
  return out;
}

std::string SystemTextAsShiftJis(std::string_view text, TerminalEncoding encoding) {
  if (encoding == TerminalEncoding::ShiftJis) return std::string(text);
  if (encoding == TerminalEncoding::EucJp) return EucJpToShiftJis(text);
  return Utf8ToShiftJis(text);
}

std::string CommandLineText(const std::vector<std::string>& arguments, TerminalEncoding encoding) {
  std::string joined;
  for (const std::string& argument : arguments) {
    if (&argument != &arguments.front()) joined += ' ';
    joined += argument;
  }
  return SystemTextAsShiftJis(joined, encoding);
}

}  // namespace ze
