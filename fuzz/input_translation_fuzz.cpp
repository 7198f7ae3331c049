// Terminal input translation under any bytes, in every terminal encoding.
//
// Input: byte 0 and 1 seed the choice of split points and of the cursor keys
// slipped in between pieces; the rest is what the terminal sends. The same
// bytes are fed three ways: all at once, one byte at a time, and in random
// pieces with cursor-key sequences inserted wherever the translator has
// nothing pending. What must always hold:
// - the three ways give the same keys, mouse reports and repaint requests
//   (Ctrl-L), the inserted cursor keys aside (the translator has no clock:
//   only Flush ends a sequence, and it comes once, at the end);
// - a cursor sequence fed while nothing is pending gives exactly the NUL and
//   the PC's code for its direction, never a lone ESC, and no report;
// - every piece of console bytes that one Feed or Flush gives holds whole
//   keys as the keyboard reads them: a lead byte with its trail, a NUL with
//   the code after it;
// - the translator takes no memory of its own while it feeds, however long
//   or malformed the input, and gives at most two console bytes per byte.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "check.h"
#include "platform/input_translation.h"
#include "platform/shift_jis.h"

namespace {

// Counts the allocations made while `counting` is set, to show that feeding
// needs no memory beyond the caller's reserved output.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* Allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace ze {
namespace {

using fuzz::Random;

struct CursorSequence {
  std::string_view bytes;
  std::string_view keys;
};

// What terminals send for the four directions, plain and modified, in the
// CSI and SS3 forms of xterm, VT100 application mode and rxvt.
constexpr CursorSequence kCursorSequences[] = {
    {"\x1b[A", std::string_view("\0H", 2)},     {"\x1b[B", std::string_view("\0P", 2)},
    {"\x1b[C", std::string_view("\0M", 2)},     {"\x1b[D", std::string_view("\0K", 2)},
    {"\x1bOA", std::string_view("\0H", 2)},     {"\x1bOB", std::string_view("\0P", 2)},
    {"\x1bOC", std::string_view("\0M", 2)},     {"\x1bOD", std::string_view("\0K", 2)},
    {"\x1b[1;5A", std::string_view("\0H", 2)},  {"\x1b[1;2B", std::string_view("\0P", 2)},
    {"\x1b[1;3C", std::string_view("\0M", 2)},  {"\x1b[1;6D", std::string_view("\0K", 2)},
    {"\x1b[a", std::string_view("\0H", 2)},     {"\x1b[d", std::string_view("\0K", 2)},
    {"\x1bOa", std::string_view("\0H", 2)},     {"\x1bOc", std::string_view("\0M", 2)},
    {"\x1b[1;10A", std::string_view("\0H", 2)}, {"\x1b[1;5B", std::string_view("\0P", 2)},
};

// The console bytes of one Feed or Flush, read as the keyboard reads them.
void CheckWholeKeys(std::string_view piece) {
  for (std::size_t i = 0; i < piece.size(); ++i) {
    auto b = static_cast<unsigned char>(piece[i]);
    if (IsKeyLeadByte(b)) {
      FUZZ_CHECK(i + 1 < piece.size());
      FUZZ_CHECK(IsTrailByte(static_cast<unsigned char>(piece[i + 1])));
      ++i;
    } else if (b == 0) {
      // The keyboard reads NUL as ESC and takes the next byte as its code.
      FUZZ_CHECK(i + 1 < piece.size());
      auto code = static_cast<unsigned char>(piece[i + 1]);
      FUZZ_CHECK(code != 0 && code < 0x80);
      ++i;
    }
  }
}

bool SameReports(const std::vector<MouseReport>& a, const std::vector<MouseReport>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].kind != b[i].kind || a[i].button != b[i].button || a[i].column != b[i].column ||
        a[i].row != b[i].row) {
      return false;
    }
  }
  return true;
}

struct Result {
  std::string keys;
  std::vector<MouseReport> mice;
  bool repaint = false;  // a Ctrl-L came
};

// Feeds one piece and checks what it gave.
void FeedPiece(InputTranslator& translator, std::string_view piece, Result& result) {
  std::size_t keysBefore = result.keys.size();
  result.keys.reserve(keysBefore + 2 * piece.size() + 8);
  result.mice.reserve(result.mice.size() + piece.size() / 6 + 2);
  allocations = 0;
  counting = true;
  translator.Feed(piece, result.keys, result.mice);
  counting = false;
  FUZZ_CHECK(allocations == 0);
  if (translator.TakeRepaintRequest()) result.repaint = true;
  FUZZ_CHECK(!translator.TakeRepaintRequest());
  CheckWholeKeys(std::string_view(result.keys).substr(keysBefore));
}

