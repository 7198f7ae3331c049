// Delay loops that sleep. The game counts its pauses in passes of an empty
// loop and calibrates that count against the clock; spinning through the
// passes would keep a core busy and lose time whenever the core is shared.
// Instead each loop is charged what its passes cost on this machine (the
// empty loop timed once, at the first loop) and the charge is slept off
// against the monotonic clock.
//
// The charges add up to an absolute deadline, and the loops themselves never
// sleep: what is charged is slept by Settle, which the machine calls before
// anything the user could notice, in one sleep to the deadline. So a pause is
// one wakeup, work done between its loops is taken out of it instead of being
// added, and a clock read instead goes by the wait's own clock (ClockAhead: its
// start plus its charges), so that the game's clock runs with its waits and
// the calibration counts exactly the units of a second, whatever else takes
// the machine's time. A wait (the loops between two Settles) starts from now,
// so it is never cut short by old time nor by the late end of the wait
// before. Only a chain of waits too short to sleep on their own, one unit
// between two settled clock reads, goes on from the deadline, so that a
// calibration whose clock reads are settled still counts the units of a
// second.
//
// Nothing here reads input. Before the sleep, and again whenever a signal or
// input cuts it short, a check runs that may act on what signal handlers
// noted or what the terminal sent; the sleep then goes on to the same
// deadline, unless the machine says it was stopped meanwhile (Postpone).
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>

namespace ze {

class SleepingDelay {
 public:
  using Nanoseconds = std::int64_t;

  // What the delay works against: a monotonic clock, a sleep to one of its
  // moments, and the cost of one pass of the empty loop.
  class Machine {
   public:
    virtual ~Machine() = default;
    virtual Nanoseconds Now() = 0;
    // Sleeps until Now() reaches the deadline; false when it was cut short
    // (a signal, or input to look at).
    virtual bool SleepUntil(Nanoseconds deadline) = 0;
    // Nanoseconds one pass of the empty loop takes; asked once.
    virtual double PassCostNs() = 0;
  };

  // A wait that charged less than this is short: the next one continues
  // from its deadline if it begins within kGapNs of the end of its Settle.
  // Every other wait starts from now.
  static constexpr Nanoseconds kShortWaitNs = 1'000'000;
  static constexpr Nanoseconds kGapNs = 1'000'000;
  explicit SleepingDelay(Machine& machine) : machine_(machine) {}

  // `loops` delay loops of `passes` passes each, one after another: only
  // charged, never slept here, so a run of them costs what one costs.
  void Run(std::uint32_t passes, std::uint32_t loops = 1) {
    if (passes == 0 || loops == 0) return;
    if (starting_) Begin();
    // Beyond any wait anyone sits through: kept from overflowing the sum
    // and the nanoseconds it is charged as.
    const std::uint64_t more = static_cast<std::uint64_t>(passes) * loops;
    pendingPasses_ = more < kMostPasses - pendingPasses_ ? pendingPasses_ + more : kMostPasses;
  }

  // Sleeps what is still owed, so that the wait ends now. Does nothing when
  // called from the signal check.
  void Settle();

  // The machine was stopped for stoppedNs, up to the moment stopEnded (a
  // stop from outside, then a continue): the wait ends later by as much of
  // that as fell within it, so that what was left of it is still waited
  // after the continue. Outside a wait, nothing.
  void Postpone(Nanoseconds stoppedNs, Nanoseconds stopEnded) {
    if (starting_) return;
    const Nanoseconds within = std::min(stoppedNs, stopEnded - begunAt_);
    if (within > 0) deadline_ += within;
  }

  // How far the waits are ahead of the clock: charged, not yet slept. 0, and
  // no clock read, outside a wait.
  Nanoseconds Owed();

  // How far the game's clock stands from the monotonic clock during a wait:
  // the wait's start plus what it has charged, less now. Ahead while the
  // charge is not yet slept, behind when the machine has lost time that no
  // loop charged (a stop, a busy machine, work done between loops), so that
  // the game's clock runs with its waits and a calibration counts the units
  // of a second whatever else takes the machine's time. 0, and no clock
  // read, outside a wait.
  Nanoseconds ClockAhead();
  // The same clock as a moment of the monotonic clock (its start plus what
  // the wait has charged), read without reading the monotonic clock. 0
  // outside a wait.
  Nanoseconds ClockTime() const;

  // The next wait, if it begins before the next Settle, starts its clock at
  // this moment of the monotonic clock rather than at its own start: the
  // moment a second turned, which a loop of clock reads noticed late.
  void StartClockAt(Nanoseconds moment) {
    clockStartAt_ = moment;
    clockStartGiven_ = true;
  }

  // Whether a wait is in progress: loops ran since the last Settle.
  bool Waiting() const { return !starting_; }

  // Called before every sleep and after one was cut short, before the sleep
  // goes on; it may read input and repaint the screen (Settle does nothing
  // while it runs).
  void SetSignalCheck(std::function<void()> check) { signalCheck_ = std::move(check); }

  // Called as each wait ends, once Settle has slept it off, with how long
  // the wait lasted by its own clock (what it charged, and any time lost
  // that it did not make up); it may read input, as the signal check may.
  void SetWaitEndCheck(std::function<void(Nanoseconds lasted)> check) {
    waitEndCheck_ = std::move(check);
  }

  // The cost charged for one pass; 0 until the first loop measured it.
  double NanosecondsPerPass() const { return nsPerPass_; }

 private:
  // 2^52 passes: years at any pass cost a machine measures.
  static constexpr std::uint64_t kMostPasses = std::uint64_t{1} << 52;

  void Begin();
  // Moves the pending passes onto the deadline.
  void Charge();
  void SleepToDeadline();
  // Runs a check with Settle turned off meanwhile.
  template <typename Check>
  void RunCheck(Check&& check);

  Machine& machine_;
  std::function<void()> signalCheck_;
  std::function<void(Nanoseconds)> waitEndCheck_;
  double nsPerPass_ = 0.0;
  bool measured_ = false;
  // The deadline lies in the past and nothing has been charged since the
  // last Settle: the next loop begins a wait.
  bool starting_ = true;
  bool inCheck_ = false;
  Nanoseconds deadline_ = 0;
  // Charged, not yet on the deadline: passes, and the part of a nanosecond
  // that did not make a whole one.
  std::uint64_t pendingPasses_ = 0;
  double fractionNs_ = 0.0;
  Nanoseconds waitStart_ = 0;  // the deadline when the wait began
  Nanoseconds begunAt_ = 0;    // the clock when it began
  // The game's clock: the wait's start plus what it charged, whatever the
  // deadline was postponed by.
  Nanoseconds clock_ = 0;
  Nanoseconds clockStartAt_ = 0;
  bool clockStartGiven_ = false;
  bool shortWait_ = false;  // the last wait settled charged less than kShortWaitNs
  Nanoseconds settledAt_ = 0;
};

// The empty loop itself: `passes` iterations that the optimiser keeps.
void RunEmptyLoop(std::uint32_t passes);

// Times the empty loop: runs long enough that the clock's resolution does not
// matter, the fastest of several, since anything that disturbs a run only
// lengthens it. Takes about a millisecond.
double MeasureEmptyLoopNs();

// The real machine: CLOCK_MONOTONIC, an absolute sleep on it, and the
// measured empty loop.
class MonotonicSleeper : public SleepingDelay::Machine {
 public:
  SleepingDelay::Nanoseconds Now() override;
  bool SleepUntil(SleepingDelay::Nanoseconds deadline) override;
  double PassCostNs() override { return MeasureEmptyLoopNs(); }
};

}  // namespace ze
