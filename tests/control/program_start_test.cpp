// The real program at its very start, run as a child with its input at the
// end and its output in pipes: the two requests answered before the terminal
// is touched, and start-up under every address-space limit around the point
// where memory runs out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "console/sjis.h"
#include "control/main_loop.h"
#include "control/program_info.h"
#include "platform/euc_jp.h"
#include "platform/terminal_text.h"

namespace ze::test {
namespace {

struct Outcome {
  bool signalled = false;
  int status = 0;  // the exit status, or the signal
  std::string out;
  std::string err;
};

std::string Describe(const Outcome& o) {
  std::string text = o.signalled ? "signal " : "status ";
  text += std::to_string(o.status) + ", stdout \"";
  for (unsigned char c : o.out.substr(0, 40)) {
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    }
  }
  return text + "\", stderr \"" + o.err.substr(0, 80) + "\"";
}

// Runs ze with the arguments in the locale (LANG, or whole variables when the
// text holds a '='), its address space limited to `limit` bytes.
Outcome RunZe(const std::vector<std::string>& arguments, const std::string& locale,
              rlim_t limit = RLIM_INFINITY) {
  std::vector<std::string> env = {"PATH=/usr/bin:/bin"};
  if (locale.find('=') == std::string::npos) {
    env.push_back("LANG=" + locale);
  } else {
    for (std::size_t at = 0; at < locale.size();) {
      std::size_t end = std::min(locale.find(' ', at), locale.size());
      env.push_back(locale.substr(at, end - at));
      at = end + 1;
    }
  }
  std::vector<char*> argv;
#ifdef ZE_EMULATOR
  argv.push_back(const_cast<char*>(ZE_EMULATOR));
#endif
  argv.push_back(const_cast<char*>(ZE_BINARY));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2], err[2];
  if (pipe(out) != 0 || pipe(err) != 0) ADD_FAILURE() << "pipe";
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    execve(argv[0], argv.data(), envp.data());
    _exit(126);
  }
  close(out[1]);
  close(err[1]);
  Outcome o;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&o.out, &o.err};
  int open = 2;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  o.signalled = WIFSIGNALED(status);
  o.status = o.signalled ? WTERMSIG(status) : WEXITSTATUS(status);
  return o;
}

const std::string kUsageStart = "使い方: ze [/L回数] [/M] [/T] [/F]\n";
const std::string kEnglishUsageStart = "Usage: ze [/Lcount] [/M] [/T] [/F]\n";
// A UTF-8 terminal gets the console's pen whole before the first character.
const std::string kPlainPen = "\x1b[0;37;40m";

TEST(ProgramStart, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
  for (const char* locale : {"C.UTF-8", "ja_JP.UTF-8"}) {
    Outcome help = RunZe({"--help"}, locale);
    EXPECT_FALSE(help.signalled);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("ze --help | --version\n"), std::string::npos) << Describe(help);
    for (const char* part : {"/L", "/M", "/T", "/F", "Esc", "MDELAY", "man 6 ze"}) {
      EXPECT_NE(help.out.find(part), std::string::npos) << locale << ": " << part;
    }
    // No screen, no mode change, nothing for a terminal at all.
    EXPECT_EQ(help.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(help.err, "");
  }

  Outcome version = RunZe({"--version"}, "C.UTF-8");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "ze " ZE_VERSION "\n");
  EXPECT_EQ(version.err, "");
}

// English unless the messages' locale is Japanese; Japanese help in the
// terminal's own encoding.
TEST(ProgramStart, HelpIsInTheLanguageOfTheMessagesLocale) {
  const std::string japanese = RunZe({"--help"}, "ja_JP.UTF-8").out;
  ASSERT_EQ(japanese.rfind(kUsageStart, 0), 0u);
  const std::string english = RunZe({"--help"}, "C.UTF-8").out;
  ASSERT_EQ(english.rfind(kEnglishUsageStart, 0), 0u);
  for (unsigned char c : english) ASSERT_LT(c, 0x80) << "English help in ASCII";

  const struct {
    const char* environment;
    std::string expected;
  } cases[] = {
      {"LANG=ja_JP.UTF-8", japanese},
      {"LANG=ja_JP.SJIS", Utf8ToShiftJis(japanese)},
      {"LANG=ja_JP.eucJP", ShiftJisToEucJp(Utf8ToShiftJis(japanese))},
      {"LANG=ja", japanese},
      {"LANG=en_US.UTF-8", english},
      {"LANG=C", english},
      {"PATH=/bin", english},
      // Messages follow LC_ALL, then LC_MESSAGES, then LANG; the encoding
      // follows LC_CTYPE.
      {"LC_ALL=C.UTF-8 LANG=ja_JP.UTF-8", english},
      {"LC_MESSAGES=ja_JP.UTF-8 LANG=C.UTF-8", japanese},
      {"LC_MESSAGES=ja_JP.UTF-8 LC_CTYPE=ja_JP.SJIS", Utf8ToShiftJis(japanese)},
      {"LC_CTYPE=ja_JP.UTF-8 LANG=C.UTF-8", english},
      {"LC_ALL= LC_MESSAGES=en_GB.UTF-8 LANG=ja_JP.UTF-8", english},
  };
  for (const auto& c : cases) {
    Outcome o = RunZe({"--help"}, c.environment);
    EXPECT_EQ(o.status, 0) << c.environment;
    EXPECT_EQ(o.out, c.expected) << c.environment << ": " << Describe(o);
  }
}

