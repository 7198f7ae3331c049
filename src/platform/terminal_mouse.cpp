/*
 * Turns terminal mouse reports into button and position readings, with a queue between the two
 * sides. Report compares each report with the newest known buttons and appends a change, or folds
 * plain motion into what is already there. Read moves the front entry into current_, converting
 * cells to units at that moment, so the row unit in force at the read applies.
 */
#include "platform/terminal_mouse.h"

#include <algorithm>

namespace ze {
namespace {

constexpr std::uint8_t kLeft = 1;
constexpr std::uint8_t kRight = 2;

// Cells count from 1, and lower values are taken as 1: column 3 at 8 units gives 2 * 8 + 4 = 20.
// The clamp keeps the narrowing cast from wrapping.
std::uint16_t Units(int cell, int unitsPerCell) {
  long units = static_cast<long>(std::max(cell, 1) - 1) * unitsPerCell + unitsPerCell / 2;
  return static_cast<std::uint16_t>(std::clamp(units, 0L, 0xFFFFL));
}

}  // namespace

void MouseDriver::SetRowUnit(int rowUnit) {
  if (rowUnit > 0) rowUnit_ = rowUnit;
}

std::uint8_t MouseDriver::LatestButtons() const {
  return queue_.empty() ? current_.buttons : queue_.back().buttons;
}

void MouseDriver::Report(const MouseReport& report) {
  using Button = MouseReport::Button;
  using Kind = MouseReport::Kind;
  if (report.button == Button::Wheel) return;
  if (report.button == Button::Middle && report.kind != Kind::Motion) return;

  // Reads may lag behind, so the comparison is with the newest queued buttons, not current_.
  std::uint8_t before = LatestButtons();
  std::uint8_t after = before;
  std::uint8_t bit = report.button == Button::Left    ? kLeft
                     : report.button == Button::Right ? kRight
                                                      : 0;
  if (report.kind == Kind::Press) {
    after = static_cast<std::uint8_t>(before | bit);
  } else if (report.kind == Kind::Release) {
    // A release that does not say which button lets go of all of them.
    after = bit == 0 ? 0 : static_cast<std::uint8_t>(before & ~bit);
  }

  if (after != before) {
    queue_.push_back({after, report.column, report.row, false});
  } else if (queue_.empty()) {
    current_.vertical = Units(report.row, rowUnit_);
    current_.horizontal = Units(report.column, 8);
  } else if (queue_.back().motionOnly) {
    // Successive motion overwrites one entry; an entry that changes buttons keeps the cell where
    // it happened.
    queue_.back().column = report.column;
    queue_.back().row = report.row;
  } else {
    queue_.push_back({after, report.column, report.row, true});
  }
  if (queue_.size() > kQueueLimit) queue_.pop_front();
}

void MouseDriver::SetPosition(std::uint16_t vertical, std::uint16_t horizontal) {
  current_.vertical = vertical;
  current_.horizontal = horizontal;
}

void MouseDriver::CatchUp() {
  if (!queue_.empty()) {
    const Entry& last = queue_.back();
    current_ = {last.buttons, Units(last.row, rowUnit_), Units(last.column, 8)};
    queue_.clear();
  }
  holding_ = false;
}

MouseDriver::Reading MouseDriver::Read(std::int64_t nowMs) {
  if (queue_.empty()) return current_;
  // A change taken at 100 stays through 129 and gives way at 130. Testing kNoHold first also keeps
  // INT64_MIN out of the subtraction.
  if (nowMs != kNoHold && holding_ && nowMs - currentSinceMs_ < kHoldMs) return current_;
  const Entry& next = queue_.front();
  current_ = {next.buttons, Units(next.row, rowUnit_), Units(next.column, 8)};
  queue_.pop_front();
  holding_ = nowMs != kNoHold;
  currentSinceMs_ = nowMs;
  return current_;
}

void MouseDriver::ReleaseAll() {
  if (LatestButtons() == 0) return;
  // Undoes Units: 20 / 8 + 1 is column 3 again.
  int column = queue_.empty() ? current_.horizontal / 8 + 1 : queue_.back().column;
  int row = queue_.empty() ? current_.vertical / rowUnit_ + 1 : queue_.back().row;
  queue_.push_back({0, column, row, false});
}

void MouseDriver::Reset() {
  queue_.clear();
  current_.buttons = 0;
  holding_ = false;
}

}  // namespace ze
