// The real program in a pseudo-terminal, as a player's terminal sees it: the
// instructions it runs up to its first screen (under callgrind); how soon
// that screen is complete, against a floor program that only writes the same
// bytes; its peak memory; the write() calls and bytes of each screen change;
// how soon Ctrl-L and a size change bring a repaint, also during its waits,
// and a continue after a stop; whether it wakes up while it waits for the
// user; how long the computer's one-second pause lasts, idle and with busy
// cores, and how often it wakes in it; and the processor time its waits cost.
//
// Most runs use a small /L count: no calibration, and every pause over in
// microseconds, so that they spend their time where they measure. The pause,
// the demonstration and the end-of-game wait are measured with the real
// calibration, since that is what players get.
//
// A key is sent only once the program has settled (quiet and asleep), so that
// no key falls into a DrainKeys and each figure starts where the program is
// ready for it. A sleeping wait looks settled too, so the runs with real
// waits also look for the screen's own texts.

#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "bench.h"
#include "pty_session.h"

namespace zebench {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const std::vector<std::string> kQuickArguments = {"/L10"};
const std::vector<std::string> kRealArguments = {};
constexpr milliseconds kQuiet{30};
constexpr milliseconds kSettleLimit{3000};
// How long an answer may take before it counts as none: the bound that keeps
// the runs from hanging on a program that does not answer.
constexpr milliseconds kAnswerLimit{500};
// The quiet between the human's mark and the computer's: shorter than any
// pause the program has shown, far longer than the gaps within a screen.
constexpr milliseconds kPauseGap{150};
constexpr int kBusyCores = 6;
constexpr int kResizeRuns = 10;
constexpr const char* kEscape = "\x1b";
constexpr const char* kRepaintKey = "\x0c";

// Texts as a UTF-8 terminal receives them: one that only the title screen
// shows, one that only the settings panel shows, and the results (the human
// never wins against the computer).
constexpr std::string_view kTitleText = "ゲ";
constexpr std::string_view kSettingsText = "変える";
constexpr std::string_view kResultTexts[] = {"ＣＯＭの勝ち", "ひ"};

double Ms(Clock::duration d) {
  return Seconds(d) * 1e3;
}

std::string Spread(const std::vector<double>& v, const char* unit) {
  return Format("median of %zu; %.3f .. %.3f %s", v.size(), Min(v), Max(v), unit);
}

Row NotMeasured(const std::string& measure, const std::string& target, const std::string& why) {
  return {measure, "not measured", target, Verdict::Missed, why};
}

Row BelowRow(const std::string& measure, const std::vector<double>& values, double limit,
             const char* unit, const std::string& detail) {
  std::string target = Format("< %g %s", limit, unit);
  if (values.empty()) return NotMeasured(measure, target, detail);
  double median = Median(values);
  return {measure, Format("%.3f %s", median, unit), target,
          median < limit ? Verdict::Met : Verdict::Missed, detail};
}

Row CpuRow(const std::string& measure, std::optional<double> percent, double limit,
           const std::string& detail) {
  const std::string target = Format("<= %g%% of a core", limit);
  if (!percent) return NotMeasured(measure, target, detail);
  return {measure, Format("%.3f%%", *percent), target,
          *percent <= limit ? Verdict::Met : Verdict::Missed, detail};
}

// The write() calls and bytes between two readings of the counters.
struct Writes {
  std::uint64_t calls = 0;
  std::uint64_t bytes = 0;
};

Writes Between(const ProcessCounters& before, const ProcessCounters& after) {
  // A process that has gone reads as all zeros.
  auto rise = [](std::uint64_t from, std::uint64_t to) { return to >= from ? to - from : 0; };
  return {rise(before.writeCalls, after.writeCalls), rise(before.writtenBytes, after.writtenBytes)};
}

std::string Count(double n, const char* thing) {
  return Format("%.0f %s%s", n, thing, n == 1.0 ? "" : "s");
}

std::string WriteTarget(int screenChanges) {
  return Count(screenChanges, "write") + ", one per screen change";
}

Row WritesRow(const std::string& measure, std::optional<Writes> writes, int screenChanges,
              const std::string& detail) {
  std::string target = WriteTarget(screenChanges);
  if (!writes) return NotMeasured(measure, target, detail);
  return {
      measure,
      Count(static_cast<double>(writes->calls), "write") + ", " +
          Count(static_cast<double>(writes->bytes), "byte"),
      target,
      writes->calls <= static_cast<std::uint64_t>(screenChanges) ? Verdict::Met : Verdict::Missed,
      detail};
}

// The highest peak memory seen in any run of ze, and the floor program's.
struct Peaks {
  long zeKb = 0;
  long firstScreenKb = 0;  // at the first screen, in the start-up runs
  long floorKb = 0;
  void Note(const PtySession& s) { zeKb = std::max(zeKb, s.PeakResidentKb()); }
};

double DecimalMb(long kb) {
  return static_cast<double>(kb) * 1024.0 / 1e6;
}

// Waits for the settings screen drawn after `from`, then for ze to listen.
bool AwaitSettingsScreen(PtySession& s, std::size_t from, Clock::duration timeout) {
  return s.WaitFor(kSettingsText, from, timeout) && s.WaitSettled(kQuiet, kSettleLimit);
}

// Ends a run of ze that listens on the settings screen; true when it ended by
// itself with exit code 0.
bool Quit(PtySession& s) {
  s.Send(kEscape);
  return s.WaitExit(milliseconds(1500)).exitedCleanly;
}

// ESC in a human turn abandons the game: back at the title screen, then the
// settings screen.
bool AbandonGame(PtySession& s) {
  if (!s.WaitSettled(kQuiet, kSettleLimit)) return false;
  std::size_t from = s.output().size();
  s.Send(kEscape);
  return s.WaitFor(kTitleText, from, seconds(3)).has_value() &&
         AwaitSettingsScreen(s, from, seconds(3));
}

// ---------------------------------------------------------------------------
// Start-up and memory

std::string WriteTemporaryFile(const std::string& bytes) {
  char path[] = "/tmp/ze-bench-screen-XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return {};
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t n = write(fd, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  close(fd);
  return path;
}

// The time from the start of the program to the complete first screen, for
// ze and for the floor program in turn, with the first screen's bytes
// captured from a run of ze that goes first.
void MeasureStart(const Options& options, Table& table, Peaks& peaks) {
  const std::string measure = "Start to complete first screen (/L10)";
  const std::string target = "within 0.1 ms of the floor";
  Progress("start-up against the floor program");
  std::string screen;
  {
    PtySession s;
    if (s.Start(kQuickArguments) && AwaitSettingsScreen(s, 0, seconds(3))) {
      screen = s.output();
      peaks.Note(s);
    }
    Quit(s);
  }
  std::string file = screen.empty() ? std::string() : WriteTemporaryFile(screen);
  if (file.empty()) {
    table.Add(NotMeasured(measure, target, "no first screen to copy"));
    return;
  }
  // Each run of ze is paired with the floor's run that follows it, so that a
  // change in the machine's load touches both sides of a difference alike.
  std::vector<double> ze, floor, extra;
  int differing = 0, cleanExits = 0;
  for (int run = 0; run < options.startRuns; ++run) {
    if (run % 10 == 0) Progress(Format("start run %d of %d", run + 1, options.startRuns));
    std::optional<double> zeMs, floorMs;
    {
      PtySession s;
      if (s.Start(kQuickArguments)) {
        if (std::optional<Clock::time_point> done = s.WaitSize(screen.size(), seconds(2))) {
          zeMs = Ms(*done - s.started());
          if (s.output().compare(0, screen.size(), screen) != 0) ++differing;
        }
        if (s.WaitSettled(kQuiet, kSettleLimit)) {
          peaks.Note(s);
          peaks.firstScreenKb = std::max(peaks.firstScreenKb, s.PeakResidentKb());
        }
        if (Quit(s)) ++cleanExits;
      }
    }
    {
      PtySession s;
      if (s.Start(ZE_FLOOR, {file})) {
        if (std::optional<Clock::time_point> done = s.WaitSize(screen.size(), seconds(2))) {
          floorMs = Ms(*done - s.started());
        }
        peaks.floorKb = std::max(peaks.floorKb, s.PeakResidentKb());
      }
    }
    if (zeMs && floorMs) {
      ze.push_back(*zeMs);
      floor.push_back(*floorMs);
      extra.push_back(*zeMs - *floorMs);
    }
  }
  unlink(file.c_str());
  if (extra.empty()) {
    table.Add(NotMeasured(measure, target, "no complete first screen"));
    return;
  }
  double over = Median(extra);
  table.Add(
      {measure, Format("%+.3f ms over the floor", over), target,
       over <= 0.1 ? Verdict::Met : Verdict::Missed,
       Format("median of %zu pairs of runs (%+.3f .. %+.3f ms); ze %.3f (%.3f .. %.3f) ms, "
              "floor %.3f (%.3f .. %.3f) ms, fastest runs %+.3f ms apart; first screen %zu "
              "bytes; %d of %d runs of ze left by ESC with exit code 0%s",
              extra.size(), Min(extra), Max(extra), Median(ze), Min(ze), Max(ze), Median(floor),
              Min(floor), Max(floor), Min(ze) - Min(floor), screen.size(), cleanExits,
              options.startRuns,
              differing == 0 ? ""
                             : Format("; %d runs wrote another first screen", differing).c_str())});
}

// ---------------------------------------------------------------------------
// Writes, repaints and wakeups, with /L10

// The write() calls and bytes of what a key makes ze draw, up to the point
// where it listens again.
std::optional<Writes> KeyWrites(PtySession& s, std::string_view key) {
  if (!s.WaitSettled(kQuiet, kSettleLimit)) return std::nullopt;
  ProcessCounters before = s.Counters();
  s.Send(key);
  if (!s.WaitOutput(kAnswerLimit) || !s.WaitSettled(kQuiet, kSettleLimit)) return std::nullopt;
  return Between(before, s.Counters());
}

struct Repaint {
  double ms = 0.0;  // from the request to the repaint's last byte
  Writes writes;
};

// The repaint that follows a request made at `asked`; nothing when no output
// comes within the bound.
std::optional<Repaint> AwaitRepaint(PtySession& s, Clock::time_point asked,
                                    const ProcessCounters& before) {
  if (!s.WaitOutput(kAnswerLimit)) return std::nullopt;
  s.WaitQuiet(milliseconds(50), kSettleLimit);
  return Repaint{Ms(s.LastArrival() - asked), Between(before, s.Counters())};
}

struct Idle {
  double cpuPercent = 0.0;
  std::uint64_t wakeups = 0;
  double seconds = 0.0;
};

// What ze costs over a stretch without input, once it listens.
std::optional<Idle> WatchIdle(PtySession& s, double watchSeconds) {
  if (!s.WaitSettled(kQuiet, kSettleLimit)) return std::nullopt;
  ProcessCounters before = s.Counters();
  Clock::time_point start = Clock::now();
  s.Watch(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(watchSeconds)));
  ProcessCounters after = s.Counters();
  double wall = Seconds(Clock::now() - start);
  return Idle{(after.cpuSeconds - before.cpuSeconds) / wall * 100.0,
              after.switches - before.switches, wall};
}

Row WakeupRow(const std::string& measure, std::optional<Idle> idle, const std::string& why) {
  const std::string target = "0 while nothing happens";
  if (!idle) return NotMeasured(measure, target, why);
  return {measure, Format("%.1f /s", static_cast<double>(idle->wakeups) / idle->seconds), target,
          idle->wakeups == 0 ? Verdict::Met : Verdict::Missed,
          Format("%llu context switches in %.0f s of no input; CPU %.3f%% of a core",
                 static_cast<unsigned long long>(idle->wakeups), idle->seconds, idle->cpuPercent)};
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

void MeasureScreensAndIdle(const Options& options, Table& table, Peaks& peaks) {
  Progress("writes, repaints and wakeups (/L10)");
  PtySession s;
  std::optional<Writes> first, space, move;
  std::optional<Idle> settingsIdle, turnIdle;
  std::optional<Repaint> ctrlL;
  std::vector<double> resizeMs, resizeWrites, resizeBytes;
  std::vector<double> enterMs, digitMs;
  bool started = s.Start(kQuickArguments) && AwaitSettingsScreen(s, 0, seconds(3));
  bool inTurn = false;
  if (started) {
    first = Between(ProcessCounters{}, s.Counters());
    settingsIdle = WatchIdle(s, options.idleSeconds);
    // Space lights its label, waits and puts it back; the second Space gives
    // the human the first move again.
    space = KeyWrites(s, " ");
    KeyWrites(s, " ");
    inTurn = KeyToAnswerMs(s, "\r").has_value();
  }
  if (inTurn) {
    Progress("waiting in a human turn");
    turnIdle = WatchIdle(s, options.idleSeconds);
    move = KeyWrites(s, "1");

    Progress("repaints");
    if (s.WaitSettled(kQuiet, kSettleLimit)) {
      ProcessCounters before = s.Counters();
      Clock::time_point asked = Clock::now();
      s.Send(kRepaintKey);
      ctrlL = AwaitRepaint(s, asked, before);
    }
    for (int run = 0; run < kResizeRuns; ++run) {
      if (!s.WaitSettled(kQuiet, kSettleLimit)) break;
      bool grow = run % 2 == 0;
      ProcessCounters before = s.Counters();
      Clock::time_point asked = Clock::now();
      s.Resize(grow ? 30 : 25, grow ? 90 : 80);
      std::optional<Repaint> repaint = AwaitRepaint(s, asked, before);
      if (!repaint) break;
      resizeMs.push_back(repaint->ms);
      resizeWrites.push_back(static_cast<double>(repaint->writes.calls));
      resizeBytes.push_back(static_cast<double>(repaint->writes.bytes));
    }
    s.Resize(25, 80);

    Progress("keys and their answers");
    // Enter on the settings screen starts a game with the human to move; a
    // digit takes a cell; ESC abandons the game, back to the settings.
    if (AbandonGame(s)) {
      for (int run = 0; run < options.keyRuns; ++run) {
        std::optional<double> enter = KeyToAnswerMs(s, "\r");
        if (!enter) break;
        enterMs.push_back(*enter);
        std::optional<double> digit = KeyToAnswerMs(s, "1");
        if (!digit) break;
        digitMs.push_back(*digit);
        if (!AbandonGame(s)) break;
      }
    }
  }
  if (s.running()) {
    if (s.WaitSettled(kQuiet, kSettleLimit)) peaks.Note(s);
    Quit(s);
  }

  const std::string noStart = started ? "" : "no settings screen";
  const std::string noGame = inTurn ? "" : "Enter did not start a game";
  table.Add(WritesRow("Writes: the first screen", first, 1,
                      first ? "from exec to listening on the settings screen" : noStart));
  table.Add(WritesRow(
      "Writes: Space on the settings screen", space, 2,
      space ? "to the end of the flash: lit label, wait, label and first player" : noStart));
  table.Add(
      WritesRow("Writes: a move with the computer's reply", move, 2,
                move ? "digit 1: the mark, wait, the computer's mark and the next turn" : noGame));
  if (ctrlL) {
    table.Add(WritesRow("Writes: the repaint on Ctrl-L", ctrlL->writes, 1,
                        Format("in a human turn; key to last byte %.3f ms", ctrlL->ms)));
  } else {
    table.Add({"Writes: the repaint on Ctrl-L", "no repaint", WriteTarget(1), Verdict::Missed,
               inTurn ? Format("nothing written within %lld ms of Ctrl-L in a human turn",
                               static_cast<long long>(kAnswerLimit.count()))
                      : noGame});
  }
  const std::string resizeMeasure = "Size change to the repaint's last byte";
  if (!resizeMs.empty()) {
    table.Add(BelowRow(
        resizeMeasure, resizeMs, 5.0, "ms",
        Spread(resizeMs, "ms") + Format(" over size changes between 90x30 and 80x25 (TIOCSWINSZ, "
                                        "SIGWINCH); %s, %s each",
                                        Count(Median(resizeWrites), "write").c_str(),
                                        Count(Median(resizeBytes), "byte").c_str())));
  } else {
    table.Add({resizeMeasure, "no repaint", "< 5 ms", Verdict::Missed,
               inTurn ? Format("nothing written within %lld ms of a change to 90x30 in a human "
                               "turn",
                               static_cast<long long>(kAnswerLimit.count()))
                      : noGame});
  }
  table.Add(WakeupRow("Wakeups while the settings screen waits", settingsIdle, noStart));
  table.Add(WakeupRow("Wakeups while a human turn waits", turnIdle, noGame));
  table.Add(BelowRow("Enter on settings screen to first byte of game start", enterMs, 2.0, "ms",
                     enterMs.empty() ? noGame : Spread(enterMs, "ms")));
  table.Add(BelowRow("Digit in a human turn to first byte of its mark", digitMs, 2.0, "ms",
                     digitMs.empty() ? noGame : Spread(digitMs, "ms")));
}

// ---------------------------------------------------------------------------
// The real waits: the computer's pause, a demonstration, the end-of-game wait

// Processes that keep cores busy while it lives: the load under which the
// pause must still hold.
class BusyCores {
 public:
  explicit BusyCores(int count) {
    pid_t parent = getpid();
    for (int i = 0; i < count; ++i) {
      pid_t pid = fork();
      if (pid == 0) {
        // Goes with the benchmark, however that ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(0);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;
  ~BusyCores() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }

 private:
  std::vector<pid_t> pids_;
};

struct Pause {
  double seconds = 0.0;
  double cpuShare = 0.0;  // of a core, from the digit to the computer's mark
  // Context switches from the digit to the program's next wait for a key
  // after the mark: each time it slept, or was put aside.
  std::uint64_t wakeups = 0;
};

// From the settings screen: Enter, the digit 1, and the computer's mark after
// its pause; ESC then abandons the game, back to the settings screen.
std::optional<Pause> OnePause(PtySession& s) {
  s.Send("\r");
  if (!s.WaitOutput(seconds(2)) || !s.WaitSettled(kQuiet, kSettleLimit)) return std::nullopt;
  ProcessCounters before = s.Counters();
  Clock::time_point sent = Clock::now();
  s.Send("1");
  if (!s.WaitOutput(seconds(2))) return std::nullopt;
  std::optional<Clock::time_point> mark = s.WaitOutputAfterQuiet(kPauseGap, seconds(10));
  if (!mark) return std::nullopt;
  Pause pause{Seconds(*mark - sent),
              (s.CpuSeconds() - before.cpuSeconds) / Seconds(Clock::now() - sent)};
  if (s.WaitSettled(kQuiet, kSettleLimit)) pause.wakeups = s.Counters().switches - before.switches;
  if (!AbandonGame(s)) return std::nullopt;
  return pause;
}

std::vector<Pause> Pauses(PtySession& s, int runs) {
  std::vector<Pause> pauses;
  for (int run = 0; run < runs; ++run) {
    std::optional<Pause> pause = OnePause(s);
    if (!pause) break;
    pauses.push_back(*pause);
  }
  return pauses;
}

Row PauseRow(const std::string& measure, const std::vector<Pause>& pauses, int runs) {
  const std::string target = "1 s +- 10 ms, every run";
  if (pauses.empty()) return NotMeasured(measure, target, "no computer's mark after the digit");
  std::vector<double> s;
  for (const Pause& p : pauses) s.push_back(p.seconds);
  double median = Median(s), low = Min(s), high = Max(s);
  bool met = low >= 0.99 && high <= 1.01 && static_cast<int>(s.size()) == runs;
  return {measure, Format("%.4f s (%+.1f ms)", median, (median - 1.0) * 1e3), target,
          met ? Verdict::Met : Verdict::Missed,
          Format("median of %zu%s; %.4f .. %.4f s (%+.1f .. %+.1f ms)", s.size(),
                 static_cast<int>(s.size()) == runs ? "" : Format(" of %d", runs).c_str(), low,
                 high, (low - 1.0) * 1e3, (high - 1.0) * 1e3)};
}

// What every wait answers at once: Ctrl-L, a size change, and a continue
// after a stop, each with a repaint, which is far larger than anything else
// a wait draws (a mark, the blinking prompt).
constexpr std::size_t kRepaintBytes = 2000;

struct Answers {
  std::vector<double> ctrlL, resize, resume;  // request to repaint, ms
  int missing = 0;
  int waits = 0;
  bool grown = false;  // the terminal is 82x26 now
};

void AnswerDuringWait(PtySession& s, Answers& a) {
  ++a.waits;
  auto timed = [&](std::vector<double>& into, auto request) {
    const std::size_t from = s.output().size();
    Clock::time_point asked = request();
    if (std::optional<Clock::time_point> done = s.WaitSize(from + kRepaintBytes, kAnswerLimit)) {
      into.push_back(Ms(*done - asked));
    } else {
      ++a.missing;
    }
  };
  timed(a.ctrlL, [&] {
    Clock::time_point asked = Clock::now();
    s.Send(kRepaintKey);
    return asked;
  });
  timed(a.resize, [&] {
    a.grown = !a.grown;
    Clock::time_point asked = Clock::now();
    s.Resize(a.grown ? 26 : 25, a.grown ? 82 : 80);
    return asked;
  });
  timed(a.resume, [&] {
    s.Signal(SIGSTOP);
    s.WaitStopped(seconds(1));
    Clock::time_point asked = Clock::now();
    s.Signal(SIGCONT);
    return asked;
  });
}

// In a computer's pause: Enter, the digit 1, and once the human's mark is
// drawn, the requests; the computer's mark then ends the pause, and ESC the
// game.
bool AnswersInPause(PtySession& s, Answers& a) {
  s.Send("\r");
  if (!s.WaitOutput(seconds(2)) || !s.WaitSettled(kQuiet, kSettleLimit)) return false;
  s.Send("1");
  if (!s.WaitOutput(seconds(2)) || !s.WaitQuiet(milliseconds(20), seconds(1))) return false;
  AnswerDuringWait(s, a);
  s.WaitOutputAfterQuiet(kPauseGap, seconds(10));
  return AbandonGame(s);
}

Row AnswerRow(const std::string& measure, const std::vector<double>& ms, const Answers& a) {
  const std::string target = "< 5 ms in every wait";
  if (ms.empty()) return NotMeasured(measure, target, "no wait measured");
  const bool met = a.missing == 0 && Max(ms) < 5.0;
  return {measure, Format("%.3f ms at worst", Max(ms)), target,
          met ? Verdict::Met : Verdict::Missed,
          Format("%zu requests in %d waits (computer's pauses, a demonstration, an end-of-game "
                 "wait), request to the repaint's bytes: median %.3f ms%s",
                 ms.size(), a.waits, Median(ms),
                 a.missing == 0 ? "" : Format("; %d unanswered in all", a.missing).c_str())};
}

// A demonstration started by D, watched for the given time; ESC then ends it
// (it is read only at the end of a computer's pause, and a result's wait
// throws it away, so it is sent again until the title screen shows).
std::optional<double> DemonstrationCpu(PtySession& s, double watchSeconds, bool& back,
                                       Answers& answers) {
  back = false;
  if (!s.WaitSettled(kQuiet, kSettleLimit)) return std::nullopt;
  double cpu = s.CpuSeconds();
  Clock::time_point start = Clock::now();
  s.Send("D");
  s.Watch(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(watchSeconds)));
  double percent = (s.CpuSeconds() - cpu) / Seconds(Clock::now() - start) * 100.0;
  AnswerDuringWait(s, answers);
  for (int attempt = 0; attempt < 6 && !back; ++attempt) {
    std::size_t from = s.output().size();
    s.Send(kEscape);
    if (s.WaitFor(kTitleText, from, seconds(4))) back = AwaitSettingsScreen(s, from, seconds(3));
  }
  return percent;
}

std::optional<Clock::time_point> FindResult(PtySession& s, std::size_t from) {
  std::optional<Clock::time_point> found;
  for (std::string_view text : kResultTexts) {
    std::optional<Clock::time_point> at = s.WaitFor(text, from, Clock::duration::zero());
    if (at && (!found || *at < *found)) found = at;
  }
  return found;
}

// A game played to its result by the digits in turn (a digit for a taken cell
// is ignored, one sent during the computer's pause is thrown away), then the
// end-of-game wait watched for the given time from the result; Enter then
// ends the wait.
std::optional<double> EndOfGameCpu(PtySession& s, double watchSeconds, Answers& answers) {
  std::size_t from = s.output().size();
  s.Send("\r");
  if (!s.WaitOutput(seconds(2)) || !s.WaitSettled(kQuiet, kSettleLimit)) return std::nullopt;
  Clock::time_point deadline = Clock::now() + seconds(60);
  std::optional<Clock::time_point> result;
  char digit = '1';
  while (!(result = FindResult(s, from)) && Clock::now() < deadline && s.running()) {
    s.WaitQuiet(kPauseGap, seconds(5));
    if ((result = FindResult(s, from))) break;
    s.Send(std::string(1, digit));
    s.WaitOutput(kAnswerLimit);
    digit = digit == '9' ? '1' : static_cast<char>(digit + 1);
  }
  if (!result) return std::nullopt;
  double cpu = s.CpuSeconds();
  Clock::time_point start = Clock::now();
  s.Watch(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(watchSeconds)));
  double percent = (s.CpuSeconds() - cpu) / Seconds(Clock::now() - start) * 100.0;
  AnswerDuringWait(s, answers);
  std::size_t before = s.output().size();
  s.Send("\r");
  AwaitSettingsScreen(s, before, seconds(3));
  return percent;
}

void MeasureRealWaits(const Options& options, Table& table, Peaks& peaks) {
  Progress("the computer's pause with the real calibration");
  PtySession s;
  std::vector<Pause> idlePauses, busyPauses;
  std::optional<double> demoCpu, endCpu;
  Answers answers;
  bool started = s.Start(kRealArguments) && AwaitSettingsScreen(s, 0, seconds(15));
  bool back = false;
  if (started) {
    idlePauses = Pauses(s, options.pauseRuns);
    Progress("Ctrl-L, a size change and a continue during the computer's pause");
    for (int run = 0; run < 3; ++run) {
      if (!AnswersInPause(s, answers)) break;
    }
    Progress(Format("the computer's pause with %d busy cores", kBusyCores));
    {
      BusyCores busy(kBusyCores);
      busyPauses = Pauses(s, options.pauseRuns);
    }
    Progress("a demonstration");
    demoCpu = DemonstrationCpu(s, options.idleSeconds, back, answers);
  }
  if (back) {
    Progress("a game to its result, and the end-of-game wait");
    endCpu = EndOfGameCpu(s, options.idleSeconds, answers);
  }
  if (s.running()) {
    if (s.WaitSettled(kQuiet, kSettleLimit)) peaks.Note(s);
    Quit(s);
  }

  table.Add(PauseRow("Computer's pause, digit to its mark, idle", idlePauses, options.pauseRuns));
  Row busyRow = PauseRow(Format("Computer's pause, digit to its mark, %d busy cores", kBusyCores),
                         busyPauses, options.pauseRuns);
  busyRow.detail += Format("; %d spinning processes of the benchmark's own", kBusyCores);
  table.Add(busyRow);
  std::optional<double> pauseCpu;
  std::vector<double> wakeups;
  if (!idlePauses.empty()) {
    std::vector<double> shares;
    for (const Pause& p : idlePauses) {
      shares.push_back(p.cpuShare * 100.0);
      wakeups.push_back(static_cast<double>(p.wakeups));
    }
    pauseCpu = Median(shares);
  }
  table.Add(CpuRow(
      "CPU of the computer's pause, idle", pauseCpu, 0.05,
      pauseCpu ? Format("median of %zu, digit to mark", idlePauses.size()) : "no pause measured"));
  if (wakeups.empty()) {
    table.Add(NotMeasured("Wakeups in the computer's pause, idle", "<= 3, every run",
                          "no pause measured"));
  } else {
    table.Add({"Wakeups in the computer's pause, idle", Format("%.0f", Median(wakeups)),
               "<= 3, every run", Max(wakeups) <= 3.0 ? Verdict::Met : Verdict::Missed,
               Format("median of %zu (%.0f .. %.0f): context switches from the digit to the next "
                      "wait for a key, the digit's mark and the computer's drawn",
                      wakeups.size(), Min(wakeups), Max(wakeups))});
  }
  const std::string watched = Format("over %.0f s", options.idleSeconds);
  table.Add(CpuRow("CPU of a demonstration (D)", demoCpu, 0.1,
                   !started ? "no settings screen"
                   : back   ? watched + " from D"
                            : watched + " from D; ESC did not end it"));
  table.Add(
      CpuRow("CPU of the end-of-game wait", endCpu, 0.1,
             endCpu ? watched + " from the result, the prompt blinking" : "no result reached"));
  table.Add(AnswerRow("Ctrl-L during a wait to its repaint", answers.ctrlL, answers));
  table.Add(AnswerRow("Size change during a wait to its repaint", answers.resize, answers));
  table.Add(
      AnswerRow("Continue after a stop during a wait to its repaint", answers.resume, answers));

  // A window dragged from 1x1 up, a size every 0.3 ms, from the start
  // through the calibration to the first screen: the pauses afterwards hold.
  Progress("the computer's pause after a storm of resizes during the calibration");
  PtySession storm;
  std::vector<Pause> stormPauses;
  if (storm.Start(kRealArguments)) {
    const Clock::time_point until = Clock::now() + seconds(3);
    for (int step = 0; Clock::now() < until; ++step) {
      storm.Resize(1 + step % 25, 1 + step % 80);
      timespec gap{0, 300'000};
      nanosleep(&gap, nullptr);
      storm.WaitOutput(std::chrono::microseconds(1));  // the terminal reads what came
    }
    storm.Resize(25, 80);
    if (AwaitSettingsScreen(storm, 0, seconds(5))) stormPauses = Pauses(storm, options.pauseRuns);
    if (storm.running()) Quit(storm);
  }
  table.Add(PauseRow("Computer's pause after resizes every 0.3 ms during the calibration",
                     stormPauses, options.pauseRuns));
}

// ---------------------------------------------------------------------------
// Instructions to the first screen

std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t from = 0; from <= dirs.size();) {
    std::size_t end = dirs.find(':', from);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(from, end - from) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    from = end + 1;
  }
  return {};
}

// The instructions of one run of ze under callgrind, from exec (the loader
// included) to its first write(), which is its first screen; nothing when
// it could not be counted.
std::optional<std::uint64_t> InstructionsToFirstScreen(const std::string& valgrind) {
  char dir[] = "/tmp/ze-bench-callgrind-XXXXXX";
  if (mkdtemp(dir) == nullptr) return std::nullopt;
  const std::string out = std::string(dir) + "/callgrind.out";
  {
    PtySession s;
    // A fixed environment: ze reads every entry of it at start.
    if (s.Start("/usr/bin/env",
                {"-i", "LANG=C.UTF-8", "TERM=xterm-256color", valgrind, "--tool=callgrind",
                 "--callgrind-out-file=" + out, "--dump-before=write", "--dump-before=__libc_write",
                 ZE_BINARY, kQuickArguments[0]})) {
      if (s.WaitFor(kSettingsText, 0, seconds(60))) {
        s.WaitQuiet(milliseconds(300), seconds(10));
        s.Send(kEscape);
      }
      s.WaitExit(seconds(30));
    }
  }
  std::optional<std::uint64_t> total;
  std::ifstream first(out + ".1");
  for (std::string line; std::getline(first, line);) {
    if (line.starts_with("totals:")) total = std::stoull(line.substr(7));
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return total;
}

void MeasureInstructions(Table& table) {
  const std::string measure = "Instructions from exec to the first screen (callgrind, /L10)";
  const std::string target = "<= 400,000";
  Progress("instructions to the first screen, under callgrind");
  const std::string valgrind = FindOnPath("valgrind");
  if (valgrind.empty()) {
    table.Add(NotMeasured(measure, target, "valgrind is not installed"));
    return;
  }
  std::vector<std::uint64_t> counts;
  for (int run = 0; run < 2; ++run) {
    if (std::optional<std::uint64_t> n = InstructionsToFirstScreen(valgrind)) counts.push_back(*n);
  }
  if (counts.empty()) {
    table.Add(NotMeasured(measure, target, "callgrind gave no count up to the first write()"));
    return;
  }
  const std::uint64_t n = counts.front();
  const bool same =
      std::all_of(counts.begin(), counts.end(), [n](std::uint64_t c) { return c == n; });
  table.Add({measure, Format("%llu", static_cast<unsigned long long>(n)), target,
             n <= 400'000 ? Verdict::Met : Verdict::Missed,
             Format("the loader included; %zu runs, %s; environment LANG=C.UTF-8 and "
                    "TERM=xterm-256color only",
                    counts.size(), same ? "the same count in each" : "counts differing")});
}

// Every figure of one build of ze; its peak memory against `peakLimitMb`.
void MeasureProgram(const Options& options, Table& table, const std::string& program,
                    double peakLimitMb) {
  PtySession::SetProgram(program);
  Peaks peaks;
  MeasureStart(options, table, peaks);
  MeasureScreensAndIdle(options, table, peaks);
  MeasureRealWaits(options, table, peaks);
  table.Add({"Peak RSS of ze (VmHWM)", Format("%.2f MB", DecimalMb(peaks.zeKb)),
             Format("< %.1f MB", peakLimitMb),
             peaks.zeKb > 0 && DecimalMb(peaks.zeKb) < peakLimitMb ? Verdict::Met : Verdict::Missed,
             Format("highest of every run above, a demonstration and a finished game included "
                    "(%ld kB); %.2f MB at the first screen; the floor program %.2f MB",
                    peaks.zeKb, DecimalMb(peaks.firstScreenKb), DecimalMb(peaks.floorKb))});
}

}  // namespace

void RunProgramBenchmarks(const Options& options, Table& table) {
  MeasureInstructions(table);
  MeasureProgram(options, table, ZE_BINARY, 1.7);
  if (!options.staticProgram.empty()) {
    Progress("the same for the static build, " + options.staticProgram);
    Table staticTable;
    MeasureProgram(options, staticTable, options.staticProgram, 1.2);
    table.AddAll(staticTable, "static: ");
  }
}

}  // namespace zebench
