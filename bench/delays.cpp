// The game's busy waits after a real calibration: the real terminal machine's
// clock and delay loop, calibrated as at the program's first start, then
// WaitSecond and WaitTenth timed against the steady clock. Each calibration is
// a fresh start, so the spread shows how far one run can land from another.
//
// A busy wait is only as good as the processor it gets: a run in which the
// benchmark lost the processor to another task, during its calibration or
// during the wait, is counted as disturbed, and the verdict is taken on the
// other runs. What this cannot see is a processor that stayed but ran slower
// (a busy sibling core, a changed clock speed, a virtual machine's host), so
// the figures hold for an idle machine only.

#include <time.h>

#include <cmath>

#include "bench.h"
#include "console/clock.h"
#include "control/state.h"
#include "platform/terminal_platform.h"

namespace zebench {
namespace {

constexpr int kTenthsPerCalibration = 5;
// Below this share of the wall time on the processor, a run was disturbed.
constexpr double kUndisturbedShare = 0.995;

double ThreadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Timed {
  double seconds;
  bool undisturbed;
};

Timed TimeWait(void (*wait)()) {
  double cpuStart = ThreadCpuSeconds();
  Clock::time_point start = Clock::now();
  wait();
  double wall = Seconds(Clock::now() - start);
  return {wall, ThreadCpuSeconds() - cpuStart >= kUndisturbedShare * wall};
}

Row WaitRow(const char* name, double nominal, const std::vector<Timed>& runs) {
  std::vector<double> times, deviations;
  bool met = true;
  int undisturbed = 0;
  for (const Timed& r : runs) {
    double deviation = (r.seconds - nominal) / nominal * 100.0;
    times.push_back(r.seconds);
    deviations.push_back(deviation);
    if (r.undisturbed) {
      ++undisturbed;
      met = met && std::fabs(deviation) <= 3.0;
    }
  }
  double median = Median(times);
  return {name, Format("%.4f s (%+.2f%%)", median, (median - nominal) / nominal * 100.0),
          Format("within 3%% of %g s", nominal),
          undisturbed == 0 ? Verdict::None
          : met            ? Verdict::Met
                           : Verdict::Missed,
          Format("median of %zu; deviation %+.2f%% .. %+.2f%%; %d undisturbed%s", times.size(),
                 Min(deviations), Max(deviations), undisturbed,
                 undisturbed == 0 ? " (machine busy: no verdict)" : "")};
}

}  // namespace

void RunDelayBenchmarks(const Options& options, Table& table) {
  char name[] = "ze";
  char* argv[] = {name, nullptr};
  ze::TerminalPlatform platform(1, argv);
  ze::SetPlatform(&platform);
  ze::ReadDelayConstant();

  std::vector<double> counts, calibrationTimes;
  std::vector<Timed> seconds, tenths;
  for (int run = 0; run < options.calibrations; ++run) {
    Progress(Format("calibration %d of %d", run + 1, options.calibrations));
    ze::programState.delayUnitsPerSecond = 0;
    Timed calibration = TimeWait(ze::CalibrateDelay);
    calibrationTimes.push_back(calibration.seconds);
    counts.push_back(ze::programState.delayUnitsPerSecond);
    // A wait built on a disturbed calibration is short however it ran itself.
    Timed second = TimeWait(ze::WaitSecond);
    second.undisturbed = second.undisturbed && calibration.undisturbed;
    seconds.push_back(second);
    for (int i = 0; i < kTenthsPerCalibration; ++i) {
      Timed tenth = TimeWait(ze::WaitTenth);
      tenth.undisturbed = tenth.undisturbed && calibration.undisturbed;
      tenths.push_back(tenth);
    }
  }
  ze::SetPlatform(nullptr);

  table.Add(WaitRow("WaitSecond after CalibrateDelay", 1.0, seconds));
  table.Add(WaitRow("WaitTenth after CalibrateDelay", 0.1, tenths));
  table.Add({"CalibrateDelay: delayUnitsPerSecond", Format("%.0f", Median(counts)), "",
             Verdict::None,
             Format("delayConstant %d; %.0f .. %.0f over %zu calibrations of %.2f .. %.2f s",
                    ze::delayConstant, Min(counts), Max(counts), counts.size(),
                    Min(calibrationTimes), Max(calibrationTimes))});
}

}  // namespace zebench
