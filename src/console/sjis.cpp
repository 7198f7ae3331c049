// Turns the game's texts, written in the source as UTF-8, into the Shift-JIS
// bytes the console is given. The table covers the kana, the full-width and
// half-width forms, the symbols and every kanji the game shows; a character
// missing from it becomes "〓".
#include "console/sjis.h"

#include <algorithm>
#include <cstddef>

#include "platform/shift_jis.h"

namespace ze {
namespace {

// One pair of a Unicode code point and its Shift-JIS code. The size of the code tells how many
// bytes it takes: a value up to 0xFF, as for the half-width katakana, is a single byte, and a
// larger one holds the lead byte in its high half and the trail byte in its low half.
struct SjisEntry {
  char32_t unicode;
  std::uint16_t sjis;
};

// Sorted by code point.
constexpr SjisEntry kTable[] = {
    {U'§', 0x8198},  {U'¨', 0x814E},  {U'°', 0x818B},  {U'±', 0x817D},  {U'´', 0x814C},
    {U'×', 0x817E},  {U'÷', 0x8180},  {U'‐', 0x815D},  {U'―', 0x815C},  {U'‘', 0x8165},
    {U'’', 0x8166},  {U'“', 0x8167},  {U'”', 0x8168},  {U'‥', 0x8164},  {U'…', 0x8163},
    {U'′', 0x818C},  {U'″', 0x818D},  {U'※', 0x81A6},  {U'℃', 0x818E},  {U'←', 0x81A9},
    {U'↑', 0x81AA},  {U'→', 0x81A8},  {U'↓', 0x81AB},  {U'∞', 0x8187},  {U'∥', 0x8161},
    {U'∴', 0x8188},  {U'≠', 0x8182},  {U'≦', 0x8185},  {U'≧', 0x8186},  {U'■', 0x81A1},
    {U'□', 0x81A0},  {U'▲', 0x81A3},  {U'△', 0x81A2},  {U'▼', 0x81A5},  {U'▽', 0x81A4},
    {U'◆', 0x819F},  {U'◇', 0x819E},  {U'○', 0x819B},  {U'◎', 0x819D},  {U'●', 0x819C},
    {U'★', 0x819A},  {U'☆', 0x8199},  {U'♀', 0x818A},  {U'♂', 0x8189},  {U'　', 0x8140},
    {U'、', 0x8141}, {U'。', 0x8142}, {U'〃', 0x8156}, {U'々', 0x8158}, {U'〆', 0x8159},
    {U'〇', 0x815A}, {U'〈', 0x8171}, {U'〉', 0x8172}, {U'《', 0x8173}, {U'》', 0x8174},
    {U'「', 0x8175}, {U'」', 0x8176}, {U'『', 0x8177}, {U'』', 0x8178}, {U'【', 0x8179},
    {U'】', 0x817A}, {U'〒', 0x81A7}, {U'〓', 0x81AC}, {U'〔', 0x816B}, {U'〕', 0x816C},
    {U'ぁ', 0x829F}, {U'あ', 0x82A0}, {U'ぃ', 0x82A1}, {U'い', 0x82A2}, {U'ぅ', 0x82A3},
    {U'う', 0x82A4}, {U'ぇ', 0x82A5}, {U'え', 0x82A6}, {U'ぉ', 0x82A7}, {U'お', 0x82A8},
    {U'か', 0x82A9}, {U'が', 0x82AA}, {U'き', 0x82AB}, {U'ぎ', 0x82AC}, {U'く', 0x82AD},
    {U'ぐ', 0x82AE}, {U'け', 0x82AF}, {U'げ', 0x82B0}, {U'こ', 0x82B1}, {U'ご', 0x82B2},
    {U'さ', 0x82B3}, {U'ざ', 0x82B4}, {U'し', 0x82B5}, {U'じ', 0x82B6}, {U'す', 0x82B7},
    {U'ず', 0x82B8}, {U'せ', 0x82B9}, {U'ぜ', 0x82BA}, {U'そ', 0x82BB}, {U'ぞ', 0x82BC},
    {U'た', 0x82BD}, {U'だ', 0x82BE}, {U'ち', 0x82BF}, {U'ぢ', 0x82C0}, {U'っ', 0x82C1},
    {U'つ', 0x82C2}, {U'づ', 0x82C3}, {U'て', 0x82C4}, {U'で', 0x82C5}, {U'と', 0x82C6},
    {U'ど', 0x82C7}, {U'な', 0x82C8}, {U'に', 0x82C9}, {U'ぬ', 0x82CA}, {U'ね', 0x82CB},
    {U'の', 0x82CC}, {U'は', 0x82CD}, {U'ば', 0x82CE}, {U'ぱ', 0x82CF}, {U'ひ', 0x82D0},
    {U'び', 0x82D1}, {U'ぴ', 0x82D2}, {U'ふ', 0x82D3}, {U'ぶ', 0x82D4}, {U'ぷ', 0x82D5},
    {U'へ', 0x82D6}, {U'べ', 0x82D7}, {U'ぺ', 0x82D8}, {U'ほ', 0x82D9}, {U'ぼ', 0x82DA},
    {U'ぽ', 0x82DB}, {U'ま', 0x82DC}, {U'み', 0x82DD}, {U'む', 0x82DE}, {U'め', 0x82DF},
    {U'も', 0x82E0}, {U'ゃ', 0x82E1}, {U'や', 0x82E2}, {U'ゅ', 0x82E3}, {U'ゆ', 0x82E4},
    {U'ょ', 0x82E5}, {U'よ', 0x82E6}, {U'ら', 0x82E7}, {U'り', 0x82E8}, {U'る', 0x82E9},
    {U'れ', 0x82EA}, {U'ろ', 0x82EB}, {U'ゎ', 0x82EC}, {U'わ', 0x82ED}, {U'ゐ', 0x82EE},
    {U'ゑ', 0x82EF}, {U'を', 0x82F0}, {U'ん', 0x82F1}, {U'゛', 0x814A}, {U'゜', 0x814B},
    {U'ゝ', 0x8154}, {U'ゞ', 0x8155}, {U'ァ', 0x8340}, {U'ア', 0x8341}, {U'ィ', 0x8342},
    {U'イ', 0x8343}, {U'ゥ', 0x8344}, {U'ウ', 0x8345}, {U'ェ', 0x8346}, {U'エ', 0x8347},
    {U'ォ', 0x8348}, {U'オ', 0x8349}, {U'カ', 0x834A}, {U'ガ', 0x834B}, {U'キ', 0x834C},
    {U'ギ', 0x834D}, {U'ク', 0x834E}, {U'グ', 0x834F}, {U'ケ', 0x8350}, {U'ゲ', 0x8351},
    {U'コ', 0x8352}, {U'ゴ', 0x8353}, {U'サ', 0x8354}, {U'ザ', 0x8355}, {U'シ', 0x8356},
    {U'ジ', 0x8357}, {U'ス', 0x8358}, {U'ズ', 0x8359}, {U'セ', 0x835A}, {U'ゼ', 0x835B},
    {U'ソ', 0x835C}, {U'ゾ', 0x835D}, {U'タ', 0x835E}, {U'ダ', 0x835F}, {U'チ', 0x8360},
    {U'ヂ', 0x8361}, {U'ッ', 0x8362}, {U'ツ', 0x8363}, {U'ヅ', 0x8364}, {U'テ', 0x8365},
    {U'デ', 0x8366}, {U'ト', 0x8367}, {U'ド', 0x8368}, {U'ナ', 0x8369}, {U'ニ', 0x836A},
    {U'ヌ', 0x836B}, {U'ネ', 0x836C}, {U'ノ', 0x836D}, {U'ハ', 0x836E}, {U'バ', 0x836F},
    {U'パ', 0x8370}, {U'ヒ', 0x8371}, {U'ビ', 0x8372}, {U'ピ', 0x8373}, {U'フ', 0x8374},
    {U'ブ', 0x8375}, {U'プ', 0x8376}, {U'ヘ', 0x8377}, {U'ベ', 0x8378}, {U'ペ', 0x8379},
    {U'ホ', 0x837A}, {U'ボ', 0x837B}, {U'ポ', 0x837C}, {U'マ', 0x837D}, {U'ミ', 0x837E},
    {U'ム', 0x8380}, {U'メ', 0x8381}, {U'モ', 0x8382}, {U'ャ', 0x8383}, {U'ヤ', 0x8384},
    {U'ュ', 0x8385}, {U'ユ', 0x8386}, {U'ョ', 0x8387}, {U'ヨ', 0x8388}, {U'ラ', 0x8389},
    {U'リ', 0x838A}, {U'ル', 0x838B}, {U'レ', 0x838C}, {U'ロ', 0x838D}, {U'ヮ', 0x838E},
    {U'ワ', 0x838F}, {U'ヰ', 0x8390}, {U'ヱ', 0x8391}, {U'ヲ', 0x8392}, {U'ン', 0x8393},
    {U'ヴ', 0x8394}, {U'ヵ', 0x8395}, {U'ヶ', 0x8396}, {U'・', 0x8145}, {U'ー', 0x815B},
    {U'ヽ', 0x8152}, {U'ヾ', 0x8153}, {U'不', 0x9573}, {U'人', 0x906C}, {U'仝', 0x8157},
    {U'先', 0x90E6}, {U'入', 0x93FC}, {U'分', 0x95AA}, {U'初', 0x8F89}, {U'勝', 0x8F9F},
    {U'化', 0x89BB}, {U'回', 0x89F1}, {U'変', 0x95CF}, {U'字', 0x8E9A}, {U'左', 0x8DB6},
    {U'引', 0x88F8}, {U'手', 0x8EE8}, {U'数', 0x9094}, {U'期', 0x8AFA}, {U'生', 0x90B6},
    {U'発', 0x94AD}, {U'白', 0x9492}, {U'空', 0x8BF3}, {U'続', 0x91B1}, {U'行', 0x8D73},
    {U'足', 0x91AB}, {U'！', 0x8149}, {U'＃', 0x8194}, {U'＄', 0x8190}, {U'％', 0x8193},
    {U'＆', 0x8195}, {U'（', 0x8169}, {U'）', 0x816A}, {U'＊', 0x8196}, {U'＋', 0x817B},
    {U'，', 0x8143}, {U'－', 0x817C}, {U'．', 0x8144}, {U'／', 0x815E}, {U'０', 0x824F},
    {U'１', 0x8250}, {U'２', 0x8251}, {U'３', 0x8252}, {U'４', 0x8253}, {U'５', 0x8254},
    {U'６', 0x8255}, {U'７', 0x8256}, {U'８', 0x8257}, {U'９', 0x8258}, {U'：', 0x8146},
    {U'；', 0x8147}, {U'＜', 0x8183}, {U'＝', 0x8181}, {U'＞', 0x8184}, {U'？', 0x8148},
    {U'＠', 0x8197}, {U'Ａ', 0x8260}, {U'Ｂ', 0x8261}, {U'Ｃ', 0x8262}, {U'Ｄ', 0x8263},
    {U'Ｅ', 0x8264}, {U'Ｆ', 0x8265}, {U'Ｇ', 0x8266}, {U'Ｈ', 0x8267}, {U'Ｉ', 0x8268},
    {U'Ｊ', 0x8269}, {U'Ｋ', 0x826A}, {U'Ｌ', 0x826B}, {U'Ｍ', 0x826C}, {U'Ｎ', 0x826D},
    {U'Ｏ', 0x826E}, {U'Ｐ', 0x826F}, {U'Ｑ', 0x8270}, {U'Ｒ', 0x8271}, {U'Ｓ', 0x8272},
    {U'Ｔ', 0x8273}, {U'Ｕ', 0x8274}, {U'Ｖ', 0x8275}, {U'Ｗ', 0x8276}, {U'Ｘ', 0x8277},
    {U'Ｙ', 0x8278}, {U'Ｚ', 0x8279}, {U'［', 0x816D}, {U'＼', 0x815F}, {U'］', 0x816E},
    {U'＾', 0x814F}, {U'＿', 0x8151}, {U'｀', 0x814D}, {U'ａ', 0x8281}, {U'ｂ', 0x8282},
    {U'ｃ', 0x8283}, {U'ｄ', 0x8284}, {U'ｅ', 0x8285}, {U'ｆ', 0x8286}, {U'ｇ', 0x8287},
    {U'ｈ', 0x8288}, {U'ｉ', 0x8289}, {U'ｊ', 0x828A}, {U'ｋ', 0x828B}, {U'ｌ', 0x828C},
    {U'ｍ', 0x828D}, {U'ｎ', 0x828E}, {U'ｏ', 0x828F}, {U'ｐ', 0x8290}, {U'ｑ', 0x8291},
    {U'ｒ', 0x8292}, {U'ｓ', 0x8293}, {U'ｔ', 0x8294}, {U'ｕ', 0x8295}, {U'ｖ', 0x8296},
    {U'ｗ', 0x8297}, {U'ｘ', 0x8298}, {U'ｙ', 0x8299}, {U'ｚ', 0x829A}, {U'｛', 0x816F},
    {U'｜', 0x8162}, {U'｝', 0x8170}, {U'～', 0x8160}, {U'｡', 0xA1},    {U'｢', 0xA2},
    {U'｣', 0xA3},    {U'､', 0xA4},    {U'･', 0xA5},    {U'ｦ', 0xA6},    {U'ｧ', 0xA7},
    {U'ｨ', 0xA8},    {U'ｩ', 0xA9},    {U'ｪ', 0xAA},    {U'ｫ', 0xAB},    {U'ｬ', 0xAC},
    {U'ｭ', 0xAD},    {U'ｮ', 0xAE},    {U'ｯ', 0xAF},    {U'ｰ', 0xB0},    {U'ｱ', 0xB1},
    {U'ｲ', 0xB2},    {U'ｳ', 0xB3},    {U'ｴ', 0xB4},    {U'ｵ', 0xB5},    {U'ｶ', 0xB6},
    {U'ｷ', 0xB7},    {U'ｸ', 0xB8},    {U'ｹ', 0xB9},    {U'ｺ', 0xBA},    {U'ｻ', 0xBB},
    {U'ｼ', 0xBC},    {U'ｽ', 0xBD},    {U'ｾ', 0xBE},    {U'ｿ', 0xBF},    {U'ﾀ', 0xC0},
    {U'ﾁ', 0xC1},    {U'ﾂ', 0xC2},    {U'ﾃ', 0xC3},    {U'ﾄ', 0xC4},    {U'ﾅ', 0xC5},
    {U'ﾆ', 0xC6},    {U'ﾇ', 0xC7},    {U'ﾈ', 0xC8},    {U'ﾉ', 0xC9},    {U'ﾊ', 0xCA},
    {U'ﾋ', 0xCB},    {U'ﾌ', 0xCC},    {U'ﾍ', 0xCD},    {U'ﾎ', 0xCE},    {U'ﾏ', 0xCF},
    {U'ﾐ', 0xD0},    {U'ﾑ', 0xD1},    {U'ﾒ', 0xD2},    {U'ﾓ', 0xD3},    {U'ﾔ', 0xD4},
    {U'ﾕ', 0xD5},    {U'ﾖ', 0xD6},    {U'ﾗ', 0xD7},    {U'ﾘ', 0xD8},    {U'ﾙ', 0xD9},
    {U'ﾚ', 0xDA},    {U'ﾛ', 0xDB},    {U'ﾜ', 0xDC},    {U'ﾝ', 0xDD},    {U'ﾞ', 0xDE},
    {U'ﾟ', 0xDF},    {U'￠', 0x8191}, {U'￡', 0x8192}, {U'￣', 0x8150}, {U'￥', 0x818F},
};

// Finds the code by binary search, so a new entry must go into kTable at its place in code point
// order; out of order, it or its neighbours could be missed and shown as kGetaMark.
std::uint16_t Lookup(char32_t c) {
  auto it = std::lower_bound(std::begin(kTable), std::end(kTable), c,
                             [](const SjisEntry& e, char32_t v) { return e.unicode < v; });
  // lower_bound gives the first entry not below c, which need not be c itself: for U'A' it stops
  // at U'§', and for a code point above U'￥' it gives the end. The end test has to come first,
  // because the end iterator must not be dereferenced.
  return (it != std::end(kTable) && it->unicode == c) ? it->sjis : kGetaMark;
}

}  // namespace

// This and the two functions below open the table, which is private to this file, to callers by
// index. Indices run from 0 to SjisTableSize() - 1 in ascending code point order.
std::size_t SjisTableSize() {
  return std::size(kTable);
}
// The index is not checked, so i must be below SjisTableSize().
char32_t SjisTableUnicode(std::size_t i) {
  return kTable[i].unicode;
}
// The same i names the same entry as in SjisTableUnicode. The result may be a one-byte code, such
// as 0xB1 for U'ｱ'. The same bound on i applies.
std::uint16_t SjisTableCode(std::size_t i) {
  return kTable[i].sjis;
}

// Decodes one character at a time, looks it up and appends its one or two bytes. ASCII passes
// through unchanged, control bytes included, and an empty text gives an empty string. The input is
// expected to be well-formed UTF-8, since the form of the following bytes is not checked.
std::string Sjis(std::string_view utf8) {
  // Never longer than the UTF-8, where every character takes one to four
  // bytes, but for a character cut off at its end: two bytes for one.
  std::string out(utf8.size() + 1, '\0');
  // Writes go through this pointer without a bounds check. It stays valid because the string is
  // not resized until the loop is done.
  char* at = out.data();
  // The screens repeat their characters (the ideographic space of a bar).
  char32_t last = 0;
  // Zero means that nothing has been looked up yet; no code in the table is zero.
  std::uint16_t lastCode = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    // Plain char may be signed, and a lead byte such as 0xE3 would then be negative and pass the
    // ASCII test below.
    auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      *at++ = static_cast<char>(b);
      ++i;
      // ASCII leaves last and lastCode alone, so a repeated character is still remembered across
      // the spaces or digits between.
      continue;
    }
    // The lead byte gives the number of bytes that follow: 0xC2 gives 1, 0xE3 gives 2, 0xF0 gives
    // 3. Any other byte from 0x80 up counts as having one, so each step consumes at least two
    // bytes for the at most two it writes, except at the end of the text.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three
    // following bytes.
    char32_t c = b & (0x3F >> extra);
    // Each following byte adds six bits. U'あ' is E3 81 82: 0x3 becomes 0xC1, then 0x3042. The
    // second condition stops at the end of a text cut off inside a character, and the bits
    // gathered so far are looked up as they are.
    for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < utf8.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
    }
    // Steps over the full length even if the character was cut off, so i can pass the size; the
    // loop therefore tests with < and not with !=.
    i += static_cast<std::size_t>(extra) + 1;
    // The test for zero matters when the first character decodes to 0, as the bytes C0 80 do: it
    // equals the initial last, and without a lookup a zero byte would be written.
    if (c != last || lastCode == 0) {
      last = c;
      lastCode = Lookup(c);
    }
    // The lead byte goes out first: 0x82A0 becomes 82 A0, while 0xB1 skips this line and is
    // written as one byte.
    if (lastCode > 0xFF) *at++ = static_cast<char>(lastCode >> 8);
    *at++ = static_cast<char>(lastCode & 0xFF);
  }
  // Cuts off the unused rest of the buffer: for U'あ' alone, four bytes were reserved and two are
  // kept.
  out.resize(static_cast<std::size_t>(at - out.data()));
  return out;
}

}  // namespace ze
