// The time of day for the game's clock, cheap enough to read between every two
// delay units of the calibration: a coarse clock where the system has one,
// and the local time worked out again only when the second has changed. A
// read may be given how far the game's waits are ahead of the clock (charged
// but not yet slept), so that the game's clock runs with its waits.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/platform.h"

namespace ze {

class TimeOfDayClock {
 public:
  TimeOfDay Read(std::int64_t aheadNs = 0);

 private:
  std::time_t second_ = -1;
  TimeOfDay time_;
};

}  // namespace ze
