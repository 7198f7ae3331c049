#include "platform/unix/terminal_platform.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "platform/monotonic_clock.h"
#include "platform/terminal_text.h"
#include "platform/unix/descriptor_wait.h"
#include "platform/unix/terminal_locale.h"
#include "platform/unix/terminal_session.h"

extern char** environ;

namespace ze {
namespace {

// How long the rest of a begun escape sequence or character may take to
// arrive before what has come is taken as it is (a lone ESC as the ESC key).
constexpr int kSequenceWaitMs = 25;
// How long a write waits for a terminal that is not taking output.
constexpr int kWriteWaitMs = 1000;

constexpr int kColumns = 80;
constexpr int kRows = 24;

std::int64_t MonotonicMilliseconds() {
  return MonotonicNanoseconds() / 1'000'000;
}

// The bytes gathered for the terminal, in as few write() calls as it allows:
// one, unless it takes only part or a signal interrupts. On the terminal, only
// in the foreground: a job in the background holds its screen in the model,
// and draws it whole once it has the terminal again.
void WriteAll(std::string_view bytes, bool toTerminal) {
  while (!bytes.empty()) {
    if (toTerminal && TerminalInBackground()) return;
    ssize_t n = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitForDescriptor(STDOUT_FILENO, true, -1, kWriteWaitMs)) return;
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
      converter_(encoding_, ColourDepthOfEnvironment(), TerminalTraitsOfEnvironment().erasesInPen) {
  for (int i = 1; i < argc; ++i) arguments_.emplace_back(argv[i]);
}

bool TerminalPlatform::ObtainMemory() {
  readBuffer_.reset(new (std::nothrow) char[kReadSize]);
  if (!readBuffer_) return false;
  try {
    translated_.reserve(kReadSize);
    mice_.reserve(kReadSize / 8);
    output_.reserve(kOutputLimit);
  } catch (...) {
    return false;
  }
  return true;
}

void TerminalPlatform::StartConsole() {
  // Mode changes go to the terminal the screen is on, else to the one the
  // keys come from.
  if (::isatty(STDOUT_FILENO)) {
    controlFd_ = STDOUT_FILENO;
  } else if (inputIsTerminal_) {
    controlFd_ = STDIN_FILENO;
  }
  // The terminal is taken over by the first screen's write when the screen is
  // on it.
  StartTerminalSession(STDIN_FILENO, controlFd_, controlFd_ == STDOUT_FILENO ? &output_ : nullptr);
  // A resize, a continue or Ctrl-L during a wait is drawn at once, not at its
  // end.
  delay_.SetSignalCheck([this] { LookDuringWait(); });
  ReadWindowSize();
  if (tooSmall_) {
    converter_.SmallWindowNotice(columns_, rows_, output_);
    FlushOutput();
  }
}

SleepingDelay::Nanoseconds TerminalPlatform::WaitSleeper::Now() {
  return MonotonicNanoseconds();
}

bool TerminalPlatform::WaitSleeper::SleepUntil(SleepingDelay::Nanoseconds deadline) {
  InstallLateSignalHandlers();
  const int inputFd = platform_.ReadsDuringWait() ? STDIN_FILENO : -1;
  for (;;) {
    SleepingDelay::Nanoseconds left = deadline - MonotonicNanoseconds();
    if (left <= 0) return true;
    switch (WaitForReading(inputFd, TerminalWakeFd(), left)) {
      case WaitEnd::Timeout:
        continue;
      case WaitEnd::Woken:
        woken_ = true;
        return false;
      case WaitEnd::Ready:
      case WaitEnd::Signal:
        return false;
    }
  }
}

bool TerminalPlatform::ReadsDuringWait() const {
  return !inputEnded_ && !KeysAreTheShells();
}

bool TerminalPlatform::KeysAreTheShells() const {
  return inputIsTerminal_ && TerminalInBackground() && TerminalWakeFd() >= 0;
}

void TerminalPlatform::LookDuringWait() {
  if (ReadsDuringWait()) ReadInput(0);
  ServiceTerminal(sleeper_.TakeWoken());
}

void TerminalPlatform::EndWait() {
  delay_.Settle();
  clock_.EndReads();
  waiting_ = false;
  clockSpin_.Reset();
  pointer_.ForgetHeldReads();
  ServiceTerminal();
}

void TerminalPlatform::EndScreenChange() {
  FlushOutput();
  unshown_.clear();
}

void TerminalPlatform::FlushOutput() {
  if (output_.empty()) return;
  WriteAll(output_, controlFd_ == STDOUT_FILENO);
  output_.clear();
  // Once the first screen is out, the signals held back at the start get
  // their handlers.
  InstallLateSignalHandlers();
}

void TerminalPlatform::ReadWindowSize() {
  columns_ = kColumns;
  rows_ = kRows;
  winsize size{};
  if (controlFd_ >= 0 && ::ioctl(controlFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
      size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  }
  tooSmall_ = columns_ < kColumns || rows_ < kRows;
  converter_.SetWindowSize(columns_, rows_);
}

void TerminalPlatform::Repaint() {
  // After what was gathered, which may also hold the take-over's bytes.
  if (tooSmall_) {
    converter_.SmallWindowNotice(columns_, rows_, output_);
  } else {
    converter_.Repaint(output_);
    unshown_.clear();
  }
  FlushOutput();
}

void TerminalPlatform::ServiceTerminal(bool woken) {
  // Looked at in every call: without a note, no system call.
  TerminalEvents events;
  if (woken || TerminalEventsPending()) events = TakeTerminalEvents();
  // What a wait had left when the program was stopped is still waited.
  delay_.Postpone(events.stoppedNs, events.stopEndedNs);
  bool repaint = translator_.TakeRepaintRequest() || events.continued;
  // The window may have changed while the program was stopped or in the
  // background, where no resize reaches it.
  if (events.resized || events.continued) {
    ReadWindowSize();
    repaint = true;
  }
  if (repaint) Repaint();
}

void TerminalPlatform::WriteConsole(std::string_view bytes) {
  EndWait();
  const std::size_t before = output_.size();
  converter_.Convert(bytes, output_);
  // The screen is kept in the model only until the window is large enough;
  // what went since the program last asked for input or waited is kept
  // too, in case it is the program's last.
  if (tooSmall_) {
    if (unshown_.size() + (output_.size() - before) > kOutputLimit) unshown_.clear();
    unshown_.append(output_, before);
    output_.resize(before);
  }
  if (output_.size() >= kOutputLimit) FlushOutput();
}

void TerminalPlatform::TakeMice() {
  // Reports that no driver asked for are dropped rather than kept for ever.
  if (pointer_.IsOpen()) {
    // The notice hides the game: nothing done on it is a click on the game.
    // A press made there is never seen, so its release, even once the
    // window is large again, lets go of nothing.
    if (!tooSmall_) {
      for (const MouseReport& report : mice_) mouse_.Report(report);
    }
  }
  mice_.clear();
}

void TerminalPlatform::Translate(std::string_view bytes) {
  // A resize noted before these bytes came decides whether their clicks were
  // made on the notice or on the game.
  if (pointer_.IsOpen() && TerminalEventsPending()) ServiceTerminal();
  translator_.Feed(bytes, translated_, mice_);
  keys_.Add(translated_);
  translated_.clear();
  TakeMice();
}

void TerminalPlatform::FlushTranslation() {
  translator_.Flush(translated_);
  keys_.Add(translated_);
  translated_.clear();
  TakeMice();
}

bool TerminalPlatform::WaitForInput(int timeoutMs) {
  InstallLateSignalHandlers();
  for (;;) {
    // A job in the background that waits only for keys would wait for ever:
    // nothing tells it when it is brought to the foreground without a
    // continue. So it stops, as a read would, and again after every continue
    // that leaves it in the background (bg).
    if (timeoutMs < 0) StopForTerminalInput();
    if (KeysAreTheShells()) {
      WaitForDescriptor(TerminalWakeFd(), false, -1, timeoutMs);
    } else if (WaitForDescriptor(STDIN_FILENO, false, TerminalWakeFd(), timeoutMs)) {
      return true;
    }
    // Woken by a resize or a continue: the screen is drawn, then the wait
    // goes on only if it had no limit (a limited wait ends early instead).
    ServiceTerminal(true);
    if (timeoutMs >= 0) return false;
  }
}

bool TerminalPlatform::ReadInput(int timeoutMs) {
  if (timeoutMs != 0 && !WaitForInput(timeoutMs)) return false;
  if (timeoutMs == 0 && (KeysAreTheShells() || !WaitForDescriptor(STDIN_FILENO, false, -1, 0))) {
    return false;
  }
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
  ReadInput(0);
  if (translator_.Pending()) {
    std::int64_t deadline = MonotonicMilliseconds() + kSequenceWaitMs;
    while (translator_.Pending() && !inputEnded_) {
      std::int64_t left = deadline - MonotonicMilliseconds();
      if (left <= 0) break;
      ReadInput(static_cast<int>(left));
    }
    if (translator_.Pending()) FlushTranslation();
  }
  // Ctrl-L among the bytes just read is answered before the keys after it.
  ServiceTerminal();
}

void TerminalPlatform::InputOver() {
  inputEnded_ = true;
  FlushTranslation();
  answerLastKeys_ = KeysBuffered();
  // A button held when the terminal went is let go.
  if (pointer_.IsOpen()) mouse_.ReleaseAll();
}

void TerminalPlatform::EndIfInputOver() {
  if (inputEnded_ && !KeysBuffered() && !mouse_.HasPending()) Exit(1);
}

std::optional<std::uint8_t> TerminalPlatform::ReadConsoleByte() {
  EndWait();
  EndScreenChange();
  // What arrived before this read is taken in first, so that the keys the
  // full buffer drops are those that came while it was full.
  PumpInput();
  if (std::optional<std::uint8_t> byte = keys_.ReadByte()) return byte;
  if (answerLastKeys_) {
    answerLastKeys_ = false;
    return std::nullopt;
  }
  EndIfInputOver();
  return std::nullopt;
}

TimeOfDay TerminalPlatform::ReadTimeOfDay() {
  TimeOfDay time = clock_.Read();
  // A loop that does nothing but read the clock waits for its second to
  // change: it sleeps until then instead of keeping a core busy.
  if (clockSpin_.SpinsOn(time.second)) {
    InstallLateSignalHandlers();
    SleepToNextSecond([this] { ServiceTerminal(); });
  }
  return time;
}

void TerminalPlatform::RunDelayLoops(std::uint32_t passes, std::uint32_t loops) {
  clockSpin_.Reset();
  if (!waiting_) {
    // A wait starts: what was drawn before it is seen during it.
    EndScreenChange();
    waiting_ = true;
  }
  pointer_.ForgetHeldReads();
  clock_.EndReads();
  delay_.Run(passes, loops);
}

DriverRegisters TerminalPlatform::CallPointerDriver(const DriverRegisters& in) {
  return pointer_.Call(in);
}

bool TerminalPlatform::CanReport() {
  // Only a terminal on the input side can report the mouse.
  return inputIsTerminal_;
}

void TerminalPlatform::SetReporting(bool on) {
  SetMouseReporting(on);
}

std::int64_t TerminalPlatform::NowMs() {
  return MonotonicMilliseconds();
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
  EndWait();
  EndScreenChange();
  if (KeysBuffered()) return;
  EndIfInputOver();
  if (pointer_.WaitForNextChange()) PumpInput();
  EndIfInputOver();
}

void TerminalPlatform::Exit(int code) {
  delay_.Settle();
  // The program's last words reach the terminal whatever its size, on a
  // line of their own after the notice.
  if (tooSmall_ && !unshown_.empty()) output_ += "\r\n" + unshown_;
  FlushOutput();
  EndTerminalSession();
  std::exit(code);
}

}  // namespace ze
