// What `ze --help` and `ze --version` print: a short usage or the version, as
// UTF-8 text. The program answers them before it takes over the terminal.
// The usage is English unless the user reads messages in Japanese; the game
// itself is Japanese whatever the locale.
#pragma once

#include <optional>
#include <string_view>

namespace ze {

enum class MessageLanguage { English, Japanese };

// The text for a command line that is exactly one of the two requests: one
// argument, "--help" or "--version". Every other command line, these words
// among others included, goes to the options as always.
std::optional<std::string_view> InformationRequested(
    int argc, const char* const* argv, MessageLanguage language = MessageLanguage::English);

}  // namespace ze
