// The time of day for the game's clock, cheap enough to read between every two
// delay units of the calibration: a coarse clock where the system has one,
// and the time of day worked out again only when the second has changed; and
// the game's clock made of it and the delay's waits. Every machine with a
// C library's clocks shares them: Unix and the Windows console.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

#include "platform/platform.h"
#include "platform/sleeping_delay.h"

namespace ze {

// Tells a loop that reads the clock and does nothing else, waiting for its
// second to change, as the start of a calibration does: after many reads of
// the same second in a row it is better put to sleep until the next second.
// Each second is slept on at most once, so the reads after the sleep (the
// coarse clock may show the change a few milliseconds late) go on as reads.
class ClockSpinWatch {
 public:
  // Notes a read of the clock; true when the loop should sleep now.
  bool SpinsOn(std::uint8_t second);
  // Anything but a clock read happened: no loop of reads.
  void Reset() { reads_ = 0; }

 private:
  static constexpr int kSpinReads = 1000;
  std::uint8_t second_ = 0xFF;
  int reads_ = 0;
  bool slept_ = false;
};

// Sleeps until the system clock's next whole second; when a signal cuts the
// sleep short, calls onSignal and sleeps on.
void SleepToNextSecond(const std::function<void()>& onSignal);

// The time of day in Coordinated Universal Time, worked out without the C
// library's local time, which reads the time-zone file (/etc/localtime) at
// its first use. The game takes only the second from the clock, and the
// second is the local one in every zone of today, whose offsets are whole
// minutes; nothing shows or uses the hour and the minute.
class TimeOfDayClock {
 public:
  TimeOfDay Read();
  // The time at a moment of the precise clock, in nanoseconds.
  TimeOfDay ReadAt(std::int64_t realtimeNs);
  // The moment, on the precise clock, at which the second of the last read
  // began.
  std::int64_t SecondBeganNs() const;
  // How far the precise clock stands ahead of the monotonic one. Its two
  // reads are taken close together: a process preempted between them would
  // otherwise be off by as long as it waited, which on a starved machine is
  // most of a second.
  static std::int64_t RealtimeAheadOfMonotonicNs();

 private:
  TimeOfDay Of(timespec now);

  bool read_ = false;
  std::time_t second_ = 0;
  TimeOfDay time_;
};

// The game's clock beside the delay that sleeps. Read during a wait, it runs
// with the wait: what the wait has charged counts as passed, what the
// machine lost besides (a stop, a repaint, a busy moment) does not, and
// nothing is slept. A loop of reads outside a wait that sees the second turn,
// as a calibration waits for it, may see it late: the wait that follows at
// once counts from the moment it turned. So a calibration counts the units
// of a second whatever else happens while it runs.
class GameClock {
 public:
  explicit GameClock(SleepingDelay& delay) : delay_(delay) {}
  TimeOfDay Read();
  // Something other than a clock read happened: no loop of reads.
  void EndReads() { readsInARow_ = false; }

 private:
  SleepingDelay& delay_;
  TimeOfDayClock clock_;
  bool readsInARow_ = false;
  std::uint8_t lastSecond_ = 0;
  // Taken when a loop of reads sees its second turn, and at the first read
  // after anything else: the game's clock in a wait is the wait's own clock
  // moved by it, not a fresh pair of reads that a preemption could part.
  std::int64_t realtimeAhead_ = 0;
  bool realtimeAheadTaken_ = false;
};

}  // namespace ze