void FlushAndCheck(InputTranslator& translator, Result& result) {
  std::size_t keysBefore = result.keys.size();
  std::size_t miceBefore = result.mice.size();
  bool pending = translator.Pending();
  translator.Flush(result.keys);
  FUZZ_CHECK(!translator.Pending());
  CheckWholeKeys(std::string_view(result.keys).substr(keysBefore));
  if (!pending) FUZZ_CHECK(result.keys.size() == keysBefore && result.mice.size() == miceBefore);
}

void CheckEncoding(TerminalEncoding encoding, std::string_view input, std::uint32_t seed) {
  // All at once.
  Result whole;
  {
    InputTranslator translator(encoding);
    FeedPiece(translator, input, whole);
    FlushAndCheck(translator, whole);
  }
  FUZZ_CHECK(whole.keys.size() <= 2 * input.size());
  FUZZ_CHECK(whole.mice.size() * 6 <= input.size());
  for (const MouseReport& m : whole.mice) {
    FUZZ_CHECK(m.kind == MouseReport::Kind::Press || m.kind == MouseReport::Kind::Release ||
               m.kind == MouseReport::Kind::Motion);
    FUZZ_CHECK(m.button >= MouseReport::Button::Left && m.button <= MouseReport::Button::Wheel);
  }

  // One byte at a time.
  {
    Result bytewise;
    InputTranslator translator(encoding);
    for (std::size_t i = 0; i < input.size(); ++i)
      FeedPiece(translator, input.substr(i, 1), bytewise);
    FlushAndCheck(translator, bytewise);
    FUZZ_CHECK(bytewise.keys == whole.keys);
    FUZZ_CHECK(SameReports(bytewise.mice, whole.mice));
    FUZZ_CHECK(bytewise.repaint == whole.repaint);
  }

  // Random pieces, with cursor keys slipped in where nothing is pending.
  {
    Random random{seed | 1};
    Result pieces;
    std::string withoutInserted;
    std::size_t copied = 0;  // keys of pieces.keys already in withoutInserted
    InputTranslator translator(encoding);
    std::size_t at = 0;
    while (true) {
      if (!translator.Pending() && random.Below(4) == 0) {
        withoutInserted += std::string_view(pieces.keys).substr(copied);
        const CursorSequence& cursor = kCursorSequences[random.Below(std::size(kCursorSequences))];
        std::size_t keysBefore = pieces.keys.size();
        std::size_t miceBefore = pieces.mice.size();
        std::size_t cut = random.Below(cursor.bytes.size() + 1);
        FeedPiece(translator, cursor.bytes.substr(0, cut), pieces);
        FeedPiece(translator, cursor.bytes.substr(cut), pieces);
        FUZZ_CHECK(std::string_view(pieces.keys).substr(keysBefore) == cursor.keys);
        FUZZ_CHECK(pieces.mice.size() == miceBefore);
        FUZZ_CHECK(!translator.Pending());
        copied = pieces.keys.size();
      }
      if (at == input.size()) break;
      std::size_t length = 1 + random.Below(random.Below(4) == 0 ? 64 : 8);
      std::string_view piece = input.substr(at, length);
      FeedPiece(translator, piece, pieces);
      at += piece.size();
    }
    FlushAndCheck(translator, pieces);
    withoutInserted += std::string_view(pieces.keys).substr(copied);
    FUZZ_CHECK(withoutInserted == whole.keys);
    FUZZ_CHECK(SameReports(pieces.mice, whole.mice));
    FUZZ_CHECK(pieces.repaint == whole.repaint);
  }
}

}  // namespace
}  // namespace ze

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::uint32_t seed = static_cast<std::uint32_t>(data[0]) << 8 | data[1];
  std::string_view input(reinterpret_cast<const char*>(data) + 2, size - 2);
  ze::CheckEncoding(ze::TerminalEncoding::Utf8, input, seed);
  ze::CheckEncoding(ze::TerminalEncoding::ShiftJis, input, seed);
  ze::CheckEncoding(ze::TerminalEncoding::EucJp, input, seed);
  return 0;
}
