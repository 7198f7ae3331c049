// The program in a real terminal: xterm under Xvfb, in xterm's own black on
// white colours with "bold is bright" off, as many of today's terminals are,
// with IPA Gothic for the Japanese text; or, with "mlterm" as the second
// argument, mlterm as an EUC-JP terminal (-E eucjp) under LANG=ja_JP.eucJP.
// Keys go in through the X server (xdotool), and the screenshots' pixels are
// checked: the empty screen black, the board's shadow in its columns, a
// placed mark visible, bold yellow bright. With "screen", the program runs in
// GNU screen (without defbce, which erases in the default background) in that
// xterm, with COLORTERM=truecolor as a player who starts screen from a
// truecolour terminal has it; and the screen stays black after a resize.
// Every wait polls the screenshot until the expected state, with a generous
// bound.
//
// It skips (exit 77) only when the programs or fonts it needs are missing.
// The screenshots are kept in the directory given as the first argument.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kBound{60};

std::string shotsDirectory = ".";
std::string terminal = "xterm";

struct Rgb {
  int r = 0, g = 0, b = 0;
};

int Distance(Rgb a, Rgb b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The standard output of a command run by the shell.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = ::popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  ::pclose(p);
  return out;
}

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

pid_t Spawn(const std::vector<std::string>& arguments, int keepFd = -1) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, STDIN_FILENO);
    if (keepFd < 0) ::dup2(devNull, STDOUT_FILENO);
    ::setpgid(0, 0);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  return pid;
}

void Stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  int status;
  ::waitpid(pid, &status, 0);
  pid = -1;
}

