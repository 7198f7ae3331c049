// Terminal input turned into the bytes a DOS console delivers, so that the
// keyboard layer runs unchanged: UTF-8 characters become Shift-JIS, cursor
// keys the NUL-prefixed PC forms, other escape sequences a NUL-prefixed code
// that reads as ESC, and mouse reports are taken out of the key stream. A pure
// state machine over byte buffers: nothing here reads or waits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ze {

enum class TerminalEncoding { Utf8, ShiftJis };

// One mouse report as the terminal sent it.
struct MouseReport {
  enum class Kind { Press, Release, Motion } kind;
  enum class Button { Left, Middle, Right, None, Wheel } button;
  int column;  // 1-based text column
  int row;     // 1-based text row
};

class InputTranslator {
 public:
  explicit InputTranslator(TerminalEncoding encoding);

  // Feeds bytes read from the terminal. Console bytes of complete keys are
  // appended to keys, complete mouse reports to mice.
  void Feed(std::string_view bytes, std::string& keys, std::vector<MouseReport>& mice);

  // True while the bytes fed so far end inside an incomplete sequence.
  bool Pending() const;

  // Settles an incomplete sequence once no more bytes are coming for it: a
  // lone ESC is the ESC key; a cut UTF-8 character is dropped.
  void Flush(std::string& keys, std::vector<MouseReport>& mice);

 private:
  TerminalEncoding encoding_;
  std::string pending_;
};

}  // namespace ze
