// A machine for tests: input is a script of console bytes and pointer answers,
// each available from a moment of a virtual clock; the delay loop and clock
// reads advance that clock; output and driver calls are recorded in order; and
// exit is an exception, so that whole runs of the program happen in-process.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace ze {

class ScriptedPlatform : public Platform {
 public:
  // Thrown by Exit.
  struct ExitCalled {
    int code;
  };
  // Thrown by Idle when the script holds nothing more that could arrive: the
  // program would wait for the user for ever.
  struct ScriptExhausted {};

  struct Event {
    enum class Kind { Write, Driver } kind;
    std::string bytes;     // Write: the bytes of one console operation
    DriverRegisters call;  // Driver: the registers passed in
    std::uint64_t atNs;    // virtual time of the event
  };

  static constexpr std::uint64_t kSecond = 1'000'000'000;

  // --- The script ---
  // Console bytes that become readable once the virtual clock reaches atNs.
  void QueueKeys(std::string_view bytes, std::uint64_t atNs = 0);
  // One answer to a driver read (function 3), given once the virtual clock has
  // reached atNs; until then, and once the queue is empty, reads see no button
  // at the last position.
  void QueuePointer(std::uint8_t buttons, std::uint16_t y, std::uint16_t x, std::uint64_t atNs = 0);
  // The same answer repeated for `reads` reads.
  void HoldPointer(std::uint8_t buttons, std::uint16_t y, std::uint16_t x, int reads,
                   std::uint64_t atNs = 0);

  // --- The machine's settings ---
  bool refuseMemory = false;
  std::string commandLine;
  std::vector<std::string> environment;
  // The driver answers this function (0..4) with an error; -1 for none.
  int failingDriverFunction = -1;
  // Virtual cost of one delay-loop pass and of one clock read.
  std::uint64_t nsPerDelayPass = 1;
  std::uint64_t nsPerClockRead = 1000;
  // How far Idle moves the clock when nothing is due earlier.
  std::uint64_t idleNs = 10'000'000;
  // Time of day at virtual time 0, in seconds after midnight.
  std::uint32_t startSecondOfDay = 12 * 3600;

  // --- What happened ---
  std::vector<Event> events;
  bool consoleStarted = false;
  std::uint64_t nowNs = 0;
  int idleCalls = 0;
  int pointerRowUnit = 0;

  // Everything written, in order.
  std::string Output() const;
  // The driver calls made, in order.
  std::vector<DriverRegisters> DriverCalls() const;
  // Whether any scripted input is still waiting to be read.
  bool InputPending() const;

  // Runs the whole program against this platform until it exits or would wait
  // for ever; returns the exit code, or -1 for a wait for ever.
  int RunProgram();

  // --- Platform ---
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
  struct TimedByte {
    std::uint8_t byte;
    std::uint64_t atNs;
  };
  struct TimedPointer {
    DriverRegisters answer;
    std::uint64_t atNs;
  };
  std::deque<TimedByte> keys_;
  std::deque<TimedPointer> pointer_;
  DriverRegisters lastPointer_;
};

}  // namespace ze
