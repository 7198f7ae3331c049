#include "platform/windows/console_platform.h"

#include <windows.h>
// The seam's WriteConsole, not the macro for WriteConsoleA or WriteConsoleW.
#undef WriteConsole
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

#include <atomic>
#include <cstdlib>
#include <new>

#include "platform/monotonic_clock.h"
#include "platform/terminal_modes.h"
#include "platform/terminal_text.h"

namespace ze {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;
constexpr std::size_t kRecordsAtOnce = 64;
constexpr std::size_t kStreamRead = 4096;
// A piped input is looked at this often while the program waits for it.
constexpr int kStreamPollMs = 50;
// Control events counted as keys before they are read; more are dropped.
constexpr int kMostBreaks = 16;
// The first release whose console host takes 24-bit colours (1703).
constexpr DWORD kTrueColourBuild = 15063;

// What the console was given back and how, process-wide: the control
// handler runs on a thread of its own, and a crash anywhere.
struct Session {
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool inputIsConsole = false;
  bool outputIsConsole = false;
  DWORD savedInputMode = 0;
  DWORD savedOutputMode = 0;
  UINT savedOutputCodePage = 0;
  bool codePageChanged = false;
  CONSOLE_CURSOR_INFO savedCursor{};
  bool haveCursor = false;
  // Between the start and the restore. Output after the restore is dropped,
  // so that a program closed mid-screen leaves the console as it was.
  bool held = false;
  bool givenBack = false;
  CRITICAL_SECTION lock;
  HANDLE wake = nullptr;   // set by the control handler
  HANDLE timer = nullptr;  // for the delay's sleeps
  std::atomic<int> breaks{0};
};
Session session;

// The modes of the game's screen: keys one by one with no echo, no line
// editing and no Ctrl-C processing (it is a key), changes of size reported.
// Mouse records only while the driver is open, and then the quick edit off,
// since it would take the clicks to select text and hold the output.
constexpr DWORD kKeyMode = ENABLE_WINDOW_INPUT;
constexpr DWORD kMouseMode = ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;

void WriteLocked(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!::WriteFile(session.out, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                     nullptr) ||
        written == 0) {
      return;  // Output that cannot be written is lost.
    }
    bytes.remove_prefix(written);
  }
}

void Write(std::string_view bytes) {
  ::EnterCriticalSection(&session.lock);
  if (!session.givenBack) WriteLocked(bytes);
  ::LeaveCriticalSection(&session.lock);
}

// Idempotent, from any thread.
void Restore() {
  ::EnterCriticalSection(&session.lock);
  if (session.held) {
    session.held = false;
    session.givenBack = true;
    if (session.outputIsConsole) {
      WriteLocked(kGiveBack.Text());
      if (session.haveCursor) ::SetConsoleCursorInfo(session.out, &session.savedCursor);
      ::SetConsoleMode(session.out, session.savedOutputMode);
      if (session.codePageChanged) ::SetConsoleOutputCP(session.savedOutputCodePage);
    }
    if (session.inputIsConsole) {
      // Keys and clicks not read yet would otherwise reach the shell.
      ::FlushConsoleInputBuffer(session.in);
      ::SetConsoleMode(session.in, session.savedInputMode);
    }
  }
  ::LeaveCriticalSection(&session.lock);
}

BOOL WINAPI OnControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (session.breaks.load() < kMostBreaks) ++session.breaks;
      ::SetEvent(session.wake);
      return TRUE;
    default:
      // The window closes, the user logs off or the system shuts down: the
      // program ends as the system ends it, the console put back first.
      Restore();
      return FALSE;
  }
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  Restore();
  return EXCEPTION_CONTINUE_SEARCH;
}

// The console's code page decides, also for output that goes to it through a
// pipe or into a file (0: no console at all).
TerminalEncoding EncodingOfConsole() {
  return ::GetConsoleOutputCP() == 932 ? TerminalEncoding::ShiftJis : TerminalEncoding::Utf8;
}

// The console host takes 24-bit pens from Windows 10 1703, Windows Terminal
// always; COLORTERM, where set, says so for any other.
ColourDepth ColourDepthOfConsole() {
  if (ColourDepthOfEnvironment() == ColourDepth::TrueColour) return ColourDepth::TrueColour;
  if (std::getenv("WT_SESSION") != nullptr) return ColourDepth::TrueColour;
  // GetVersionEx answers what the program's manifest allows; ntdll the truth.
  using GetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll != nullptr) {
    auto getVersion = reinterpret_cast<GetVersionFunction>(
        reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (getVersion != nullptr && getVersion(&info) == 0 &&
        (info.dwMajorVersion > 10 ||
         (info.dwMajorVersion == 10 && info.dwBuildNumber >= kTrueColourBuild))) {
      return ColourDepth::TrueColour;
    }
  }
  return ColourDepth::Indexed16;
}

}  // namespace

