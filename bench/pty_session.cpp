/*
 * Runs a program on a pseudo-terminal and measures it from outside, by its output, timing and
 * /proc counters. Start forks the child, and after that the terminal is read through ReadSome
 * alone, which appends each chunk to output_ and notes its start offset and arrival time in
 * arrivals_. The Wait methods loop over ReadSome until a condition or deadline is met, then look
 * up in arrivals_ when the deciding byte came. A master_ of -1 means the terminal is closed, and a
 * pid_ of -1 that the child has been reaped, so counters must be read before WaitExit.
 */
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace zebench {

PtySession::~PtySession() {
  // The child is killed and then waited for, so that a session dropped early leaves no zombie.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
}

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The number after "name:" in a /proc file of such lines; 0 without one.
std::uint64_t Field(const std::string& text, std::string_view name) {
  std::size_t at = 0;
  while ((at = text.find(name, at)) != std::string::npos) {
    // A match must begin its line: "voluntary_ctxt_switches" also occurs inside
    // "nonvoluntary_ctxt_switches" and would otherwise be taken from there.
    bool lineStart = at == 0 || text[at - 1] == '\n';
    std::size_t after = at + name.size();
    if (lineStart && after < text.size() && text[after] == ':')
      return std::strtoull(text.c_str() + after + 1, nullptr, 10);
    at = after;
  }
  return 0;
}

}  // namespace

namespace {
// One value for the whole process: a change through SetProgram applies to every later Start that
// names no program.
std::string& ProgramToRun() {
  static std::string program = ZE_BINARY;
  return program;
}
}  // namespace

void PtySession::SetProgram(const std::string& program) {
  ProgramToRun() = program;
}

bool PtySession::Start(const std::vector<std::string>& arguments) {
  return Start(ProgramToRun(), arguments);
}

bool PtySession::Start(const std::string& program, const std::vector<std::string>& arguments) {
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  // Taken before the fork, so that times measured from it include the fork and exec.
  started_ = Clock::now();
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("LC_CTYPE");
    std::vector<char*> argv;
    std::string name = "ze";
    argv.push_back(name.data());
    // execv wants pointers to mutable chars. The copies are complete before any pointer is taken,
    // since a growing vector would move its strings.
    std::vector<std::string> copies = arguments;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    // Reached when execv fails. _exit skips the exit handlers and stdio buffers inherited from the
    // parent, and 127 makes WaitExit see an unclean end.
    _exit(127);
  }
  // Until the first output, quiet time counts from the start.
  lastArrival_ = started_;
  return true;
}

// Waits for and reads at most one chunk. False covers a timeout, an interruption and a closed
// terminal alike, so callers look at master_ to tell the last apart.
bool PtySession::ReadSome(Clock::duration timeout) {
  if (master_ < 0) return false;
  auto ms = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
  pollfd p{master_, POLLIN, 0};
  // Despite its name, ms holds microseconds: 2500000 becomes 2 s and 500000000 ns.
  timespec ts{static_cast<time_t>(ms / 1000000), static_cast<long>(ms % 1000000) * 1000};
  int ready = ppoll(&p, 1, &ts, nullptr);
  if (ready <= 0) return false;
  char buffer[8192];
  ssize_t n = read(master_, buffer, sizeof buffer);
  Clock::time_point now = Clock::now();
  if (n <= 0) {
    // EIO: the program has closed the terminal, normally by ending.
    if (n < 0 && errno == EINTR) return false;
    close(master_);
    master_ = -1;
    return false;
  }
  // Must come before the append, while output_.size() is still the offset at which this chunk
  // starts.
  arrivals_.emplace_back(output_.size(), now);
  output_.append(buffer, static_cast<std::size_t>(n));
  lastArrival_ = now;
  return true;
}

// Gives the arrival time of the first chunk read after the call; output already in output_ does
// not count.
std::optional<Clock::time_point> PtySession::WaitOutput(Clock::duration timeout) {
  std::size_t before = output_.size();
  Clock::time_point deadline = Clock::now() + timeout;
  while (output_.size() == before) {
    Clock::time_point now = Clock::now();
    if (now >= deadline || master_ < 0) return std::nullopt;
    ReadSome(deadline - now);
  }
  for (const auto& [offset, at] : arrivals_) {
    if (offset >= before) return at;
  }
  return std::nullopt;
}

std::optional<Clock::time_point> PtySession::WaitSize(std::size_t size, Clock::duration timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  while (output_.size() < size) {
    Clock::time_point now = Clock::now();
    if (now >= deadline || master_ < 0) return std::nullopt;
    ReadSome(deadline - now);
  }
  // Going backwards, the first chunk that starts below size holds the byte that reached it. With
  // chunks at 0, 100 and 250 and a size of 200, that is the one at 100.
  for (auto it = arrivals_.rbegin(); it != arrivals_.rend(); ++it) {
    if (it->first < size) return it->second;
  }
  return std::nullopt;
}

bool PtySession::WaitQuiet(Clock::duration quiet, Clock::duration timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    // What has arrived already counts, though nobody has read it yet.
    while (ReadSome(Clock::duration::zero())) {
    }
    Clock::time_point now = Clock::now();
    Clock::duration since = now - lastArrival_;
    if (since >= quiet || master_ < 0) return true;
    if (now >= deadline) return false;
    // Sleeps no longer than the quiet still lacking: with 50 ms wanted and 20 ms passed, 30 ms. A
    // chunk in between moves lastArrival_ and the count begins again.
    ReadSome(std::min(quiet - since, deadline - now));
  }
}

