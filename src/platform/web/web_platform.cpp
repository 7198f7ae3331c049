#include "platform/web/web_platform.h"

#include <algorithm>
#include <cmath>

#include "platform/terminal_modes.h"
#include "platform/terminal_text.h"
#include "platform/web/browser.h"

namespace ze {
namespace {

constexpr double kNsPerMs = 1'000'000.0;

}  // namespace

SleepingDelay::Nanoseconds BrowserSleeper::Now() {
  return static_cast<SleepingDelay::Nanoseconds>(browser::Now() * kNsPerMs);
}

bool BrowserSleeper::SleepUntil(SleepingDelay::Nanoseconds deadline) {
  // To the deadline, from the clock now: a sleep that ended late is not
  // added to the next. Input that comes meanwhile ends it early.
  double ms = std::ceil(static_cast<double>(deadline - Now()) / kNsPerMs);
  if (ms <= 0) return true;
  return !browser::WaitForInput(static_cast<int>(std::min(ms, 2'000'000'000.0)));
}

double BrowserSleeper::PassCostNs() {
  // Browsers make their clock coarse: a tenth of a millisecond in Chromium,
  // a whole one in Firefox. A run lasts forty steps of it, so that the grain
  // is a few per cent of a run. The fastest run counts, and runs go on while
  // they still get faster, since the loop starts in the engine's quick first
  // compilation and runs at its full speed only once the engine has compiled
  // it again, a few runs in. The whole is part of the first wait.
  constexpr int kGrainsPerRun = 40;
  constexpr double kLeastRunMs = 4.0;
  constexpr double kBudgetMs = 200.0;
  constexpr int kMostRuns = 12;
  constexpr int kRunsNoFaster = 3;
  constexpr double kFaster = 0.98;
  double began = browser::Now();
  // The clock's grain: the least of three steps between reads that differ.
  double grain = 1e9;
  double last = began;
  for (int steps = 0; steps < 3;) {
    double now = browser::Now();
    if (now > last) {
      grain = std::min(grain, now - last);
      last = now;
      ++steps;
    }
  }
  double runMs = std::max(kLeastRunMs, kGrainsPerRun * grain);
  auto time = [](std::uint32_t passes) {
    double start = browser::Now();
    RunEmptyLoop(passes);
    return browser::Now() - start;
  };
  std::uint32_t passes = 1u << 16;
  double took = time(passes);
  while (took < runMs && passes < (1u << 31)) {
    passes *= 2;
    took = time(passes);
  }
  double fastest = took;
  for (int runs = 1, noFaster = 0; runs < kMostRuns && noFaster < kRunsNoFaster; ++runs) {
    if (runs > 2 && browser::Now() - began > kBudgetMs) break;
    double run = time(passes);
    noFaster = run < fastest * kFaster ? 0 : noFaster + 1;
    fastest = std::min(fastest, run);
  }
  double perPass = fastest * kNsPerMs / static_cast<double>(passes);
  // Only a broken clock measures less than a cycle at several GHz.
  constexpr double kFastestPassNs = 0.05;
  constexpr double kFallbackPassNs = 0.3;
  if (!std::isfinite(perPass) || perPass < kFastestPassNs) perPass = kFallbackPassNs;
  browser::NotePassCost(perPass);
  return perPass;
}

WebPlatform::WebPlatform()
    : translator_(TerminalEncoding::Utf8),
      converter_(TerminalEncoding::Utf8, ColourDepth::TrueColour),
      recording_(browser::Recording()) {}

bool WebPlatform::ObtainMemory() {
  try {
    readBuffer_.resize(kReadSize);
    translated_.reserve(kReadSize);
    mice_.reserve(kReadSize / 8);
  } catch (...) {
    return false;
  }
  return true;
}

void WebPlatform::StartConsole() {
  output_ += kCursorHidden;
  // Keys and clicks during a wait are taken in as they come, so that Ctrl-L
  // is answered at once and the sleep goes on.
  delay_.SetSignalCheck([this] { PumpInput(); });
}

void WebPlatform::EndWait() {
  delay_.Settle();
  waiting_ = false;
  spinReads_ = 0;
  readsInARow_ = false;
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
  std::size_t n;
  while ((n = browser::TakeInput(readBuffer_.data(), readBuffer_.size())) > 0) {
    translator_.Feed(std::string_view(readBuffer_.data(), n), translated_, mice_);
    keys_.Add(translated_);
    translated_.clear();
  }
  // The page's terminal hands over every key and report whole: what is left
  // open (a lone ESC) is all there is.
  if (translator_.Pending()) {
    translator_.Flush(translated_);
    keys_.Add(translated_);
    translated_.clear();
  }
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
  // What arrived before this read is taken in first, so that the keys the
  // full buffer drops are those that came while it was full.
  PumpInput();
  return keys_.ReadByte();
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
  double nowMs;
  if (delay_.Waiting()) {
    // During a wait the game's clock is the wait's own: its start and what
    // it has charged, as on Unix. A calibration then counts the units of one
    // second, however long the browser takes to read its clock between them.
    nowMs = static_cast<double>(delay_.ClockTime()) / kNsPerMs;
  } else {
    nowMs = browser::Now();
  }
  auto second = static_cast<std::int32_t>(LocalSecondsAt(nowMs));
  // A loop that does nothing but read the clock waits for its second to
  // change: it sleeps until then, and the page runs meanwhile.
  if (second == spinSecond_ && ++spinReads_ >= kSpinReads) {
    delay_.Settle();
    browser::Sleep(secondEndsAt_ - browser::Now());
    spinReads_ = 0;
    second = static_cast<std::int32_t>(LocalSecondsAt(browser::Now()));
  }
  if (second != spinSecond_) {
    // A loop of reads that sees the second turn, as a calibration waits for
    // it, sees it late: the wait that follows at once counts from the turn.
    if (readsInARow_ && !delay_.Waiting()) {
      delay_.StartClockAt(static_cast<SleepingDelay::Nanoseconds>(secondStartsAt_ * kNsPerMs));
    }
    spinSecond_ = second;
    spinReads_ = 0;
  }
  readsInARow_ = true;
  TimeOfDay time;
  time.hour = static_cast<std::uint8_t>(second / 3600 % 24);
  time.minute = static_cast<std::uint8_t>(second / 60 % 60);
  time.second = static_cast<std::uint8_t>(second % 60);
  return time;
}

void WebPlatform::RunDelayLoops(std::uint32_t passes, std::uint32_t loops) {
  spinReads_ = 0;
  readsInARow_ = false;
  if (!waiting_) {
    // A wait starts: what was drawn before it is seen during it.
    FlushOutput();
    waiting_ = true;
  }
  pointer_.ForgetHeldReads();
  delay_.Run(passes, loops);
}

void WebPlatform::SetMouseReporting(bool on) {
  output_ += on ? kMouseReportingOn : kMouseReportingOff;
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
