/*
 * Collects one escape sequence a byte at a time, with the state choosing which byte classes may
 * follow. Begin or BeginBody must come before each sequence, since neither Complete nor
 * NotASequence resets anything. Excess or misplaced bytes mark the sequence malformed but are
 * still consumed, so the caller sees Complete at the true final byte and none of the tail leaks
 * out as text.
 */
#include "platform/escape_parser.h"

namespace ze {

void EscapeParser::Begin() {
  sequence_ = EscapeSequence{};
  state_ = State::Escape;
  length_ = 1;
}

void EscapeParser::BeginBody(unsigned char introducer) {
  // Begin clears the whole sequence, so the introducer must be stored after it.
  Begin();
  sequence_.introducer = introducer;
  state_ = State::Body;
  length_ = 2;
}

void EscapeParser::Take() {
  // Counted only as far as the limit, so that no input makes it overflow.
  if (length_ <= kMaxLength) ++length_;
}

EscapeParser::Answer EscapeParser::Finish(unsigned char final) {
  sequence_.final = final;
  // The final byte is already counted: 64 bytes pass, while a count held at 65 marks the sequence
  // malformed.
  if (length_ > kMaxLength) sequence_.malformed = true;
  return Answer::Complete;
}

EscapeParser::Answer EscapeParser::TakeIntermediate(unsigned char b, State next) {
  Take();
  if (sequence_.intermediateCount < EscapeSequence::kMaxIntermediates) {
    sequence_.intermediates[static_cast<std::size_t>(sequence_.intermediateCount++)] = b;
  } else {
    sequence_.malformed = true;
  }
  state_ = next;
  return Answer::Partial;
}

EscapeParser::Answer EscapeParser::Feed(unsigned char b) {
  bool parameterByte = b >= 0x30 && b <= 0x3F;
  bool intermediateByte = b >= 0x20 && b <= 0x2F;
  bool finalByte = b >= 0x40 && b <= 0x7E;
  switch (state_) {
    case State::Escape:
      if (b == '[') {
        Take();
        sequence_.introducer = b;
        state_ = State::Body;
        return Answer::Partial;
      }
      // Without '[' the first byte after ESC follows the same rules as one after an intermediate,
      // so ESC 7 completes at once.
      [[fallthrough]];
    case State::Intermediate:
      if (intermediateByte) return TakeIntermediate(b, State::Intermediate);
      if (parameterByte || finalByte) {
        Take();
        return Finish(b);
      }
      return Answer::NotASequence;
    case State::Body:
      if (parameterByte) {
        Take();
        if (b <= '9') {
          // The first digit or separator opens parameter one, so a leading ';' leaves it 0 and
          // "5;" counts two.
          if (sequence_.parameterCount == 0) sequence_.parameterCount = 1;
          if (sequence_.parameterCount <= EscapeSequence::kMaxParameters) {
            int& p = sequence_.parameters[static_cast<std::size_t>(sequence_.parameterCount - 1)];
            p = p * 10 + (b - '0');
            // Clamping after each digit keeps the next step at most 999999, within int.
            if (p > kMaxParameterValue) p = kMaxParameterValue;
          }
        } else if (b == ';' || b == ':') {
          if (sequence_.parameterCount == 0) sequence_.parameterCount = 1;
          if (sequence_.parameterCount <= EscapeSequence::kMaxParameters) {
            ++sequence_.parameterCount;
          }
          if (sequence_.parameterCount > EscapeSequence::kMaxParameters) {
            // The count returns to 16 so that it remains a valid bound for reading the array.
            sequence_.parameterCount = EscapeSequence::kMaxParameters;
            sequence_.malformed = true;
          }
        } else if (length_ == 3) {
          // Length 3 means ESC, the introducer and this byte, the only place a leader may stand.
          sequence_.leader = b;
        } else {
          sequence_.malformed = true;
        }
        return Answer::Partial;
      }
      // Parameter bytes have returned above, so the parameter test below is met only after an
      // intermediate.
      [[fallthrough]];
    case State::BodyIntermediate:
      if (intermediateByte) return TakeIntermediate(b, State::BodyIntermediate);
      if (parameterByte) {
        // A parameter after an intermediate fits no form but still belongs
        // to the sequence, which is read to its final byte.
        Take();
        sequence_.malformed = true;
        return Answer::Partial;
      }
      if (finalByte) {
        Take();
        return Finish(b);
      }
      return Answer::NotASequence;
  }
  return Answer::NotASequence;
}

}  // namespace ze
