// The real machine: a Unix terminal on standard input and output. The game's
// Shift-JIS console bytes go out converted for the terminal's encoding; the
// terminal's keys come in as DOS console bytes, and its mouse reports feed the
// pointing-device driver. Input is read without ever waiting for the user,
// except in Idle; the end of input, or of the terminal, ends the program.
#pragma once

#include <cstddef>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/input_translation.h"
#include "platform/output_conversion.h"
#include "platform/platform.h"
#include "platform/terminal_mouse.h"

namespace ze {

class TerminalPlatform : public Platform {
 public:
  TerminalPlatform(int argc, char** argv);

  bool ObtainMemory() override;
  void StartConsole() override;
  void WriteConsole(std::string_view bytes) override;
  std::optional<std::uint8_t> ReadConsoleByte() override;
  TimeOfDay ReadTimeOfDay() override;
  void RunDelayLoop(std::uint32_t passes) override;
  DriverRegisters CallPointerDriver(const DriverRegisters& in) override;
  void SetPointerRowUnit(int rowUnit) override;
  std::vector<std::string> EnvironmentBlock() override;
  std::string CommandLine() override;
  void Idle() override;
  [[noreturn]] void Exit(int code) override;

 private:
  static constexpr std::size_t kReadSize = 4096;

  // Takes in what the terminal has sent, without waiting, except for the rest
  // of a sequence that has begun.
  void PumpInput();
  // One poll of at most timeoutMs and, if it says so, one read; true when
  // bytes arrived.
  bool ReadInput(int timeoutMs);
  void Translate(std::string_view bytes);
  void TakeMice();
  bool TranslationPending() const;
  void FlushTranslation();
  void InputOver();
  // Nothing more can come and nothing is left to read: the program ends.
  void EndIfInputOver();
  bool KeysBuffered() const { return keyPos_ < keys_.size(); }

  std::vector<std::string> arguments_;
  TerminalEncoding encoding_;
  bool inputIsTerminal_;
  InputTranslator translator_;
  OutputConverter converter_;

  std::unique_ptr<char[]> readBuffer_;
  std::string keys_;  // translated console bytes, read from keyPos_ on
  std::size_t keyPos_ = 0;
  std::vector<MouseReport> mice_;
  bool inputEnded_ = false;
  // Keys were still waiting when input ended: the first read past them says
  // "nothing waiting" once, so that an ESC looking for a second key still acts.
  bool answerLastKeys_ = false;

  MouseDriver mouse_;
  bool mouseOpen_ = false;  // between driver functions 0 and 1

  std::time_t clockSecond_ = -1;
  TimeOfDay clockTime_;
};

}  // namespace ze
