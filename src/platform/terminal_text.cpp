#include "platform/terminal_text.h"

#include <cstdint>
#include <optional>

#include "platform/cp932.h"
#include "platform/euc_jp.h"
#include "platform/shift_jis.h"
#include "platform/utf8.h"

namespace ze {
namespace {

// The text read by the decoder, each character as the Shift-JIS code that
// codeOf gives it. A character without a code, or a byte that is not of the
// encoding, stands as the geta mark: dropping a bad byte would join what is
// around it, so that "/\xffM" would read as the switch /M.
template <typename Decoder, typename CodeOf>
std::string AsShiftJis(std::string_view text, CodeOf codeOf) {
  using Answer = typename Decoder::Answer;
  std::string out;
  out.reserve(text.size());
  Decoder decoder;
  auto bad = [&out](int bytes) {
    for (int i = 0; i < bytes; ++i) out += kGetaMarkBytes;
  };
  for (std::size_t i = 0; i < text.size();) {
    const Answer answer = decoder.Feed(static_cast<unsigned char>(text[i]));
    if (answer == Answer::Complete) {
      if (std::optional<std::uint16_t> code = codeOf(decoder)) {
        AppendCp932(*code, out);
      } else {
        out += kGetaMarkBytes;
      }
    } else if (answer == Answer::Cut) {
      bad(decoder.Length());
      continue;  // the byte again, on its own
    } else if (answer != Answer::Partial) {
      bad(1);
    }
    ++i;
  }
  if (decoder.Pending()) bad(decoder.Length());
  return out;
}

}  // namespace

std::string Utf8ToShiftJis(std::string_view utf8) {
  return AsShiftJis<Utf8Decoder>(utf8,
                                 [](const Utf8Decoder& d) { return EncodeCp932(d.Character()); });
}

std::string EucJpToShiftJis(std::string_view eucJp) {
  return AsShiftJis<EucJpDecoder>(
      eucJp, [](const EucJpDecoder& d) { return std::optional<std::uint16_t>(d.Code()); });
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
