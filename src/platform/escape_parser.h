// One parser of escape sequences for both directions: the game's output on
// its way to the terminal, and the terminal's keys on their way to the game.
// Fed the bytes after ESC one at a time, it answers whether the sequence is
// complete, still partial, or no sequence at all, and gives the sequence as
// its introducer, leader (private byte), parameters, intermediates and final
// byte. Every limit on a sequence lives here. It keeps a handful of numbers
// and never allocates, however long or malformed its input.
//
// Forms (ECMA-48 5.4): ESC Fe/Fp/Fs with intermediates before the final
// (ESC ( B), and the control sequences ESC [ P... I... F; with
// BeginBody('O') also the keys' SS3 form ESC O P... F. A byte that fits no
// form cuts the sequence off; it is not part of it.
#pragma once

#include <array>
#include <cstdint>

namespace ze {

struct EscapeSequence {
  static constexpr int kMaxParameters = 16;
  static constexpr int kMaxIntermediates = 2;

  unsigned char introducer = 0;  // '[' for CSI, 'O' for SS3, 0 for ESC and a final
  unsigned char leader = 0;      // < = > ? right after the introducer, or 0
  std::array<int, kMaxParameters> parameters{};
  int parameterCount = 0;  // 0 when no parameter byte came
  std::array<unsigned char, kMaxIntermediates> intermediates{};
  int intermediateCount = 0;
  unsigned char final = 0;
  // Longer than kMaxLength, more parameters than kept, more intermediates, a
  // leader out of place or a parameter after an intermediate: read to its end
  // but no sequence anyone acts on.
  bool malformed = false;

  // Parameter i, or `absent` when it was not given or given as 0.
  int Parameter(int i, int absent) const {
    int v = i < parameterCount ? parameters[static_cast<std::size_t>(i)] : 0;
    return v == 0 ? absent : v;
  }
  // The plain form CSI P... F that a console acts on: no leader, no
  // intermediates, well formed.
  bool IsPlainCsi() const {
    return introducer == '[' && leader == 0 && intermediateCount == 0 && !malformed;
  }
};

class EscapeParser {
 public:
  // Longer than any sequence a console or a key uses, ESC included.
  static constexpr int kMaxLength = 64;
  // Larger parameter values are kept as this.
  static constexpr int kMaxParameterValue = 99999;

  enum class Answer { Partial, Complete, NotASequence };

  // ESC has been seen.
  void Begin();
  // ESC and an introducer ('[' or 'O') have been seen: parameters follow.
  void BeginBody(unsigned char introducer);

  // Takes the next byte. After Complete, Sequence() is the whole sequence;
  // after NotASequence the byte was not taken and Length() says how much
  // was read before it.
  Answer Feed(unsigned char b);

  const EscapeSequence& Sequence() const { return sequence_; }
  // Bytes taken so far, ESC included; past kMaxLength it stays one more.
  int Length() const { return length_; }

 private:
  enum class State { Escape, Intermediate, Body, BodyIntermediate };

  void Take();
  Answer Finish(unsigned char final);
  Answer TakeIntermediate(unsigned char b, State next);

  State state_ = State::Escape;
  EscapeSequence sequence_;
  int length_ = 0;
};

}  // namespace ze