std::string Utf8FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  if (size > 0) {
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size,
                          nullptr, nullptr);
  }
  return utf8;
}

ConsolePlatform::ConsolePlatform(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)),
      encoding_(EncodingOfConsole()),
      translator_(TerminalEncoding::Utf8),
      converter_(encoding_, ColourDepthOfConsole()) {
  // Ready before the start: the memory refusal may be written before it.
  ::InitializeCriticalSection(&session.lock);
  session.in = ::GetStdHandle(STD_INPUT_HANDLE);
  session.out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  session.inputIsConsole = ::GetConsoleMode(session.in, &session.savedInputMode) != 0;
  session.outputIsConsole = ::GetConsoleMode(session.out, &session.savedOutputMode) != 0;
}

bool ConsolePlatform::ObtainMemory() {
  try {
    translated_.reserve(kStreamRead);
    mice_.reserve(kRecordsAtOnce * 3);
    output_.reserve(kOutputLimit);
  } catch (...) {
    return false;
  }
  return true;
}

void ConsolePlatform::StartConsole() {
  session.wake = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Sleeps to the millisecond rather than to the system's tick of 15.6 ms,
  // where the system has such timers (Windows 10 1803).
  session.timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                           TIMER_ALL_ACCESS);
  if (session.timer == nullptr) session.timer = ::CreateWaitableTimerW(nullptr, FALSE, nullptr);

  ::EnterCriticalSection(&session.lock);
  if (session.outputIsConsole) {
    // ANSI sequences, and no CR added to the game's own LF. No wrap at the
    // end of a line: the game writes its own CR LF after the 80th column,
    // and the converter moves to the next row itself where the console
    // would have wrapped (a console that wraps by its own count of the
    // columns, as Wine's does, would break a row in the middle of a
    // sequence).
    DWORD mode = (session.savedOutputMode | ENABLE_PROCESSED_OUTPUT |
                  ENABLE_VIRTUAL_TERMINAL_PROCESSING | DISABLE_NEWLINE_AUTO_RETURN) &
                 ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT);
    if (!::SetConsoleMode(session.out, mode)) {
      ::SetConsoleMode(session.out, mode & ~static_cast<DWORD>(DISABLE_NEWLINE_AUTO_RETURN));
    }
    if (encoding_ == TerminalEncoding::Utf8) {
      session.savedOutputCodePage = ::GetConsoleOutputCP();
      session.codePageChanged =
          session.savedOutputCodePage != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8);
    }
    session.haveCursor = ::GetConsoleCursorInfo(session.out, &session.savedCursor) != 0;
    if (session.haveCursor) {
      CONSOLE_CURSOR_INFO hidden = session.savedCursor;
      hidden.bVisible = FALSE;
      ::SetConsoleCursorInfo(session.out, &hidden);
    }
    output_ += kCursorHidden;
  }
  if (session.inputIsConsole) ::SetConsoleMode(session.in, kKeyMode);
  session.held = true;
  ::LeaveCriticalSection(&session.lock);
  ::SetConsoleCtrlHandler(OnControl, TRUE);
  ::SetUnhandledExceptionFilter(OnCrash);

  delay_.SetSignalCheck([this] {
    if (ReadsDuringWait()) PumpInput();
  });
  ReadWindowSize();
  if (tooSmall_) {
    converter_.SmallWindowNotice(columns_, rows_, output_);
    FlushOutput();
  }
}

void ConsolePlatform::EndWait() {
  delay_.Settle();
  clock_.EndReads();
  waiting_ = false;
  clockSpin_.Reset();
  pointer_.ForgetHeldReads();
}

void ConsolePlatform::EndScreenChange() {
  FlushOutput();
  unshown_.clear();
}

void ConsolePlatform::FlushOutput() {
  if (output_.empty()) return;
  Write(output_);
  output_.clear();
}

void ConsolePlatform::ReadWindowSize() {
  columns_ = kColumns;
  rows_ = kRows;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (session.outputIsConsole && ::GetConsoleScreenBufferInfo(session.out, &info)) {
    columns_ = info.srWindow.Right - info.srWindow.Left + 1;
    rows_ = info.srWindow.Bottom - info.srWindow.Top + 1;
    windowLeft_ = info.srWindow.Left;
    windowTop_ = info.srWindow.Top;
  }
  tooSmall_ = columns_ < kColumns || rows_ < kRows;
}

