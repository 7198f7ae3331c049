// The real ze in a pseudo-terminal, with libvterm playing the terminal.
//
// A Session starts the program on the slave side of a fresh 80x24 pty and feeds
// everything it writes into a VTerm screen, which the tests read back cell by
// cell. Keys and mouse reports go in as the bytes a terminal sends.
//
// The screen the tests see is a view that advances only while they wait:
// WaitFor feeds the program's output one byte at a time and stops at the first
// byte after which its condition holds, keeping the rest for later. A screen
// that the program shows only for a moment (a flash, a result that the next
// settings screen overwrites) can therefore be examined at leisure, however
// fast the program runs. The program itself is never held up: its output is
// always read from the pty as soon as it arrives.
//
// Nothing here sleeps to synchronise. WaitFor waits for a condition on the
// screen, WaitUntilListening for the program to sit waiting for input, and
// WaitForExit for the process to end, each with a timeout.
//
// The terminal can also be used as a person uses one: made smaller or larger
// (the pty's size changes, and the kernel signals the program), written on by
// another program, and the program stopped and continued as a shell's job.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace ze::e2e {

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::milliseconds;
// How long a wait goes on before it counts as failed. It is only the mark of a
// fault: a wait that succeeds ends at its condition, however long this is, and
// a machine whose cores other work keeps busy may leave the program without
// a turn for seconds.
inline constexpr Duration kDefaultTimeout{30000};

inline constexpr int kRows = 24;
inline constexpr int kColumns = 80;

// Colours as libvterm reports them: a palette index, or kDefault for the
// terminal's default foreground or background.
inline constexpr int kDefault = -1;
inline constexpr int kOtherColour = -2;  // an RGB colour, which ze never sets
inline constexpr int kBlack = 0;
inline constexpr int kRed = 1;
inline constexpr int kGreen = 2;
inline constexpr int kYellow = 3;
inline constexpr int kBlue = 4;
inline constexpr int kMagenta = 5;
inline constexpr int kCyan = 6;
inline constexpr int kWhite = 7;
// The bright colours are the palette's second eight.
inline constexpr int kBright = 8;

// A 24-bit colour as 0xRRGGBB; kNoRgb where the cell's colour is not one.
inline constexpr int kNoRgb = -1;

struct ScreenCell {
  std::string text;         // UTF-8 of the cell's characters; empty for a cell never written
  int width = 1;            // 2 for the first half of a wide character
  bool secondHalf = false;  // the right half of a wide character
  bool bold = false;
  bool reverse = false;
  int fg = kDefault;
  int bg = kDefault;
  int fgRgb = kNoRgb;
  int bgRgb = kNoRgb;
};

// The colours a cell is seen in: reverse video shows its foreground as the
// background and its background as the foreground.
struct ShownColours {
  int fg;
  int bg;
  int fgRgb;
  int bgRgb;
};
inline ShownColours Shown(const ScreenCell& c) {
  if (c.reverse) return {c.bg, c.fg, c.bgRgb, c.fgRgb};
  return {c.fg, c.bg, c.fgRgb, c.bgRgb};
}

// Whether two cells look the same: the same characters in the same
// attributes. A blank written as a space and a cell never written are alike;
// the right half of a wide character is that, whatever its attributes.
bool SameCell(const ScreenCell& a, const ScreenCell& b);

// Every cell of a view at one moment.
struct ScreenImage {
  int rows = 0;
  int columns = 0;
  std::vector<ScreenCell> cells;  // row by row
  const ScreenCell& At(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * columns + (column - 1))];
  }
};

// The attributes a text is expected in; a field left at kAny is not checked.
inline constexpr int kAny = -100;
struct Style {
  int bold = kAny;  // 0 or 1
  int reverse = kAny;
  int fg = kAny;
  int bg = kAny;
};

struct ExitStatus {
  bool exited = false;  // true: ended by exit with code; false: killed by signal
  int code = 0;
  int signal = 0;
  std::string Describe() const;
};

// The status of child pid once it has ended (waiting for that when block is
// true); nothing while it runs.
std::optional<ExitStatus> ReapChild(pid_t pid, bool block);

// The columns a character takes on the DOS console the game was made for: one
// for ASCII and half-width katakana, two for every other character.
int ConsoleWidth(char32_t c);

// The command that starts the program under test: the program built beside
// the tests, or ZE_TEST_COMMAND in its place, words separated by spaces: a
// program, or an emulator and the program it runs (a build for another
// processor under qemu-user).
std::vector<std::string> ProgramCommand();
// Whether the program runs inside an emulator, whose own process the kernel
// shows in /proc in place of the program's.
bool ProgramIsEmulated();

