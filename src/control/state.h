// The two program-wide records that hold all of the game's state, and the
// shared small types. Every operation reads and writes their fields directly;
// nothing else keeps state across a game but the console layer's few fields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ze {

using PlayerId = int;   // 1 or 2; a player's mark is -PlayerId
using CellIndex = int;  // 1..9, laid out as the numeric keypad

enum class PointerMode : std::uint16_t { None = 0, Mouse = 1, Touch = 2 };
enum class ColourMode : std::uint16_t { Reverse = 0, Background = 1 };

// Index 0 is unused so that a CellIndex indexes the board directly.
struct ScoreBoard {
  std::array<std::int32_t, 10> cell{};
  std::int32_t& operator[](CellIndex c) { return cell[static_cast<std::size_t>(c)]; }
  std::int32_t operator[](CellIndex c) const { return cell[static_cast<std::size_t>(c)]; }
};

struct ProgramState {
  std::int32_t rowUnit = 0;  // 0 until the options are read: the first-start marker
  PointerMode pointerMode = PointerMode::None;
  ColourMode colourMode = ColourMode::Reverse;  // zero at start; the options set Background
  std::int32_t delayUnitsPerSecond = 0;
  std::uint16_t firstPlayer = 0;
  std::uint16_t secondPlayer = 0;
  std::uint16_t twoPlayer = 0;
  std::uint16_t demoMode = 0;
  std::uint16_t drawStreak = 0;
};

struct GameState {
  std::uint16_t moveCount = 0;
  std::uint16_t openingSelector = 0;
  std::uint16_t currentPlayer = 0;
  std::uint16_t chosenCell = 0;
  ScoreBoard board;
};

extern ProgramState programState;
extern GameState gameState;

// Gives every field of every record, and the console layer's own fields, the
// value 0: the state of a program that has just started.
void ZeroProgramData();

}  // namespace ze
