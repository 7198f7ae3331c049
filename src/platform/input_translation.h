// Terminal input turned into the bytes a DOS console delivers, so that the
// keyboard layer runs unchanged: UTF-8 and EUC-JP characters become
// Shift-JIS, cursor
// keys the NUL-prefixed PC forms, other escape sequences a NUL-prefixed code
// that reads as ESC, ESC with any other byte ESC and that key, and mouse
// reports are taken out of the key stream. A pure state machine over byte
// buffers: nothing here reads or waits.
//
// Like tmux's key parser, every byte leaves the machine either settled or
// inside a partial sequence; only a partial one waits, and the caller decides
// how long before calling Flush. The state is a handful of numbers, so no
// input, however long or malformed, makes it grow.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/escape_parser.h"
#include "platform/euc_jp.h"
#include "platform/utf8.h"

namespace ze {

enum class TerminalEncoding { Utf8, ShiftJis, EucJp };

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
  InputTranslator(const InputTranslator&) = delete;
  InputTranslator& operator=(const InputTranslator&) = delete;

  // Feeds bytes read from the terminal. Console bytes of complete keys are
  // appended to keys, complete mouse reports to mice.
  void Feed(std::string_view bytes, std::string& keys, std::vector<MouseReport>& mice);

  // True while the bytes fed so far end inside an incomplete sequence.
  bool Pending() const;

  // Settles an incomplete sequence once no more bytes are coming for it: a
  // lone ESC is the ESC key; a cut UTF-8 character is dropped.
  void Flush(std::string& keys);

  // Ctrl-L is no key: it asks for the screen to be drawn again. True once
  // after any number of them since the last call.
  bool TakeRepaintRequest();

 private:
  enum class State {
    Ground,
    Utf8,           // inside a multi-byte UTF-8 character
    EucJp,          // inside a multi-byte EUC-JP character
    ShiftJisTrail,  // a Shift-JIS lead byte waits for its trail byte
    Escape,         // ESC seen
    Sequence,       // ESC [ or ESC O and what follows, read by the parser
    LinuxFunction,  // ESC [ [, the Linux console's F1..F5
    X10Mouse,       // ESC [ M and its three raw bytes
  };

  // Takes one byte; false when the byte ended a sequence without belonging to
  // it and must be taken again from the ground state.
  bool Step(unsigned char b, std::string& keys, std::vector<MouseReport>& mice);
  bool StepGround(unsigned char b, std::string& keys);
  bool StepUtf8(unsigned char b, std::string& keys);
  bool StepEucJp(unsigned char b, std::string& keys);
  bool StepSequence(unsigned char b, std::string& keys, std::vector<MouseReport>& mice);
  void FinishCsi(const EscapeSequence& s, std::string& keys, std::vector<MouseReport>& mice);
  void FinishSs3(const EscapeSequence& s, std::string& keys);
  void FinishUtf8(std::string& keys);
  void FinishX10(std::vector<MouseReport>& mice);

  TerminalEncoding encoding_;
  State state_ = State::Ground;
  EscapeParser parser_;
  bool repaintRequested_ = false;

  std::array<unsigned char, 3> mouse_{};
  int mouseBytes_ = 0;

  Utf8Decoder utf8_;
  EucJpDecoder eucJp_;
  unsigned char lead_ = 0;
};

}  // namespace ze
