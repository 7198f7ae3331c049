// The machine under the game. Everything the system takes from its operating
// system goes through this one interface, shaped like the DOS services the game
// was written for: console bytes out, one console byte in without waiting, the
// time of day, the pointing-device driver call, the environment block, the
// command line, and exit. The real terminal and the scripted test machine are
// its two implementations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ze {

// The registers of one pointing-device driver call. On the way in, ah is the
// function number and al, bx, dx its inputs; on the way out, ah is 0 on
// success, ch the button state, bx the vertical and dx the horizontal position.
struct DriverRegisters {
  std::uint8_t ah = 0;
  std::uint8_t al = 0;
  std::uint8_t ch = 0;
  std::uint16_t bx = 0;
  std::uint16_t dx = 0;
};

struct TimeOfDay {
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // The program's working memory, obtained once at start; false is a refusal.
  virtual bool ObtainMemory() = 0;

  // Takes over the console for the game: break keys arrive as ordinary bytes.
  // Whatever it changes is put back at every exit.
  virtual void StartConsole() = 0;

  // Writes the bytes of one console operation; they have reached the console
  // when this returns.
  virtual void WriteConsole(std::string_view bytes) = 0;

  // One console byte if one is waiting; nothing otherwise. Never waits for the
  // user. A NUL byte is a byte, not "nothing".
  virtual std::optional<std::uint8_t> ReadConsoleByte() = 0;

  virtual TimeOfDay ReadTimeOfDay() = 0;

  // Runs an empty loop of the given number of passes: the machine's speed is
  // what the game's delays are calibrated against.
  virtual void RunDelayLoop(std::uint32_t passes) = 0;
  // `loops` such loops one after another, as that many calls would run them;
  // a machine that charges its loops rather than running them takes them as
  // one charge.
  virtual void RunDelayLoops(std::uint32_t passes, std::uint32_t loops) {
    for (std::uint32_t i = 0; i < loops; ++i) RunDelayLoop(passes);
  }

  // One call of the pointing-device driver.
  virtual DriverRegisters CallPointerDriver(const DriverRegisters& in) = 0;

  // Tells the driver how many vertical units one text row has (16, or 19 for
  // a touch panel), once the options have settled it.
  virtual void SetPointerRowUnit(int rowUnit) = 0;

  // The environment block, entry by entry in order, each "NAME=value" as
  // Shift-JIS text.
  virtual std::vector<std::string> EnvironmentBlock() = 0;

  // The text that follows the program's name, as Shift-JIS text.
  virtual std::string CommandLine() = 0;

  // Gives up the processor in a loop that waits for the user, until console
  // or pointer input arrives or a short time has passed.
  virtual void Idle() = 0;

  // Ends the program with the exit code; never returns.
  [[noreturn]] virtual void Exit(int code) = 0;
};

// The platform the running program uses; set once before the program starts.
Platform& ThePlatform();
void SetPlatform(Platform* platform);

// ThePlatform().Exit(code), for callers that rely on it not returning.
[[noreturn]] void ExitProgram(int code);

}  // namespace ze
