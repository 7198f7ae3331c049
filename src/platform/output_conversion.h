// The game's console bytes (Shift-JIS text and ANSI sequences) turned into
// what today's terminal needs, while the console's screen model follows
// them, so that the whole screen can be drawn again from it.
//
// On a UTF-8 terminal the console is shown as DOS showed it: every character
// in the columns its Shift-JIS form takes, light grey on black, intensity as
// the bright colours, reverse video as the colours swapped once intensity
// has brightened the foreground (the panel, as a terminal that draws bold as
// bright shows it), and only what the console understands (ESC[2J,
// ESC[row;colH, SGR, text, CR, LF, BS, BEL) reaches the terminal; every SGR
// becomes one explicit pen, in sequences of at most ten parameters, written
// only when the pen of the next character changes. On a Shift-JIS
// terminal the bytes go out as the game wrote them (escape bytes no terminal
// knows left out, the cursor homed after a clear) and the colours are the
// terminal's own. An EUC-JP terminal is treated as a UTF-8 one, its
// characters written in EUC-JP, the geta mark for those it lacks.
//
// Terminals draw the Wide and Fullwidth characters two columns wide, but the
// Ambiguous ones (○ ● ■ □ ★ ☆ ◆ ×) one column or two depending on their
// settings. Those are written over two blanked columns and followed by a move
// to the column after the two, so the layout holds either way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console_screen.h"
#include "platform/escape_parser.h"
#include "platform/input_translation.h"

namespace ze {

enum class ColourDepth { Indexed16, TrueColour };

// What the environment tells of the terminal beyond its encoding.
struct TerminalTraits {
  ColourDepth depth = ColourDepth::Indexed16;
  // Whether an erase paints in the pen's background (bce), as xterm, tmux
  // and their kin do; GNU screen without defbce paints in the terminal's
  // default background instead.
  bool erasesInPen = true;
};

// From COLORTERM, TERM, STY and TMUX (a null pointer is an unset variable).
// TrueColour where COLORTERM says the terminal has 24-bit colour
// ("truecolor" or "24bit"), except inside GNU screen, which passes on no
// 24-bit pens and sets STY or names itself in TERM ("screen...", as tmux may
// too, but tmux sets TMUX). Inside GNU screen an erase is taken to paint in
// the default background, unless TERM says otherwise ("...-bce").
TerminalTraits TerminalTraitsFor(const char* colorTerm, const char* term, const char* sty,
                                 const char* tmux);
TerminalTraits TerminalTraitsOfEnvironment();
ColourDepth ColourDepthOfEnvironment();

class OutputConverter {
 public:
  // Without erasesInPen, every clear is followed by blanks written over the
  // whole window, so that no cell shows the terminal's own background.
  OutputConverter(TerminalEncoding encoding, ColourDepth depth, bool erasesInPen = true);
  OutputConverter(const OutputConverter&) = delete;
  OutputConverter& operator=(const OutputConverter&) = delete;

  // Appends the terminal's bytes for the bytes of console operations, and
  // keeps the console's screen model up to date from them. A sequence or
  // character split across calls is kept until its end arrives.
  void Convert(std::string_view bytes, std::string& out);

  // Appends the bytes that draw the whole 80x24 screen from the model, in
  // runs of one pen, and leave the terminal's cursor and pen where the stream
  // left them, so that later Convert output goes on correctly. Output of
  // Convert that never reached the terminal is made good by it as well.
  void Repaint(std::string& out) const;

  // Appends the notice shown instead of the screen while the window is
  // smaller than 80x24: clears, and says in Japanese the size needed and the
  // size now, in lines short enough for a small window, from its top left
  // corner, as many as it has rows. The model is left as it is: a Repaint
  // afterwards gives the game's screen back.
  void SmallWindowNotice(int columns, int rows, std::string& out) const;

  const ConsoleScreen& Screen() const { return screen_; }

  // The terminal's window, which the blanks after a clear cover where the
  // terminal does not erase in the pen (80x24 until told).
  void SetWindowSize(int columns, int rows);

 private:
  enum class State { Ground, Lead, Escape };

  // From the ground state, takes the characters at the start of bytes that
  // each fill cells of their own within the cursor's row and need nothing
  // but themselves written: ASCII, and the double-byte characters that a
  // UTF-8 terminal draws two columns wide by itself (on a Shift-JIS terminal
  // every one). Gives how many bytes it took; what follows goes byte by byte.
  std::size_t PutPlainRun(std::string_view bytes, std::string& out);
  // Takes one byte; false when the byte must be taken again from the ground
  // state.
  bool Step(unsigned char b, std::string& out);
  bool StepGround(unsigned char b, std::string& out);
  bool StepEscape(unsigned char b, std::string& out);
  // From the ground state, at an ESC: a CSI of digits and ";" only, whole
  // in bytes and short, taken at once as the parser would take it; gives how
  // many bytes, 0 to leave the ESC to the parser.
  std::size_t TakeShortSequence(std::string_view bytes, std::string& out);
  // raw: the sequence as written.
  void FinishSequence(const EscapeSequence& s, std::string_view raw, std::string& out);
  void PutCharacter(char first, char second, int width, std::string& out);
  void MoveCursor(int row, int column, std::string& out);
  void SyncPen(std::string& out);

  TerminalEncoding encoding_;
  ColourDepth depth_;
  bool erasesInPen_;
  int windowColumns_ = ConsoleScreen::kColumns;
  int windowRows_ = ConsoleScreen::kRows;
  ConsoleScreen screen_;

  State state_ = State::Ground;
  EscapeParser parser_;
  // The sequence's bytes as written, for a Shift-JIS terminal.
  char raw_[EscapeParser::kMaxLength];
  int rawLength_ = 0;
  unsigned char lead_ = 0;
  // The last double-byte character a plain run wrote, its UTF-8 bytes and
  // whether every terminal draws it two columns wide: the screens draw long
  // runs of one (the ideographic space of a bar, the marks' circles).
  std::uint16_t plainCode_ = 0;
  char plainUtf8_[3] = {};
  std::size_t plainLength_ = 0;
  bool plainWide_ = false;

  // What the terminal has: its pen, once one was written, and whether its
  // cursor is known to stand where the model's does.
  std::optional<Pen> terminalPen_;
  bool cursorKnown_ = false;
};

}  // namespace ze
