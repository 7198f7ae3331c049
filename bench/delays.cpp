// The game's waits on the real clock, through the delay that sleeps: the
// empty loop's measurement, then CalibrateDelay, WaitSecond and WaitTenth as
// the game runs them, on a machine made of the real time of day, the real
// delay and nothing else. Each run is a fresh start (a new delay that measures
// the loop again, a new calibration), so the spread shows how far one start
// can land from another. Runs are repeated with six busy processes that the
// benchmark starts itself, since a wait must hold on a shared machine too.
//
// Processor time is the whole process's (getrusage), taken over the waits
// alone and over the calibration alone. Most of the calibration's is its own
// spin on the clock until the second turns, before it counts any unit.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>

#include "bench.h"
#include "console/clock.h"
#include "control/state.h"
#include "platform/game_clock.h"
#include "platform/sleeping_delay.h"

namespace zebench {
namespace {

constexpr int kBusyProcesses = 6;
constexpr int kTenthsPerRun = 5;
constexpr int kMeasurements = 30;
constexpr double kWaitTolerance = 0.01;      // every wait within 1 %
constexpr double kCpuSharePerSecond = 0.01;  // under 1 % of a core

// How a clock read meets the delay: through the game's clock that runs with
// the waits (the wiring the delay is made for), or the machine settles
// before it. (A plain read of the clock during a wait, which the loops no
// longer sleep in, would see none of the wait.)
enum class ClockReads { Ahead, Settled };

// The clock and the delay of the real machine, and nothing else.
class DelayMachine : public ze::Platform {
 public:
  explicit DelayMachine(ClockReads reads) : reads_(reads) {}

  bool ObtainMemory() override { return true; }
  void StartConsole() override {}
  void WriteConsole(std::string_view) override {
    delay_.Settle();
    gameClock_.EndReads();
  }
  std::optional<std::uint8_t> ReadConsoleByte() override { return std::nullopt; }
  ze::TimeOfDay ReadTimeOfDay() override {
    if (reads_ == ClockReads::Settled) delay_.Settle();
    ze::TimeOfDay time = reads_ == ClockReads::Ahead ? gameClock_.Read() : clock_.Read();
    if (spin_.SpinsOn(time.second)) ze::SleepToNextSecond([] {});
    return time;
  }
  void RunDelayLoop(std::uint32_t passes) override { RunDelayLoops(passes, 1); }
  void RunDelayLoops(std::uint32_t passes, std::uint32_t loops) override {
    spin_.Reset();
    gameClock_.EndReads();
    delay_.Run(passes, loops);
  }
  ze::DriverRegisters CallPointerDriver(const ze::DriverRegisters&) override { return {}; }
  void SetPointerRowUnit(int) override {}
  std::vector<std::string> EnvironmentBlock() override { return {}; }
  std::string CommandLine() override { return {}; }
  void Idle() override {}
  [[noreturn]] void Exit(int code) override { std::exit(code); }

  ze::SleepingDelay& Delay() { return delay_; }

