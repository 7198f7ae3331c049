// The engine's operations, timed in-process: one ApplyMove and one
// ChooseBestCell over the positions of a whole game, and a walk over every
// game a human can play against the computer on side 2. The clock is a fake
// whose second the walk sets, so that each branch the clock chooses
// (openingSelector, the centre answer, the edge bonus) is walked.

#include <cstdlib>

#include "bench.h"
#include "control/state.h"
#include "engine/move_rules.h"
#include "engine/score_board.h"
#include "engine/turns.h"
#include "platform/platform.h"

namespace zebench {
namespace {

class FixedClockPlatform : public ze::Platform {
 public:
  std::uint8_t second = 0;

  bool ObtainMemory() override { return true; }
  void StartConsole() override {}
  void WriteConsole(std::string_view) override {}
  std::optional<std::uint8_t> ReadConsoleByte() override { return std::nullopt; }
  ze::TimeOfDay ReadTimeOfDay() override { return {12, 0, second}; }
  void RunDelayLoop(std::uint32_t) override {}
  ze::DriverRegisters CallPointerDriver(const ze::DriverRegisters&) override { return {}; }
  void SetPointerRowUnit(int) override {}
  std::vector<std::string> EnvironmentBlock() override { return {}; }
  std::string CommandLine() override { return {}; }
  void Idle() override {}
  [[noreturn]] void Exit(int) override { std::abort(); }
};

FixedClockPlatform fakeClock;

// Where the timed results go, so that the optimiser keeps the work.
volatile long volatileSink;

struct WalkCount {
  long games = 0;
  long humanWins = 0;
  long computerWins = 0;
  long draws = 0;
};

// The move as a turn procedure and PlayGame make it, without the drawing:
// DrawMark's count first, then ApplyMove. True when the game has ended.
bool Move(ze::CellIndex cell, ze::PlayerId player, WalkCount& count) {
  ze::gameState.currentPlayer = static_cast<std::uint16_t>(player);
  ze::gameState.chosenCell = static_cast<std::uint16_t>(cell);
  ++ze::gameState.moveCount;
  if (ze::ApplyMove() == 1) {
    ++count.games;
    ++(player == 1 ? count.humanWins : count.computerWins);
    return true;
  }
  if (ze::gameState.moveCount == 9) {
    ++count.games;
    ++count.draws;
    return true;
  }
  return false;
}

void ComputerMove() {
  ze::ChooseBestCell();
  if (ze::gameState.moveCount == 0 && ze::gameState.openingSelector != 0) {
    ze::gameState.chosenCell = ze::gameState.openingSelector;
  }
}

void HumanToMove(WalkCount& count);

void ComputerToMove(WalkCount& count) {
  ComputerMove();
  if (!Move(ze::gameState.chosenCell, 2, count)) HumanToMove(count);
}

void HumanToMove(WalkCount& count) {
  const ze::GameState before = ze::gameState;
  for (ze::CellIndex c = 1; c <= 9; ++c) {
    if (before.board[c] < 0) continue;
    if (!Move(c, 1, count)) ComputerToMove(count);
    ze::gameState = before;
  }
}

// Every game for each first player and each clock second that can matter:
// the second at TakeOpeningSelector (0..9 give every openingSelector) and
// the second read later in the game (0..3 give every answer of the centre
// rule and both parities of the edge bonus).
WalkCount WalkAllGames() {
  WalkCount count;
  for (int first = 1; first <= 2; ++first) {
    for (int opening = 0; opening < (first == 2 ? 10 : 1); ++opening) {
      for (std::uint8_t later = 0; later < 4; ++later) {
        ze::programState.firstPlayer = static_cast<std::uint16_t>(first);
        ze::programState.secondPlayer = static_cast<std::uint16_t>(3 - first);
        ze::InitScoreBoard();
        ze::gameState.moveCount = 0;
        ze::gameState.openingSelector = 0;
        if (first == 2) {
          fakeClock.second = static_cast<std::uint8_t>(opening);
          ze::TakeOpeningSelector();
          fakeClock.second = later;
          ComputerToMove(count);
        } else {
          fakeClock.second = later;
          HumanToMove(count);
        }
      }
    }
  }
  return count;
}

// The positions of one whole game, each with the move made from it, so that
// every kind of ApplyMove is timed: the move rules after marks 1 to 3, and
// the line rule alone later. Both sides take the best-scored cell.
std::vector<ze::GameState> GamePositions(WalkCount& result) {
  ze::programState.firstPlayer = 1;
  ze::programState.secondPlayer = 2;
  fakeClock.second = 1;
  ze::InitScoreBoard();
  ze::gameState.moveCount = 0;
  ze::gameState.openingSelector = 0;
  std::vector<ze::GameState> positions;
  for (ze::PlayerId player = 1;; player = 3 - player) {
    ComputerMove();
    ze::gameState.currentPlayer = static_cast<std::uint16_t>(player);
    positions.push_back(ze::gameState);
    if (Move(ze::gameState.chosenCell, player, result)) break;
  }
  return positions;
}

// Nanoseconds per pass of `body` over the positions, less the cost of
// restoring a position, which every pass also pays.
template <typename Body>
double NsPerCall(const std::vector<ze::GameState>& positions, Body body, long passes) {
  long sink = 0;
  auto run = [&](bool withBody) {
    Clock::time_point start = Clock::now();
    for (long i = 0; i < passes; ++i) {
      for (const ze::GameState& p : positions) {
        ze::gameState = p;
        ++ze::gameState.moveCount;
        // The restore must really happen in the baseline too.
        asm volatile("" ::: "memory");
        sink += withBody ? body() : ze::gameState.board[5];
      }
    }
    return Seconds(Clock::now() - start);
  };
  std::vector<double> per;
  for (int rep = 0; rep < 5; ++rep) {
    double with = run(true);
    double without = run(false);
    per.push_back((with - without) * 1e9 /
                  static_cast<double>(passes * static_cast<long>(positions.size())));
  }
  volatileSink = sink;
  return Median(per);
}

// Heap allocations made by one ApplyMove and one ChooseBestCell on every
// position, and by one whole walk; nothing of the benchmark's own runs here.
std::uint64_t EngineAllocations(const std::vector<ze::GameState>& positions) {
  const std::uint64_t before = AllocationCount();
  for (const ze::GameState& p : positions) {
    ze::gameState = p;
    ze::ChooseBestCell();
    ze::gameState = p;
    ++ze::gameState.moveCount;
    ze::ApplyMove();
  }
  WalkAllGames();
  return AllocationCount() - before;
}

}  // namespace

void RunEngineBenchmarks(Table& table) {
  ze::SetPlatform(&fakeClock);
  ze::programState = {};
  ze::gameState = {};
  Progress("engine operations");

  WalkCount game;
  const std::vector<ze::GameState> positions = GamePositions(game);
  const long passes = 200'000;
  double applyNs = NsPerCall(
      positions, [] { return ze::ApplyMove(); }, passes);
  double chooseNs = NsPerCall(
      positions,
      [] {
        ze::ChooseBestCell();
        return static_cast<int>(ze::gameState.chosenCell);
      },
      passes);

  WalkCount count;
  std::vector<double> walkTimes;
  for (int rep = 0; rep < 5; ++rep) {
    Clock::time_point start = Clock::now();
    count = WalkAllGames();
    walkTimes.push_back(Seconds(Clock::now() - start));
  }
  const std::uint64_t allocations = EngineAllocations(positions);
  ze::SetPlatform(nullptr);

  table.Add({"ApplyMove", Format("%.1f ns", applyNs), "", Verdict::None,
             Format("mean over the %zu moves of a %s", positions.size(),
                    game.draws == 1 ? "drawn game" : "won game")});
  table.Add({"ChooseBestCell", Format("%.1f ns", chooseNs), "", Verdict::None,
             Format("mean over the same %zu positions", positions.size())});
  table.Add(
      {"Exhaustive game walk", Format("%.2f ms", Median(walkTimes) * 1e3), "", Verdict::None,
       Format("median of %zu; %ld games (both openers, every openingSelector): "
              "%ld human wins, %ld COM wins, %ld draws",
              walkTimes.size(), count.games, count.humanWins, count.computerWins, count.draws)});
  table.Add({"Heap allocations in the engine runs",
             Format("%llu", static_cast<unsigned long long>(allocations)), "0",
             allocations == 0 ? Verdict::Met : Verdict::Missed,
             "one ApplyMove and one ChooseBestCell per position, one whole walk"});
}

}  // namespace zebench
