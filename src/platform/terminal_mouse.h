// The pointing-device driver's state for a terminal that reports the mouse in
// escape sequences: the reports that arrived, as a queue of button changes,
// and the position and buttons that a read answers, in driver units (8 per
// text column, rowUnit per text row, each report taken at the middle of its
// cell). Reads that come close together take at most one change off the
// queue each, so that a click whose press and release arrived together is
// still seen as a press, then a release; and a state taken off the queue
// stays for a moment, as a physical button stays down, so that a game that
// reads the right button and then the left within one pass still sees a quick
// left click. When the game ends a pause in which it read nothing, CatchUp
// takes every change that came during it at once, as a driver that knows only
// the present would: a click made and let go while the game was not reading
// is not acted on later, and one made once it listens again is.
// No I/O here.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>

#include "platform/input_translation.h"

namespace ze {

class MouseDriver {
 public:
  struct Reading {
    std::uint8_t buttons;  // 1 left, 2 right, 3 both, 0 none
    std::uint16_t vertical;
    std::uint16_t horizontal;
  };

  static constexpr int kDefaultRowUnit = 16;

  void SetRowUnit(int rowUnit);

  // Takes one report from the terminal. Middle button and wheel are ignored.
  void Report(const MouseReport& report);

  // Puts the pointer at a position, which reads give until a report moves it.
  void SetPosition(std::uint16_t vertical, std::uint16_t horizontal);

  // The least time, in milliseconds, that a state taken off the queue stays
  // before the next change is taken.
  static constexpr std::int64_t kHoldMs = 30;

  // The state at the moment nowMs (a monotonic clock in milliseconds): the
  // oldest change not yet read once the current one has been held for
  // kHoldMs, else the current state. Without a moment, no state is held.
  Reading Read(std::int64_t nowMs = kNoHold);

  static constexpr std::int64_t kNoHold = INT64_MIN;

  // Takes every waiting change at once: the latest buttons, at the position
  // of the last report, are what the next read answers.
  void CatchUp();

  // How long, from nowMs, until a read takes the next waiting change: 0 when
  // it would take it now.
  std::int64_t MillisecondsUntilNextChange(std::int64_t nowMs) const {
    return holding_ ? std::max<std::int64_t>(0, currentSinceMs_ + kHoldMs - nowMs) : 0;
  }

  // Whether reports are waiting that reads have not taken yet.
  bool HasPending() const { return !queue_.empty(); }

  // Lets go of every button, after the reports already waiting.
  void ReleaseAll();

  // Back to no buttons and no waiting reports, position unchanged.
  void Reset();

 private:
  struct Entry {
    std::uint8_t buttons;
    int column;
    int row;
    bool motionOnly;  // the same buttons as the entry before, only moved
  };

  // Reports held before reads take them; beyond this many the oldest go.
  static constexpr std::size_t kQueueLimit = 1024;

  std::uint8_t LatestButtons() const;

  std::deque<Entry> queue_;
  int rowUnit_ = kDefaultRowUnit;
  Reading current_{0, 0, 0};
  std::int64_t currentSinceMs_ = 0;
  bool holding_ = false;
};

}  // namespace ze
