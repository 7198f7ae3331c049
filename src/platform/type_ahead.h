// The console's keyboard buffer: the keys that have arrived and that the game
// has not read, at most 15, as the DOS keyboard held them; a key that arrives
// while it is full is dropped. So a paste, or a key held down during a pause,
// leaves the game at most 15 keys behind, and a key typed after them is still
// read within a few of the game's pauses. Every machine keeps its keys here
// in DOS console bytes, and takes in what arrived before each key it hands
// the game, so that the keys dropped are those that came while the buffer
// was full.
//
// A key is the console bytes of one keystroke: one byte, a NUL and the code
// after it (a cursor or function key), or a Shift-JIS lead byte and its
// trail. It leaves the buffer when its first byte is read; its second waits
// apart, as the DOS console kept the code after a NUL. No I/O here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace ze {

class TypeAhead {
 public:
  static constexpr std::size_t kKeys = 15;

  // Takes the keys of translated console bytes, whole keys only, as many as
  // there is room for; the rest are dropped.
  void Add(std::string_view consoleBytes);

  // The next console byte, if any.
  std::optional<std::uint8_t> ReadByte();

  bool Empty() const { return count_ == 0 && !rest_; }
  // Keys waiting, the one begun not counted.
  std::size_t Keys() const { return count_; }

  void Clear();

 private:
  struct Key {
    std::uint8_t first;
    std::uint8_t second;
    bool two;
  };
  std::array<Key, kKeys> keys_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::optional<std::uint8_t> rest_;  // the second byte of a key begun
};

}  // namespace ze
