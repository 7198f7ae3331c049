/*
 * Splits console bytes into whole keys held in a ring, and hands them out again byte by byte,
 * oldest first.
 */
#include "platform/type_ahead.h"

#include "platform/shift_jis.h"

namespace ze {

void TypeAhead::Add(std::string_view consoleBytes) {
  for (std::size_t i = 0; i < consoleBytes.size();) {
    auto first = static_cast<std::uint8_t>(consoleBytes[i]);
    // A NUL or lead byte that ends the input becomes a one-byte key.
    bool two = (first == 0x00 || IsKeyLeadByte(first)) && i + 1 < consoleBytes.size();
    Key key{first, two ? static_cast<std::uint8_t>(consoleBytes[i + 1]) : std::uint8_t{0}, two};
    i += two ? 2 : 1;
    if (count_ == kKeys) continue;
    // With head_ 13 and count_ 4 the key goes to slot 2.
    keys_[(head_ + count_) % kKeys] = key;
    ++count_;
  }
}

std::optional<std::uint8_t> TypeAhead::ReadByte() {
  if (rest_) return std::exchange(rest_, std::nullopt);
  if (count_ == 0) return std::nullopt;
  const Key& key = keys_[head_];
  head_ = (head_ + 1) % kKeys;
  --count_;
  if (key.two) rest_ = key.second;
  return key.first;
}

void TypeAhead::Clear() {
  head_ = 0;
  count_ = 0;
  rest_.reset();
}

}  // namespace ze
