// Shared by the engine tests: a machine whose clock shows whatever second the
// test chooses, and a fixture that plays moves on the board directly, the way
// a turn and PlayGame do, without the screen.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "control/state.h"
#include "engine/score_board.h"
#include "engine/turns.h"
#include "platform/platform.h"

namespace ze {

class FixedClock : public Platform {
 public:
  struct Unexpected {};

  int second = 0;
  int clockReads = 0;

  bool ObtainMemory() override { return true; }
  void StartConsole() override {}
  void WriteConsole(std::string_view) override {}
  std::optional<std::uint8_t> ReadConsoleByte() override { return std::nullopt; }
  TimeOfDay ReadTimeOfDay() override {
    ++clockReads;
    return {12, 34, static_cast<std::uint8_t>(second)};
  }
  void RunDelayLoop(std::uint32_t) override {}
  DriverRegisters CallPointerDriver(const DriverRegisters&) override { throw Unexpected{}; }
  void SetPointerRowUnit(int) override {}
  std::vector<std::string> EnvironmentBlock() override { return {}; }
  std::string CommandLine() override { return {}; }
  void Idle() override { throw Unexpected{}; }
  [[noreturn]] void Exit(int) override { throw Unexpected{}; }
};

// Nine values, cells 1 to 9; the board in the order of its cell numbers.
using Cells = std::array<std::int32_t, 9>;

inline Cells CellsOf(const ScoreBoard& board) {
  Cells cells{};
  for (CellIndex c = 1; c <= 9; ++c) cells[static_cast<std::size_t>(c - 1)] = board[c];
  return cells;
}

inline Cells BoardCells() {
  return CellsOf(gameState.board);
}

inline void SetBoard(const Cells& cells) {
  for (CellIndex c = 1; c <= 9; ++c) gameState.board[c] = cells[static_cast<std::size_t>(c - 1)];
}

// The eight lines in the order of evaluation, each with its cells in the
// order they are passed.
inline constexpr CellIndex kLines[8][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {7, 4, 1},
                                           {8, 5, 2}, {9, 6, 3}, {1, 5, 9}, {3, 5, 7}};

// Whether p's mark on cell c completes a line, judged from the marks alone.
inline bool CompletesLine(PlayerId p, CellIndex c) {
  for (const auto& line : kLines) {
    int own = 0;
    bool through = false;
    for (CellIndex x : line) {
      if (x == c) {
        through = true;
      } else if (gameState.board[x] == -p) {
        ++own;
      }
    }
    if (through && own == 2) return true;
  }
  return false;
}

// The board as it is shown, top row first, for failure messages.
inline std::string ShowBoard() {
  std::string s;
  for (CellIndex row : {7, 4, 1}) {
    for (CellIndex c = row; c < row + 3; ++c) s += std::to_string(gameState.board[c]) + " ";
    s += "/ ";
  }
  return s;
}

class EngineTest : public testing::Test {
 protected:
  void SetUp() override {
    programState = ProgramState{};
    gameState = GameState{};
    programState.firstPlayer = 1;
    programState.secondPlayer = 2;
    clock.second = 0;
    clock.clockReads = 0;
    SetPlatform(&clock);
    InitScoreBoard();
  }
  void TearDown() override { SetPlatform(nullptr); }

  // One move as a turn and PlayGame make it: the turn settles the cell and
  // counts the mark, then ApplyMove tests it and enters it.
  static int Play(PlayerId p, CellIndex c) {
    gameState.currentPlayer = static_cast<std::uint16_t>(p);
    gameState.chosenCell = static_cast<std::uint16_t>(c);
    ++gameState.moveCount;
    return ApplyMove();
  }

  // Alternating moves, the first by firstPlayer; the result of the last.
  static int PlayAll(std::initializer_list<CellIndex> cells) {
    int result = 0;
    for (CellIndex c : cells) {
      PlayerId p =
          gameState.moveCount % 2 == 0 ? programState.firstPlayer : 3 - programState.firstPlayer;
      result = Play(p, c);
      if (result == 1) break;
    }
    return result;
  }

  // The cell the computer takes: ChooseBestCell, or openingSelector for the
  // first move of a game.
  static CellIndex ComputerChoice() {
    ChooseBestCell();
    if (gameState.moveCount == 0 && gameState.openingSelector != 0) {
      return gameState.openingSelector;
    }
    return gameState.chosenCell;
  }

  FixedClock clock;
};

}  // namespace ze
