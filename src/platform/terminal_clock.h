// The time of day for the game's clock, cheap enough to read between every two
// delay units of the calibration: a coarse clock where the system has one,
// and the local time worked out again only when the second has changed.
#pragma once

#include <ctime>

#include "platform/platform.h"

namespace ze {

class TimeOfDayClock {
 public:
  TimeOfDay Read();

 private:
  std::time_t second_ = -1;
  TimeOfDay time_;
};

}  // namespace ze
