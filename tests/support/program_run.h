// One whole run of the program on the scripted machine, and what the tests
// read from it afterwards: the screen at any moment, the marks drawn with the
// game state of their moment, the game starts and the previews.
//
// The machine's clock is set so that one DelayUnit takes one virtual
// millisecond (MDELAY=200, 1000 ns per loop pass); with the /L1000 of the
// default command line WaitSecond is exactly one virtual second and WaitTenth
// exactly a tenth. Drawing costs no time; a clock read or a driver call costs
// one virtual microsecond.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control/state.h"
#include "support/screen_model.h"
#include "support/scripted_platform.h"

namespace ze::test {

constexpr std::uint64_t kSec = ScriptedPlatform::kSecond;
constexpr std::uint64_t kMs = kSec / 1000;
constexpr std::uint64_t kUs = kSec / 1'000'000;

// Where the program is, as the latest screen element tells.
enum class Phase { Start, Title, Settings, Game, Result, Goodbye };

// A mark drawn on the board, with the state at the moment it was drawn.
struct Mark {
  CellIndex cell;
  bool circle;
  std::uint64_t atNs;
  std::size_t event;
  int player;      // currentPlayer
  int moveNumber;  // 1 for the first mark of the game
  int openingSelector;
  bool preview;        // the next-mark preview was shown in this turn
  bool previewCircle;  // which glyph the preview showed
};

class ProgramRun {
 public:
  explicit ProgramRun(std::string commandLine = "/L1000");

  ScriptedPlatform platform;

  // The script, in virtual time (see ScriptedPlatform).
  std::size_t Type(std::string_view bytes, std::uint64_t afterNs = 250 * kMs) {
    return platform.TypeAfter(bytes, afterNs);
  }
  std::size_t TypeAt(std::string_view bytes, std::uint64_t atNs) {
    return platform.QueueKeys(bytes, atNs);
  }
  // A left click: pressed at (y, x) `afterNs` after the previous step, released
  // `holdNs` later at the same spot.
  std::size_t Click(std::uint16_t y, std::uint16_t x, std::uint64_t afterNs = 250 * kMs,
                    std::uint64_t holdNs = kMs);

  // A user who answers whenever the program waits with nothing to read: the
  // function returns the keys to type (possibly none), typed `reactionNs` later.
  using User = std::function<std::string(const ProgramRun&)>;
  void SetUser(User user, std::uint64_t reactionNs = 250 * kMs);

  // Ends the run (as if the script were exhausted) when the game-start screen
  // of this game (0-based) begins; -1 for never.
  int stopAtGameStart = -1;

  // Runs the program; returns the exit code (-1: it would wait for ever).
  int Run();
  int exitCode = 0;

  // --- During and after the run ---
  Phase phase = Phase::Start;
  int settingsShown = 0;
  int gamesStarted = 0;
  std::vector<Mark> marks;
  std::vector<std::size_t> settingsStarts;  // event index of each settings panel
  std::vector<std::size_t> gameStarts;      // event index of each game-start screen
  std::vector<std::size_t> titles;          // event index of each ClearScreen of a title
  // The screen after the first `events` events.
  ScreenModel ScreenAt(std::size_t events) const;
  ScreenModel Screen() const { return ScreenAt(platform.events.size()); }
  // The screen just before the program took up a step of the script.
  ScreenModel ScreenBefore(std::size_t step) const;
  std::uint64_t TakenAt(std::size_t step) const { return platform.steps[step].takenNs; }
  // The marks of the n-th game (0-based).
  std::vector<Mark> MarksOfGame(int game) const;
  // Indices of the write events whose bytes are exactly `bytes`, from `from` on.
  std::vector<std::size_t> Writes(std::string_view bytes, std::size_t from = 0) const;
  // Indices of Locate(row, column) events directly followed by a write of `bytes`.
  std::vector<std::size_t> WritesAt(int row, int column, std::string_view bytes,
                                    std::size_t from = 0) const;
  // All output from event `from` on.
  std::string OutputFrom(std::size_t from) const;

 private:
  void Observe(const ScriptedPlatform::Event& event);

  std::optional<std::size_t> pendingClear_;
  User user_;
  std::uint64_t reactionNs_ = 0;
  int lastRow_ = 0;
  int lastColumn_ = 0;
  bool previewShown_ = false;
  bool previewCircle_ = false;
};

// The bytes of PrintStyled(style, text) and of Locate, for byte-exact checks.
std::string Styled(std::string_view sgr, std::string_view utf8);
std::string LocateBytes(int row, int column);

// The digit key of the lowest-numbered empty cell of the current board.
std::string LowestFreeCell();

}  // namespace ze::test