// The X server, xterm and the program in it, for the whole suite.
class XtermTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // -displayfd: the server picks a free display and writes its number.
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipeFds[1]), "-screen", "0", "1024x768x24",
                   "-nolisten", "tcp", "-noreset"},
                  pipeFds[1]);
    ::close(pipeFds[1]);
    std::string display;
    const auto deadline = Clock::now() + kBound;
    while (display.find('\n') == std::string::npos && Clock::now() < deadline) {
      pollfd p{pipeFds[0], POLLIN, 0};
      if (::poll(&p, 1, 1000) <= 0) continue;
      char c[16];
      ssize_t n = ::read(pipeFds[0], c, sizeof c);
      if (n <= 0) break;
      display.append(c, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    ASSERT_NE(display.find('\n'), std::string::npos) << "Xvfb did not start";
    display = ":" + display.substr(0, display.find('\n'));
    ::setenv("DISPLAY", display.c_str(), 1);

    const std::string title = "ze-" + terminal + "-test-" + std::to_string(::getpid());
    ::unsetenv("COLORTERM");
    ::mkdir(shotsDirectory.c_str(), 0755);
    if (terminal == "mlterm") {
      // A home of its own, so that no settings of the user's reach it.
      const std::string home = shotsDirectory + "/home";
      ::mkdir(home.c_str(), 0755);
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("LANG", "ja_JP.eucJP", 1);
      xterm_ = Spawn({"mlterm", "-E", "eucjp", "-g", "80x24+0+0", "--border=0", "-w", "14", "-f",
                      "black", "-b", "white", "--sb=false", "--blink=false", "-T", title, "-e",
                      ZE_BINARY});
    } else {
      ::setenv("LANG", "C.UTF-8", 1);
      std::vector<std::string> command = {ZE_BINARY};
      std::string termName = "xterm";
      if (terminal == "screen") {
        // No settings of the user's or the machine's, no greeting, no login
        // record (whose failure screen reports on the bottom row), no session
        // left behind when xterm ends, and the sockets in a short directory
        // of the test's own.
        const std::string rc = shotsDirectory + "/screenrc";
        FILE* f = std::fopen(rc.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("startup_message off\ndeflogin off\nautodetach off\ndefbce off\n", f);
        std::fclose(f);
        char sockets[] = "/tmp/ze-screen-XXXXXX";
        ASSERT_NE(::mkdtemp(sockets), nullptr);
        screenSockets_ = sockets;
        ::setenv("SCREENDIR", sockets, 1);
        // Given to screen itself: xterm takes COLORTERM out of what it passes on.
        command = {"env", "COLORTERM=truecolor", "screen", "-U", "-c", rc, ZE_BINARY};
        termName = "xterm-256color";
      }
      std::vector<std::string> arguments = {"xterm",
                                            "-geometry",
                                            "80x24+0+0",
                                            "-fg",
                                            "black",
                                            "-bg",
                                            "white",
                                            "-fa",
                                            "DejaVu Sans Mono",
                                            "-fd",
                                            "IPAGothic",
                                            "-fs",
                                            "12",
                                            "-b",
                                            "0",
                                            "-xrm",
                                            "XTerm*boldColors: false",
                                            "-xrm",
                                            "XTerm*cursorBlink: false",
                                            "-tn",
                                            termName,
                                            "-T",
                                            title,
                                            "-e"};
      arguments.insert(arguments.end(), command.begin(), command.end());
      xterm_ = Spawn(arguments);
    }
    while (window_.empty() && Clock::now() < deadline) {
      std::string found = Output("xdotool search --name " + Quote(title) + " 2>/dev/null");
      window_ = found.substr(0, found.find('\n'));
      if (window_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(window_.empty()) << "no " << terminal << " window";
  }

  static void TearDownTestSuite() {
    Stop(xterm_);
    Stop(xvfb_);
    if (!screenSockets_.empty()) Output("rm -rf " + Quote(screenSockets_));
  }

 protected:
  // One screenshot, its pixels row by row.
  struct Shot {
    int width = 0, height = 0;
    std::string rgb;
    Rgb At(int x, int y) const {
      const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
      return {static_cast<unsigned char>(rgb[i]), static_cast<unsigned char>(rgb[i + 1]),
              static_cast<unsigned char>(rgb[i + 2])};
    }
  };

  // The window's size is read with every shot: a window just mapped may not
  // have its final size yet.
  static Shot Take() {
    Shot s;
    const std::string info = Output("xwininfo -id " + window_ + " 2>/dev/null");
    auto field = [&](const std::string& name) {
      std::size_t at = info.find(name);
      return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + name.size());
    };
    s.width = field("Width:");
    s.height = field("Height:");
    s.rgb = Output("import -window " + window_ + " -depth 8 rgb:- 2>/dev/null");
    if (s.width < 80 || s.height < 24 ||
        s.rgb.size() != static_cast<std::size_t>(s.width) * s.height * 3) {
      s.rgb.clear();
    }
    return s;
  }

  static void Save(const std::string& name) {
    Output("import -window " + window_ + " png:" + Quote(shotsDirectory + "/" + name) +
           " 2>/dev/null");
  }

  // The pixels of text cells: rows and columns 1-based, 80x24 over the window.
  struct Area {
    int row, column, rows, columns;
  };
  static std::vector<Rgb> Pixels(const Shot& s, Area a) {
    std::vector<Rgb> out;
    if (s.rgb.empty()) return out;
    const int x0 = (a.column - 1) * s.width / 80, x1 = (a.column - 1 + a.columns) * s.width / 80;
    const int y0 = (a.row - 1) * s.height / 24, y1 = (a.row - 1 + a.rows) * s.height / 24;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) out.push_back(s.At(x, y));
    }
    return out;
  }
  // The colour in the middle of a cell.
  static Rgb Middle(const Shot& s, int row, int column) {
    return s.At((2 * column - 1) * s.width / 160, (2 * row - 1) * s.height / 48);
  }

  // Takes screenshots until the condition holds on one of them.
  static bool WaitForShot(const std::function<bool(const Shot&)>& condition,
                          std::chrono::seconds bound = kBound) {
    const auto deadline = Clock::now() + bound;
    do {
      Shot s = Take();
      if (!s.rgb.empty() && condition(s)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (Clock::now() < deadline);
    Save("timed-out-" + std::to_string(++timeouts_) + ".png");
    return false;
  }

  static void Key(const std::string& key) {
    Output("xdotool windowfocus --sync " + window_ + " key --clearmodifiers " + key);
  }

  // A screen that has just appeared may still throw away keys typed before
  // it listens, so the key is typed again until its effect shows; a second
  // Enter or digit is ignored by the screen that follows.
  static bool PressUntil(const std::string& key,
                         const std::function<bool(const Shot&)>& condition) {
    for (int attempt = 0; attempt < 6; ++attempt) {
      Key(key);
      if (WaitForShot(condition, kBound / 6)) return true;
    }
    return false;
  }

  static std::string UnblackAreas(const Shot& s);

  static inline int timeouts_ = 0;
  static inline std::string screenSockets_;
  static pid_t xvfb_;
  static pid_t xterm_;
  static std::string window_;
};

pid_t XtermTest::xvfb_ = -1;
pid_t XtermTest::xterm_ = -1;
std::string XtermTest::window_;

bool Greenish(Rgb c) {
  return c.g > 0x80 && c.r < 0x40 && c.b < 0x40;
}
bool Yellowish(Rgb c) {
  return c.r > 0x80 && c.g > 0x80 && c.b < 0x60;
}
bool Bluish(Rgb c) {
  return c.b > 0x80 && c.r < 0x60 && c.g < 0x60;
}
bool BrightYellow(Rgb c) {
  return c.r >= 0xF0 && c.g >= 0xF0 && c.b <= 0x90;
}

int Count(const std::vector<Rgb>& pixels, bool (*pick)(Rgb)) {
  int n = 0;
  for (Rgb c : pixels) n += pick(c) ? 1 : 0;
  return n;
}

// The settings screen: the header bar (green) and the first-player line
// (yellow) are drawn.
bool SettingsScreen(const std::vector<Rgb>& header, const std::vector<Rgb>& firstPlayerLine) {
  return Count(header, Greenish) > static_cast<int>(header.size()) / 2 &&
         Count(firstPlayerLine, Yellowish) > 10;
}

// Row 2, row 24 and the gap between the panel and the board are never drawn
// on by the settings screen, nor are the margins of the rows of the panel
// and the board: black, to the last pixel. A message for each area that is
// not; empty when all are.
std::string XtermTest::UnblackAreas(const Shot& s) {
  std::string failures;
  for (Area a : {Area{2, 1, 1, 80}, Area{24, 1, 1, 80}, Area{3, 29, 21, 4}, Area{3, 1, 21, 1},
                 Area{3, 80, 21, 1}}) {
    int notBlack = 0;
    Rgb example;
    for (Rgb c : Pixels(s, a)) {
      if (Distance(c, Rgb{}) != 0) {
        ++notBlack;
        example = c;
      }
    }
    if (notBlack == 0) continue;
    char colour[16];
    std::snprintf(colour, sizeof colour, "#%02x%02x%02x", example.r, example.g, example.b);
    failures += std::to_string(notBlack) + " pixels not black in rows " + std::to_string(a.row) +
                ".." + std::to_string(a.row + a.rows - 1) + " columns " + std::to_string(a.column) +
                ".." + std::to_string(a.column + a.columns - 1) +
                " (or the cursor shown there), e.g. " + colour + "\n";
  }
  return failures;
}

// Kept in order: each test goes on from the screen the one before left.
TEST_F(XtermTest, EmptyScreenIsBlackAndBoldYellowIsBright) {
  ASSERT_TRUE(WaitForShot([](const Shot& s) {
    return SettingsScreen(Pixels(s, {1, 1, 1, 50}), Pixels(s, {10, 3, 1, 12}));
  })) << "no settings screen";
  Save("settings-screen.png");
  const Shot s = Take();
  ASSERT_FALSE(s.rgb.empty());
  EXPECT_EQ(UnblackAreas(s), "");

  // "★先手(○)は" in bold yellow: its strokes reach the bright yellow, which
  // dark yellow (xterm's CDCD00) never does.
  const std::vector<Rgb> line = Pixels(s, {10, 3, 1, 12});
  Rgb brightest;
  for (Rgb c : line) {
    if (std::min(c.r, c.g) - c.b > std::min(brightest.r, brightest.g) - brightest.b) brightest = c;
  }
  EXPECT_GE(Count(line, BrightYellow), 10)
      << "the most yellow pixel is #" << std::hex << brightest.r << " " << brightest.g << " "
      << brightest.b;
}

// Made too small for the game, then 80x24 again: the notice, then the whole
// screen drawn again, as black where nothing is drawn as before.
TEST_F(XtermTest, AfterAResizeTheScreenIsBlackAsBefore) {
  if (terminal == "mlterm") GTEST_SKIP() << "resized in xterm only";
  const Shot before = Take();
  ASSERT_FALSE(before.rgb.empty());
  Output("xdotool windowsize --usehints " + window_ + " 70 20");
  ASSERT_TRUE(WaitForShot([&before](const Shot& s) {
    return s.width < before.width && Count(Pixels(s, {1, 1, 1, 50}), Greenish) == 0;
  })) << "no notice in the small window";
  Save("small-window.png");
  Output("xdotool windowsize --usehints " + window_ + " 80 24");
  std::string last;
  const bool black = WaitForShot([&before, &last](const Shot& s) {
    if (s.width != before.width || s.height != before.height ||
        !SettingsScreen(Pixels(s, {1, 1, 1, 50}), Pixels(s, {10, 3, 1, 12}))) {
      return false;
    }
    last = UnblackAreas(s);
    return last.empty();
  });
  Save("after-resize.png");
  EXPECT_TRUE(black) << (last.empty() ? "no settings screen after the resize" : last);
}

// The board's shadow, "■" in columns 77 and 78 of rows 5 to 22: drawn one
// column wide (xterm) or two (mlterm's JIS X 0208), nothing of it reaches
// columns 79 and 80.
TEST_F(XtermTest, BoardShadowStandsInItsTwoColumns) {
  const Shot s = Take();
  ASSERT_FALSE(s.rgb.empty());
  for (int row = 5; row <= 22; ++row) {
    std::vector<Rgb> shadow = Pixels(s, {row, 77, 1, 2});
    EXPECT_GT(Count(shadow, Bluish), static_cast<int>(shadow.size()) / 8) << "row " << row;
    EXPECT_EQ(Count(Pixels(s, {row, 79, 1, 2}), Bluish), 0) << "row " << row;
  }
}

TEST_F(XtermTest, PlacedMarkIsVisible) {
  // The game-start screen: the input instruction on row 13.
  ASSERT_TRUE(PressUntil("Return", [](const Shot& s) {
    return Count(Pixels(s, {13, 3, 1, 24}), Yellowish) > 10;
  })) << "no game-start screen";
  // The circle's top row in cell 1 (row 17, columns 36..45), against the
  // cell's own background just left of it (column 35).
  bool visible = PressUntil("1", [](const Shot& s) {
    const Rgb background = Middle(s, 17, 35);
    int differing = 0;
    for (Rgb c : Pixels(s, {17, 36, 1, 10})) differing += Distance(c, background) > 200 ? 1 : 0;
    return differing >= 20;
  });
  Save("placed-mark.png");
  const Shot s = Take();
  ASSERT_FALSE(s.rgb.empty());
  const Rgb background = Middle(s, 17, 35);
  Rgb strongest = background;
  for (Rgb c : Pixels(s, {17, 36, 1, 10})) {
    if (Distance(c, background) > Distance(strongest, background)) strongest = c;
  }
  EXPECT_TRUE(visible) << "the mark's pixels are at most #" << std::hex << strongest.r << " "
                       << strongest.g << " " << strongest.b << " on #" << background.r << " "
                       << background.g << " " << background.b;
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) shotsDirectory = argv[1];
  if (argc > 2) terminal = argv[2];
  for (const std::string& program :
       {std::string("Xvfb"), terminal, std::string(terminal == "screen" ? "xterm" : "Xvfb"),
        std::string("xdotool"), std::string("import"), std::string("xwininfo"),
        std::string("fc-list")}) {
    if (!OnPath(program)) {
      std::printf("skipped: %s is not installed\n", program.c_str());
      return 77;
    }
  }
  for (const char* font : {"IPAGothic", "DejaVu Sans Mono"}) {
    if (Output(std::string("fc-list ") + Quote(font)).empty()) {
      std::printf("skipped: the font %s is not installed\n", font);
      return 77;
    }
  }
  return RUN_ALL_TESTS();
}
