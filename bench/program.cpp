// The real program in a pseudo-terminal: how soon it shows its title screen,
// how much memory it takes, how little processor it uses while it waits for
// the user, and how soon a key's answer reaches the terminal. Every key is
// sent only once the program has settled (quiet and asleep in its input
// loop), so that no key falls into a DrainKeys and each timing starts where
// the program is ready for it.

#include <sys/resource.h>

#include "bench.h"
#include "pty_session.h"

namespace zebench {
namespace {

using std::chrono::milliseconds;

// A small /L count: no calibration, and the computer's one-second pause is
// over in microseconds, so that the runs spend their time where they measure.
const std::vector<std::string> kArguments = {"/L10"};
constexpr milliseconds kQuiet{30};
constexpr milliseconds kSettleLimit{3000};
constexpr const char* kEscape = "\x1b";

double Ms(Clock::duration d) {
  return Seconds(d) * 1e3;
}

std::string Spread(const std::vector<double>& v, const char* unit) {
  return Format("median of %zu; %.3f .. %.3f %s", v.size(), Min(v), Max(v), unit);
}

Row BelowRow(const std::string& measure, const std::vector<double>& values, double limit,
             const char* unit, const std::string& detail) {
  if (values.empty())
    return {measure, "not measured", Format("< %g %s", limit, unit), Verdict::Missed, detail};
  double median = Median(values);
  return {measure, Format("%.3f %s", median, unit), Format("< %g %s", limit, unit),
          median < limit ? Verdict::Met : Verdict::Missed, detail};
}

// Start to the title screen, and the program's peak memory, over fresh runs
// that each end by ESC on the settings screen.
void MeasureStart(const Options& options, Table& table) {
  std::vector<double> toTitle, toFirstByte, ownPeakMb;
  int cleanExits = 0;
  for (int run = 0; run < options.startRuns; ++run) {
    if (run % 10 == 0) Progress(Format("start run %d of %d", run + 1, options.startRuns));
    PtySession s;
    if (!s.Start(kArguments)) break;
    std::optional<Clock::time_point> title = s.WaitFor("\x1b[2J", 0, milliseconds(2000));
    if (title) {
      toTitle.push_back(Ms(*title - s.started()));
      toFirstByte.push_back(Ms(s.FirstArrival() - s.started()));
    }
    if (s.WaitSettled(kQuiet, kSettleLimit))
      ownPeakMb.push_back(static_cast<double>(s.PeakResidentKb()) / 1024.0);
    s.Send(kEscape);
    // Once ESC has failed to end the program, the later runs do not wait long for it.
    milliseconds exitLimit = (run > 0 && cleanExits == 0) ? milliseconds(200) : milliseconds(1500);
    if (s.WaitExit(exitLimit).exitedCleanly) ++cleanExits;
  }
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  double peakMb = static_cast<double>(children.ru_maxrss) / 1024.0;

  table.Add(BelowRow(
      "Start to first byte of title screen (/L10)", toTitle, 10.0, "ms",
      Spread(toTitle, "ms") + Format("; first byte of any output %.3f ms", Median(toFirstByte))));
  table.Add({"Peak memory (RUSAGE_CHILDREN ru_maxrss)", Format("%.2f MB", peakMb), "< 4 MB",
             peakMb < 4.0 ? Verdict::Met : Verdict::Missed,
             Format("%d of %zu runs left by ESC with exit code 0; ze's own VmHWM %.2f .. %.2f MB",
                    cleanExits, static_cast<std::size_t>(options.startRuns), Min(ownPeakMb),
                    Max(ownPeakMb))});
}

// Processor use over a wait for the user, as a share of one core.
std::optional<double> IdleCpuPercent(PtySession& s, double seconds) {
  if (!s.WaitSettled(kQuiet, kSettleLimit)) return std::nullopt;
  double cpuBefore = s.CpuSeconds();
  Clock::time_point start = Clock::now();
  Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  while (Clock::now() < end) s.WaitOutput(end - Clock::now());
  double cpu = s.CpuSeconds() - cpuBefore;
  return cpu / Seconds(Clock::now() - start) * 100.0;
}

Row CpuRow(const std::string& measure, std::optional<double> percent, double seconds,
           const std::string& detail) {
  if (!percent) {
    return {measure, "not measured", "< 1% of a core", Verdict::Missed, detail};
  }
  return {measure, Format("%.3f%%", *percent), "< 1% of a core",
          *percent < 1.0 ? Verdict::Met : Verdict::Missed,
          Format("over %.0f s", seconds) + (detail.empty() ? "" : "; " + detail)};
}

// The time from sending a key to the first byte of its answer; nothing when
// no answer came.
std::optional<double> KeyToAnswerMs(PtySession& s, std::string_view key) {
  if (!s.WaitSettled(kQuiet, kSettleLimit)) return std::nullopt;
  Clock::time_point sent = Clock::now();
  s.Send(key);
  std::optional<Clock::time_point> answer = s.WaitOutput(milliseconds(1000));
  if (!answer) return std::nullopt;
  return Ms(*answer - sent);
}

void MeasureWaitsAndKeys(const Options& options, Table& table) {
  Progress("waiting on the settings screen");
  PtySession s;
  std::optional<double> settingsCpu, turnCpu;
  std::vector<double> enterMs, digitMs;
  bool gameStarted = false;
  if (s.Start(kArguments)) {
    settingsCpu = IdleCpuPercent(s, options.idleSeconds);
    gameStarted = KeyToAnswerMs(s, "\r").has_value();
    if (gameStarted) {
      Progress("waiting in a human turn");
      turnCpu = IdleCpuPercent(s, options.idleSeconds);
      s.Send(kEscape);
      s.WaitOutput(milliseconds(2000));
      Progress("keys and their answers");
      // Enter on the settings screen starts a game with the human to move;
      // a digit takes a cell; ESC abandons the game, back to the settings.
      for (int run = 0; run < options.keyRuns; ++run) {
        std::optional<double> enter = KeyToAnswerMs(s, "\r");
        if (!enter) break;
        enterMs.push_back(*enter);
        std::optional<double> digit = KeyToAnswerMs(s, "1");
        if (!digit) break;
        digitMs.push_back(*digit);
        if (!s.WaitSettled(kQuiet, kSettleLimit)) break;
        s.Send(kEscape);
        if (!s.WaitOutput(milliseconds(2000))) break;
      }
    }
    if (s.WaitSettled(kQuiet, kSettleLimit)) s.Send(kEscape);
    s.WaitExit(milliseconds(1500));
  }
  const std::string noGame = gameStarted ? "" : "Enter did not start a game";
  table.Add(CpuRow("CPU while the settings screen waits", settingsCpu, options.idleSeconds, ""));
  table.Add(CpuRow("CPU while a human turn waits", turnCpu, options.idleSeconds, noGame));
  table.Add(BelowRow("Enter on settings screen to first byte of game start", enterMs, 2.0, "ms",
                     enterMs.empty() ? noGame : Spread(enterMs, "ms")));
  table.Add(BelowRow("Digit in a human turn to first byte of its mark", digitMs, 2.0, "ms",
                     digitMs.empty() ? noGame : Spread(digitMs, "ms")));
}

}  // namespace

void RunProgramBenchmarks(const Options& options, Table& table) {
  MeasureStart(options, table);
  MeasureWaitsAndKeys(options, table);
}

}  // namespace zebench