TEST(ProgramStart, EveryOtherCommandLineGoesToTheOptions) {
  // /M cannot open the mouse with no terminal for input: the driver error
  // shows that the options were read, with the request words ignored.
  const std::string mouseError = kPlainPen + "MOUSEﾄﾞﾗｲﾊﾞｰでエラーが発生。\r\n\a";
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"/M", "--help"}, {"--help", "/M"}, {"--version", "/M"}}) {
    Outcome o = RunZe(arguments, "C.UTF-8");
    EXPECT_EQ(o.status, 1) << arguments[0] << " " << arguments[1];
    EXPECT_EQ(o.out, mouseError) << Describe(o);
  }
  // A word that only looks like a request: the game starts (and ends with
  // its input) after the calibration.
  Outcome o = RunZe({"--helpx"}, "C.UTF-8");
  EXPECT_EQ(o.out.rfind(kPlainPen + "\x1b[2J", 0), 0u) << Describe(o);

  const char* name = "ze";
  for (const std::vector<const char*>& words :
       std::vector<std::vector<const char*>>{{"--helpx"},
                                             {"-h"},
                                             {"--HELP"},
                                             {"help"},
                                             {"--version=1"},
                                             {"--version "},
                                             {"/M", "--help"},
                                             {"--help", "--help"},
                                             {""},
                                             {}}) {
    std::vector<const char*> argv = {name};
    argv.insert(argv.end(), words.begin(), words.end());
    EXPECT_FALSE(InformationRequested(static_cast<int>(argv.size()), argv.data()))
        << (words.empty() ? "(none)" : words[0]);
  }
}

// Every limit from where the program cannot even be loaded to well past the
// point where it starts: each run either starts, or ends at once with a
// refusal (the memory refusal, or another one in the same form: a message,
// CR LF, BEL, exit status 1), or is refused by the loader before the program
// exists. Never a signal, never an abort.
TEST(ProgramStart, TooLittleMemoryEndsInTheRefusalNeverInAnAbort) {
#ifdef ZE_SANITIZED
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit an address-space limit";
#elif defined(ZE_EMULATOR)
  GTEST_SKIP() << "the limit would hold the emulator's address space, not the program's";
#endif
  struct Locale {
    const char* name;
    std::string refusal;
    std::string pen;  // what the conversion writes before the first character
  };
  const Locale locales[] = {
      {"C.UTF-8", std::string(kMemoryRefusal) + "\r\n\a", kPlainPen},
      {"ja_JP.SJIS", Sjis(kMemoryRefusal) + "\r\n\a", ""},
      {"ja_JP.eucJP", ShiftJisToEucJp(Sjis(kMemoryRefusal)) + "\r\n\a", kPlainPen},
  };
  constexpr rlim_t kStep = 8 * 1024;
  constexpr int kRunsPastTheStart = 16;
  for (const Locale& locale : locales) {
    int memoryRefusals = 0;
    int startsInARow = 0;
    for (rlim_t limit = 1024 * 1024; startsInARow < kRunsPastTheStart; limit += kStep) {
      ASSERT_LT(limit, rlim_t{64} * 1024 * 1024) << "the program never started";
      Outcome o = RunZe({"/L10"}, locale.name, limit);
      std::string where =
          std::string(locale.name) + " at " + std::to_string(limit / 1024) + " KiB: " + Describe(o);
      ASSERT_FALSE(o.signalled) << where;
      // The kernel (exec failed: status 126 from the child) or the dynamic
      // loader may refuse before there is a program.
      bool loaderRefused =
          o.out.empty() &&
          (o.status == 126 ||
           (o.status == 127 && (o.err.find("shared libr") != std::string::npos ||
                                o.err.find("cannot allocate") != std::string::npos)));
      bool started = o.status == 1 && o.out.rfind(locale.pen + "\x1b[2J", 0) == 0;
      // A refusal written before the conversion exists comes without the pen.
      std::string_view text = o.out;
      if (text.starts_with(locale.pen)) text.remove_prefix(locale.pen.size());
      bool refused = o.status == 1 && text.find('\x1b') == std::string::npos && text.size() > 3 &&
                     text.ends_with("\r\n\a");
      ASSERT_TRUE(loaderRefused || started || refused) << where;
      if (text == locale.refusal) ++memoryRefusals;
      startsInARow = started ? startsInARow + 1 : 0;
    }
    EXPECT_GT(memoryRefusals, 0) << locale.name << ": no limit gave the memory refusal";
  }
}

}  // namespace
}  // namespace ze::test
