// A machine for tests: input is a script of console bytes and pointer answers,
// each available from a moment of a virtual clock; the delay loop, clock reads
// and driver calls advance that clock; output and driver calls are recorded in
// order; and exit is an exception, so that whole runs of the program happen
// in-process.
//
// The script is a list of steps in the order they were queued. A step is
// either console bytes or a pointer state (buttons held at a position). A step
// with an absolute time is available from that time; a step queued with a
// delay "after" is available that long after the step before it was taken up
// by the program (for bytes, when its last byte was read; for a pointer state,
// when a driver read first saw it), which is how a user reacts to the screen.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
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
  // Thrown when the virtual clock passes timeLimitNs: the program runs on by
  // itself (a demonstration without input, for instance).
  struct TimeLimitReached {};

  struct Event {
    enum class Kind { Write, Driver } kind;
    std::string bytes;     // Write: the bytes of one console operation
    DriverRegisters call;  // Driver: the registers passed in
    std::uint64_t atNs;    // virtual time of the event
  };

  // What became of one step of the script.
  struct StepRecord {
    bool taken = false;
    std::uint64_t takenNs = 0;   // virtual time it was taken up
    std::size_t takenEvent = 0;  // number of events recorded before it was taken up
  };

  static constexpr std::uint64_t kSecond = 1'000'000'000;
  static constexpr int kTimeLimitExit = -2;

  // --- The script ---
  // Console bytes that become readable once the virtual clock reaches atNs.
  // Returns the step's number.
  std::size_t QueueKeys(std::string_view bytes, std::uint64_t atNs = 0);
  // Console bytes typed `afterNs` after the previous step was taken up.
  std::size_t TypeAfter(std::string_view bytes, std::uint64_t afterNs);
  // The pointer from atNs on (or from `afterNs` after the previous step was
  // taken up): buttons held (0 none, 1 left, 2 right, 3 both) at the position.
  // Reads see the latest state that is due; before the first, no button at 0, 0.
  std::size_t SetPointer(std::uint8_t buttons, std::uint16_t y, std::uint16_t x,
                         std::uint64_t atNs);
  std::size_t PointerAfter(std::uint8_t buttons, std::uint16_t y, std::uint16_t x,
                           std::uint64_t afterNs);
  // One answer to a driver read (function 3), given once the virtual clock has
  // reached atNs; until then, and once the queue is empty, reads see the
  // pointer state above (no button at the last position if none was set).
  // These answers take precedence over the pointer states.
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
  // Virtual cost of one delay-loop pass, of one clock read and of one driver call.
  std::uint64_t nsPerDelayPass = 1;
  std::uint64_t nsPerClockRead = 1000;
  std::uint64_t nsPerDriverCall = 1000;
  // How far Idle moves the clock when nothing is due earlier.
  std::uint64_t idleNs = 10'000'000;
  // Time of day at virtual time 0, in seconds after midnight.
  std::uint32_t startSecondOfDay = 12 * 3600;
  // The run ends with TimeLimitReached once the clock passes this.
  std::uint64_t timeLimitNs = 3600 * kSecond;
  // Called whenever the program waits for the user (every Idle, and a long run
  // of empty console reads at one moment), before the script is consulted: a
  // test may queue input there, as a user answering what the screen shows.
  std::function<void()> onIdle;
  // Called after every event is recorded.
  std::function<void(const Event&)> onEvent;

  // --- What happened ---
  std::vector<Event> events;
  std::vector<StepRecord> steps;
  bool consoleStarted = false;
  std::uint64_t nowNs = 0;
  int idleCalls = 0;
  std::uint64_t clockReads = 0;
  // Calls of RunDelayLoop and RunDelayLoops.
  std::uint64_t delayLoopCalls = 0;
  int pointerRowUnit = 0;

  // Everything written, in order.
  std::string Output() const;
  // The driver calls made, in order.
  std::vector<DriverRegisters> DriverCalls() const;
  // Whether any scripted input is still waiting to be read.
  bool InputPending() const;

  // Runs the whole program against this platform until it exits or would wait
  // for ever; returns the exit code, -1 for a wait for ever, or
  // kTimeLimitExit when the clock passed timeLimitNs.
  int RunProgram();

  // --- Platform ---
  bool ObtainMemory() override;
  void StartConsole() override;
  void WriteConsole(std::string_view bytes) override;
  std::optional<std::uint8_t> ReadConsoleByte() override;
  TimeOfDay ReadTimeOfDay() override;
  void RunDelayLoop(std::uint32_t passes) override;
  void RunDelayLoops(std::uint32_t passes, std::uint32_t loops) override;
  DriverRegisters CallPointerDriver(const DriverRegisters& in) override;
  void SetPointerRowUnit(int rowUnit) override;
  std::vector<std::string> EnvironmentBlock() override;
  std::string CommandLine() override;
  void Idle() override;
  [[noreturn]] void Exit(int code) override;

 private:
  static constexpr std::uint64_t kNotYet = std::numeric_limits<std::uint64_t>::max();
  // Empty console reads closer together than this come from a polling loop.
  static constexpr std::uint64_t kTightPollNs = 1'000'000;

  struct Step {
    bool relative;
    std::uint64_t afterNs;
    std::uint64_t atNs;  // kNotYet until a relative step is anchored
  };
  struct TimedByte {
    std::uint8_t byte;
    std::size_t step;
    bool lastOfStep;
  };
  struct PointerState {
    DriverRegisters answer;
    std::size_t step;
  };
  struct TimedPointer {
    DriverRegisters answer;
    std::uint64_t atNs;
  };

  std::size_t AddStep(bool relative, std::uint64_t ns);
  void Take(std::size_t step);
  bool Due(std::size_t step) const;
  void Advance(std::uint64_t ns);
  // Moves the clock on to the next input that is due, as a user's pause.
  void WaitForInput();
  void Record(Event event);

  std::vector<Step> script_;
  std::deque<TimedByte> keys_;
  std::deque<PointerState> pointerStates_;
  std::deque<TimedPointer> pointer_;
  DriverRegisters pointerState_;
  DriverRegisters lastPointer_;
  bool pointerStateSet_ = false;
  int idleWithoutProgress_ = 0;
  int spinningReads_ = 0;
  int tightEmptyReads_ = 0;
  std::uint64_t lastEmptyReadNs_ = 0;
};

}  // namespace ze
