// A program in a pseudo-terminal, seen from the terminal's side: its output
// as it arrives, with the moment each piece arrived; keys sent to it; size
// changes of the terminal; and what the kernel knows of it (run state,
// processor time, context switches, write() calls, peak memory).
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench.h"

namespace zebench {

// What the kernel has counted for a process since it began, summed over its
// threads.
struct ProcessCounters {
  double cpuSeconds = 0.0;
  // Voluntary and involuntary context switches: every time it woke up or was
  // put aside.
  std::uint64_t switches = 0;
  // write() calls and the bytes they passed.
  std::uint64_t writeCalls = 0;
  std::uint64_t writtenBytes = 0;
};

class PtySession {
 public:
  PtySession() = default;
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession();

  // The program that Start(arguments) runs: ze of this build unless set.
  static void SetProgram(const std::string& program);

  // Starts ze (or the given program) with the arguments on an 80 x 25
  // terminal in its initial (cooked) mode, as a real one is; false if it
  // could not start.
  bool Start(const std::vector<std::string>& arguments);
  bool Start(const std::string& program, const std::vector<std::string>& arguments);

  Clock::time_point started() const { return started_; }
  // When the first output arrived; only once some has.
  Clock::time_point FirstArrival() const { return arrivals_.front().second; }
  Clock::time_point LastArrival() const { return lastArrival_; }

  // Waits up to the timeout for output; returns the moment the first new
  // bytes arrived.
  std::optional<Clock::time_point> WaitOutput(Clock::duration timeout);

  // Waits up to the timeout until the output holds the needle (searched from
  // `from`); returns the arrival of the bytes that completed it. A timeout of
  // zero only looks at what has arrived.
  std::optional<Clock::time_point> WaitFor(std::string_view needle, std::size_t from,
                                           Clock::duration timeout);

  // Waits up to the timeout until the output is at least `size` bytes long;
  // returns the arrival of the bytes that made it so.
  std::optional<Clock::time_point> WaitSize(std::size_t size, Clock::duration timeout);

  // Waits until nothing has arrived for `quiet`; false at the timeout.
  bool WaitQuiet(Clock::duration quiet, Clock::duration timeout);

  // Waits until nothing has arrived for `quiet`, then for the next output:
  // the start of the next burst after a pause. Returns its arrival.
  std::optional<Clock::time_point> WaitOutputAfterQuiet(Clock::duration quiet,
                                                        Clock::duration timeout);

  // Waits until the program has written nothing for `quiet` and is asleep
  // (waiting for input rather than busy): the state in which a key it is
  // sent is the next thing it acts on, as long as it does not sleep in a
  // wait. False at the timeout.
  bool WaitSettled(Clock::duration quiet, Clock::duration timeout);

  // Takes whatever the program writes for the given time.
  void Watch(Clock::duration duration);

  void Send(std::string_view bytes);

  // Changes the terminal's size; the kernel sends SIGWINCH to the program.
  void Resize(int rows, int columns);

  // Sends the program a signal.
  void Signal(int signal);
  // Waits until the program is stopped (by SIGSTOP, say); false at the
  // timeout.
  bool WaitStopped(Clock::duration timeout);

  // Processor time the program has used so far, in seconds.
  double CpuSeconds() const;

  ProcessCounters Counters() const;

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
