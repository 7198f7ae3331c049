// Drives the real ze through a few of its screens in a pseudo-terminal, with
// libvterm as the terminal, and writes each screen's cells to a JSON file that
// render.py turns into a picture.
//
// Usage: ze_screenshots OUTPUT_DIRECTORY
// Writes settings.json, game.json, result.json and goodbye.json there.
//
// The games are the fixed lines of the end-to-end tests: a person who opens
// on a corner always gets the centre in reply, and from there the computer's
// play does not depend on the clock, so every run shows the same screens.
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"
#include "e2e/ze_screen.h"

namespace {

using namespace ze::e2e;

const std::string kFast = "/L50";

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

// One cell an object; the right half of a wide character has "char": null.
bool WriteScreen(const Session& s, const std::string& path) {
  std::ofstream out(path);
  const auto [cursorRow, cursorColumn] = s.CursorPosition();
  out << "{\"rows\": " << kRows << ", \"columns\": " << kColumns << ", \"cursor\": [" << cursorRow
      << ", " << cursorColumn << "],\n \"cells\": [\n";
  for (int r = 1; r <= kRows; ++r) {
    out << "  [";
    for (int c = 1; c <= kColumns; ++c) {
      ScreenCell cell = s.Cell(r, c);
      out << (c > 1 ? ",\n   " : "")
          << "{\"char\": " << (cell.secondHalf ? std::string("null") : JsonString(cell.text))
          << ", \"width\": " << cell.width << ", \"fg\": " << cell.fg << ", \"bg\": " << cell.bg
          << ", \"bold\": " << cell.bold << ", \"reverse\": " << cell.reverse << "}";
    }
    out << "]" << (r < kRows ? "," : "") << "\n";
  }
  out << " ]}\n";
  out.close();
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    return false;
  }
  std::cout << path << "\n";
  return true;
}

bool Check(bool ok, const Session& s, const std::string& what) {
  if (!ok) std::cerr << "ze_screenshots: " << what << " did not appear\n" << s.Dump();
  return ok;
}

bool Check(const ::testing::AssertionResult& r, const Session& s, const std::string& what) {
  if (!r) std::cerr << r.message() << "\n";
  return Check(static_cast<bool>(r), s, what);
}

// Enter on the first settings screen, up to the person's first turn.
bool StartGame(Session& s) {
  if (!Check(WaitForSettingsScreen(s, kHuman), s, "the settings screen")) return false;
  s.Send("\r");
  return Check(s.WaitFor([&] { return s.Shows(17, 3, "☆つぎは", kCyanText); }), s,
               "the first turn");
}

// Each key once the program waits for it, then the board the computer
// answers with.
bool Play(Session& s, const std::vector<std::pair<char, std::string>>& moves) {
  for (const auto& [key, boardAfter] : moves) {
    if (!Check(s.WaitUntilListening(), s, "a wait for a move")) return false;
    s.Send(std::string(1, key));
    // Clang 14 cannot capture a structured binding; a reference to it can be.
    const std::string& want = boardAfter;
    if (!Check(s.WaitFor([&] { return Board(s) == want; }), s, "the board " + boardAfter)) {
      return false;
    }
  }
  return true;
}

bool CaptureSettings(const std::string& dir) {
  Session s({kFast});
  return Check(WaitForSettingsScreen(s, kHuman), s, "the settings screen") &&
         WriteScreen(s, dir + "/settings.json");
}

// Two moves each, the preview showing the person's next circle.
bool CaptureGame(const std::string& dir) {
  Session s({kFast});
  return StartGame(s) && Play(s, {{'1', "O...X...."}, {'9', "OX..X...O"}}) &&
         Check(s.WaitUntilListening(), s, "the third turn") &&
         Check(ShowsNextMark(s, true), s, "the next mark") && WriteScreen(s, dir + "/game.json");
}

// The person leaves the computer's diagonal open.
bool CaptureResult(const std::string& dir) {
  Session s({kFast});
  return StartGame(s) && Play(s, {{'1', "O...X...."}, {'2', "OOX.X...."}, {'4', "OOXOX.X.."}}) &&
         Check(s.WaitFor([&] {
           return s.Shows(20, 3, kComputerWins, kBoldOnWhite) &&
                  s.Shows(24, 3, kPressEnterPrompt, kBoldWhite);
         }),
               s, "the computer's win") &&
         WriteScreen(s, dir + "/result.json");
}

bool CaptureGoodbye(const std::string& dir) {
  Session s({kFast});
  if (!Check(WaitForSettingsScreen(s, kHuman), s, "the settings screen")) return false;
  s.Send("\x1b");
  return Check(s.WaitFor([&] {
           // The cursor as well: the farewell's last character is padded after it.
           return s.Shows(10, 29, kBanner) && s.Shows(13, 34, kFarewell, kGreenText) &&
                  s.CursorPosition() == std::pair{13, 48};
         }),
               s, "the goodbye screen") &&
         WriteScreen(s, dir + "/goodbye.json");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: ze_screenshots OUTPUT_DIRECTORY\n";
    return 2;
  }
  const std::string dir = argv[1];
  for (const auto& capture : {CaptureSettings, CaptureGame, CaptureResult, CaptureGoodbye}) {
    if (!capture(dir)) return 1;
  }
  return 0;
}