struct LaunchOptions {
  std::vector<std::string> arguments;
  // The program's whole environment; DefaultEnvironment() unless replaced.
  std::vector<std::string> environment;
  bool stdinFromDevNull = false;
  std::string program;  // ProgramCommand() unless set
  int rows = kRows;     // the terminal's size at start
  int columns = kColumns;
  // Started as a shell starts a job: in a process group of its own, in the
  // foreground of the terminal, with a parent in the same session, so that
  // a stop (SIGTSTP) really stops it. Without this the program leads the
  // terminal's session alone, and the kernel ignores its stops.
  bool jobControl = false;
  // An EUC-JP terminal: the program runs under LANG=ja_JP.eucJP (where the
  // environment is the default one), what it writes is decoded from EUC-JP
  // for the view, and text sent is encoded to EUC-JP.
  bool eucJp = false;
  // The program's address space in bytes (RLIMIT_AS); 0 for no limit.
  unsigned long addressSpace = 0;
};

// LANG=C.UTF-8 and TERM=xterm-256color; of the test's own environment only
// the sanitizer settings.
std::vector<std::string> DefaultEnvironment();

// How often piece stands in text, not overlapping.
std::size_t Count(std::string_view text, std::string_view piece);

// Whether the process sits blocked in a wait for input without a time limit
// (select, poll or read), as the program does only in its input loops; the
// game's pauses watch the keys too, but until the pause ends, and do not
// count.
bool WaitsForInput(pid_t pid);
// Where the process is: its state, system call, pending and blocked signals
// and kernel stack, for a failure's message.
std::string ProcessReport(pid_t pid);

// Whether the process sleeps in one of the game's pauses: a sleep, or a wait
// for input with a time limit.
bool SleepsInAPause(pid_t pid);

// In a forked child before exec: a test runner may have blocked or ignored
// signals; the program starts with the defaults, as from a shell.
void ResetSignalsForChild();

class Session {
 public:
  explicit Session(std::vector<std::string> arguments);
  explicit Session(LaunchOptions options);
  ~Session();  // kills the program if it still runs, and reaps it

  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // --- Input, as a terminal sends it ---
  void Send(std::string_view bytes);
  enum class Button { Left = 0, Middle = 1, Right = 2 };
  // SGR mouse reports (ESC [ < b ; column ; row M or m), 1-based positions.
  void MousePress(int row, int column, Button button = Button::Left);
  void MouseRelease(int row, int column, Button button = Button::Left);
  void MouseDrag(int row, int column, Button button = Button::Left);  // motion, button held
  // Press and release in one write: the program reads them together, as it
  // does those of a quick tap.
  void Click(int row, int column, Button button = Button::Left);

  // --- Waiting ---
  // Advances the view until the condition holds (true) or the timeout passes
  // (false). The condition is tried on the current view first.
  bool WaitFor(const std::function<bool()>& condition, Duration timeout = kDefaultTimeout);
  bool WaitForText(int row, int column, std::string_view text, Duration timeout = kDefaultTimeout);
  bool WaitForRowContaining(int row, std::string_view text, Duration timeout = kDefaultTimeout);
  bool WaitForScreenContaining(std::string_view text, Duration timeout = kDefaultTimeout);
  // True once the program sleeps waiting for input: every byte sent has been
  // read by it, everything it wrote is in the view, and it is blocked in the
  // kernel, which it only is in its input loops. False if it does not settle
  // in time or has ended. A wait with a time limit (a pause, or the moment
  // the rest of a begun sequence may take) is not listening.
  bool WaitUntilListening(Duration timeout = kDefaultTimeout);
  // The exit status once the process has ended; nothing on timeout. Keeps
  // reading its output meanwhile (into the pending bytes, not the view).
  std::optional<ExitStatus> WaitForExit(Duration timeout = kDefaultTimeout);
  // Brings the view up to everything read so far: after the exit, the last
  // state of the screen.
  void CatchUp();
  // Waits until the view, caught up with everything the program has written,
  // shows the image in rows first..last (every row when last is 0). Gives up
  // (false) as soon as the view, caught up, shows what unless looks for.
  bool WaitForImage(const ScreenImage& expected, Duration timeout = kDefaultTimeout,
                    int firstRow = 1, int lastRow = 0,
                    const std::function<bool()>& unless = nullptr);
  // True once the program sleeps in a pause with everything it wrote in the
  // view; false if it does not in time or has ended.
  bool WaitUntilPausing(Duration timeout = kDefaultTimeout);
  // True once the program is stopped (by SIGTSTP or SIGSTOP).
  bool WaitUntilStopped(Duration timeout = kDefaultTimeout);
  bool Stopped() const;  // by a stop signal, now
  // Types the bytes again and again, as fast as a key held down repeats and
  // faster (a copy every 0.2 ms, or at once when the program ends), until the
  // program ends: its exit status then. Nothing if it stops, or is still
  // running at the timeout. Its output is taken in meanwhile.
  std::optional<ExitStatus> FloodUntilExit(std::string_view bytes,
                                           Duration timeout = kDefaultTimeout);
  // When the last byte in the view arrived from the program.
  Clock::time_point ViewTime() const { return viewTime_; }

