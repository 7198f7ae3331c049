// The real machine on Windows: the console of Windows 10 and later (the
// console host or Windows Terminal) in its ANSI mode. The game's Shift-JIS
// bytes go out as they are where the console's output code page is 932, and
// otherwise in UTF-8 (code page 65001) through the same converter as on
// Unix, with the VGA colours; the console's key and mouse records come in
// through the same translation into DOS console bytes and the same
// pointing-device driver. The screen is kept in the converter's model and
// drawn again after a change of the window's size, or the notice while it is
// too small, as on Unix.
//
// Ctrl-C and Ctrl-Break are keys: the console sends them as control events,
// which become the byte 3. The console's modes, code page and cursor are put
// back at every exit, also when the window is closed or the user logs off.
//
// Every wait sleeps on the console's input handle, so that a key ends it and
// nothing wakes the program while it waits for the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console_records.h"
#include "platform/game_clock.h"
#include "platform/input_translation.h"
#include "platform/output_conversion.h"
#include "platform/platform.h"
#include "platform/pointer_driver.h"
#include "platform/sleeping_delay.h"
#include "platform/terminal_mouse.h"
#include "platform/type_ahead.h"

namespace ze {

// UTF-16 text of the system as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8FromWide(std::wstring_view text);

class ConsolePlatform : public Platform, private PointerDriver::Machine {
 public:
  // arguments: the command line after the program's name, as UTF-8.
  explicit ConsolePlatform(std::vector<std::string> arguments);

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
  static constexpr std::size_t kOutputLimit = 64 * 1024;

  void EndWait() override;
  void EndScreenChange() override;
  void FlushOutput();
  void ReadWindowSize();
  void Repaint();

  // Takes in every record waiting, without waiting for more.
  void PumpInput() override;
  // Waits at most timeoutMs (-1: no limit) for a record or a control event;
  // true when one came.
  bool WaitForInput(int timeoutMs) override;
  bool CanReport() override;
  void SetReporting(bool on) override;
  bool InputEnded() override { return inputEnded_; }
  void EndIfInputOver() override;
  std::int64_t NowMs() override;
  bool KeysBuffered() const { return !keys_.Empty(); }
  void ReadStream();
  bool ReadsDuringWait() const;

  std::vector<std::string> arguments_;
  TerminalEncoding encoding_ = TerminalEncoding::Utf8;
  InputTranslator translator_;  // for input from a pipe or a file
  OutputConverter converter_;
  ConsoleRecordReader records_;

  std::string output_;
  std::string unshown_;
  int columns_ = 80;
  int rows_ = 24;
  // Where the visible window stands in the console's buffer, for the mouse.
  int windowLeft_ = 0;
  int windowTop_ = 0;
  bool tooSmall_ = false;

  std::string translated_;  // console bytes of one pump, before the buffer takes them
  TypeAhead keys_;
  std::vector<MouseReport> mice_;
  bool inputEnded_ = false;
  bool answerLastKeys_ = false;

  MouseDriver mouse_;

  // The delay's sleeps end early for console input and control events, so
  // that a change of size is drawn during a wait; what is read stays waiting
  // for the game.
  class WaitSleeper : public SleepingDelay::Machine {
   public:
    explicit WaitSleeper(ConsolePlatform& platform) : platform_(platform) {}
    SleepingDelay::Nanoseconds Now() override;
    bool SleepUntil(SleepingDelay::Nanoseconds deadline) override;
    double PassCostNs() override { return MeasureEmptyLoopNs(); }

   private:
    ConsolePlatform& platform_;
  };

  WaitSleeper sleeper_{*this};
  SleepingDelay delay_{sleeper_};
  PointerDriver pointer_{mouse_, delay_, *this};
  bool waiting_ = false;
  GameClock clock_{delay_};
  ClockSpinWatch clockSpin_;
};

}  // namespace ze
