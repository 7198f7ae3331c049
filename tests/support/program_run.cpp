/*
 * Runs the program once on the scripted platform and works out from its writes which screen is up,
 * when games start and which marks are drawn. The constructor hooks Observe to the platform's
 * event callback, so phases and marks are noted while the program is still running. Positions and
 * texts arrive as separate writes, and Observe therefore carries the last Locate over to the write
 * after it. The queries work later on the recorded events: indices kept in marks, titles and
 * gameStarts point into platform.events, and a screen is rebuilt by replaying the writes up to
 * such an index.
 */
#include "support/program_run.h"

#include "console/sjis.h"
#include "engine/score_board.h"
#include "screen/drawing.h"

namespace ze::test {
namespace {

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

// Locate's bytes as (row, column), or false.
bool ParseLocate(std::string_view bytes, int& row, int& column) {
  // The shortest form, ESC [ 1 ; 1 H, has 6 bytes. Cutting 3 of them, the two in front and the H,
  // leaves "1;1".
  if (bytes.size() < 6 || !bytes.starts_with("\x1b[") || bytes.back() != 'H') return false;
  std::string_view params = bytes.substr(2, bytes.size() - 3);
  std::size_t semi = params.find(';');
  if (semi == std::string_view::npos) return false;
  row = std::stoi(std::string(params.substr(0, semi)));
  column = std::stoi(std::string(params.substr(semi + 1)));
  return true;
}

CellIndex CellOfGlyphTop(int row, int column) {
  // The glyph table's rows count one lower than Locate's, hence the + 1. The result 0 means that
  // no cell's glyph starts there, as cells run from 1 to 9.
  for (CellIndex c = 1; c <= 9; ++c) {
    if (CellGlyphRow[c] + 1 == row && CellGlyphColumn[c] == column) return c;
  }
  return 0;
}

}  // namespace

std::string Styled(std::string_view sgr, std::string_view utf8) {
  return std::string(sgr) + Sjis(utf8) + std::string(sgr::Reset);
}

std::string LocateBytes(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string LowestFreeCell() {
  for (CellIndex c = 1; c <= 9; ++c) {
    if (IsEmpty(c)) return std::string(1, static_cast<char>('0' + c));
  }
  return {};
}

ProgramRun::ProgramRun(std::string commandLine) {
  platform.commandLine = std::move(commandLine);
  platform.environment = {"MDELAY=200"};
  platform.nsPerDelayPass = 1000;
  platform.nsPerClockRead = kUs;
  platform.nsPerDriverCall = kUs;
  platform.timeLimitNs = 2000 * kSec;
  // The callback holds this, so the object has to stay where it was built for as long as the
  // platform records events.
  platform.onEvent = [this](const ScriptedPlatform::Event& e) { Observe(e); };
}

std::size_t ProgramRun::Click(std::uint16_t y, std::uint16_t x, std::uint64_t afterNs,
                              std::uint64_t holdNs) {
  // Both steps are relative: the release is timed from the moment the program takes up the press,
  // not from when the press was scheduled. The press's step is the one returned.
  std::size_t press = platform.PointerAfter(1, y, x, afterNs);
  platform.PointerAfter(0, y, x, holdNs);
  return press;
}

void ProgramRun::SetUser(User user, std::uint64_t reactionNs) {
  user_ = std::move(user);
  reactionNs_ = reactionNs;
  platform.onIdle = [this] {
    // Pending input, even if not yet due, keeps the user silent. Without this the function would
    // be asked again on each idle call and answer the same prompt several times.
    if (!user_ || platform.InputPending()) return;
    std::string keys = user_(*this);
    if (!keys.empty()) platform.QueueKeys(keys, platform.nowNs + reactionNs_);
  };
}

int ProgramRun::Run() {
  exitCode = platform.RunProgram();
  return exitCode;
}

void ProgramRun::Observe(const ScriptedPlatform::Event& e) {
  if (e.kind != ScriptedPlatform::Event::Kind::Write) return;
  // The platform appends the event before it calls back, so the last index is that of this event.
  std::size_t index = platform.events.size() - 1;
  const std::string& b = e.bytes;
  int row = 0;
  int column = 0;
  // A clear alone does not tell which screen follows, so the decision waits for the next write.
  // That write is then still handled below as a Locate or text of its own.
  if (pendingClear_) {
    // ClearScreen begins the title screen, or the goodbye screen at (10, 29).
    bool goodbye = ParseLocate(b, row, column) && row == 10 && column == 29;
    phase = goodbye ? Phase::Goodbye : Phase::Title;
    if (!goodbye) titles.push_back(*pendingClear_);
    pendingClear_.reset();
  }
  // The early return lets the position survive until the next write; the reset at the end of the
  // function makes it count for that one write alone.
  if (ParseLocate(b, row, column)) {
    lastRow_ = row;
    lastColumn_ = column;
    return;
  }
  if (b == "\x1b[2J") {
    pendingClear_ = index;
  } else if (Contains(b, Sjis("  ★先手(○)は"))) {
    phase = Phase::Settings;
    ++settingsShown;
    settingsStarts.push_back(index);
  } else if (Contains(b, Sjis("ﾘﾀｰﾝ"))) {
    // Thrown before the count goes up: with stopAtGameStart = 1 the first game start passes (0
    // against 1) and the second ends the run with gamesStarted still 1. The default -1 never
    // matches.
    if (gamesStarted == stopAtGameStart) throw ScriptedPlatform::ScriptExhausted{};
    phase = Phase::Game;
    ++gamesStarted;
    gameStarts.push_back(index);
    previewShown_ = false;
  } else if (lastRow_ == 18 && lastColumn_ == 3 && Contains(b, " ======")) {
    phase = Phase::Result;
  } else if (lastRow_ == 17 && lastColumn_ == 3 && Contains(b, Sjis("☆つぎは"))) {
    // The caption at column 3 says that a preview is shown, the glyph at column 12 which one. The
    // flag is dropped once a mark is recorded, so it speaks for a single turn.
    previewShown_ = true;
  } else if (lastRow_ == 17 && lastColumn_ == 12 && phase == Phase::Game) {
    previewCircle_ = Contains(b, CircleGlyph()[0]);
  } else if (phase == Phase::Game) {
    // The top line of a glyph is enough to tell a circle from a cross, so a mark is recorded once
    // although its glyph has further lines.
    bool circle = b == Styled(sgr::BoldWhite, "　●●●　");
    bool cross = b == Styled(sgr::BoldWhite, "■　　　■");
    CellIndex cell = CellOfGlyphTop(lastRow_, lastColumn_);
    if ((circle || cross) && cell != 0) {
      // gameState is read here, inside the write, because it will have moved on by the end of the
      // run.
      marks.push_back({cell, circle, e.atNs, index, gameState.currentPlayer,
                       gameState.moveCount + 1, gameState.openingSelector, previewShown_,
                       previewCircle_});
      previewShown_ = false;
    }
  }
  lastRow_ = 0;
  lastColumn_ = 0;
}

ScreenModel ProgramRun::ScreenAt(std::size_t events) const {
  ScreenModel screen;
  for (std::size_t i = 0; i < events && i < platform.events.size(); ++i) {
    if (platform.events[i].kind == ScriptedPlatform::Event::Kind::Write) {
      screen.Apply(platform.events[i].bytes);
    }
  }
  return screen;
}

ScreenModel ProgramRun::ScreenBefore(std::size_t step) const {
  // takenEvent is the number of events recorded when the step was taken, which makes it the count
  // ScreenAt expects.
  return ScreenAt(platform.steps[step].takenEvent);
}

std::vector<Mark> ProgramRun::MarksOfGame(int game) const {
  std::vector<Mark> out;
  auto g = static_cast<std::size_t>(game);
  if (g >= gameStarts.size()) return out;
  std::size_t from = gameStarts[g];
  // A game reaches to the start of the next one, and the last game to the end of the recording. A
  // game that never started gives an empty list.
  std::size_t to = g + 1 < gameStarts.size() ? gameStarts[g + 1] : platform.events.size();
  for (const Mark& m : marks) {
    if (m.event > from && m.event < to) out.push_back(m);
  }
  return out;
}

std::vector<std::size_t> ProgramRun::Writes(std::string_view bytes, std::size_t from) const {
  std::vector<std::size_t> out;
  for (std::size_t i = from; i < platform.events.size(); ++i) {
    const auto& e = platform.events[i];
    if (e.kind == ScriptedPlatform::Event::Kind::Write && e.bytes == bytes) out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> ProgramRun::WritesAt(int row, int column, std::string_view bytes,
                                              std::size_t from) const {
  std::vector<std::size_t> out;
  std::string locate = LocateBytes(row, column);
  for (std::size_t i : Writes(locate, from)) {
    // Driver calls may be recorded between the Locate and its text; they are skipped, so "directly
    // followed" refers to writes alone.
    std::size_t next = i + 1;
    while (next < platform.events.size() &&
           platform.events[next].kind != ScriptedPlatform::Event::Kind::Write) {
      ++next;
    }
    if (next < platform.events.size() && platform.events[next].bytes == bytes) out.push_back(i);
  }
  return out;
}

std::string ProgramRun::OutputFrom(std::size_t from) const {
  std::string out;
  for (std::size_t i = from; i < platform.events.size(); ++i) {
    if (platform.events[i].kind == ScriptedPlatform::Event::Kind::Write) {
      out += platform.events[i].bytes;
    }
  }
  return out;
}

}  // namespace ze::test
