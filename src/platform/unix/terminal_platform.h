// The real machine: a Unix terminal on standard input and output. The game's
// Shift-JIS console bytes go out converted for the terminal's encoding; the
// terminal's keys come in as DOS console bytes, and its mouse reports feed the
// pointing-device driver. Input is read without ever waiting for the user,
// except in Idle; the end of input, or of the terminal, ends the program.
//
// Below the seam it also does what a DOS console did by itself: it keeps the
// screen (in the converter's model) and draws it again after a resize, a stop
// or Ctrl-L; it shows a notice instead while the window is too small; it
// gathers the bytes of console operations into one write per screen change;
// and its delay loop sleeps off the time the empty loop would have taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/game_clock.h"
#include "platform/input_translation.h"
#include "platform/output_conversion.h"
#include "platform/platform.h"
#include "platform/pointer_driver.h"
#include "platform/sleeping_delay.h"
#include "platform/terminal_mouse.h"
#include "platform/type_ahead.h"

namespace ze {

class TerminalPlatform : public Platform, private PointerDriver::Machine {
 public:
  TerminalPlatform(int argc, char** argv);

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
  // Gathered output beyond this is written at once rather than held.
  static constexpr std::size_t kOutputLimit = 64 * 1024;

  // Every call but the delay loop and the clock first sleeps off what a wait
  // still owes, so that the wait ends on time, and looks at what the
  // terminal has told since.
  void EndWait() override;

  // Output.
  void FlushOutput();
  // The program asks for input or waits: what it drew is a finished screen,
  // not its last words.
  void EndScreenChange() override;
  // A resize, a continue or Ctrl-L since the last look: the screen is drawn
  // again (or the notice, while the window is too small).
  // woken: the wait for input was woken by the session's descriptor.
  void ServiceTerminal(bool woken = false);
  void ReadWindowSize();
  void Repaint();

  // Input.
  // Takes in what the terminal has sent, without waiting, except for the rest
  // of a sequence that has begun.
  void PumpInput() override;
  // One wait of at most timeoutMs (-1: no limit) for input or for a resize or
  // continue, and one read if input came; true when bytes arrived.
  bool ReadInput(int timeoutMs);
  // Waits until input can be read or the terminal has told something, at most
  // timeoutMs (-1: no limit). True when input is readable.
  bool WaitForInput(int timeoutMs) override;
  void Translate(std::string_view bytes);
  void TakeMice();
  void FlushTranslation();
  void InputOver();
  // Nothing more can come and nothing is left to read: the program ends.
  void EndIfInputOver() override;
  // The pointer's other machine steps.
  bool CanReport() override;
  void SetReporting(bool on) override;
  bool InputEnded() override { return inputEnded_; }
  std::int64_t NowMs() override;
  bool KeysBuffered() const { return !keys_.Empty(); }
  // In the background the terminal's keys are the shell's: the program reads
  // none of them, and waits only for a continue, a resize or its time, since
  // a read would stop it (SIGTTIN) whenever a key is typed to the shell.
  bool KeysAreTheShells() const;

  std::vector<std::string> arguments_;
  TerminalEncoding encoding_;
  bool inputIsTerminal_;
  int controlFd_ = -1;  // the terminal whose size counts, -1 for none
  InputTranslator translator_;
  OutputConverter converter_;

  std::string output_;  // terminal bytes not written yet
  // Terminal bytes kept from the window too small for them, since the
  // program last asked for input or waited.
  std::string unshown_;
  int columns_ = 80;
  int rows_ = 24;
  bool tooSmall_ = false;

  std::unique_ptr<char[]> readBuffer_;
  std::string translated_;  // console bytes of the keys just read
  TypeAhead keys_;
  std::vector<MouseReport> mice_;
  bool inputEnded_ = false;
  // Keys were still waiting when input ended: the first read past them says
  // "nothing waiting" once, so that an ESC looking for a second key still acts.
  bool answerLastKeys_ = false;

  MouseDriver mouse_;

  // The delay's sleeps also wake for input and for the session's notes, so
  // that Ctrl-L and a resize are answered during a wait; what is read stays
  // waiting for the game.
  class WaitSleeper : public SleepingDelay::Machine {
   public:
    explicit WaitSleeper(TerminalPlatform& platform) : platform_(platform) {}
    SleepingDelay::Nanoseconds Now() override;
    bool SleepUntil(SleepingDelay::Nanoseconds deadline) override;
    double PassCostNs() override { return MeasureEmptyLoopNs(); }
    // Whether the last sleep was cut short by the session's descriptor.
    bool TakeWoken() { return std::exchange(woken_, false); }

   private:
    TerminalPlatform& platform_;
    bool woken_ = false;
  };
  // During a wait: takes in what the terminal sent and answers what the
  // session noted.
  void LookDuringWait();
  // Whether a wait reads input: not once it has ended, nor in the
  // background.
  bool ReadsDuringWait() const;

  WaitSleeper sleeper_{*this};
  SleepingDelay delay_{sleeper_};
  PointerDriver pointer_{mouse_, delay_, *this};
  bool waiting_ = false;  // delay loops ran since the last other call
  GameClock clock_{delay_};
  ClockSpinWatch clockSpin_;
};

}  // namespace ze
