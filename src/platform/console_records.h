// The Windows console's input records turned into the DOS console bytes and
// mouse reports that the game's keyboard and pointing-device driver take: each
// key becomes what xterm sends for it, and the shared input translation makes
// of that the same bytes as on Unix.
// The records are given as plain values, not the console's own types: nothing
// here needs Windows, and nothing here reads or waits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/input_translation.h"

namespace ze {

// The fields of a KEY_EVENT_RECORD that matter.
struct ConsoleKey {
  bool down = true;
  std::uint16_t virtualKey = 0;  // VK_*
  char16_t character = 0;        // UTF-16 unit, 0 for none
  std::uint16_t repeat = 1;      // a key held down comes once with a count
};

// The fields of a MOUSE_EVENT_RECORD that matter.
struct ConsoleMouse {
  static constexpr std::uint32_t kLeft = 0x1;           // FROM_LEFT_1ST_BUTTON_PRESSED
  static constexpr std::uint32_t kRight = 0x2;          // RIGHTMOST_BUTTON_PRESSED
  static constexpr std::uint32_t kMiddle = 0x4;         // FROM_LEFT_2ND_BUTTON_PRESSED
  static constexpr std::uint32_t kWheeled = 0x4 | 0x8;  // MOUSE_WHEELED, MOUSE_HWHEELED
  std::uint32_t buttons = 0;                            // dwButtonState
  std::uint32_t flags = 0;                              // dwEventFlags
  int column = 1;                                       // 1-based, in the visible window
  int row = 1;
};

class ConsoleRecordReader {
 public:
  // Appends the DOS console bytes of one key record, as many times as the
  // record repeats the key. A key let go, or one that types nothing (Shift,
  // Ctrl, the input method's own keys), adds nothing; so does Ctrl-Break,
  // which comes to the program as a console control event.
  void Key(const ConsoleKey& key, std::string& keys);

  // Ctrl-L asks for the screen to be drawn again: true once after any number
  // of them since the last call.
  bool TakeRepaintRequest() { return translator_.TakeRepaintRequest(); }

  // What xterm sends for the key, once: its sequence for a key without a
  // character, the character in UTF-8 otherwise; empty for none.
  std::string TerminalBytes(const ConsoleKey& key);

  // Appends the reports of one mouse record: a press or release for every
  // button that changed, in the order left, right, middle, and a motion while
  // one is held. The wheel is left out.
  void Mouse(const ConsoleMouse& mouse, std::vector<MouseReport>& reports);

  // Forgets a half of a character and the buttons held.
  void Reset();

 private:
  InputTranslator translator_{TerminalEncoding::Utf8};
  std::vector<MouseReport> noMice_;
  char16_t highSurrogate_ = 0;
  std::uint32_t buttons_ = 0;
};

}  // namespace ze
