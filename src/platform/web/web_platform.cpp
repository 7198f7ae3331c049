#include "platform/web/web_platform.h"

#include <algorithm>
#include <cmath>

#include "platform/terminal_text.h"
#include "platform/web/browser.h"

namespace ze {
namespace {

// Button changes and drags, reported in the SGR form, as on Unix.
constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char kMouseOff[] = "\x1b[?1000l\x1b[?1002l\x1b[?1006l";
// The game's screen has no cursor.
constexpr char kHideCursor[] = "\x1b[?25l";

constexpr double kNsPerMs = 1'000'000.0;

}  // namespace

SleepingDelay::Nanoseconds BrowserSleeper::Now() {
  ++reads_;
  lastNowMs_ = browser::Now();
  return static_cast<SleepingDelay::Nanoseconds>(lastNowMs_ * kNsPerMs);
}

bool BrowserSleeper::SleepUntil(SleepingDelay::Nanoseconds deadline) {
  // To the deadline, from the clock now: a sleep that ended late is not
  // added to the next. Input that comes meanwhile ends it early.
  double ms = std::ceil(static_cast<double>(deadline - Now()) / kNsPerMs);
  if (ms <= 0) return true;
  return !browser::WaitForInput(static_cast<int>(std::min(ms, 2'000'000'000.0)));
}

double BrowserSleeper::PassCostNs() {
  // Runs of some 2 ms, the fastest of three: the clock's grain is then a
  // few per cent of a run, and the whole takes far less than the lag that a
  // wait gives up on making good (it is part of the first wait).
  constexpr double kRunMs = 2.0;
  constexpr int kRuns = 3;
  auto time = [](std::uint32_t passes) {
    double start = browser::Now();
    RunEmptyLoop(passes);
    return browser::Now() - start;
  };
  std::uint32_t passes = 1u << 16;
  double took = time(passes);
  while (took < kRunMs && passes < (1u << 31)) {
    passes *= 2;
    took = time(passes);
  }
  for (int i = 1; i < kRuns; ++i) took = std::min(took, time(passes));
  double perPass = took * kNsPerMs / static_cast<double>(passes);
  // Each unit is a call through the platform, and a calibration reads the
  // clock between every two of them: in a browser such a read costs some
  // tenths of a microsecond, as much as a unit of a fast loop, and the game's
  // clock runs with the units' charge only while a read costs less than a
  // unit. Charged at least this much a pass (53 us a unit), a calibration
  // counts the units of a second, not the reads, and a wait of a second
  // makes some 19,000 calls instead of millions.
  constexpr double kLeastPassNs = 20.0;
  return std::max(perPass, kLeastPassNs);
}

WebPlatform::WebPlatform()
    : translator_(TerminalEncoding::Utf8),
      converter_(TerminalEncoding::Utf8, ColourDepth::TrueColour),
      recording_(browser::Recording()) {}

bool WebPlatform::ObtainMemory() {
  try {
    readBuffer_.resize(kReadSize);
    keys_.reserve(kReadSize);
    mice_.reserve(kReadSize / 8);
  } catch (...) {
    return false;
  }
  return true;
}

void WebPlatform::StartConsole() {
  output_ += kHideCursor;
  // Keys and clicks during a wait are taken in as they come, so that Ctrl-L
  // is answered at once and the sleep goes on.
  delay_.SetSignalCheck([this] { PumpInput(); });
}

void WebPlatform::EndWait() {
  delay_.Settle();
  waiting_ = false;
  spinReads_ = 0;
  pointer_.ForgetHeldReads();
}

void WebPlatform::FlushOutput() {
  if (output_.empty()) return;
  browser::Write(output_);
  output_.clear();
}

void WebPlatform::WriteConsole(std::string_view bytes) {
  EndWait();
  if (recording_) browser::Record(bytes);
  converter_.Convert(bytes, output_);
}

void WebPlatform::PumpInput() {
  keys_.erase(0, keyPos_);
  keyPos_ = 0;
  std::size_t n;
  while ((n = browser::TakeInput(readBuffer_.data(), readBuffer_.size())) > 0) {
    translator_.Feed(std::string_view(readBuffer_.data(), n), keys_, mice_);
  }
  // The page's terminal hands over every key and report whole: what is left
  // open (a lone ESC) is all there is.
  if (translator_.Pending()) translator_.Flush(keys_);
  // Reports that no driver asked for are dropped rather than kept for ever.
  if (pointer_.IsOpen()) {
    for (const MouseReport& report : mice_) mouse_.Report(report);
  }
  mice_.clear();
  if (translator_.TakeRepaintRequest()) {
    converter_.Repaint(output_);
    FlushOutput();
  }
}

std::optional<std::uint8_t> WebPlatform::ReadConsoleByte() {
  EndWait();
  FlushOutput();
  if (!KeysBuffered()) PumpInput();
  if (KeysBuffered()) return static_cast<std::uint8_t>(keys_[keyPos_++]);
  return std::nullopt;
}

double WebPlatform::LocalSecondsAt(double monotonicMs) {
  // The page's local time is asked only when the second has changed: asking
  // costs more than a delay unit of a calibration, which reads the clock
  // between every two units and would count too few of them in a second.
  if (monotonicMs < secondStartsAt_ || monotonicMs >= secondEndsAt_) {
    double seconds = browser::LocalSecondsOfDay(monotonicMs - browser::Now());
    double whole = std::floor(seconds);
    secondStartsAt_ = monotonicMs - (seconds - whole) * 1000.0;
    secondEndsAt_ = secondStartsAt_ + 1000.0;
    localSecond_ = whole;
  }
  return localSecond_;
}

TimeOfDay WebPlatform::ReadTimeOfDay() {
  // The time the waits have charged but not yet slept counts as passed, as
  // on Unix, so that a calibration counts the units of one second.
  std::uint64_t reads = sleeper_.Reads();
  double aheadMs = static_cast<double>(delay_.Owed()) / kNsPerMs;
  // Between two units of a calibration, the clock read of the wait serves.
  double nowMs = sleeper_.Reads() != reads ? sleeper_.LastNowMs() : browser::Now();
  auto second = static_cast<std::int32_t>(LocalSecondsAt(nowMs + aheadMs));
  // A loop that does nothing but read the clock waits for its second to
  // change: it sleeps until then, and the page runs meanwhile.
  if (second == spinSecond_ && ++spinReads_ >= kSpinReads) {
    browser::Sleep(secondEndsAt_ - (browser::Now() + aheadMs));
    spinReads_ = 0;
    second = static_cast<std::int32_t>(LocalSecondsAt(browser::Now() + aheadMs));
  }
  if (second != spinSecond_) {
    spinSecond_ = second;
    spinReads_ = 0;
  }
  TimeOfDay time;
  time.hour = static_cast<std::uint8_t>(second / 3600 % 24);
  time.minute = static_cast<std::uint8_t>(second / 60 % 60);
  time.second = static_cast<std::uint8_t>(second % 60);
  return time;
}

void WebPlatform::RunDelayLoops(std::uint32_t passes, std::uint32_t loops) {
  spinReads_ = 0;
  if (!waiting_) {
    // A wait starts: what was drawn before it is seen during it.
    FlushOutput();
    waiting_ = true;
  }
  pointer_.ForgetHeldReads();
  delay_.Run(passes, loops);
}

void WebPlatform::SetMouseReporting(bool on) {
  output_ += on ? kMouseOn : kMouseOff;
  FlushOutput();
  browser::SetTouchReports(on);
}

DriverRegisters WebPlatform::CallPointerDriver(const DriverRegisters& in) {
  return pointer_.Call(in);
}

bool WebPlatform::CanReport() {
  return true;
}

void WebPlatform::SetReporting(bool on) {
  SetMouseReporting(on);
}

void WebPlatform::EndScreenChange() {
  FlushOutput();
}

bool WebPlatform::WaitForInput(int timeoutMs) {
  return browser::WaitForInput(timeoutMs);
}

std::int64_t WebPlatform::NowMs() {
  return static_cast<std::int64_t>(browser::Now());
}

void WebPlatform::SetPointerRowUnit(int rowUnit) {
  mouse_.SetRowUnit(rowUnit);
}

std::vector<std::string> WebPlatform::EnvironmentBlock() {
  // A page has no environment.
  return {};
}

std::string WebPlatform::CommandLine() {
  return CommandLineText({browser::CommandLine()}, TerminalEncoding::Utf8);
}

void WebPlatform::Idle() {
  EndWait();
  FlushOutput();
  if (KeysBuffered()) return;
  pointer_.WaitForNextChange();
  PumpInput();
}

void WebPlatform::Exit(int code) {
  delay_.Settle();
  if (pointer_.IsOpen()) SetMouseReporting(false);
  FlushOutput();
  browser::WaitForRestart(code);
  throw Restart{};
}

}  // namespace ze
