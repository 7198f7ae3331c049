// The browser as the machine: the program compiled to WebAssembly in a web
// page whose terminal (xterm.js) stands for the Unix terminal. The game's
// Shift-JIS console bytes go out through the same converter as on Unix, to
// UTF-8 with the VGA colours; the terminal's keys and mouse reports come back
// through the same translation into DOS console bytes and the same
// pointing-device driver. The page's terminal keeps the screen itself, so a
// repaint is only needed for Ctrl-L.
//
// The program is one flow that polls, and a browser must get its thread back
// to do anything: every wait (the delay loops' sleeps, a wait for the user)
// suspends the program (Asyncify) until its deadline or the input it waits
// for, and the page runs meanwhile.
//
// There is no exit in a page: Exit leaves the screen as it is, waits for a
// key or a click, and throws Restart, which the page's main catches to run
// the program again from its start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/input_translation.h"
#include "platform/output_conversion.h"
#include "platform/platform.h"
#include "platform/pointer_driver.h"
#include "platform/sleeping_delay.h"
#include "platform/terminal_mouse.h"
#include "platform/type_ahead.h"

namespace ze {

// The delay loops' machine in a browser: its monotonic clock, sleeps that
// hand the thread back to the browser until the deadline or the page's next
// input, and the empty loop timed against a clock that browsers make coarse
// (a tenth of a millisecond or more). A pass is charged what it costs in the
// browser's compiled WebAssembly, so that /L gives the pauses it gives on
// Unix.
class BrowserSleeper : public SleepingDelay::Machine {
 public:
  SleepingDelay::Nanoseconds Now() override;
  bool SleepUntil(SleepingDelay::Nanoseconds deadline) override;
  double PassCostNs() override;
};

class WebPlatform : public Platform, private PointerDriver::Machine {
 public:
  // Thrown by Exit once the user asked for the program again.
  struct Restart {};

  WebPlatform();

  bool ObtainMemory() override;
  void StartConsole() override;
  void WriteConsole(std::string_view bytes) override;
  std::optional<std::uint8_t> ReadConsoleByte() override;
  TimeOfDay ReadTimeOfDay() override;
  void RunDelayLoop(std::uint32_t passes) override { RunDelayLoops(passes, 1); }
  void RunDelayLoops(std::uint32_t passes, std::uint32_t loops) override;
  DriverRegisters CallPointerDriver(const DriverRegisters& in) override;
  void SetPointerRowUnit(int rowUnit) override;
  std::vector<std::string> EnvironmentBlock() override;
  std::string CommandLine() override;
  void Idle() override;
  [[noreturn]] void Exit(int code) override;

 private:
  static constexpr std::size_t kReadSize = 4096;
  // Clock reads of one second in a row, with nothing else between, after
  // which the loop that makes them is put to sleep until the next second.
  static constexpr int kSpinReads = 64;

  // Every call but the delay loop and the clock first sleeps off what a wait
  // still owes, so that the wait ends on time.
  void EndWait() override;
  void FlushOutput();
  // Takes in what the page has, without waiting; answers Ctrl-L.
  void PumpInput() override;
  void SetMouseReporting(bool on);
  // The whole seconds since local midnight at a moment of the monotonic
  // clock, in milliseconds.
  double LocalSecondsAt(double monotonicMs);
  bool KeysBuffered() const { return !keys_.Empty(); }

  InputTranslator translator_;
  OutputConverter converter_;
  bool recording_ = false;
  std::string output_;  // terminal bytes not written yet

  std::vector<char> readBuffer_;
  std::string translated_;  // console bytes of the keys just taken
  TypeAhead keys_;
  std::vector<MouseReport> mice_;

  // The pointer's machine steps.
  bool CanReport() override;
  void SetReporting(bool on) override;
  void EndScreenChange() override;
  bool WaitForInput(int timeoutMs) override;
  // A page's input never ends.
  bool InputEnded() override { return false; }
  void EndIfInputOver() override {}
  std::int64_t NowMs() override;

  MouseDriver mouse_;

  // A wait sleeps once; input cuts the sleep short, is taken in (Ctrl-L
  // answered) and the sleep goes on.
  BrowserSleeper sleeper_;
  SleepingDelay delay_{sleeper_};
  PointerDriver pointer_{mouse_, delay_, *this};
  bool waiting_ = false;  // delay loops ran since the last other call
  int spinReads_ = 0;
  std::int32_t spinSecond_ = -1;
  bool readsInARow_ = false;  // only clock reads since the last other call
  // The local second last asked, and when it began and ends on the
  // monotonic clock.
  double localSecond_ = 0;
  double secondStartsAt_ = 0;
  double secondEndsAt_ = 0;
};

}  // namespace ze
