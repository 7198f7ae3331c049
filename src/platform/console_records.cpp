#include "platform/console_records.h"

#include <string_view>

#include "platform/utf8.h"

namespace ze {
namespace {

// Virtual-key codes of the keys that type no character.
struct NamedKey {
  std::uint16_t virtualKey;
  std::string_view sequence;
};
constexpr NamedKey kNamedKeys[] = {
    {0x1B, "\x1b"},     // VK_ESCAPE, which the console gives no character
    {0x21, "\x1b[5~"},  // VK_PRIOR (Page Up)
    {0x22, "\x1b[6~"},  // VK_NEXT (Page Down)
    {0x23, "\x1b[F"},   // VK_END
    {0x24, "\x1b[H"},   // VK_HOME
    {0x25, "\x1b[D"},   // VK_LEFT
    {0x26, "\x1b[A"},   // VK_UP
    {0x27, "\x1b[C"},   // VK_RIGHT
    {0x28, "\x1b[B"},   // VK_DOWN
    {0x0C, "\x1b[E"},   // VK_CLEAR (keypad 5 without Num Lock)
    {0x2D, "\x1b[2~"},  // VK_INSERT
    {0x2E, "\x1b[3~"},  // VK_DELETE
    {0x70, "\x1bOP"},   // VK_F1 .. VK_F12
    {0x71, "\x1bOQ"},   {0x72, "\x1bOR"},   {0x73, "\x1bOS"},   {0x74, "\x1b[15~"},
    {0x75, "\x1b[17~"}, {0x76, "\x1b[18~"}, {0x77, "\x1b[19~"}, {0x78, "\x1b[20~"},
    {0x79, "\x1b[21~"}, {0x7A, "\x1b[23~"}, {0x7B, "\x1b[24~"},
};
constexpr std::uint16_t kF13 = 0x7C;
constexpr std::uint16_t kF24 = 0x87;
constexpr std::uint16_t kCancel = 0x03;  // VK_CANCEL: Ctrl-Break
// A record repeats a held key at most this often: more are dropped, as the
// keyboard's own buffer would drop them.
constexpr int kMostRepeats = 64;

}  // namespace

std::string ConsoleRecordReader::TerminalBytes(const ConsoleKey& key) {
  if (!key.down || key.virtualKey == kCancel) return {};
  for (const NamedKey& named : kNamedKeys) {
    if (named.virtualKey == key.virtualKey) return std::string(named.sequence);
  }
  // F13 to F24 read as a function key the game does not know.
  if (key.virtualKey >= kF13 && key.virtualKey <= kF24) return "\x1b[25~";
  const char16_t c = key.character;
  std::string bytes;
  if (c >= 0xD800 && c <= 0xDBFF) {
    highSurrogate_ = c;
    return bytes;
  }
  if (c >= 0xDC00 && c <= 0xDFFF) {
    if (highSurrogate_ != 0) {
      AppendUtf8(0x10000 + ((static_cast<char32_t>(highSurrogate_) - 0xD800) << 10) + (c - 0xDC00),
                 bytes);
    }
  } else if (c != 0) {
    AppendUtf8(c, bytes);
  }
  highSurrogate_ = 0;
  return bytes;
}

void ConsoleRecordReader::Key(const ConsoleKey& key, std::string& keys) {
  const std::string once = TerminalBytes(key);
  if (once.empty()) return;
  const int times = key.repeat == 0 ? 1 : key.repeat < kMostRepeats ? key.repeat : kMostRepeats;
  for (int i = 0; i < times; ++i) {
    translator_.Feed(once, keys, noMice_);
    // Each record is a whole key: an ESC is the ESC key, not the start of a
    // sequence that the next record would go on with.
    if (translator_.Pending()) translator_.Flush(keys);
  }
  noMice_.clear();
}

void ConsoleRecordReader::Mouse(const ConsoleMouse& mouse, std::vector<MouseReport>& reports) {
  using Kind = MouseReport::Kind;
  using Button = MouseReport::Button;
  if (mouse.flags & ConsoleMouse::kWheeled) return;
  constexpr struct {
    std::uint32_t bit;
    Button button;
  } kButtons[] = {{ConsoleMouse::kLeft, Button::Left},
                  {ConsoleMouse::kRight, Button::Right},
                  {ConsoleMouse::kMiddle, Button::Middle}};
  const std::uint32_t now =
      mouse.buttons & (ConsoleMouse::kLeft | ConsoleMouse::kRight | ConsoleMouse::kMiddle);
  bool changed = false;
  for (const auto& b : kButtons) {
    if ((now & b.bit) == (buttons_ & b.bit)) continue;
    reports.push_back(
        {(now & b.bit) ? Kind::Press : Kind::Release, b.button, mouse.column, mouse.row});
    changed = true;
  }
  buttons_ = now;
  if (changed || now == 0) return;
  for (const auto& b : kButtons) {
    if (now & b.bit) {
      reports.push_back({Kind::Motion, b.button, mouse.column, mouse.row});
      return;
    }
  }
}

void ConsoleRecordReader::Reset() {
  highSurrogate_ = 0;
  buttons_ = 0;
}

}  // namespace ze
