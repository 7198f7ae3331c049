// Terminal input turned into the bytes a DOS console delivers, so that the
// keyboard layer runs unchanged: UTF-8 characters become Shift-JIS, cursor
// keys the NUL-prefixed PC forms, other escape sequences a NUL-prefixed code
// that reads as ESC, and mouse reports are taken out of the key stream. A pure
// state machine over byte buffers: nothing here reads or waits.
//
// Like tmux's key parser, every byte leaves the machine either settled or
// inside a partial sequence; only a partial one waits, and the caller decides
// how long before calling Flush. The state is a handful of numbers, so no
// input, however long or malformed, makes it grow.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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
  ~InputTranslator();
  InputTranslator(const InputTranslator&) = delete;
  InputTranslator& operator=(const InputTranslator&) = delete;

  // Feeds bytes read from the terminal. Console bytes of complete keys are
  // appended to keys, complete mouse reports to mice.
  void Feed(std::string_view bytes, std::string& keys, std::vector<MouseReport>& mice);

  // True while the bytes fed so far end inside an incomplete sequence.
  bool Pending() const;

  // Settles an incomplete sequence once no more bytes are coming for it: a
  // lone ESC is the ESC key; a cut UTF-8 character is dropped.
  void Flush(std::string& keys, std::vector<MouseReport>& mice);

 private:
  enum class State {
    Ground,
    Utf8,           // inside a multi-byte UTF-8 character
    ShiftJisTrail,  // a Shift-JIS lead byte waits for its trail byte
    Escape,         // ESC seen
    Csi,            // ESC [
    CsiOverlong,    // a CSI too long to be a key, skipped to its final byte
    Ss3,            // ESC O
    LinuxFunction,  // ESC [ [, the Linux console's F1..F5
    X10Mouse,       // ESC [ M and its three raw bytes
    String,         // ESC P, ESC ] and the other string sequences
    StringEscape,   // ESC inside a string sequence, perhaps its terminator
  };
  struct Codec;

  // Takes one byte; false when the byte ended a sequence without belonging to
  // it and must be taken again from the ground state.
  bool Step(unsigned char b, std::string& keys, std::vector<MouseReport>& mice);
  bool StepGround(unsigned char b, std::string& keys);
  bool StepUtf8(unsigned char b, std::string& keys);
  bool StepCsi(unsigned char b, std::string& keys, std::vector<MouseReport>& mice);
  bool StepSs3(unsigned char b, std::string& keys);
  bool StepString(unsigned char b, std::string& keys);
  void StartSequence(State state);
  void AddParameterByte(unsigned char b);
  void FinishCsi(unsigned char final, std::string& keys, std::vector<MouseReport>& mice);
  void FinishSs3(unsigned char final, std::string& keys);
  void FinishUtf8(std::string& keys);
  void FinishX10(std::vector<MouseReport>& mice);
  int Parameter(int i) const;

  TerminalEncoding encoding_;
  std::unique_ptr<Codec> codec_;
  State state_ = State::Ground;

  // The escape sequence being read.
  int length_ = 0;  // bytes so far, ESC included
  std::array<int, 4> parameters_{};
  int parameterCount_ = 0;        // parameters started, the current one included
  unsigned char introducer_ = 0;  // the byte after ESC
  unsigned char private_ = 0;
  bool intermediate_ = false;
  bool skipping_ = false;  // a string sequence too long to keep counting
  std::array<unsigned char, 3> mouse_{};

  // The multi-byte character being read.
  std::array<char, 4> utf8_{};
  int utf8Length_ = 0;
  int utf8Needed_ = 0;
  unsigned char nextLow_ = 0x80;
  unsigned char nextHigh_ = 0xBF;
  unsigned char lead_ = 0;
};

}  // namespace ze