void ConsolePlatform::Repaint() {
  if (tooSmall_) {
    converter_.SmallWindowNotice(columns_, rows_, output_);
  } else {
    converter_.Repaint(output_);
    unshown_.clear();
  }
  FlushOutput();
}

void ConsolePlatform::WriteConsole(std::string_view bytes) {
  EndWait();
  const std::size_t before = output_.size();
  converter_.Convert(bytes, output_);
  // While the window is too small the screen is kept in the model, and what
  // went since the program last read or waited too, in case it is its last.
  if (tooSmall_) {
    if (unshown_.size() + (output_.size() - before) > kOutputLimit) unshown_.clear();
    unshown_.append(output_, before);
    output_.resize(before);
  }
  if (output_.size() >= kOutputLimit) FlushOutput();
}

void ConsolePlatform::PumpInput() {
  if (inputEnded_) return;
  bool resized = false;
  if (session.inputIsConsole) {
    INPUT_RECORD records[kRecordsAtOnce];
    DWORD waiting = 0;
    while (::GetNumberOfConsoleInputEvents(session.in, &waiting) && waiting > 0) {
      DWORD got = 0;
      if (!::ReadConsoleInputW(session.in, records, kRecordsAtOnce, &got) || got == 0) break;
      for (DWORD i = 0; i < got; ++i) {
        const INPUT_RECORD& r = records[i];
        if (r.EventType == KEY_EVENT) {
          const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
          records_.Key({k.bKeyDown != 0, k.wVirtualKeyCode,
                        static_cast<char16_t>(k.uChar.UnicodeChar), k.wRepeatCount},
                       translated_);
        } else if (r.EventType == MOUSE_EVENT) {
          const MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
          records_.Mouse({m.dwButtonState, m.dwEventFlags, m.dwMousePosition.X - windowLeft_ + 1,
                          m.dwMousePosition.Y - windowTop_ + 1},
                         mice_);
        } else if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
          resized = true;
        }
      }
    }
  } else {
    ReadStream();
  }
  for (int n = session.breaks.exchange(0); n > 0; --n) translated_ += '\x03';
  keys_.Add(translated_);
  translated_.clear();
  if (resized) ReadWindowSize();
  // Reports that no driver asked for are dropped; so is what was done on the
  // notice, which hides the game.
  if (pointer_.IsOpen() && !tooSmall_) {
    for (const MouseReport& report : mice_) mouse_.Report(report);
  }
  mice_.clear();
  const bool ctrlL = records_.TakeRepaintRequest() || translator_.TakeRepaintRequest();
  if (ctrlL || resized) Repaint();
}

void ConsolePlatform::ReadStream() {
  // Input from a pipe or a file: its bytes as a terminal's.
  DWORD available = kStreamRead;
  if (::GetFileType(session.in) == FILE_TYPE_PIPE &&
      !::PeekNamedPipe(session.in, nullptr, 0, nullptr, &available, nullptr)) {
    available = 0;
    inputEnded_ = true;
  }
  if (available > 0) {
    char buffer[kStreamRead];
    DWORD got = 0;
    if (::ReadFile(session.in, buffer, available < kStreamRead ? available : kStreamRead, &got,
                   nullptr) &&
        got > 0) {
      translator_.Feed(std::string_view(buffer, got), translated_, mice_);
    } else {
      inputEnded_ = true;
    }
  }
  if (inputEnded_ || translator_.Pending()) translator_.Flush(translated_);
  keys_.Add(translated_);
  translated_.clear();
  if (inputEnded_) answerLastKeys_ = KeysBuffered();
}

