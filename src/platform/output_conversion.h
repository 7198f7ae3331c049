// The game's console bytes (Shift-JIS text and ANSI sequences) turned into
// what today's terminal needs: UTF-8 with every character in the columns its
// Shift-JIS form takes, the cursor homed after a clear, and escape bytes no
// terminal understands left out. A pure converter over byte buffers that
// follows the cursor column itself.
#pragma once

#include <string>
#include <string_view>

#include "platform/input_translation.h"

namespace ze {

class OutputConverter {
 public:
  explicit OutputConverter(TerminalEncoding encoding);

  // The bytes for the terminal for the bytes of one console operation.
  std::string Convert(std::string_view bytes);

 private:
  TerminalEncoding encoding_;
  std::string pending_;
  int row_ = 1;
  int column_ = 1;
};

}  // namespace ze