 private:
  ClockReads reads_;
  ze::TimeOfDayClock clock_;
  ze::ClockSpinWatch spin_;
  ze::MonotonicSleeper sleeper_;
  ze::SleepingDelay delay_{sleeper_};
  ze::GameClock gameClock_{delay_};
};

double ProcessCpuSeconds() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(u.ru_utime) + seconds(u.ru_stime);
}

// Busy processes, one loop each, ended when this goes.
class BusyCores {
 public:
  explicit BusyCores(int count) {
    for (int i = 0; i < count; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyCores() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

 private:
  std::vector<pid_t> pids_;
};

struct Series {
  std::vector<double> seconds, tenths, counts, calibrationCpu, calibrationWall, passNs;
  double waitWall = 0.0;
  double waitCpu = 0.0;
};

Series RunSeries(const char* label, int runs, ClockReads reads) {
  Series s;
  for (int run = 0; run < runs; ++run) {
    Progress(Format("%s: run %d of %d", label, run + 1, runs));
    DelayMachine machine(reads);
    ze::SetPlatform(&machine);
    ze::programState.delayUnitsPerSecond = 0;

    double cpu = ProcessCpuSeconds();
    Clock::time_point start = Clock::now();
    ze::CalibrateDelay();
    machine.WriteConsole("");  // the title screen
    s.calibrationWall.push_back(Seconds(Clock::now() - start));
    s.calibrationCpu.push_back(ProcessCpuSeconds() - cpu);
    s.counts.push_back(ze::programState.delayUnitsPerSecond);
    s.passNs.push_back(machine.Delay().NanosecondsPerPass());

    auto timed = [&](void (*wait)()) {
      double cpuBefore = ProcessCpuSeconds();
      Clock::time_point begin = Clock::now();
      wait();
      machine.WriteConsole("");  // what the game shows when the wait is over
      double wall = Seconds(Clock::now() - begin);
      s.waitWall += wall;
      s.waitCpu += ProcessCpuSeconds() - cpuBefore;
      return wall;
    };
    s.seconds.push_back(timed(ze::WaitSecond));
    for (int i = 0; i < kTenthsPerRun; ++i) s.tenths.push_back(timed(ze::WaitTenth));
    ze::SetPlatform(nullptr);
  }
  return s;
}

Row WaitRow(const std::string& name, double nominal, const std::vector<double>& times) {
  std::vector<double> deviations;
  bool met = !times.empty();
  for (double t : times) {
    double deviation = (t - nominal) / nominal;
    deviations.push_back(deviation * 100.0);
    met = met && std::fabs(deviation) <= kWaitTolerance;
  }
  double median = Median(times);
  return {name, Format("%.4f s (%+.2f%%)", median, (median - nominal) / nominal * 100.0),
          Format("every run within 1%% of %g s", nominal), met ? Verdict::Met : Verdict::Missed,
          Format("median of %zu; %.4f .. %.4f s (%+.2f%% .. %+.2f%%)", times.size(), Min(times),
                 Max(times), Min(deviations), Max(deviations))};
}

Row CpuRow(const std::string& name, const Series& s) {
  double perSecond = s.waitWall > 0 ? s.waitCpu / s.waitWall : 0.0;
  return {
      name, Format("%.2f ms/s (%.2f%% of a core)", perSecond * 1e3, perSecond * 100.0),
      "under 1% of a core", perSecond < kCpuSharePerSecond ? Verdict::Met : Verdict::Missed,
      Format("%.3f s of processor over %.1f s of WaitSecond and WaitTenth", s.waitCpu, s.waitWall)};
}

Row CalibrationRow(const std::string& name, const Series& s) {
  return {name, Format("%.0f units/s", Median(s.counts)), "", Verdict::None,
          Format("%.0f .. %.0f; %.2f .. %.2f s, %.1f .. %.1f ms of processor each", Min(s.counts),
                 Max(s.counts), Min(s.calibrationWall), Max(s.calibrationWall),
                 Min(s.calibrationCpu) * 1e3, Max(s.calibrationCpu) * 1e3)};
}

void MeasurementRows(Table& table) {
  std::vector<double> perPass, took;
  for (int i = 0; i < kMeasurements; ++i) {
    Clock::time_point start = Clock::now();
    perPass.push_back(ze::MeasureEmptyLoopNs());
    took.push_back(Seconds(Clock::now() - start) * 1e3);
  }
  double unitUs = Median(perPass) * 5.0 * ze::kDefaultDelayConstant / 1e3;
  table.Add(
      {"Empty loop: cost of a pass", Format("%.4f ns", Median(perPass)), "", Verdict::None,
       Format("median of %d measurements; %.4f .. %.4f ns (%+.1f%% .. %+.1f%%); a "
              "DelayUnit of 2660 passes %.3f us",
              kMeasurements, Min(perPass), Max(perPass), (Min(perPass) / Median(perPass) - 1) * 100,
              (Max(perPass) / Median(perPass) - 1) * 100, unitUs)});
  table.Add({"Empty loop: time to measure", Format("%.2f ms", Median(took)), "a few ms at most",
             Max(took) <= 5.0 ? Verdict::Met : Verdict::Missed,
             Format("median; %.2f .. %.2f ms", Min(took), Max(took))});
}

}  // namespace

void RunDelayBenchmarks(const Options& options, Table& table) {
  ze::delayConstant = ze::kDefaultDelayConstant;
  MeasurementRows(table);

  Series idle = RunSeries("delays, idle", options.calibrations, ClockReads::Ahead);
  Series busy;
  {
    BusyCores cores(kBusyProcesses);
    busy = RunSeries("delays, 6 busy cores", options.calibrations, ClockReads::Ahead);
  }
  // The other way to wire the clock, for comparison: settling before every
  // clock read sleeps once per unit while calibrating.
  int fewer = std::max(1, options.calibrations / 2);
  Series settled = RunSeries("delays, settled clock reads", fewer, ClockReads::Settled);

  table.Add(WaitRow("WaitSecond after CalibrateDelay, idle", 1.0, idle.seconds));
  table.Add(WaitRow("WaitSecond after CalibrateDelay, 6 busy cores", 1.0, busy.seconds));
  table.Add(WaitRow("WaitTenth after CalibrateDelay, idle", 0.1, idle.tenths));
  table.Add(WaitRow("WaitTenth after CalibrateDelay, 6 busy cores", 0.1, busy.tenths));
  table.Add(CpuRow("CPU of the waits, idle", idle));
  table.Add(CpuRow("CPU of the waits, 6 busy cores", busy));
  table.Add(CalibrationRow("CalibrateDelay, idle", idle));
  table.Add(CalibrationRow("CalibrateDelay, 6 busy cores", busy));
  table.Add(WaitRow("WaitSecond, clock reads settled, idle", 1.0, settled.seconds));
  table.Add(CalibrationRow("CalibrateDelay, clock reads settled, idle", settled));
  table.Add({"Pass cost charged (first loop of each run)", Format("%.4f ns", Median(idle.passNs)),
             "", Verdict::None,
             Format("idle %.4f .. %.4f ns; busy %.4f .. %.4f ns", Min(idle.passNs),
                    Max(idle.passNs), Min(busy.passNs), Max(busy.passNs))});
}

}  // namespace zebench
