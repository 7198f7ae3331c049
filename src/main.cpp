// The program on a Unix terminal. `--help` and `--version` are answered before
// anything else, without touching the terminal. Every allocation that fails
// from then on ends the program with the memory refusal, wherever it happens:
// a little memory is held back from the start and given up at the first
// failure, so that the refusal can still be written (at start there may not
// even be room for an exception, whose emergency pool the C++ runtime could
// not allocate).
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "control/main_loop.h"
#include "control/program_info.h"
#include "platform/euc_jp.h"
#include "platform/platform.h"
#include "platform/terminal_text.h"
#include "platform/unix/terminal_locale.h"
#include "platform/unix/terminal_platform.h"

namespace {

constexpr std::size_t kHeldBackBytes = 64 * 1024;

void* heldBack = nullptr;
ze::TerminalEncoding encoding = ze::TerminalEncoding::Utf8;
bool platformSet = false;
// The refusal for a Shift-JIS terminal, as Sjis() gives it, and for an
// EUC-JP one, kept ready since at this point even their conversion may find
// no memory; a UTF-8 terminal is given the text of the source as it stands.
constexpr std::string_view kShiftJisRefusal =
    "\x83\x81\x83\x82\x83\x8A\x95\x73\x91\xAB\x82\xC5\x82\xB7\xA1\r\n\a";
constexpr std::string_view kEucJpRefusal =
    "\xA5\xE1\xA5\xE2\xA5\xEA\xC9\xD4\xC2\xAD\xA4\xC7\xA4\xB9\x8E\xA1\r\n\a";

// Text of the source (UTF-8) in the terminal's encoding.
std::string ForTerminal(std::string_view utf8) {
  if (encoding == ze::TerminalEncoding::ShiftJis) return ze::Utf8ToShiftJis(utf8);
  if (encoding == ze::TerminalEncoding::EucJp) return ze::ShiftJisToEucJp(ze::Utf8ToShiftJis(utf8));
  return std::string(utf8);
}

bool WriteOut(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// A failure while the refusal itself is written: nothing is held back any
// more, so the program ends at once, the terminal put back if it was taken.
[[noreturn]] void EndWithoutMemory() {
  if (platformSet) ze::ExitProgram(1);
  std::_Exit(1);
}

[[noreturn]] void RefuseMemory() {
  std::free(heldBack);
  heldBack = nullptr;
  std::set_new_handler(EndWithoutMemory);
  if (platformSet) ze::RefuseMemory();
  if (encoding == ze::TerminalEncoding::Utf8) {
    WriteOut(ze::kMemoryRefusal);
    WriteOut("\r\n\a");
  } else {
    WriteOut(encoding == ze::TerminalEncoding::EucJp ? kEucJpRefusal : kShiftJisRefusal);
  }
  std::_Exit(1);
}

}  // namespace

// In place of the C++ runtime's verbose terminate handler, when the build
// links the runtime in (CMakeLists.txt): an exception that escapes would be
// a fault of the program's own, and the handler's demangler is not worth its
// memory.
extern "C" [[noreturn]] void __wrap__ZN9__gnu_cxx27__verbose_terminate_handlerEv() {
  std::abort();
}

int main(int argc, char** argv) {
  encoding = ze::EncodingOfEnvironment();
  ze::MessageLanguage language = ze::JapaneseMessagesOfEnvironment() ? ze::MessageLanguage::Japanese
                                                                     : ze::MessageLanguage::English;
  if (auto text = ze::InformationRequested(argc, argv, language)) {
    return WriteOut(ForTerminal(*text)) ? 0 : 1;
  }

  std::set_new_handler(RefuseMemory);
  heldBack = std::malloc(kHeldBackBytes);
  if (heldBack == nullptr) RefuseMemory();

  ze::TerminalPlatform platform(argc, argv);
  ze::SetPlatform(&platform);
  platformSet = true;
  ze::RunProgram();
}
