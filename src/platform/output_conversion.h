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

#include <optional>
#include <string>
#include <string_view>

#include "platform/console_screen.h"
#include "platform/escape_parser.h"
#include "platform/input_translation.h"

namespace ze {

enum class ColourDepth { Indexed16, TrueColour };

// TrueColour where COLORTERM says the terminal has 24-bit colour
// ("truecolor" or "24bit"), the 16 indexed colours otherwise.
ColourDepth ColourDepthOfEnvironment();

class OutputConverter {
 public:
  OutputConverter(TerminalEncoding encoding, ColourDepth depth);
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

 private:
  enum class State { Ground, Lead, Escape };

  // Takes one byte; false when the byte must be taken again from the ground
  // state.
  bool Step(unsigned char b, std::string& out);
  bool StepGround(unsigned char b, std::string& out);
  bool StepEscape(unsigned char b, std::string& out);
  void FinishSequence(std::string& out);
  void PutCharacter(char first, char second, int width, std::string& out);
  void MoveCursor(int row, int column, std::string& out);
  void SyncPen(std::string& out);

  TerminalEncoding encoding_;
  ColourDepth depth_;
  ConsoleScreen screen_;

  State state_ = State::Ground;
  EscapeParser parser_;
  // The sequence's bytes as written, for a Shift-JIS terminal.
  char raw_[EscapeParser::kMaxLength];
  int rawLength_ = 0;
  unsigned char lead_ = 0;

  // What the terminal has: its pen, once one was written, and whether its
  // cursor is known to stand where the model's does.
  std::optional<Pen> terminalPen_;
  bool cursorKnown_ = false;
};

}  // namespace ze
