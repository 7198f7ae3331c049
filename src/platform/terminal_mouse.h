// The pointing-device driver's state for a terminal that reports the mouse in
// escape sequences: the reports that arrived, as a queue of button changes,
// and the position and buttons that a read answers, in driver units (8 per
// text column, rowUnit per text row, each report taken at the middle of its
// cell). Reads that come close together take at most one change off the
// queue each, so that a click whose press and release arrived together is
// still seen as a press, then a release; and a state taken off the queue
// stays for a moment, as a physical button stays down, so that a game that
// reads the right button and then the left within one pass still sees a quick
// left click. A read that comes after the game has paused instead answers the
// buttons as they are now, as a driver that knows only the present would: a
// click made and let go while the game was not reading is not acted on later.
// No I/O here.
#pragma once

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

  // A read after the game waited (ran a delay loop) and at least this long
  // after the read before answers the present state. The game's polling
  // loops wait at most two tenths between reads; its pauses that hold input
  // back (the computer's second, the two seconds after a result, the right
  // button's second) are a second or more.
  static constexpr std::int64_t kCatchUpMs = 500;

  // The state at the moment nowMs (a monotonic clock in milliseconds).
  // After a pause (afterWait, and kCatchUpMs since the read before, or no
  // read before), the latest state: every waiting change taken, the position
  // of the last report. Otherwise the oldest change not yet read once the
  // current one has been held for kHoldMs, else the current state. Without a
  // moment, no state is held and afterWait alone makes a pause.
  Reading Read(std::int64_t nowMs = kNoHold, bool afterWait = false);

  static constexpr std::int64_t kNoHold = INT64_MIN;

  // Whether reports are waiting that reads have not taken yet.
  bool HasPending() const { return !queue_.empty(); }

  // Lets go of every button, after the reports already waiting.
  void ReleaseAll();

  // Back to no buttons, no waiting reports and no read before, position
  // unchanged.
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
  bool hasRead_ = false;
  std::int64_t lastReadMs_ = 0;
};

}  // namespace ze