std::optional<Clock::time_point> PtySession::WaitOutputAfterQuiet(Clock::duration quiet,
                                                                  Clock::duration timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  // Both phases share one deadline, so time spent waiting for quiet is taken from the wait for
  // output.
  if (!WaitQuiet(quiet, timeout)) return std::nullopt;
  Clock::time_point now = Clock::now();
  if (now >= deadline) return std::nullopt;
  return WaitOutput(deadline - now);
}

// Also finds text that arrived before the call, and then returns that past time. The time is that
// of the chunk with the needle's last byte, as a needle can be split over several.
std::optional<Clock::time_point> PtySession::WaitFor(std::string_view needle, std::size_t from,
                                                     Clock::duration timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    std::size_t at = output_.find(needle, from);
    if (at != std::string::npos) {
      std::size_t end = at + needle.size();
      for (auto it = arrivals_.rbegin(); it != arrivals_.rend(); ++it) {
        if (it->first < end) return it->second;
      }
    }
    Clock::time_point now = Clock::now();
    if (now >= deadline || master_ < 0) return std::nullopt;
    ReadSome(deadline - now);
  }
}

char PtySession::RunState() const {
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The program name stands in parentheses and may itself contain some, so the last one ends it.
  // In "12 (a) b) S 1" the state is the S two places on.
  std::size_t close = text.rfind(')');
  return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// Settled means both silent for the quiet period and asleep; a program still computing without
// output is in state R and keeps the loop going.
bool PtySession::WaitSettled(Clock::duration quiet, Clock::duration timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    Clock::time_point now = Clock::now();
    if (now >= deadline || pid_ <= 0) return false;
    Clock::duration sinceOutput = now - lastArrival_;
    if (sinceOutput < quiet) {
      ReadSome(quiet - sinceOutput);
      continue;
    }
    if (RunState() == 'S') return true;
    ReadSome(std::chrono::microseconds(200));
  }
}

void PtySession::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

bool PtySession::WaitStopped(Clock::duration timeout) {
  Clock::time_point deadline = Clock::now() + timeout;
  while (pid_ > 0 && Clock::now() < deadline) {
    if (RunState() == 'T') return true;
    ReadSome(std::chrono::microseconds(200));
  }
  return false;
}

void PtySession::Watch(Clock::duration duration) {
  Clock::time_point end = Clock::now() + duration;
  for (Clock::time_point now = Clock::now(); now < end; now = Clock::now()) {
    // Once the terminal is closed there is nothing to read: only the time to pass.
    if (master_ < 0) {
      // ReadSome would return at once here, and the loop would spin until the end.
      usleep(static_cast<useconds_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(end - now).count()));
      return;
    }
    ReadSome(end - now);
  }
}

void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // write may take just part of the bytes; the loop goes on with the rest.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtySession::Resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // When the size changes, the kernel sends SIGWINCH to the terminal's foreground process group.
  if (master_ >= 0) ioctl(master_, TIOCSWINSZ, &size);
}

ProcessCounters PtySession::Counters() const {
  ProcessCounters c;
  const std::string dir = "/proc/" + std::to_string(pid_);
  std::string io = ReadText(dir + "/io");
  c.writeCalls = Field(io, "syscw");
  c.writtenBytes = Field(io, "wchar");
  c.cpuSeconds = CpuSeconds();
  std::error_code error;
  // Context switches are counted per thread, hence the sum. With an error code, a missing
  // directory gives an empty loop instead of an exception.
  for (const auto& task : std::filesystem::directory_iterator(dir + "/task", error)) {
    std::string status = ReadText(task.path().string() + "/status");
    c.switches +=
        Field(status, "voluntary_ctxt_switches") + Field(status, "nonvoluntary_ctxt_switches");
  }
  return c;
}

double PtySession::CpuSeconds() const {
  // schedstat gives nanoseconds, but for one thread only: summed over the
  // threads. stat's clock ticks, for the whole process, are the fallback.
  const std::string dir = "/proc/" + std::to_string(pid_);
  std::error_code error;
  unsigned long long runNs = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(dir + "/task", error)) {
    std::ifstream schedstat(task.path().string() + "/schedstat");
    unsigned long long taskNs = 0;
    if (schedstat >> taskNs) {
      runNs += taskNs;
      any = true;
    }
  }
  if (any) return static_cast<double>(runNs) / 1e9;
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::size_t close = text.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  // The text after the name starts at field 3, the state, so i matches the field numbers of proc's
  // stat: 14 is user time, 15 system time, both in clock ticks. 250 ticks at 100 a second give 2.5
  // s.
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
    if (i == 15) stime = std::strtoull(field.c_str(), nullptr, 10);
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PtySession::PeakResidentKb() const {
  std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The 6 skips "VmHWM:", and strtol skips the blanks after it.
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Reaps the child and collects its resource usage, killing it once the timeout has passed. A
// second call returns a default Ending.
PtySession::Ending PtySession::WaitExit(Clock::duration timeout) {
  Ending ending;
  if (pid_ <= 0) return ending;
  Clock::time_point deadline = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    pid_t done = wait4(pid_, &status, WNOHANG, &ending.usage);
    if (done == pid_) {
      ending.exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      break;
    }
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      wait4(pid_, &status, 0, &ending.usage);
      break;
    }
    // Keep draining the terminal, so that the program never blocks writing.
    if (!ReadSome(std::chrono::milliseconds(5)) && master_ < 0) {
      // With the terminal closed ReadSome no longer waits, so this pause keeps the loop from
      // spinning.
      usleep(1000);
    }
  }
  // The kernel may reuse a reaped pid; clearing it keeps Signal and the destructor from hitting
  // another process.
  pid_ = -1;
  return ending;
}

}  // namespace zebench
