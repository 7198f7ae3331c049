/*
 * Plays a scripted user against the program on a virtual clock, nowNs, which clock reads, delay
 * loops and Idle move forward. Only the front of each input queue is looked at, so entries come
 * out in the order queued and a later time at the front holds back those behind it. Writes and
 * driver calls share one event list, which Output and DriverCalls filter. Exit and Idle leave the
 * program by exceptions that RunProgram turns into its result.
 */
#include "platform/scripted_platform.h"

#include <algorithm>
#include <limits>

#include "control/main_loop.h"

namespace ze {

void ScriptedPlatform::QueueKeys(std::string_view bytes, std::uint64_t atNs) {
  for (char c : bytes) keys_.push_back({static_cast<std::uint8_t>(c), atNs});
}

void ScriptedPlatform::QueuePointer(std::uint8_t buttons, std::uint16_t y, std::uint16_t x,
                                    std::uint64_t atNs) {
  pointer_.push_back({{.ah = 0, .al = 0, .ch = buttons, .bx = y, .dx = x}, atNs});
}

void ScriptedPlatform::HoldPointer(std::uint8_t buttons, std::uint16_t y, std::uint16_t x,
                                   int reads, std::uint64_t atNs) {
  for (int i = 0; i < reads; ++i) QueuePointer(buttons, y, x, atNs);
}

std::string ScriptedPlatform::Output() const {
  std::string out;
  for (const Event& e : events) {
    if (e.kind == Event::Kind::Write) out += e.bytes;
  }
  return out;
}

std::vector<DriverRegisters> ScriptedPlatform::DriverCalls() const {
  std::vector<DriverRegisters> calls;
  for (const Event& e : events) {
    if (e.kind == Event::Kind::Driver) calls.push_back(e.call);
  }
  return calls;
}

bool ScriptedPlatform::InputPending() const {
  return !keys_.empty() || !pointer_.empty();
}

int ScriptedPlatform::RunProgram() {
  SetPlatform(this);
  // Stays -1 as well when the program returns without calling Exit.
  int code = -1;
  try {
    // The qualifier matters: a bare RunProgram would name this member and recurse.
    ze::RunProgram();
  } catch (const ExitCalled& exit) {
    code = exit.code;
  } catch (const ScriptExhausted&) {
    code = -1;
  }
  SetPlatform(nullptr);
  return code;
}

bool ScriptedPlatform::ObtainMemory() {
  return !refuseMemory;
}

void ScriptedPlatform::StartConsole() {
  consoleStarted = true;
}

void ScriptedPlatform::WriteConsole(std::string_view bytes) {
  events.push_back({Event::Kind::Write, std::string(bytes), {}, nowNs});
}

std::optional<std::uint8_t> ScriptedPlatform::ReadConsoleByte() {
  if (keys_.empty() || keys_.front().atNs > nowNs) return std::nullopt;
  std::uint8_t b = keys_.front().byte;
  keys_.pop_front();
  return b;
}

TimeOfDay ScriptedPlatform::ReadTimeOfDay() {
  // Charged before the time is worked out, so a loop that only polls the clock still gets ahead.
  nowNs += nsPerClockRead;
  // Wraps at midnight. With the default start of 43200 and nowNs at 1.5 seconds this gives 43201,
  // read as 12:00:01.
  std::uint64_t seconds = (startSecondOfDay + nowNs / kSecond) % 86400;
  return {static_cast<std::uint8_t>(seconds / 3600), static_cast<std::uint8_t>(seconds / 60 % 60),
          static_cast<std::uint8_t>(seconds % 60)};
}

void ScriptedPlatform::RunDelayLoop(std::uint32_t passes) {
  nowNs += passes * nsPerDelayPass;
}

DriverRegisters ScriptedPlatform::CallPointerDriver(const DriverRegisters& in) {
  events.push_back({Event::Kind::Driver, {}, in, nowNs});
  DriverRegisters out;
  if (in.ah == 3) {
    if (!pointer_.empty() && pointer_.front().atNs <= nowNs) {
      lastPointer_ = pointer_.front().answer;
      pointer_.pop_front();
    } else {
      lastPointer_.ch = 0;
    }
    out = lastPointer_;
  }
  // Set last, so a failing function 3 still uses up a due answer and returns its buttons and
  // position.
  out.ah = (failingDriverFunction == in.ah) ? 1 : 0;
  return out;
}

void ScriptedPlatform::SetPointerRowUnit(int rowUnit) {
  pointerRowUnit = rowUnit;
}

std::vector<std::string> ScriptedPlatform::EnvironmentBlock() {
  return environment;
}

std::string ScriptedPlatform::CommandLine() {
  return commandLine;
}

void ScriptedPlatform::Idle() {
  ++idleCalls;
  // Input not yet due counts as pending, so only empty queues end the run.
  if (!InputPending()) throw ScriptExhausted{};
  std::uint64_t due = std::numeric_limits<std::uint64_t>::max();
  if (!keys_.empty()) due = keys_.front().atNs;
  if (!pointer_.empty()) due = std::min(due, pointer_.front().atNs);
  // Stops at the earliest due input but never steps back. From 0 with a 10 ms idle step, a key due
  // at 4 ms moves the clock to 4 ms, one due at 50 ms to 10 ms.
  nowNs = std::max(nowNs, std::min(due, nowNs + idleNs));
}

void ScriptedPlatform::Exit(int code) {
  throw ExitCalled{code};
}

}  // namespace ze
