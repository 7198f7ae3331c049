#include "platform/terminal_platform.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "platform/terminal_locale.h"
#include "platform/terminal_session.h"
#include "platform/terminal_text.h"

extern char** environ;

namespace ze {
namespace {

// How long the rest of a begun escape sequence or character may take to
// arrive before what has come is taken as it is (a lone ESC as the ESC key).
constexpr int kSequenceWaitMs = 25;
// How long Idle sleeps when nothing arrives.
constexpr int kIdleMs = 50;
// How long a write waits for a terminal that is not taking output.
constexpr int kWriteWaitMs = 1000;

int MillisecondsUntil(const timespec& deadline) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long long ms =
      (deadline.tv_sec - now.tv_sec) * 1000LL + (deadline.tv_nsec - now.tv_nsec) / 1000000;
  return ms <= 0 ? 0 : static_cast<int>(ms);
}

std::int64_t MonotonicMilliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The bytes of one console operation in as few write() calls as the terminal
// allows: one, unless it takes only part or a signal interrupts.
void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{STDOUT_FILENO, POLLOUT, 0};
      if (::poll(&p, 1, kWriteWaitMs) <= 0) return;
    } else {
      return;  // Output that cannot be written is lost.
    }
  }
}

}  // namespace

TerminalPlatform::TerminalPlatform(int argc, char** argv)
    : encoding_(EncodingOfEnvironment()),
      inputIsTerminal_(::isatty(STDIN_FILENO) == 1),
      translator_(encoding_),
      converter_(encoding_, ColourDepthOfEnvironment()) {
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
}

bool TerminalPlatform::ObtainMemory() {
  readBuffer_.reset(new (std::nothrow) char[kReadSize]);
  if (!readBuffer_) return false;
  try {
    keys_.reserve(kReadSize);
    mice_.reserve(kReadSize / 8);
  } catch (...) {
    return false;
  }
  return true;
}

void TerminalPlatform::StartConsole() {
  // Mode changes go to the terminal the screen is on, else to the one the
  // keys come from.
  int control = -1;
  if (::isatty(STDOUT_FILENO)) {
    control = STDOUT_FILENO;
  } else if (inputIsTerminal_) {
    control = STDIN_FILENO;
  }
  StartTerminalSession(STDIN_FILENO, control);
}

void TerminalPlatform::WriteConsole(std::string_view bytes) {
  std::string out;
  converter_.Convert(bytes, out);
  WriteAll(out);
}

void TerminalPlatform::TakeMice() {
  // Reports that no driver asked for are dropped rather than kept for ever.
  if (mouseOpen_) {
    for (const MouseReport& report : mice_) mouse_.Report(report);
  }
  mice_.clear();
}

void TerminalPlatform::Translate(std::string_view bytes) {
  translator_.Feed(bytes, keys_, mice_);
  TakeMice();
}

bool TerminalPlatform::TranslationPending() const {
  return translator_.Pending();
}

void TerminalPlatform::FlushTranslation() {
  translator_.Flush(keys_);
  TakeMice();
}

bool TerminalPlatform::ReadInput(int timeoutMs) {
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  if (p.revents & POLLNVAL) {
    InputOver();
    return false;
  }
  if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) return false;
  if (!readBuffer_) readBuffer_.reset(new (std::nothrow) char[kReadSize]);
  if (!readBuffer_) return false;
  ssize_t n = ::read(STDIN_FILENO, readBuffer_.get(), kReadSize);
  if (n > 0) {
    Translate(std::string_view(readBuffer_.get(), static_cast<std::size_t>(n)));
    return true;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return false;
  // End of input, or the terminal is gone (EIO): nothing more will come.
  InputOver();
  return false;
}

void TerminalPlatform::PumpInput() {
  if (inputEnded_) return;
  keys_.erase(0, keyPos_);
  keyPos_ = 0;
  ReadInput(0);
  if (!TranslationPending()) return;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_nsec += kSequenceWaitMs * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  while (TranslationPending() && !inputEnded_) {
    int left = MillisecondsUntil(deadline);
    if (left == 0) break;
    ReadInput(left);
  }
  if (TranslationPending()) FlushTranslation();
}

void TerminalPlatform::InputOver() {
  inputEnded_ = true;
  FlushTranslation();
  answerLastKeys_ = KeysBuffered();
  // A button held when the terminal went is let go.
  if (mouseOpen_) mouse_.ReleaseAll();
}

void TerminalPlatform::EndIfInputOver() {
  if (inputEnded_ && !KeysBuffered() && !mouse_.HasPending()) Exit(1);
}

std::optional<std::uint8_t> TerminalPlatform::ReadConsoleByte() {
  if (!KeysBuffered()) PumpInput();
  if (KeysBuffered()) return static_cast<std::uint8_t>(keys_[keyPos_++]);
  if (answerLastKeys_) {
    answerLastKeys_ = false;
    return std::nullopt;
  }
  EndIfInputOver();
  return std::nullopt;
}

TimeOfDay TerminalPlatform::ReadTimeOfDay() {
  // The calibration reads the clock between delay units, so a read must cost
  // little: the coarse clock, and the local time worked out once a second.
  timespec now;
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  if (now.tv_sec != clockSecond_) {
    tm local;
    localtime_r(&now.tv_sec, &local);
    clockSecond_ = now.tv_sec;
    clockTime_ = {static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
                  static_cast<std::uint8_t>(local.tm_sec)};
  }
  return clockTime_;
}

void TerminalPlatform::RunDelayLoop(std::uint32_t passes) {
  for (std::uint32_t i = 0; i < passes; ++i) {
    // Keeps the optimiser from removing or shortening the loop.
    asm volatile("" : "+r"(i));
  }
}

DriverRegisters TerminalPlatform::CallPointerDriver(const DriverRegisters& in) {
  DriverRegisters out;
  switch (in.ah) {
    case 0:
      // Only a terminal on the input side can report the mouse.
      if (!inputIsTerminal_) {
        out.ah = 1;
        break;
      }
      mouse_.Reset();
      mouseOpen_ = true;
      SetMouseReporting(true);
      break;
    case 1:
      SetMouseReporting(false);
      mouseOpen_ = false;
      mouse_.Reset();
      break;
    case 2:
      break;
    case 3: {
      PumpInput();
      EndIfInputOver();
      MouseDriver::Reading reading = mouse_.Read(MonotonicMilliseconds());
      out.ch = reading.buttons;
      out.bx = reading.vertical;
      out.dx = reading.horizontal;
      break;
    }
    case 4:
      mouse_.SetPosition(in.bx, in.dx);
      break;
    default:
      out.ah = 1;
      break;
  }
  return out;
}

void TerminalPlatform::SetPointerRowUnit(int rowUnit) {
  mouse_.SetRowUnit(rowUnit);
}

std::vector<std::string> TerminalPlatform::EnvironmentBlock() {
  std::vector<std::string> block;
  for (char** e = environ; *e != nullptr; ++e) block.push_back(SystemTextAsShiftJis(*e, encoding_));
  return block;
}

std::string TerminalPlatform::CommandLine() {
  return CommandLineText(arguments_, encoding_);
}

void TerminalPlatform::Idle() {
  if (KeysBuffered() || mouse_.HasPending()) return;
  EndIfInputOver();
  pollfd p{STDIN_FILENO, POLLIN, 0};
  if (::poll(&p, 1, kIdleMs) > 0) PumpInput();
  EndIfInputOver();
}

void TerminalPlatform::Exit(int code) {
  EndTerminalSession();
  std::exit(code);
}

}  // namespace ze
