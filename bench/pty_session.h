// The real program in a pseudo-terminal, seen from the terminal's side: its
// output as it arrives, with the moment each piece arrived; keys sent to it;
// and what the kernel knows of it (run state, processor time, peak memory).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"

namespace zebench {

class PtySession {
 public:
  PtySession() = default;
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession();

  // Starts the program with the arguments on an 80 x 25 terminal in its
  // initial (cooked) mode, as a real one is; false if it could not start.
  bool Start(const std::vector<std::string>& arguments);

  Clock::time_point started() const { return started_; }
  // When the first output arrived; only once some has.
  Clock::time_point FirstArrival() const { return arrivals_.front().second; }

  // Waits up to the timeout for output; returns the moment the first new
  // bytes arrived.
  std::optional<Clock::time_point> WaitOutput(Clock::duration timeout);

  // Waits up to the timeout until the output holds the needle (searched from
  // `from`); returns the arrival of the bytes that completed it.
  std::optional<Clock::time_point> WaitFor(std::string_view needle, std::size_t from,
                                           Clock::duration timeout);

  // Waits until the program has written nothing for `quiet` and is asleep
  // (waiting for input rather than busy): the state in which a key it is
  // sent is the next thing it acts on. False at the timeout.
  bool WaitSettled(Clock::duration quiet, Clock::duration timeout);

  void Send(std::string_view bytes);

  // Processor time the program has used so far, in seconds.
  double CpuSeconds() const;

  // The program's own peak resident memory so far (VmHWM), in KiB.
  long PeakResidentKb() const;

  // Waits for the program to end, killing it after the timeout; returns its
  // resource use and whether it ended by itself with exit code 0.
  struct Ending {
    bool exitedCleanly = false;
    rusage usage{};
  };
  Ending WaitExit(Clock::duration timeout);

  const std::string& output() const { return output_; }
  bool running() const { return pid_ > 0; }

 private:
  // Reads what arrives within the timeout; false when nothing came.
  bool ReadSome(Clock::duration timeout);
  char RunState() const;

  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point started_;
  Clock::time_point lastArrival_;
  std::string output_;
  std::vector<std::pair<std::size_t, Clock::time_point>> arrivals_;
};

}  // namespace zebench
