/*
 * Answers a bare request for help or the version with fixed text and returns nothing for every
 * other command line. The caller, main, converts the UTF-8 text to the terminal's encoding and
 * leaves before any platform object exists; an empty result lets the normal start go on. The texts
 * are compile-time constants, so an answer needs no allocation here and its view stays valid after
 * the call.
 */
#include "control/program_info.h"

namespace ze {
namespace {

#ifndef ZE_VERSION
// A build that defines no ZE_VERSION prints "ze unknown".
#define ZE_VERSION "unknown"
#endif

// In Japanese, as every other text of the game; the switches as they are typed.
constexpr std::string_view kJapaneseUsage =
    "使い方: ze [/L回数] [/M] [/T] [/F]\n"
    "        ze --help | --version\n"
    "\n"
    "○×ゲーム。あなたと ＣＯＭ の対戦です。盤のマスはテンキーの並び\n"
    "(上から 7 8 9 / 4 5 6 / 1 2 3) で、数字キーで打ちます。\n"
    "\n"
    "スイッチ (小文字でもよく、空白かコンマで区切ります):\n"
    "  /L回数  1 秒を「回数」単位とし、始めの速さの測定をしない (例: /L300000)\n"
    "  /M      マウスで遊ぶ (左クリックで打つ。右ボタンを 1 秒押すとデモ)\n"
    "  /T      タッチパネルで遊ぶ\n"
    "  /F      反転表示の色 (背景色の出ない端末に)\n"
    "\n"
    "設定画面のキー:\n"
    "  Enter   ゲームを始める\n"
    "  空白    先手を変える (引き分け数は 0 にもどる)\n"
    "  Tab     二人で遊ぶ (ＣＯＭのかわりに人がやる)\n"
    "  D       デモ (コンピューターどうしの対戦)\n"
    "  Esc     終わる (Delete、Insert、Home、End、Page Up、Page Down、\n"
    "          ファンクションキーも同じ)\n"
    "\n"
    "ゲーム中: 1～9 でそのマスに打ち、Esc でゲームをやめてタイトルにもどります。\n"
    "\n"
    "環境変数 MDELAY: 待ち時間を数えるループの長さ (既定 532)\n"
    "くわしくは man 6 ze\n";

// The same for everyone else.
constexpr std::string_view kEnglishUsage =
    "Usage: ze [/Lcount] [/M] [/T] [/F]\n"
    "       ze --help | --version\n"
    "\n"
    "Noughts and crosses: you against the computer (COM). The cells are numbered\n"
    "as on a numeric keypad (7 8 9 / 4 5 6 / 1 2 3); a digit key plays one.\n"
    "The game's own screens are in Japanese.\n"
    "\n"
    "Switches (either case, separated by blanks or commas):\n"
    "  /Lcount  count loops make one second; no speed measurement at start\n"
    "           (e.g. /L300000)\n"
    "  /M       play with a mouse (a left click plays; holding the right button\n"
    "           for 1 second starts a demonstration)\n"
    "  /T       play with a touch panel\n"
    "  /F       reversed colours (for terminals that show no background colours)\n"
    "\n"
    "Keys on the settings screen:\n"
    "  Enter    start the game\n"
    "  Space    change who moves first (the draw count goes back to 0)\n"
    "  Tab      two players (a person takes the computer's place)\n"
    "  D        demonstration (the computer against itself)\n"
    "  Esc      quit (so do Delete, Insert, Home, End, Page Up, Page Down\n"
    "           and the function keys)\n"
    "\n"
    "In a game: 1 to 9 play that cell; Esc gives up the game, back to the title.\n"
    "\n"
    "Environment variable MDELAY: length of the loop that counts waits (default 532)\n"
    "More in man 6 ze\n";

constexpr std::string_view kVersion = "ze " ZE_VERSION "\n";

}  // namespace

std::optional<std::string_view> InformationRequested(int argc, const char* const* argv,
                                                     MessageLanguage language) {
  // argc counts the program name too, so 2 means one argument; ze --help /M has 3 and gets no
  // text.
  if (argc != 2) return std::nullopt;
  std::string_view argument = argv[1];
  if (argument == "--help") {
    return language == MessageLanguage::Japanese ? kJapaneseUsage : kEnglishUsage;
  }
  // The language plays no part here: both kinds of reader get the same line.
  if (argument == "--version") return kVersion;
  // A single switch such as /M ends here, and so does --HELP, since the comparison is exact.
  return std::nullopt;
}

}  // namespace ze
