// The real machine: a Unix terminal on standard input and output.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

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
  std::vector<std::string> arguments_;
};

}  // namespace ze
