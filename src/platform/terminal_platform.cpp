#include "platform/terminal_platform.h"

#include <iconv.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace ze {
namespace {

// UTF-8 text as Shift-JIS (CP932); what cannot be converted is dropped.
std::string ToShiftJis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* o = out.data();
  std::size_t outLeft = out.size();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) {
      if (errno == E2BIG) break;
      ++in;
      --inLeft;
    }
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

TerminalPlatform::TerminalPlatform(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
}

bool TerminalPlatform::ObtainMemory() {
  return true;
}

void TerminalPlatform::StartConsole() {}

void TerminalPlatform::WriteConsole(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::optional<std::uint8_t> TerminalPlatform::ReadConsoleByte() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return std::nullopt;
  unsigned char b;
  if (::read(STDIN_FILENO, &b, 1) != 1) return std::nullopt;
  return b;
}

TimeOfDay TerminalPlatform::ReadTimeOfDay() {
  timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  return {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
          static_cast<std::uint8_t>(local.tm_sec)};
}

void TerminalPlatform::RunDelayLoop(std::uint32_t passes) {
  for (std::uint32_t i = 0; i < passes; ++i) {
    // Keeps the optimiser from removing or shortening the loop.
    asm volatile("" : "+r"(i));
  }
}

DriverRegisters TerminalPlatform::CallPointerDriver(const DriverRegisters&) {
  DriverRegisters out;
  out.ah = 1;
  return out;
}

void TerminalPlatform::SetPointerRowUnit(int) {}

std::vector<std::string> TerminalPlatform::EnvironmentBlock() {
  std::vector<std::string> block;
  for (char** e = environ; *e != nullptr; ++e) block.push_back(ToShiftJis(*e));
  return block;
}

std::string TerminalPlatform::CommandLine() {
  std::string joined;
  for (const std::string& a : arguments_) {
    if (!joined.empty()) joined += ' ';
    joined += a;
  }
  return ToShiftJis(joined);
}

void TerminalPlatform::Idle() {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  ::poll(&p, 1, 50);
}

void TerminalPlatform::Exit(int code) {
  std::exit(code);
}

}  // namespace ze