  // --- The screen (rows and columns 1-based) ---
  ScreenCell Cell(int row, int column) const;
  // The characters of a row; the second column of a character that the DOS
  // console shows two columns wide is skipped, whether libvterm drew it wide
  // or the program padded a narrow glyph with a blank.
  std::string RowText(int row) const;
  std::string TextAt(int row, int column, int columns) const;
  // Whether text stands at (row, column) with every character in its DOS
  // columns, and in the style where one is given.
  ::testing::AssertionResult ShowsAt(int row, int column, std::string_view text,
                                     Style style = {}) const;
  // The same without the explanation, for conditions tried at every byte.
  bool Shows(int row, int column, std::string_view text, Style style = {}) const;
  // Whether every cell of columns first..last of the row has the style.
  ::testing::AssertionResult StyledRange(int row, int first, int last, Style style) const;
  std::string Dump() const;  // the whole view, one numbered row a line
  std::pair<int, int> CursorPosition() const;
  bool CursorVisible() const { return cursorVisible_; }
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  ScreenImage Image() const;
  // Whether the view shows the image in rows first..last (every row when last
  // is 0); on failure the first cell that differs and both screens.
  ::testing::AssertionResult ShowsImage(const ScreenImage& expected, int firstRow = 1,
                                        int lastRow = 0) const;

  // --- The terminal as a person uses it ---
  // The window takes a new size: the terminal redraws what it has at that
  // size (everything the program wrote so far is in the view first), then
  // tells the pty, whose kernel side sends SIGWINCH to the program.
  void Resize(int rows, int columns);
  // Bytes that another program writes on the screen, after everything this
  // one has written so far. The program does not see them.
  void WriteToTerminal(std::string_view bytes);

  int MouseMode() const { return mouseMode_; }  // VTERM_PROP_MOUSE_*
  int Bells() const { return bells_; }
  int Clears() const { return clears_; }  // ESC [ 2 J seen in the view so far
  // ESC [ 2 J read from the pty so far, whether or not the view has got there.
  int ClearsReceived() const { return clearsReceived_; }
  const std::string& Output() const { return output_; }  // bytes fed to the view

  // --- The process and the pty ---
  pid_t Pid() const { return pid_; }
  bool Running();
  void Signal(int signal);
  void CloseMaster();  // the terminal goes away
  // With jobControl: the shell takes the terminal's foreground, or gives it to
  // the program, as bg and fg do (without their SIGCONT). True once done.
  bool ForegroundToShell();
  bool ForegroundToProgram();
  termios TerminalModes() const;  // of the pty, as the program leaves it
  // Bytes typed that no one has read from the terminal yet.
  int SlaveInputPending() const;
  const termios& InitialModes() const { return initialModes_; }

 private:
  void Start(LaunchOptions options);
  void ReadAvailable();
  void FeedByte();
  // The column of the first character that differs, or 0 when all match.
  int Mismatch(int row, int column, std::string_view text, Style style) const;
  bool SlaveInputEmpty() const;
  // Takes in all the program's output until, with the view caught up, the
  // condition holds (true), the program ends or the timeout passes (false).
  bool WaitUntilSettled(const std::function<bool()>& settled, Duration timeout);
  bool MasterReadable() const;
  void Reap(bool block);
  void Pump(Duration slice);
  bool MoveForeground(char command);

  struct Hooks;  // the libvterm callbacks

  pid_t pid_ = -1;
  pid_t reapPid_ = -1;  // pid_, or the job's parent with jobControl
  int master_ = -1;
  int slave_ = -1;
  int pidfd_ = -1;
  int shellCommands_ = -1;  // with jobControl, to the shell
  int shellAnswers_ = -1;
  std::optional<ExitStatus> status_;
  termios initialModes_{};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool eucJp_ = false;
  std::string eucJpCharacter_;  // an EUC-JP character begun, for the view
  std::string pending_;         // read from the pty, not yet in the view
  std::size_t pendingPos_ = 0;
  std::string output_;
  bool changed_ = false;
  int mouseMode_ = 0;
  int bells_ = 0;
  int clears_ = 0;
  int clearsReceived_ = 0;
  std::string sequenceTail_;
  std::string receivedTail_;
  int rows_ = kRows;
  int columns_ = kColumns;
  bool cursorVisible_ = true;
  // Bytes read so far and fed so far, and when each read's bytes arrived
  // (the total read after it, the time), for ViewTime.
  std::size_t readTotal_ = 0;
  std::size_t fedTotal_ = 0;
  std::deque<std::pair<std::size_t, Clock::time_point>> arrivals_;
  Clock::time_point viewTime_{};
};

}  // namespace ze::e2e
