/*
 * Plays a scripted user and a virtual clock to the program. Queueing calls add numbered steps to
 * script_ and put their bytes or pointer states in deques; the Platform calls hand out the front
 * entry once nowNs has reached its time. Using up a step goes through Take, which can start the
 * timer of the step after it. Each cost in time goes through Advance, which enforces the limit,
 * and a run that cannot go on is ended by an exception that RunProgram turns into a code.
 */
#include "support/scripted_platform.h"

#include <algorithm>

#include "control/main_loop.h"

namespace ze {

// script_ and steps grow together, so the number returned indexes both. A relative step whose
// predecessor is still untaken gets kNotYet, and Take fills in its time later.
std::size_t ScriptedPlatform::AddStep(bool relative, std::uint64_t ns) {
  Step step{relative, relative ? ns : 0, relative ? kNotYet : ns};
  // A relative step with nothing before it still to be taken up starts now.
  if (relative && (script_.empty() || steps.back().taken)) step.atNs = nowNs + ns;
  script_.push_back(step);
  steps.emplace_back();
  return script_.size() - 1;
}

// Anchors only the step directly behind: if the last byte of a step is read at 30 ms and the next
// was queued 5 ms after it, that one falls due at 35 ms.
void ScriptedPlatform::Take(std::size_t step) {
  steps[step] = {true, nowNs, events.size()};
  idleWithoutProgress_ = 0;
  std::size_t next = step + 1;
  if (next < script_.size() && script_[next].relative && script_[next].atNs == kNotYet) {
    script_[next].atNs = nowNs + script_[next].afterNs;
  }
}

// kNotYet is the largest 64-bit value, so a step not yet anchored compares as lying in the future.
bool ScriptedPlatform::Due(std::size_t step) const {
  return script_[step].atNs <= nowNs;
}

// Reaching timeLimitNs exactly is still allowed; one nanosecond more throws. An advance of 0
// leaves the count of fruitless idles standing, which WaitForInput relies on.
void ScriptedPlatform::Advance(std::uint64_t ns) {
  nowNs += ns;
  if (ns > 0) idleWithoutProgress_ = 0;
  if (nowNs > timeLimitNs) throw TimeLimitReached{};
}

void ScriptedPlatform::Record(Event event) {
  events.push_back(std::move(event));
  if (onEvent) onEvent(events.back());
}

std::size_t ScriptedPlatform::QueueKeys(std::string_view bytes, std::uint64_t atNs) {
  std::size_t step = AddStep(false, atNs);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Only the last byte carries the mark that makes ReadConsoleByte call Take, so a half-read
    // string does not start the next step's delay.
    keys_.push_back({static_cast<std::uint8_t>(bytes[i]), step, i + 1 == bytes.size()});
  }
  return step;
}

std::size_t ScriptedPlatform::TypeAfter(std::string_view bytes, std::uint64_t afterNs) {
  std::size_t step = AddStep(true, afterNs);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    keys_.push_back({static_cast<std::uint8_t>(bytes[i]), step, i + 1 == bytes.size()});
  }
  return step;
}

std::size_t ScriptedPlatform::SetPointer(std::uint8_t buttons, std::uint16_t y, std::uint16_t x,
                                         std::uint64_t atNs) {
  std::size_t step = AddStep(false, atNs);
  pointerStates_.push_back({{.ah = 0, .al = 0, .ch = buttons, .bx = y, .dx = x}, step});
  return step;
}

std::size_t ScriptedPlatform::PointerAfter(std::uint8_t buttons, std::uint16_t y, std::uint16_t x,
                                           std::uint64_t afterNs) {
  std::size_t step = AddStep(true, afterNs);
  pointerStates_.push_back({{.ah = 0, .al = 0, .ch = buttons, .bx = y, .dx = x}, step});
  return step;
}

void ScriptedPlatform::QueuePointer(std::uint8_t buttons, std::uint16_t y, std::uint16_t x,
                                    std::uint64_t atNs) {
  // Not a step: it has no number, and using it up anchors nothing.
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
  return !keys_.empty() || !pointer_.empty() || !pointerStates_.empty();
}

