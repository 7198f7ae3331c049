// The game's console bytes (Shift-JIS text and ANSI sequences) turned into
// what today's terminal needs: UTF-8 with every character in the columns its
// Shift-JIS form takes, the cursor homed after a clear, and escape bytes no
// terminal understands left out. A pure converter over byte buffers that
// follows the cursor column itself.
//
// On the DOS console a double-byte character is two columns wide. Terminals
// draw the Wide and Fullwidth characters so too, but the Ambiguous ones (○ ●
// ■ □ ★ ☆ ◆ ×) one column or two depending on their settings. Those are
// written over two blanked columns and followed by a move to the column after
// the two, so the layout holds either way.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/input_translation.h"

namespace ze {

class OutputConverter {
 public:
  explicit OutputConverter(TerminalEncoding encoding);
  ~OutputConverter();
  OutputConverter(const OutputConverter&) = delete;
  OutputConverter& operator=(const OutputConverter&) = delete;

  // The bytes for the terminal for the bytes of one console operation.
  std::string Convert(std::string_view bytes);

 private:
  enum class State {
    Ground,
    Lead,             // a Shift-JIS lead byte waits for its trail byte
    Escape,           // ESC seen
    EscIntermediate,  // ESC and intermediate bytes, as in ESC ( B
    Csi,              // ESC [
    CsiOverlong,      // a CSI too long to be well formed, skipped to its end
  };
  struct Codec;

  // Takes one byte; false when the byte must be taken again from the ground
  // state.
  bool Step(unsigned char b, std::string& out);
  bool StepGround(unsigned char b, std::string& out);
  void FinishCsi(unsigned char final, std::string& out);
  void PutCharacter(const char* sjis, int width, std::string& out);
  void Advance(int columns);

  TerminalEncoding encoding_;
  std::unique_ptr<Codec> codec_;
  State state_ = State::Ground;
  std::string sequence_;  // the escape sequence being read, ESC included
  unsigned char lead_ = 0;
  int row_ = 1;
  int column_ = 1;
  int savedRow_ = 1;
  int savedColumn_ = 1;
};

}  // namespace ze
