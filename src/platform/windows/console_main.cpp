// The program on the Windows console. `--help` and `--version` are answered
// before anything else, without touching the console's modes. As on Unix, a
// little memory is held back from the start and given up at the first failed
// allocation, so that the memory refusal can still be written.
#include <windows.h>
// The seam's WriteConsole, not the macro for WriteConsoleA or WriteConsoleW.
#undef WriteConsole

#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "control/main_loop.h"
#include "control/program_info.h"
#include "platform/platform.h"
#include "platform/windows/console_platform.h"

namespace {

constexpr std::size_t kHeldBackBytes = 64 * 1024;

void* heldBack = nullptr;
bool platformSet = false;

// UTF-8 text on standard output: as characters on a console, whatever its
// code page, and as UTF-8 bytes into a file or a pipe.
bool WriteText(std::string_view utf8) {
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  if (::GetConsoleMode(out, &mode)) {
    const int size =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(),
                          size);
    DWORD written = 0;
    return ::WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) !=
           0;
  }
  while (!utf8.empty()) {
    DWORD written = 0;
    if (!::WriteFile(out, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) ||
        written == 0) {
      return false;
    }
    utf8.remove_prefix(written);
  }
  return true;
}

[[noreturn]] void EndWithoutMemory() {
  if (platformSet) ze::ExitProgram(1);
  std::_Exit(1);
}

[[noreturn]] void RefuseMemory() {
  std::free(heldBack);
  heldBack = nullptr;
  std::set_new_handler(EndWithoutMemory);
  if (platformSet) ze::RefuseMemory();
  WriteText(ze::kMemoryRefusal);
  WriteText("\r\n\a");
  std::_Exit(1);
}

}  // namespace

// wmain: the command line as the system holds it, in UTF-16, not narrowed to
// the ANSI code page.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(ze::Utf8FromWide(argv[i]));
  std::vector<const char*> narrow{"ze"};
  for (const std::string& a : arguments) narrow.push_back(a.c_str());
  const bool japanese = PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
  if (auto text = ze::InformationRequested(
          static_cast<int>(narrow.size()), narrow.data(),
          japanese ? ze::MessageLanguage::Japanese : ze::MessageLanguage::English)) {
    return WriteText(*text) ? 0 : 1;
  }

  std::set_new_handler(RefuseMemory);
  heldBack = std::malloc(kHeldBackBytes);
  if (heldBack == nullptr) RefuseMemory();

  ze::ConsolePlatform platform(std::move(arguments));
  ze::SetPlatform(&platform);
  platformSet = true;
  ze::RunProgram();
}
