#include "platform/pointer_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <vector>

namespace ze {
namespace {

using Nanoseconds = SleepingDelay::Nanoseconds;
using Kind = MouseReport::Kind;
using Button = MouseReport::Button;

constexpr Nanoseconds kMs = 1'000'000;

// A machine on a virtual clock under the shared driver and the delay: the
// pointer's reports arrive at moments of that clock, and each pass of the
// empty loop costs a nanosecond. The terminal reads what arrives while it
// sleeps (input cuts the sleep short); the page takes it only when asked.
class VirtualMachine : public PointerDriver::Machine, public SleepingDelay::Machine {
 public:
  explicit VirtualMachine(bool readsWhileSleeping) : readsWhileSleeping_(readsWhileSleeping) {
    delay.SetSignalCheck([this] {
      if (readsWhileSleeping_) PumpInput();
    });
  }

  void Arrive(Nanoseconds at, Kind kind) {
    arrivals_.push_back({at, {kind, Button::Left, 50, 12}});
  }

  // SleepingDelay::Machine
  Nanoseconds Now() override { return now; }
  bool SleepUntil(Nanoseconds deadline) override {
    if (readsWhileSleeping_ && !arrivals_.empty() && arrivals_.front().at < deadline) {
      now = std::max(now, arrivals_.front().at);
      return false;
    }
    now = std::max(now, deadline);
    return true;
  }
  double PassCostNs() override { return 1.0; }

  // PointerDriver::Machine
  void EndWait() override {
    delay.Settle();
    driver.ForgetHeldReads();
  }
  bool CanReport() override { return true; }
  void SetReporting(bool) override {}
  void EndScreenChange() override {}
  bool WaitForInput(int timeoutMs) override {
    Nanoseconds until = timeoutMs < 0 ? now : now + timeoutMs * kMs;
    if (!arrivals_.empty() && (timeoutMs < 0 || arrivals_.front().at <= until)) {
      now = std::max(now, arrivals_.front().at);
      return true;
    }
    now = until;
    return false;
  }
  bool InputEnded() override { return false; }
  void PumpInput() override {
    while (!arrivals_.empty() && arrivals_.front().at <= now) {
      mouse.Report(arrivals_.front().report);
      arrivals_.pop_front();
    }
  }
  void EndIfInputOver() override {}
  std::int64_t NowMs() override { return now / kMs; }

  Nanoseconds now = 1000 * kMs;
  MouseDriver mouse;
  SleepingDelay delay{*this};
  PointerDriver driver{mouse, delay, *this};

 private:
  struct Arrival {
    Nanoseconds at;
    MouseReport report;
  };
  bool readsWhileSleeping_;
  std::deque<Arrival> arrivals_;
};

// The game's side: its pauses are delay loops, and any other call ends them.
void Pause(VirtualMachine& m, Nanoseconds ns) {
  for (Nanoseconds left = ns; left > 0; left -= 10 * kMs) {
    m.delay.Run(static_cast<std::uint32_t>(std::min(left, 10 * kMs)));
  }
}
void Draw(VirtualMachine& m) {
  m.EndWait();
}
int ReadButtons(VirtualMachine& m) {
  return m.driver.Call({.ah = 3}).ch;
}

class PointerAroundPauses : public ::testing::TestWithParam<bool> {};

// The end-of-game wait: two silent seconds, the prompt, then a poll of the
// left button every two tenths. A quick click (press and release a
// millisecond apart) made as the prompt appears, or a little later, is seen
// at the first poll; one made during the two seconds never is.
TEST_P(PointerAroundPauses, AClickAfterThePromptIsSeenAndOneBeforeItIsNot) {
  const struct {
    const char* name;
    Nanoseconds clickAfterPrompt;  // negative: that long before it
    bool seen;
  } cases[] = {
      {"a microsecond after the prompt", kMs / 1000, true},
      {"50 ms after the prompt", 50 * kMs, true},
      {"150 ms after the prompt", 150 * kMs, true},
      {"during the two seconds", -1500 * kMs, false},
      {"at the end of the two seconds", -1 * kMs, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualMachine m(GetParam());
    ASSERT_EQ(m.driver.Call({.ah = 0}).ah, 0);
    EXPECT_EQ(ReadButtons(m), 0);  // the last move's read
    const Nanoseconds prompt = m.now + 2000 * kMs;
    m.Arrive(prompt + c.clickAfterPrompt, Kind::Press);
    m.Arrive(prompt + c.clickAfterPrompt + kMs, Kind::Release);
    Pause(m, 2000 * kMs);
    Draw(m);  // the keys drained, the prompt shown
    ASSERT_EQ(m.now, prompt);
    std::vector<int> polls;
    for (int i = 0; i < 5; ++i) {
      Pause(m, 200 * kMs);
      polls.push_back(ReadButtons(m));
    }
    EXPECT_EQ(polls, c.seen ? (std::vector<int>{1, 0, 0, 0, 0}) : (std::vector<int>(5, 0)));
  }
}

// Other pauses and loops around them.
TEST_P(PointerAroundPauses, PausesForgetWhatWasLetGoDuringThemAndPollsMissNothing) {
  struct Click {
    Nanoseconds at;
    Kind kind;
  };
  const struct {
    const char* name;
    std::vector<Click> clicks;  // from the first pause's start
    Nanoseconds pauseNs;        // the pause, then reads this far apart
    Nanoseconds betweenReadsNs;
    bool drawAfterPause;  // the pause ends with a write, not with the read
    std::vector<int> reads;
  } cases[] = {
      // The computer's second in Mouse mode ends with the right button's read.
      {"click let go in the computer's second",
       {{300 * kMs, Kind::Press}, {400 * kMs, Kind::Release}},
       1000 * kMs,
       0,
       false,
       {0, 0}},
      // In Touch mode the computer's mark is drawn first.
      {"click let go in the computer's second, then its mark",
       {{300 * kMs, Kind::Press}, {400 * kMs, Kind::Release}},
       1000 * kMs,
       0,
       true,
       {0, 0}},
      {"button still held when the pause ends",
       {{500 * kMs, Kind::Press}, {1100 * kMs, Kind::Release}},
       1000 * kMs,
       200 * kMs,
       false,
       {1, 0}},
      // The countdown of the last move: a tenth between reads.
      {"quick click between polls a tenth apart",
       {{150 * kMs, Kind::Press}, {151 * kMs, Kind::Release}},
       100 * kMs,
       100 * kMs,
       false,
       {0, 1, 0}},
      // A label's flash on the settings screen is no pause.
      {"quick click during a flash of two tenths",
       {{50 * kMs, Kind::Press}, {51 * kMs, Kind::Release}},
       200 * kMs,
       0,
       true,
       {1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualMachine m(GetParam());
    ASSERT_EQ(m.driver.Call({.ah = 0}).ah, 0);
    for (const Click& click : c.clicks) m.Arrive(m.now + click.at, click.kind);
    Pause(m, c.pauseNs);
    if (c.drawAfterPause) Draw(m);
    std::vector<int> reads;
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
      if (i > 0) Pause(m, c.betweenReadsNs);
      reads.push_back(ReadButtons(m));
      // The loop's own work between reads: a state taken is held this long.
      m.now += MouseDriver::kHoldMs * kMs;
    }
    EXPECT_EQ(reads, c.reads);
  }
}

INSTANTIATE_TEST_SUITE_P(TerminalAndPage, PointerAroundPauses, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "ReadWhileSleeping" : "TakenOnlyWhenAsked";
                         });

}  // namespace
}  // namespace ze
