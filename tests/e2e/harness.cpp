/*
 * Runs a program on a pseudo-terminal and keeps a libvterm screen of what it writes, so that a
 * test can type keys and check cells, colours and exit status. Start builds the screen, opens the
 * terminal and forks; with job control a process in between plays the shell. Output moves in two
 * steps: ReadAvailable takes bytes from the terminal into pending_, and FeedByte hands them one at
 * a time to libvterm, whose callbacks set changed_. A byte still in pending_ is therefore not on
 * the screen yet. WaitFor tests its condition as the view changes, while WaitUntilSettled and
 * CatchUp show everything received first. Whether the program listens, pauses or is stopped is
 * read from /proc.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>
// openpty and login_tty
#if defined(__APPLE__)
#include <util.h>
#elif defined(__FreeBSD__)
#include <libutil.h>
#else
#include <pty.h>
#include <utmp.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/cp932.h"
#include "platform/utf8.h"

namespace ze::e2e {
namespace {

constexpr char32_t kSecondHalf = 0xFFFFFFFF;  // libvterm's mark for the right half of a wide cell

// The Shift-JIS code of a JIS X 0208 row and cell, and back: the arithmetic
// that lays the 94x94 table onto lead and trail bytes.
std::uint16_t ShiftJisOfRowCell(int row, int cell) {
  // Two rows share one lead byte: the odd row takes the lower trail bytes, the even row those from
  // 0x9F. Row 3, cell 17 gives lead 2 + 0x80 and trail 17 + 0x3F, so 0x8250. From row 63 the leads
  // go on at 0xE0, past the half-width katakana.
  int lead = (row + 1) / 2 + (row <= 62 ? 0x80 : 0xC0);
  // The extra 1 from cell 64 on steps over 0x7F, which is no trail byte: cell 63 gives 0x7E, cell
  // 64 gives 0x80.
  int trail = row % 2 == 0 ? cell + 0x9E : cell + 0x3F + (cell >= 64 ? 1 : 0);
  return static_cast<std::uint16_t>(lead << 8 | trail);
}

// The length follows from the first byte alone, which lets FeedByte know when a character is
// whole. A byte that starts no EUC-JP character counts as one byte, so it cannot hold back what
// follows it.
std::size_t EucJpLength(unsigned char first) {
  if (first == 0x8F) return 3;  // SS3: JIS X 0212
  if (first == 0x8E || (first >= 0xA1 && first <= 0xFE)) return 2;
  return 1;
}

// One EUC-JP character as UTF-8 (U+FFFD for what the game cannot have
// written).
std::string Utf8OfEucJp(std::string_view character) {
  auto b = [&](std::size_t i) { return static_cast<unsigned char>(character[i]); };
  std::optional<char32_t> c;
  if (character.size() == 1 && b(0) < 0x80) {
    c = b(0);
  } else if (character.size() == 2 && b(0) == 0x8E) {
    // After SS2 the second byte is already the Shift-JIS code of the half-width katakana, so it is
    // decoded without the row and cell arithmetic.
    c = DecodeCp932(b(1));
  } else if (character.size() == 2 && b(1) >= 0xA1 && b(1) <= 0xFE) {
    // 0xA0 is added to both row and cell in EUC-JP: A3 B1 is row 3, cell 17, hence 0x8250.
    c = DecodeCp932(ShiftJisOfRowCell(b(0) - 0xA0, b(1) - 0xA0));
  }
  std::string out;
  AppendUtf8(c.value_or(U'\uFFFD'), out);
  return out;
}

// Text as an EUC-JP terminal sends it: every character with a Shift-JIS code
// in JIS X 0208 or the half-width katakana; escape sequences are ASCII.
std::string EucJpOfUtf8(std::string_view text) {
  std::string out;
  Utf8Decoder decoder;
  for (char ch : text) {
    Utf8Decoder::Answer answer = decoder.Feed(static_cast<unsigned char>(ch));
    // A character of several bytes yields nothing until its last byte has been fed.
    if (answer == Utf8Decoder::Answer::Partial) continue;
    EXPECT_EQ(answer, Utf8Decoder::Answer::Complete) << "a test sends UTF-8";
    std::optional<std::uint16_t> code = EncodeCp932(decoder.Character());
    EXPECT_TRUE(code.has_value()) << "no Shift-JIS code";
    // The failure is already recorded above; the character is left out and the rest of the text is
    // still sent.
    if (!code) continue;
    if (*code < 0x80) {
      out += static_cast<char>(*code);
    } else if (*code <= 0xFF) {
      out += '\x8E';
      out += static_cast<char>(*code);
    } else {
      int lead = *code >> 8;
      int trail = *code & 0xFF;
      // The inverse of ShiftJisOfRowCell. For 0x8250 the pair is 1 and the trail lies below 0x9F,
      // so the row is 3 and the cell 0x50 - 0x3F = 17, sent as A3 B1. Leads from 0xE0 follow on
      // from 0x9F, which is why they lose 0xC1: 0xE0 becomes pair 31, row 63.
      int pair = lead <= 0x9F ? lead - 0x81 : lead - 0xC1;
      int row = trail >= 0x9F ? pair * 2 + 2 : pair * 2 + 1;
      // Trails from 0x80 to 0x9E lose one more, because 0x7F was skipped when the table was laid
      // out.
      int cell = trail >= 0x9F ? trail - 0x9E : trail - (trail >= 0x80 ? 0x40 : 0x3F);
      out += static_cast<char>(0xA0 + row);
      out += static_cast<char>(0xA0 + cell);
    }
  }
  return out;
}

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The code point that starts at s[i]; i moves past it.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  unsigned char b = static_cast<unsigned char>(s[i]);
  // The first byte gives the number of bytes to come; the text is expected to be valid UTF-8. Text
  // cut off inside a character is not read past its end, but i still moves by the full length, so
  // callers must loop on i < size and not on equality.
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k <= extra && i + k < s.size(); ++k) {
    c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  }
  i += static_cast<std::size_t>(extra) + 1;
  return c;
}

std::u32string Decode(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) out += NextCodePoint(s, i);
  return out;
}

char32_t FirstChar(const std::string& s) {
  std::u32string d = Decode(s);
  // An empty cell gives 0, which ConsoleWidth counts as one column.
  return d.empty() ? 0 : d[0];
}

// libvterm can hold an erased cell as no character and a written blank as a space; both look the
// same, so both count as blank. A right half is empty too but belongs to the character on its
// left.
bool IsBlank(const ScreenCell& c) {
  return !c.secondHalf && (c.text.empty() || c.text == " ");
}

int ColourIndex(const VTermColor& c, bool foreground) {
  // The default flag is tested first because libvterm can set it on a colour that also carries an
  // RGB or indexed value.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return kDefault;
  if (VTERM_COLOR_IS_INDEXED(&c)) return c.indexed.idx;
  return kOtherColour;
}

int ColourRgb(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return kNoRgb;
  if (!VTERM_COLOR_IS_RGB(&c)) return kNoRgb;
  // Packs the colour as 0xRRGGBB: red 255, green 128, blue 0 give 0xFF8000. Default and indexed
  // colours give kNoRgb, so two cells of one palette colour compare equal here.
  return (c.rgb.red << 16) | (c.rgb.green << 8) | c.rgb.blue;
}

std::string DescribeCell(const ScreenCell& c) {
  std::ostringstream s;
  s << "'"
    << (c.secondHalf     ? "<right half>"
        : c.text.empty() ? " "
                         : c.text)
    << "'"
    << " width=" << c.width << " bold=" << c.bold << " reverse=" << c.reverse << " fg=" << c.fg
    << " bg=" << c.bg;
  if (c.fgRgb != kNoRgb || c.bgRgb != kNoRgb) {
    char rgb[40];
    // The masks hold both values to six digits, also when one of them is kNoRgb, so the text takes
    // 26 characters and fits the buffer.
    std::snprintf(rgb, sizeof rgb, " fgRgb=%06X bgRgb=%06X", c.fgRgb & 0xFFFFFF,
                  c.bgRgb & 0xFFFFFF);
    s << rgb;
  }
  return s.str();
}

std::string DescribeStyle(const Style& s) {
  std::ostringstream o;
  if (s.bold != kAny) o << " bold=" << s.bold;
  if (s.reverse != kAny) o << " reverse=" << s.reverse;
  if (s.fg != kAny) o << " fg=" << s.fg;
  if (s.bg != kAny) o << " bg=" << s.bg;
  return o.str();
}

// A field set to kAny matches whatever the cell has. Direct RGB values are not compared here; such
// a colour shows up as kOtherColour.
bool HasStyle(const ScreenCell& c, const Style& s) {
  return (s.bold == kAny || s.bold == static_cast<int>(c.bold)) &&
         (s.reverse == kAny || s.reverse == static_cast<int>(c.reverse)) &&
         (s.fg == kAny || s.fg == c.fg) && (s.bg == kAny || s.bg == c.bg);
}

// Writes the whole text even if the descriptor is non-blocking and takes it in pieces. A negative
// descriptor writes nothing, and an error other than an interruption or a full buffer drops the
// rest silently.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty() && fd >= 0) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

bool SameCell(const ScreenCell& a, const ScreenCell& b) {
  // libvterm leaves the right half of a wide character in whatever
  // attributes the cell had before.
  if (a.secondHalf || b.secondHalf) return a.secondHalf == b.secondHalf;
  // An empty cell and a space are equal as text, but their colours still count: a blank on red
  // differs from a blank on the default background.
  const bool blankA = IsBlank(a), blankB = IsBlank(b);
  if (blankA != blankB || (!blankA && a.text != b.text)) return false;
  return a.width == b.width && a.secondHalf == b.secondHalf && a.bold == b.bold &&
         a.reverse == b.reverse && a.fg == b.fg && a.bg == b.bg && a.fgRgb == b.fgRgb &&
         a.bgRgb == b.bgRgb;
}

// The columns a character takes on the console the screens are laid out for, whatever width
// libvterm gives it. ASCII and half-width katakana take one, the rest two, so ☆つぎは spans eight
// columns.
int ConsoleWidth(char32_t c) {
  if (c < 0x80) return 1;
  if (c >= 0xFF61 && c <= 0xFF9F) return 1;
  return 2;
}

std::string ExitStatus::Describe() const {
  if (exited) return "exit code " + std::to_string(code);
  return "killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
}

// Counts occurrences that do not overlap: "aa" is found once in "aaa". The piece must not be
// empty, since the search moves on by its length.
std::size_t Count(std::string_view text, std::string_view piece) {
  std::size_t n = 0;
  for (std::size_t at = text.find(piece); at != std::string_view::npos;
       at = text.find(piece, at + piece.size())) {
    ++n;
  }
  return n;
}

namespace {

// The process's state letter in /proc/PID/stat ('S' asleep, 'T' stopped, ...);
// 0 when it cannot be read.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  // The process name stands in parentheses and may itself hold spaces or parentheses, so the last
  // one is the only sure mark. In "12 (a b) S 1" the state is two characters after it.
  std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

}  // namespace

// Gathers for a failure message what /proc tells about a process. A file that cannot be opened or
// read adds nothing, so the report also works for a process that has just ended, or where the
// kernel stack is kept from ordinary users.
std::string ProcessReport(pid_t pid) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/";
  std::string report = "state " + std::string(1, ProcessState(pid));
  std::ifstream stat(dir + "stat");
  std::string line;
  if (std::getline(stat, line) && line.rfind(')') != std::string::npos) {
    // The processor it last ran on, the 39th field.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    // The text starts at the state, which is field 3, so the count starts there and leaves field
    // 39 in the variable.
    for (int i = 3; i <= 39 && fields >> field; ++i) {
    }
    report += ", on processor " + field;
  }
  std::ifstream call(dir + "syscall");
  if (std::getline(call, line)) report += ", system call " + line;
  std::ifstream status(dir + "status");
  while (std::getline(status, line)) {
    if (line.starts_with("PPid") || line.starts_with("Cpus_allowed_list")) report += ", " + line;
    if (line.starts_with("SigPnd") || line.starts_with("ShdPnd") || line.starts_with("SigBlk")) {
      report += ", " + line;
    }
  }
  std::ifstream stack(dir + "stack");
  while (std::getline(stack, line)) report += "\n  " + line;
  return report;
}

// Tells whether the process sleeps in a read or in a wait without a time limit. It is a snapshot:
// the process may wake right afterwards, so WaitUntilListening combines it with checks of the
// terminal's buffers.
bool WaitsForInput(pid_t pid) {
  if (ProcessState(pid) != 'S') return false;
  // The number of the system call the process is blocked in, then its
  // arguments.
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  // A running process has the word "running" here instead of a number, which fails the extraction
  // and means it is not waiting.
  if (!(call >> number)) return false;
  unsigned long args[6] = {};
  for (unsigned long& a : args) call >> std::hex >> a;
  // Outside a system call the line holds -1 and just two more values, so reading six arguments
  // fails and the answer is no.
  if (!call) return false;
  // A wait with a time limit is a pause that also looks at the keys (or the
  // moment a sequence's rest may take), not the program listening.
  const unsigned long selectTimeout = args[4];
  // poll takes its limit as an int of milliseconds, negative for none. The kernel may show it as
  // 0xffffffff, which only the cast to int turns back into -1.
  const bool unlimitedPoll = static_cast<int>(args[2]) < 0;
  // For ppoll the same argument is a pointer to the limit, and null means none; select and
  // pselect6 have such a pointer as their fifth argument.
  const unsigned long ppollTimeout = args[2];
#ifdef SYS_select
  // Some processors have no select or poll system call, and their C library uses pselect6 and
  // ppoll instead; hence the conditional cases.
  if (number == SYS_select) return selectTimeout == 0;
#endif
#ifdef SYS_poll
  if (number == SYS_poll) return unlimitedPoll;
#endif
  if (number == SYS_pselect6) return selectTimeout == 0;
  if (number == SYS_ppoll) return ppollTimeout == 0;
  return number == SYS_read;
}

// The counterpart of WaitsForInput: a plain sleep, or a select with a time limit. A poll with a
// time limit does not count as a pause.
bool SleepsInAPause(pid_t pid) {
  if (ProcessState(pid) != 'S') return false;
  std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  if (!(call >> number)) return false;
  if (number == SYS_clock_nanosleep || number == SYS_nanosleep) return true;
#ifdef SYS_select
  if (number == SYS_select) return !WaitsForInput(pid);
#endif
  return number == SYS_pselect6 && !WaitsForInput(pid);
}

// Blocked and ignored signals survive execve, so without this the program would inherit whatever
// the test runner had set and might not react to a hang-up or Ctrl-C.
void ResetSignalsForChild() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGTTOU, SIGTTIN}) {
    ::signal(sig, SIG_DFL);
  }
}

std::vector<std::string> ProgramCommand() {
  std::vector<std::string> command;
  // The variable is split at white space with no quoting, so no word can contain a space. The
  // first word goes to execve, which does not search PATH, so it has to be a path.
  std::istringstream words(std::getenv("ZE_TEST_COMMAND") ? std::getenv("ZE_TEST_COMMAND") : "");
  for (std::string word; words >> word;) command.push_back(word);
  if (command.empty()) command.push_back(ZE_BINARY);
  return command;
}

bool ProgramIsEmulated() {
  // More than one word means another program is started with the real one as its argument.
  return ProgramCommand().size() > 1;
}

std::vector<std::string> DefaultEnvironment() {
  // LANG has to stay the first entry: Start and the first-screen test replace element 0 to choose
  // another locale. The list is the program's entire environment; nothing else of the test's own
  // is passed on.
  std::vector<std::string> env = {"LANG=C.UTF-8", "TERM=xterm-256color"};
  // Sanitizer settings of the test run reach the program under test too.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
  }
  return env;
}

// The bridge from libvterm's C callbacks to the Session given as user data. Setting changed_ is
// what makes WaitFor test its condition again, so any state a condition may look at has to set it
// here or in FeedByte. The 1 returned tells libvterm the event was handled.
struct Session::Hooks {
  static Session& Of(void* user) { return *static_cast<Session*>(user); }
  static int Damage(VTermRect, void* user) {
    Of(user).changed_ = true;
    return 1;
  }
  static int MoveRect(VTermRect, VTermRect, void* user) {
    Of(user).changed_ = true;
    return 1;
  }
  static int MoveCursor(VTermPos, VTermPos, int, void* user) {
    Of(user).changed_ = true;
    return 1;
  }
  static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
    Session& s = Of(user);
    if (prop == VTERM_PROP_MOUSE) s.mouseMode_ = value->number;
    if (prop == VTERM_PROP_CURSORVISIBLE) s.cursorVisible_ = value->boolean != 0;
    s.changed_ = true;
    return 1;
  }
  static int Bell(void* user) {
    Session& s = Of(user);
    ++s.bells_;
    // A bell alters no cell, yet a condition may wait on the count of bells.
    s.changed_ = true;
    return 1;
  }
  static int PushLine(int, const VTermScreenCell*, void* user) {
    Of(user).changed_ = true;
    return 1;
  }
  // What the terminal answers (cursor position reports, device attributes)
  // goes back to the program.
  static void Output(const char* bytes, std::size_t len, void* user) {
    // Sent as raw bytes, not through Send, so an answer is never converted to EUC-JP and no output
    // is read in the middle of feeding the screen.
    WriteAll(Of(user).master_, std::string_view(bytes, len));
  }
};

namespace {

// Commands of the test to the shell, each answered with one byte.
constexpr char kShellTakesForeground = 'b';
constexpr char kJobGetsForeground = 'f';

// The child that leads the terminal's session, acting as the shell: it starts
// the program as a foreground job, tells the test its pid, moves the
// terminal's foreground as the test tells it (commands), and ends as the
// program ends, with its exit code or by its signal. Only calls that are safe
// after fork.
[[noreturn]] void RunJob(char* const* argv, char* const* envp, int report, int commands,
                         int answers) {
  // The job gets its own process group and the terminal's foreground before execve, so the program
  // never runs its own code in the background.
  pid_t job = ::fork();
  if (job == 0) {
    ::close(report);
    ::close(commands);
    ::close(answers);
    ::setpgid(0, 0);
    // Taking the terminal's foreground from the background sends SIGTTOU.
    ::signal(SIGTTOU, SIG_IGN);
    ::tcsetpgrp(STDOUT_FILENO, ::getpid());
    ::signal(SIGTTOU, SIG_DFL);
    ::execve(argv[0], argv, envp);
    ::_exit(127);
  }
  if (job < 0) ::_exit(126);
  // Both sides set the group, so that it is set whichever runs first.
  ::setpgid(job, job);
  (void)!::write(report, &job, sizeof job);
  ::close(report);
  // A hang-up of the terminal goes to the job; the parent reports its end.
  ::signal(SIGHUP, SIG_IGN);
  // It hands the terminal on from the background, as a shell does.
  ::signal(SIGTTOU, SIG_IGN);
  // A pidfd becomes readable when the process ends, which lets one poll watch for both a command
  // and the end of the job.
  int jobFd = -1;
#ifdef SYS_pidfd_open
  jobFd = static_cast<int>(::syscall(SYS_pidfd_open, job, 0));
#endif
  for (;;) {
    // Without a pidfd, no commands: only the end is waited for.
    if (jobFd >= 0) {
      pollfd fds[2] = {{commands, POLLIN, 0}, {jobFd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[0].revents & POLLIN) {
        char command = 0;
        // The answer is written after the foreground has been moved, so once the test has read it
        // the change has been carried out.
        if (::read(commands, &command, 1) == 1) {
          ::tcsetpgrp(STDOUT_FILENO, command == kJobGetsForeground ? job : ::getpgrp());
          (void)!::write(answers, &command, 1);
        }
        // Back to poll, because waitpid below would block and leave later commands unanswered
        // while the job runs.
        continue;
      }
      // The test has closed its end of the pipe, so no command can come any more and waiting for
      // the job is all that is left.
      if (fds[0].revents & (POLLHUP | POLLERR)) {
        ::close(jobFd);
        jobFd = -1;
      }
    }
    int status = 0;
    // Without WUNTRACED a job that merely stops does not end this wait; it returns when the job
    // exits or is killed.
    pid_t r = ::waitpid(job, &status, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) ::_exit(125);
    if (WIFEXITED(status)) ::_exit(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
      // The shell dies by the job's own signal, so the test, which can only reap the shell, sees
      // the same status as if it had started the program directly. The core limit of 0 keeps this
      // second death from leaving a core file in place of the job's.
      const int signal = WTERMSIG(status);
      rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      ::signal(signal, SIG_DFL);
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, signal);
      ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
      ::kill(::getpid(), signal);
      ::_exit(125);
    }
  }
}

}  // namespace

Session::Session(std::vector<std::string> arguments) {
  LaunchOptions options;
  options.arguments = std::move(arguments);
  Start(std::move(options));
}

Session::Session(LaunchOptions options) {
  Start(std::move(options));
}

// The order matters: libvterm first, then the terminal at its final size, then argument lists and
// pipes, then fork. A failure is recorded with ADD_FAILURE and ends Start early, so the test goes
// on with a session that has no process; the destructor therefore tests what it releases.
void Session::Start(LaunchOptions options) {
  std::vector<std::string> command = {options.program};
  // A named program is run as it is, as one path; an empty name means the command from
  // ZE_TEST_COMMAND or the program built with the tests.
  if (options.program.empty()) command = ProgramCommand();
  // A caller that passes its own environment must also set a LANG that fits eucJp, because the
  // locale is filled in only for the default one.
  if (options.environment.empty()) {
    options.environment = DefaultEnvironment();
    if (options.eucJp) options.environment[0] = "LANG=ja_JP.eucJP";
  }
  eucJp_ = options.eucJp;

  rows_ = options.rows;
  columns_ = options.columns;
  vt_ = vterm_new(rows_, columns_);
  // The screen reads UTF-8 even for an EUC-JP session; FeedByte converts before it writes.
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &Hooks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer to this table and does not copy it.
  static const VTermScreenCallbacks callbacks = {
      &Hooks::Damage, &Hooks::MoveRect, &Hooks::MoveCursor, &Hooks::SetTermProp,
      &Hooks::Bell,   nullptr,          &Hooks::PushLine,   nullptr,
  };
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(columns_);
  // The size is set as the terminal is opened, so the program finds it at its first query. The
  // slave side stays open in the test as well, for reading the terminal's modes and the input not
  // yet taken.
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return;
  }
  ::tcgetattr(slave_, &initialModes_);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);

  // Everything the child needs is built before fork: after it, the child
  // calls only what is safe there.
  std::vector<char*> argv;
  // The lists hold pointers into command, options.arguments and options.environment, so none of
  // these may change between here and execve.
  for (std::string& c : command) argv.push_back(c.data());
  for (std::string& a : options.arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : options.environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  int devNull = options.stdinFromDevNull ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : -1;
  // One pipe brings the job's pid, one carries commands to the shell and one its answers. Without
  // job control they stay -1.
  int jobPipe[2] = {-1, -1};
  int commandPipe[2] = {-1, -1};
  int answerPipe[2] = {-1, -1};
  if (options.jobControl &&
      (::pipe(jobPipe) != 0 || ::pipe(commandPipe) != 0 || ::pipe(answerPipe) != 0)) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }

  // The direct child is the process that can be reaped: the program itself, or the shell when
  // there is job control. pid_ is always meant to be the program.
  reapPid_ = ::fork();
  if (reapPid_ < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return;
  }
  if (reapPid_ == 0) {
    ::close(master_);
    if (::login_tty(slave_) != 0) ::_exit(126);
    // This has to follow login_tty, which puts the terminal on all three standard descriptors. The
    // copy made by dup2 does not carry the close-on-exec flag, so it lasts into the program.
    if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
    ResetSignalsForChild();
    // The limit is set in the child, so the test keeps its own address space; it carries over
    // through fork and execve.
    if (options.addressSpace != 0) {
      rlimit limit{options.addressSpace, options.addressSpace};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    if (!options.jobControl) {
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(jobPipe[0]);
    ::close(commandPipe[1]);
    ::close(answerPipe[0]);
    RunJob(argv.data(), envp.data(), jobPipe[1], commandPipe[0], answerPipe[1]);
  }
  if (devNull >= 0) ::close(devNull);
  pid_ = reapPid_;
  if (options.jobControl) {
    ::close(jobPipe[1]);
    ::close(commandPipe[0]);
    ::close(answerPipe[1]);
    shellCommands_ = commandPipe[1];
    shellAnswers_ = answerPipe[0];
    ::fcntl(shellCommands_, F_SETFD, FD_CLOEXEC);
    ::fcntl(shellAnswers_, F_SETFD, FD_CLOEXEC);
    pid_t job = -1;
    ssize_t n;
    // Blocks until the shell has written the pid or closed the pipe. In the second case read gives
    // 0, the failure is recorded and pid_ stays -1.
    do {
      n = ::read(jobPipe[0], &job, sizeof job);
    } while (n < 0 && errno == EINTR);
    ::close(jobPipe[0]);
    if (n != sizeof job) ADD_FAILURE() << "the job was not started";
    pid_ = job;
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
#ifdef SYS_pidfd_open
  // Pump polls this descriptor so that the end of the program wakes a wait at once. Where it
  // cannot be opened it is negative, and poll skips it.
  pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, reapPid_, 0));
#endif
}

Session::~Session() {
  // A program still running is killed and waited for, so that no process outlives its test.
  // SIGKILL also ends one that is stopped.
  if (pid_ > 0 && !status_) {
    // A job's parent ends when the job does.
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  if (pidfd_ >= 0) ::close(pidfd_);
  for (int fd : {shellCommands_, shellAnswers_}) {
    if (fd >= 0) ::close(fd);
  }
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
  if (vt_) vterm_free(vt_);
}

void Session::Send(std::string_view text) {
  std::string encoded;
  // Tests write their keys in UTF-8 in either case. The converted copy is declared outside this
  // block because text goes on pointing into it.
  if (eucJp_) {
    encoded = EucJpOfUtf8(text);
    text = encoded;
  }
  std::string_view bytes = text;
  // A program that reads no input while it writes could leave both sides
  // waiting on a full pty: its output is taken in while the input waits.
  const auto deadline = Clock::now() + kDefaultTimeout;
  while (!bytes.empty() && master_ >= 0) {
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The deadline is looked at only when the terminal takes nothing, so long input that keeps
    // moving does not run into it.
    if ((n < 0 && errno != EAGAIN) || Clock::now() >= deadline) {
      ADD_FAILURE() << "cannot send " << bytes.size() << " bytes to the program";
      return;
    }
    pollfd p{master_, POLLOUT | POLLIN, 0};
    ::poll(&p, 1, 10);
    // What is read here goes into pending_ and is not shown, so the screen a test looks at does
    // not change while it types.
    ReadAvailable();
  }
}

namespace {

// A mouse report in the SGR form, where the column comes before the row: button 0 pressed at row
// 10, column 16 is ESC [ <0;16;10M. A final M is a press or a movement, m a release.
std::string MouseReport(int button, int row, int column, char final) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(column) + ";" +
         std::to_string(row) + final;
}

}  // namespace

void Session::MousePress(int row, int column, Button button) {
  Send(MouseReport(static_cast<int>(button), row, column, 'M'));
}

void Session::MouseRelease(int row, int column, Button button) {
  Send(MouseReport(static_cast<int>(button), row, column, 'm'));
}

void Session::MouseDrag(int row, int column, Button button) {
  // 32 added to the button marks a movement with that button held down.
  Send(MouseReport(static_cast<int>(button) + 32, row, column, 'M'));
}

void Session::Click(int row, int column, Button button) {
  const int b = static_cast<int>(button);
  // Both reports go out in one Send, so no output is fed to the screen between press and release.
  Send(MouseReport(b, row, column, 'M') + MouseReport(b, row, column, 'm'));
}

// Empties the terminal into pending_ without showing anything. It has to be called during any long
// wait, or a program that writes much would block on a full terminal.
void Session::ReadAvailable() {
  if (master_ < 0) return;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      pending_.append(buffer, static_cast<std::size_t>(n));
      readTotal_ += static_cast<std::size_t>(n);
      // The running total is stored with the time, which lets FeedByte find when a byte came:
      // reads of 10 and then 5 bytes leave the entries 10 and 15.
      arrivals_.emplace_back(readTotal_, Clock::now());
      for (ssize_t i = 0; i < n; ++i) {
        // Clears are counted here on arrival and again in FeedByte when they are shown, so
        // ClearsReceived can be ahead of Clears. The tail of four bytes finds a sequence split
        // between two reads.
        receivedTail_ += buffer[i];
        if (receivedTail_.size() > 4) receivedTail_.erase(0, 1);
        if (receivedTail_ == "\x1b[2J") ++clearsReceived_;
      }
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;  // EAGAIN: nothing more for now; EIO or 0: the slave side is gone
  }
}

// Shows the next byte of pending_; there must be one. Callers loop on pendingPos_ <
// pending_.size().
void Session::FeedByte() {
  char c = pending_[pendingPos_++];
  // The first test keeps a second byte below 0x80 with the character it was sent in, while ASCII
  // outside a character goes straight to the screen.
  if (eucJp_ && (!eucJpCharacter_.empty() || static_cast<unsigned char>(c) >= 0x80)) {
    // libvterm reads UTF-8: each EUC-JP character goes in as that, once whole.
    eucJpCharacter_ += c;
    if (eucJpCharacter_.size() == EucJpLength(static_cast<unsigned char>(eucJpCharacter_[0]))) {
      std::string utf8 = Utf8OfEucJp(eucJpCharacter_);
      eucJpCharacter_.clear();
      vterm_input_write(vt_, utf8.data(), utf8.size());
    }
  } else {
    vterm_input_write(vt_, &c, 1);
  }
  // The output is kept as the program wrote it, before any conversion, so a test can look for
  // EUC-JP bytes in it.
  output_ += c;
  ++fedTotal_;
  while (!arrivals_.empty() && arrivals_.front().first < fedTotal_) arrivals_.pop_front();
  // With the entries 10 and 15, byte 10 still takes the time of the first; byte 11 drops that
  // entry and takes the time of the second.
  if (!arrivals_.empty()) viewTime_ = arrivals_.front().second;
  sequenceTail_ += c;
  if (sequenceTail_.size() > 4) sequenceTail_.erase(0, sequenceTail_.size() - 4);
  if (sequenceTail_ == "\x1b[2J") {
    ++clears_;
    changed_ = true;
  }
  // Shown bytes are dropped when none are left, or once a mebibyte has built up; erasing the front
  // at each byte would move the whole rest each time.
  if (pendingPos_ == pending_.size()) {
    pending_.clear();
    pendingPos_ = 0;
  } else if (pendingPos_ >= (1u << 20)) {
    pending_.erase(0, pendingPos_);
    pendingPos_ = 0;
  }
}

// Sleeps until output arrives, the program ends or the slice is over, then reads. It shows
// nothing, so the caller has to feed the bytes. A closed master or a missing pidfd is negative and
// is skipped by poll.
void Session::Pump(Duration slice) {
  pollfd fds[2] = {{master_, POLLIN, 0}, {pidfd_, POLLIN, 0}};
  ::poll(fds, 2, static_cast<int>(slice.count()));
  ReadAvailable();
}

// Tests the condition after each byte that changed something, so a state that lasts a moment is
// caught even if later output has already arrived. On success the later bytes stay in pending_,
// and the view stands at the very moment the condition came true.
bool Session::WaitFor(const std::function<bool()>& condition, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  if (condition()) return true;
  for (;;) {
    ReadAvailable();
    // A program that writes fast can keep the view busy for long; the clock
    // is looked at between slices.
    for (int slice = 0; slice < 65536 && pendingPos_ < pending_.size(); ++slice) {
      FeedByte();
      if (changed_) {
        changed_ = false;
        if (condition()) return true;
      }
    }
    const auto now = Clock::now();
    if (pendingPos_ < pending_.size()) {
      // Bytes are still to be shown, so the loop goes on without sleeping unless time is up.
      if (now >= deadline) return false;
      continue;
    }
    // Asked once more with all received bytes shown, for conditions on something that does not set
    // changed_.
    if (condition()) return true;
    if (now >= deadline) return false;
    Pump(std::min(std::chrono::duration_cast<Duration>(deadline - now), Duration(100)));
  }
}

bool Session::WaitForText(int row, int column, std::string_view text, Duration timeout) {
  return WaitFor([&] { return static_cast<bool>(ShowsAt(row, column, text)); }, timeout);
}

bool Session::WaitForRowContaining(int row, std::string_view text, Duration timeout) {
  return WaitFor([&] { return RowText(row).find(text) != std::string::npos; }, timeout);
}

bool Session::WaitForScreenContaining(std::string_view text, Duration timeout) {
  return WaitFor(
      [&] {
        // The text has to lie within one row; it is not found across a line end.
        for (int r = 1; r <= rows_; ++r) {
          if (RowText(r).find(text) != std::string::npos) return true;
        }
        return false;
      },
      timeout);
}

// poll on a tty first moves bytes still in flight into its read buffer, so
// these two see everything written so far.
int Session::SlaveInputPending() const {
  // The number of typed bytes the program has not taken yet, or -1 if the terminal cannot be
  // asked.
  int pending = 0;
  return ::ioctl(slave_, FIONREAD, &pending) == 0 ? pending : -1;
}

bool Session::SlaveInputEmpty() const {
  pollfd p{slave_, POLLIN, 0};
  return ::poll(&p, 1, 0) == 0;
}

// Looks without taking anything, so the bytes stay for ReadAvailable.
bool Session::MasterReadable() const {
  if (master_ < 0) return false;
  pollfd p{master_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

// Unlike WaitFor it shows all that has arrived before it asks, so passing states go unseen, but a
// true answer leaves the screen up to date. It returns false as soon as the program has ended, and
// asks at least once even with no time left.
bool Session::WaitUntilSettled(const std::function<bool()>& settled, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    ReadAvailable();
    while (pendingPos_ < pending_.size()) FeedByte();
    changed_ = false;
    Reap(false);
    if (status_) return false;
    if (settled()) return true;
    if (Clock::now() >= deadline) return false;
    // A change of the process's state wakes no descriptor, so it is looked for again every 2 ms.
    Pump(Duration(2));
  }
}

bool Session::WaitUntilListening(Duration timeout) {
  // In this order: a program blocked on a full pty at the first check has
  // output waiting at the second.
  return WaitUntilSettled(
      [&] { return SlaveInputEmpty() && WaitsForInput(pid_) && !MasterReadable(); }, timeout);
}

bool Session::WaitUntilPausing(Duration timeout) {
  // Typed keys may still be waiting here, since a program that sleeps in a pause need not read
  // them.
  return WaitUntilSettled([&] { return SleepsInAPause(pid_) && !MasterReadable(); }, timeout);
}

std::optional<ExitStatus> ReapChild(pid_t pid, bool block) {
  int raw = 0;
  pid_t r;
  do {
    r = ::waitpid(pid, &raw, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  // Without blocking, waitpid gives 0 while the child runs; that and an error both mean there is
  // no status.
  if (r != pid) return std::nullopt;
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.exited = true;
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signal = WTERMSIG(raw);
  }
  return s;
}

void Session::Reap(bool block) {
  // A status is fetched once. Its pid may be given to another process afterwards, so it must not
  // be waited for again.
  if (reapPid_ <= 0 || status_) return;
  status_ = ReapChild(reapPid_, block);
}

std::optional<ExitStatus> Session::WaitForExit(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Reap(false);
    if (status_) {
      // The last output is put into pending_ but not shown; a test that wants to see it on the
      // screen calls CatchUp or waits on the view.
      ReadAvailable();
      return status_;
    }
    ReadAvailable();
    auto now = Clock::now();
    if (now >= deadline) return std::nullopt;
    // Without a pidfd the exit is only seen at the next slice.
    Duration slice = pidfd_ >= 0 ? Duration(100) : Duration(5);
    Pump(std::min(std::chrono::duration_cast<Duration>(deadline - now), slice));
  }
}

void Session::CatchUp() {
  ReadAvailable();
  while (pendingPos_ < pending_.size()) FeedByte();
  changed_ = false;
}

bool Session::WaitForImage(const ScreenImage& expected, Duration timeout, int firstRow, int lastRow,
                           const std::function<bool()>& unless) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // The image is compared after all received bytes are shown, not at each byte, because that
    // means reading every cell of the rows asked for.
    CatchUp();
    if (ShowsImage(expected, firstRow, lastRow)) return true;
    // An optional way out before the deadline, asked only when the image does not match.
    if (unless && unless()) return false;
    const auto now = Clock::now();
    if (now >= deadline) return false;
    Pump(std::min(std::chrono::duration_cast<Duration>(deadline - now), Duration(100)));
  }
}

bool Session::WaitUntilStopped(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    ReadAvailable();
    // Accepts the tracing stop as well, which Stopped does not.
    if (char state = ProcessState(pid_); state == 'T' || state == 't') return true;
    if (Clock::now() >= deadline) return false;
    Pump(Duration(2));
  }
}

bool Session::MoveForeground(char command) {
  // Needs a session started with job control. The shell sends the command back once it has acted
  // on it, so the calls take effect in order.
  if (shellCommands_ < 0 || ::write(shellCommands_, &command, 1) != 1) return false;
  pollfd p{shellAnswers_, POLLIN, 0};
  char answer = 0;
  return ::poll(&p, 1, static_cast<int>(kDefaultTimeout.count())) == 1 &&
         ::read(shellAnswers_, &answer, 1) == 1 && answer == command;
}

bool Session::ForegroundToShell() {
  return MoveForeground(kShellTakesForeground);
}

bool Session::ForegroundToProgram() {
  return MoveForeground(kJobGetsForeground);
}

bool Session::Stopped() const {
  // Not 't': a leak checker's tracer holds the program in a tracing stop while
  // it ends.
  return ProcessState(pid_) == 'T';
}

// Types the same bytes over and over until the program ends. It gives no status if the program
// stops or time runs out. The bytes go out unconverted, and a round may send just the first part
// of them before the next starts from the beginning.
std::optional<ExitStatus> Session::FloodUntilExit(std::string_view bytes, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    Reap(false);
    if (status_) {
      ReadAvailable();
      return status_;
    }
    if (Stopped() || Clock::now() >= deadline) return std::nullopt;
    // What the terminal cannot take now is typed at the next round.
    if (master_ >= 0) (void)!::write(master_, bytes.data(), bytes.size());
    ReadAvailable();
    pollfd p{pidfd_, POLLIN, 0};
    // 200,000 ns is 0.2 ms between rounds; the end of the program cuts the pause short through the
    // pidfd.
    const timespec pace{0, 200'000};
    ::ppoll(&p, pidfd_ >= 0 ? 1 : 0, &pace, nullptr);
  }
}

void Session::Resize(int rows, int columns) {
  // Output that has already come was written for the old size, so it is shown before the screen
  // changes. Setting the terminal's size last makes the kernel send SIGWINCH to the foreground
  // job.
  CatchUp();
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (master_ >= 0) ::ioctl(master_, TIOCSWINSZ, &size);
}

// Draws on the screen directly, past the program. The bytes must be UTF-8 even in an EUC-JP
// session, and they appear neither in Output nor in the count of clears.
void Session::WriteToTerminal(std::string_view bytes) {
  CatchUp();
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

bool Session::Running() {
  Reap(false);
  return pid_ > 0 && !status_;
}

void Session::Signal(int signal) {
  // Running reaps first, so no signal goes to a pid whose status has already been fetched. With
  // job control the signal goes to the job, not to the shell.
  if (Running()) ::kill(pid_, signal);
}

void Session::CloseMaster() {
  if (master_ >= 0) ::close(master_);
  // The program sees its terminal hang up. With -1 here, Send and ReadAvailable do nothing from
  // now on.
  master_ = -1;
}

termios Session::TerminalModes() const {
  termios t{};
  ::tcgetattr(slave_, &t);
  return t;
}

ScreenCell Session::Cell(int row, int column) const {
  ScreenCell out;
  // Rows and columns count from 1, in libvterm from 0. A place off the screen gives a cell with
  // its default values, not an error.
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return out;
  VTermScreenCell c;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
  if (c.chars[0] == kSecondHalf) {
    out.secondHalf = true;
  } else {
    // A cell can hold a base character with combining marks; they are joined into one text.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
      out.text += Utf8(c.chars[i]);
  }
  out.width = c.width;
  out.bold = c.attrs.bold;
  out.reverse = c.attrs.reverse;
  out.fg = ColourIndex(c.fg, true);
  out.bg = ColourIndex(c.bg, false);
  out.fgRgb = ColourRgb(c.fg, true);
  out.bgRgb = ColourRgb(c.bg, false);
  return out;
}

ScreenImage Session::Image() const {
  ScreenImage image;
  image.rows = rows_;
  image.columns = columns_;
  image.cells.reserve(static_cast<std::size_t>(rows_ * columns_));
  for (int r = 1; r <= rows_; ++r) {
    for (int c = 1; c <= columns_; ++c) image.cells.push_back(Cell(r, c));
  }
  return image;
}

::testing::AssertionResult Session::ShowsImage(const ScreenImage& expected, int firstRow,
                                               int lastRow) const {
  // A last row of 0 stands for the bottom row of the image.
  if (lastRow == 0) lastRow = expected.rows;
  if (expected.rows != rows_ || expected.columns != columns_) {
    return ::testing::AssertionFailure()
           << "the view is " << columns_ << "x" << rows_ << ", the image " << expected.columns
           << "x" << expected.rows;
  }
  for (int r = firstRow; r <= lastRow; ++r) {
    for (int c = 1; c <= columns_; ++c) {
      const ScreenCell& want = expected.At(r, c);
      const ScreenCell got = Cell(r, c);
      // The first cell that differs ends the comparison, and both screens are written out only
      // then.
      if (SameCell(want, got)) continue;
      std::ostringstream image;
      for (int row = 1; row <= expected.rows; ++row) {
        std::string text;
        for (int col = 1; col <= expected.columns; ++col) {
          const ScreenCell& cell = expected.At(row, col);
          if (!cell.secondHalf) text += cell.text.empty() ? " " : cell.text;
        }
        char label[16];
        std::snprintf(label, sizeof label, "%2d|", row);
        image << label << text << "|\n";
      }
      return ::testing::AssertionFailure()
             << "at row " << r << " column " << c << " expected " << DescribeCell(want)
             << ", found " << DescribeCell(got) << "\nexpected screen:\n"
             << image.str() << "screen:\n"
             << Dump();
    }
  }
  return ::testing::AssertionSuccess();
}

std::string Session::TextAt(int row, int column, int columns) const {
  std::string s;
  // A range that reaches past the right edge is cut there.
  const int last = std::min(columns_, column + columns - 1);
  for (int c = column; c <= last; ++c) {
    ScreenCell cell = Cell(row, c);
    if (cell.secondHalf) continue;
    s += cell.text.empty() ? " " : cell.text;
    // A character that takes two console columns but is narrow in libvterm, such as ☆, is followed
    // by a padding blank. The blank is skipped, so the text reads the same as the one a test
    // expects.
    if (cell.width == 1 && ConsoleWidth(FirstChar(cell.text)) == 2 && c < last &&
        IsBlank(Cell(row, c + 1))) {
      ++c;
    }
  }
  return s;
}

std::string Session::RowText(int row) const {
  return TextAt(row, 1, columns_);
}

// Works on libvterm's cells directly: conditions call it at every byte.
int Session::Mismatch(int row, int column, std::string_view text, Style style) const {
  // Returns the first column that does not match, or 0 if the whole text does; 0 can mean that
  // because columns count from 1. Text running off the screen fails at the first column outside
  // it.
  auto raw = [&](int col, VTermScreenCell& cell) {
    if (row < 1 || row > rows_ || col < 1 || col > columns_) return false;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
    return true;
  };
  auto blank = [](const VTermScreenCell& cell) {
    return cell.chars[0] == 0 || cell.chars[0] == U' ';
  };
  int c = column;
  for (std::size_t i = 0; i < text.size();) {
    const char32_t ch = NextCodePoint(text, i);
    VTermScreenCell cell;
    if (!raw(c, cell)) return c;
    // Only the base character of a cell is compared; combining marks are not looked at.
    const bool same = ch == U' ' ? blank(cell) : cell.chars[0] == ch;
    // A character two columns wide on the console is either wide here too or
    // a narrow glyph padded with a blank.
    bool fills = ConsoleWidth(ch) == 1 || cell.width == 2;
    if (!fills) {
      VTermScreenCell next;
      fills = raw(c + 1, next) && blank(next);
    }
    const bool styled =
        (style.bold == kAny || style.bold == static_cast<int>(cell.attrs.bold)) &&
        (style.reverse == kAny || style.reverse == static_cast<int>(cell.attrs.reverse)) &&
        (style.fg == kAny || style.fg == ColourIndex(cell.fg, true)) &&
        (style.bg == kAny || style.bg == ColourIndex(cell.bg, false));
    if (!same || !fills || !styled) return c;
    // Moves on by the console's width, not the cell's, so ☆つぎは from column 3 is looked for at
    // columns 3, 5, 7 and 9 either way.
    c += ConsoleWidth(ch);
  }
  return 0;
}

bool Session::Shows(int row, int column, std::string_view text, Style style) const {
  return Mismatch(row, column, text, style) == 0;
}

::testing::AssertionResult Session::ShowsAt(int row, int column, std::string_view text,
                                            Style style) const {
  int c = Mismatch(row, column, text, style);
  if (c == 0) return ::testing::AssertionSuccess();
  int offset = 0;
  char32_t ch = 0;
  // Finds the character that belongs to the failing column: for ☆つぎは from column 3 with a mismatch
  // at 7, the offsets 0, 2 and 4 lead to ぎ.
  for (char32_t x : Decode(text)) {
    ch = x;
    if (column + offset >= c) break;
    offset += ConsoleWidth(x);
  }
  return ::testing::AssertionFailure()
         << "at row " << row << " column " << c << " expected '" << Utf8(ch) << "'"
         << (ConsoleWidth(ch) == 2 ? " over two columns" : "") << DescribeStyle(style) << ", found "
         << DescribeCell(Cell(row, c)) << "\n  expected from column " << column << ": \"" << text
         << "\"\n  row " << row << ": \"" << RowText(row) << "\"";
}

::testing::AssertionResult Session::StyledRange(int row, int first, int last, Style style) const {
  for (int c = first; c <= last; ++c) {
    ScreenCell cell = Cell(row, c);
    // The attributes of a right half may be left over from before, so the left half speaks for
    // both columns.
    if (cell.secondHalf) continue;
    if (!HasStyle(cell, style)) {
      return ::testing::AssertionFailure()
             << "at row " << row << " column " << c << " expected" << DescribeStyle(style)
             << ", found " << DescribeCell(cell) << "\n  row " << row << ": \"" << RowText(row)
             << "\"";
    }
  }
  return ::testing::AssertionSuccess();
}

std::pair<int, int> Session::CursorPosition() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // Row first, both from 1, as in the other methods: the top left corner is {1, 1}.
  return {pos.row + 1, pos.col + 1};
}

// Shows the view as fed so far; output still in pending_ is not in it.
std::string Session::Dump() const {
  std::ostringstream s;
  for (int r = 1; r <= rows_; ++r) {
    char label[16];
    std::snprintf(label, sizeof label, "%2d|", r);
    s << label << RowText(r) << "|\n";
  }
  return s.str();
}

}  // namespace ze::e2e