bool ConsolePlatform::WaitForInput(int timeoutMs) {
  if (inputEnded_) return false;
  if (!session.inputIsConsole) {
    // A pipe cannot be waited on beside the console: looked at now and then.
    for (int waited = 0; timeoutMs < 0 || waited <= timeoutMs; waited += kStreamPollMs) {
      DWORD available = 0;
      if (::GetFileType(session.in) != FILE_TYPE_PIPE ||
          !::PeekNamedPipe(session.in, nullptr, 0, nullptr, &available, nullptr) || available > 0) {
        return true;
      }
      ::Sleep(static_cast<DWORD>(kStreamPollMs));
    }
    return false;
  }
  HANDLE handles[] = {session.in, session.wake};
  DWORD end = ::WaitForMultipleObjects(2, handles, FALSE,
                                       timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
  return end == WAIT_OBJECT_0 || end == WAIT_OBJECT_0 + 1;
}

bool ConsolePlatform::ReadsDuringWait() const {
  return !inputEnded_ && session.inputIsConsole;
}

SleepingDelay::Nanoseconds ConsolePlatform::WaitSleeper::Now() {
  return MonotonicNanoseconds();
}

bool ConsolePlatform::WaitSleeper::SleepUntil(SleepingDelay::Nanoseconds deadline) {
  for (;;) {
    const SleepingDelay::Nanoseconds left = deadline - MonotonicNanoseconds();
    if (left <= 0) return true;
    HANDLE handles[3];
    DWORD count = 0;
    handles[count++] = session.wake;
    if (platform_.ReadsDuringWait()) handles[count++] = session.in;
    DWORD timeoutMs = static_cast<DWORD>((left + 999'999) / 1'000'000);
    DWORD timerEnd = WAIT_TIMEOUT;
    // In units of 100 ns, negative for a time from now.
    LARGE_INTEGER due;
    due.QuadPart = -((left + 99) / 100);
    if (session.timer != nullptr &&
        ::SetWaitableTimer(session.timer, &due, 0, nullptr, nullptr, FALSE)) {
      timerEnd = WAIT_OBJECT_0 + count;
      handles[count++] = session.timer;
      timeoutMs = INFINITE;
    }
    const DWORD end = ::WaitForMultipleObjects(count, handles, FALSE, timeoutMs);
    if (end == WAIT_TIMEOUT || end == timerEnd) continue;
    if (end == WAIT_FAILED) return true;
    // A record or a control event: looked at before the sleep goes on.
    if (timerEnd != WAIT_TIMEOUT) ::CancelWaitableTimer(session.timer);
    return false;
  }
}

bool ConsolePlatform::CanReport() {
  return session.inputIsConsole;
}

void ConsolePlatform::SetReporting(bool on) {
  if (!session.inputIsConsole) return;
  ::EnterCriticalSection(&session.lock);
  if (session.held) ::SetConsoleMode(session.in, on ? kMouseMode : kKeyMode);
  ::LeaveCriticalSection(&session.lock);
  records_.Reset();
}

void ConsolePlatform::EndIfInputOver() {
  if (inputEnded_ && !KeysBuffered() && !mouse_.HasPending()) Exit(1);
}

std::int64_t ConsolePlatform::NowMs() {
  return MonotonicNanoseconds() / 1'000'000;
}

std::optional<std::uint8_t> ConsolePlatform::ReadConsoleByte() {
  EndWait();
  EndScreenChange();
  // What arrived before this read is taken in first, so that the keys the
  // full buffer drops are those that came while it was full.
  PumpInput();
  if (std::optional<std::uint8_t> byte = keys_.ReadByte()) return byte;
  if (answerLastKeys_) {
    answerLastKeys_ = false;
    return std::nullopt;
  }
  EndIfInputOver();
  return std::nullopt;
}

TimeOfDay ConsolePlatform::ReadTimeOfDay() {
  TimeOfDay time = clock_.Read();
  if (clockSpin_.SpinsOn(time.second)) SleepToNextSecond([] {});
  return time;
}

void ConsolePlatform::RunDelayLoops(std::uint32_t passes, std::uint32_t loops) {
  clockSpin_.Reset();
  if (!waiting_) {
    EndScreenChange();
    waiting_ = true;
  }
  pointer_.ForgetHeldReads();
  clock_.EndReads();
  delay_.Run(passes, loops);
}

DriverRegisters ConsolePlatform::CallPointerDriver(const DriverRegisters& in) {
  return pointer_.Call(in);
}

void ConsolePlatform::SetPointerRowUnit(int rowUnit) {
  mouse_.SetRowUnit(rowUnit);
}

std::vector<std::string> ConsolePlatform::EnvironmentBlock() {
  std::vector<std::string> block;
  wchar_t* strings = ::GetEnvironmentStringsW();
  if (strings == nullptr) return block;
  for (const wchar_t* e = strings; *e != L'\0';) {
    std::wstring_view entry(e);
    // The current directories of the drives ("=C:=C:\..."), which DOS never
    // had, are left out.
    if (entry.front() != L'=') {
      block.push_back(SystemTextAsShiftJis(Utf8FromWide(entry), TerminalEncoding::Utf8));
    }
    e += entry.size() + 1;
  }
  ::FreeEnvironmentStringsW(strings);
  return block;
}

std::string ConsolePlatform::CommandLine() {
  return CommandLineText(arguments_, TerminalEncoding::Utf8);
}

void ConsolePlatform::Idle() {
  EndWait();
  EndScreenChange();
  if (KeysBuffered()) return;
  EndIfInputOver();
  if (pointer_.WaitForNextChange()) PumpInput();
  EndIfInputOver();
}

void ConsolePlatform::Exit(int code) {
  delay_.Settle();
  if (tooSmall_ && !unshown_.empty()) output_ += "\r\n" + unshown_;
  FlushOutput();
  Restore();
  std::exit(code);
}

}  // namespace ze