int ScriptedPlatform::RunProgram() {
  SetPlatform(this);
  int code = -1;
  try {
    // The qualifier selects the free function; the bare name would call this member again.
    ze::RunProgram();
  } catch (const ExitCalled& exit) {
    code = exit.code;
  } catch (const ScriptExhausted&) {
    code = -1;
  } catch (const TimeLimitReached&) {
    code = kTimeLimitExit;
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
  Record({Event::Kind::Write, std::string(bytes), {}, nowNs});
}

std::optional<std::uint8_t> ScriptedPlatform::ReadConsoleByte() {
  if (keys_.empty() || !Due(keys_.front().step)) {
    // A loop that polls again and again without yielding is waiting for the
    // user all the same.
    tightEmptyReads_ = nowNs - lastEmptyReadNs_ < kTightPollNs ? tightEmptyReads_ + 1 : 0;
    lastEmptyReadNs_ = nowNs;
    if (tightEmptyReads_ > 1000) {
      tightEmptyReads_ = 0;
      WaitForInput();
    }
    return std::nullopt;
  }
  tightEmptyReads_ = 0;
  TimedByte b = keys_.front();
  keys_.pop_front();
  if (b.lastOfStep) Take(b.step);
  return b.byte;
}

TimeOfDay ScriptedPlatform::ReadTimeOfDay() {
  ++clockReads;
  Advance(nsPerClockRead);
  // Wraps at midnight. Starting at 43200 with 3661 s elapsed gives 46861, which is 13:01:01.
  std::uint64_t seconds = (startSecondOfDay + nowNs / kSecond) % 86400;
  return {static_cast<std::uint8_t>(seconds / 3600), static_cast<std::uint8_t>(seconds / 60 % 60),
          static_cast<std::uint8_t>(seconds % 60)};
}

void ScriptedPlatform::RunDelayLoop(std::uint32_t passes) {
  ++delayLoopCalls;
  Advance(passes * nsPerDelayPass);
}

void ScriptedPlatform::RunDelayLoops(std::uint32_t passes, std::uint32_t loops) {
  ++delayLoopCalls;
  // Widened before multiplying, since passes times loops can exceed 32 bits.
  Advance(static_cast<std::uint64_t>(passes) * loops * nsPerDelayPass);
}

DriverRegisters ScriptedPlatform::CallPointerDriver(const DriverRegisters& in) {
  Record({Event::Kind::Driver, {}, in, nowNs});
  Advance(nsPerDriverCall);
  DriverRegisters out;
  if (in.ah == 3) {
    if (!pointer_.empty() && pointer_.front().atNs <= nowNs) {
      lastPointer_ = pointer_.front().answer;
      pointer_.pop_front();
    } else {
      bool changed = false;
      // Takes every state now due and keeps the latest, so a press and release both due between
      // two reads show only the release.
      while (!pointerStates_.empty() && Due(pointerStates_.front().step)) {
        pointerState_ = pointerStates_.front().answer;
        // Copied out because pop_front destroys the entry.
        std::size_t step = pointerStates_.front().step;
        pointerStates_.pop_front();
        Take(step);
        changed = true;
      }
      if (changed || pointerStateSet_) {
        pointerStateSet_ = true;
        lastPointer_ = pointerState_;
      } else {
        // Keeps the position of the last queued answer but releases its buttons.
        lastPointer_.ch = 0;
      }
    }
    // A button held with nothing scheduled to change it, read again and again
    // without pause: the program would spin for ever.
    bool frozen = lastPointer_.ch != 0 && pointer_.empty() && pointerStates_.empty();
    spinningReads_ = frozen ? spinningReads_ + 1 : 0;
    if (spinningReads_ > 1'000'000) throw ScriptExhausted{};
    out = lastPointer_;
  }
  // Set last, so a failing function 3 still uses up scripted input.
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
  WaitForInput();
}

void ScriptedPlatform::WaitForInput() {
  // Runs first so that input queued by the callback counts in the search below.
  if (onIdle) onIdle();
  std::uint64_t due = kNotYet;
  if (!keys_.empty()) due = script_[keys_.front().step].atNs;
  if (!pointer_.empty()) due = std::min(due, pointer_.front().atNs);
  if (!pointerStates_.empty()) due = std::min(due, script_[pointerStates_.front().step].atNs);
  // Nothing more can arrive, or what is due is never looked at: the program
  // would wait for ever.
  if (due == kNotYet) throw ScriptExhausted{};
  // Input that is due but unread stops the clock here; the 1001st such wait in a row gives up.
  if (due <= nowNs && ++idleWithoutProgress_ > 1000) throw ScriptExhausted{};
  // Moves to the due time but at most idleNs ahead, and never back: a key due at 25 ms is reached
  // through 10, 20 and 25 ms.
  Advance(std::max(nowNs, std::min(due, nowNs + idleNs)) - nowNs);
}

void ScriptedPlatform::Exit(int code) {
  throw ExitCalled{code};
}

}  // namespace ze
