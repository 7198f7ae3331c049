#include "console/clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

#include "console/console_fixture.h"
#include "console/sjis.h"

namespace ze {
namespace {

using testing::ConsoleTest;
using testing::Hex;

constexpr std::uint64_t kSecond = ScriptedPlatform::kSecond;

class ClockTest : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    platform.nsPerDelayPass = 1;
    platform.nsPerClockRead = 1000;
  }
  // Virtual time taken by an operation.
  template <typename F>
  std::uint64_t Duration(F operation) {
    std::uint64_t start = platform.nowNs;
    operation();
    return platform.nowNs - start;
  }
};

TEST_F(ClockTest, ReadClockGivesTheTimeOfDay) {
  platform.startSecondOfDay = 23 * 3600 + 59 * 60 + 58;
  platform.nowNs = 1'500'000'000;
  TimeOfDay t = ReadClock();
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 59);
  platform.nowNs = 2'000'000'000;
  t = ReadClock();
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
}

TEST_F(ClockTest, DefaultDelayUnitIs2660Passes) {
  ReadDelayConstant();
  EXPECT_EQ(delayConstant, 532);
  EXPECT_EQ(Duration(DelayUnit), 2660u);
}

TEST_F(ClockTest, DelayUnitTakesFiveTimesTheConstantInThirtyTwoBits) {
  const struct {
    std::int32_t constant;
    std::uint64_t passes;
  } cases[] = {
      {0, 0},         {1, 5}, {1000, 5000}, {858993459, 4294967295u},  // 5 x 858993459 = 2^32 - 1
      {858993460, 4},  // 5 x 858993460 = 2^32 + 4, wrapped
  };
  for (const auto& c : cases) {
    delayConstant = c.constant;
    EXPECT_EQ(Duration(DelayUnit), c.passes) << c.constant;
  }
}

// The number rule, shared by MDELAY and /L.
TEST(ReadNumber, Table) {
  const struct {
    std::string text;
    std::optional<std::int32_t> number;
  } cases[] = {
      {"0", 0},
      {"1000", 1000},
      {"007", 7},
      {"-0", 0},
      {"-25", -25},
      {Hex("82 50 82 4F 82 4F 82 4F"), 1000},  // １０００
      {Hex("81 7C 82 54"), -5},                // －５
      {"1" + Hex("82 4F"), 10},                // mixed ASCII and full-width digits
      {"2147483647", 2147483647},
      {"2147483648", std::numeric_limits<std::int32_t>::min()},
      {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"4294967295", -1},
      {"4294967296", 0},
      {"12345678901", -539222987},  // 12345678901 mod 2^32 = 3755744309
      {"-4294967297", -1},
      {"", std::nullopt},
      {"-", std::nullopt},
      {Hex("81 7C"), std::nullopt},
      {" 100", std::nullopt},
      {"100 ", std::nullopt},
      {"100ms", std::nullopt},
      {"+100", std::nullopt},
      {"--1", std::nullopt},
      {"-" + Hex("81 7C") + "1", std::nullopt},
      {"1-", std::nullopt},
      {"1" + Hex("81 7C"), std::nullopt},
      {"1a", std::nullopt},
      {Hex("82 4E"), std::nullopt},  // the code just below ０
      {Hex("82 59"), std::nullopt},  // and just above ９
      {Hex("82"), std::nullopt},     // a lead byte alone
      {"1" + Hex("81 40"), std::nullopt},
      {std::string("1\0", 2), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReadNumber(c.text), c.number) << "\"" << c.text << "\"";
  }
}

TEST_F(ClockTest, DelayConstantFromMdelay) {
  const struct {
    std::vector<std::string> environment;
    std::int32_t constant;
  } cases[] = {
      {{}, 532},
      {{"PATH=C:\\DOS", "MDELAY=1000"}, 1000},
      {{"MDELAY=" + Hex("82 50 82 4F 82 4F 82 4F")}, 1000},
      {{"MDELAY=-0"}, 0},
      {{"MDELAY=0"}, 0},
      {{"MDELAY= 100"}, 532},
      {{"MDELAY=100ms"}, 532},
      {{"MDELAY=+100"}, 532},
      {{"MDELAY=-"}, 532},
      {{"MDELAY="}, 532},
      {{"mdelay=1000"}, 532},
      {{"Mdelay=1000"}, 532},
      {{"MDELAY =1000"}, 532},
      {{"MDELAYS=1000"}, 532},
      {{"XMDELAY=1000"}, 532},
      {{"MDELAY"}, 532},
      {{"MDELAY=7", "MDELAY=1000"}, 7},
      {{"MDELAY=x", "MDELAY=1000"}, 532},  // the first entry is taken, even when invalid
      {{"mdelay=9", "MDELAY=1000"}, 1000},
      // A negative constant would make every wait practically endless.
      {{"MDELAY=-100"}, 532},
      {{"MDELAY=" + Hex("81 7C 82 50")}, 532},
      {{"MDELAY=2147483648"}, 532},  // wraps to a negative number
  };
  for (const auto& c : cases) {
    platform.environment = c.environment;
    delayConstant = 0;
    ReadDelayConstant();
    EXPECT_EQ(delayConstant, c.constant)
        << (c.environment.empty() ? std::string("(empty)") : c.environment.back());
  }
}

// The number of units CalibrateDelay must count when the read that sees the
// second change happens exactly on a second boundary: every counted unit is one
// clock read plus one DelayUnit, and the last read, the one that stops the
// count, must come before the next boundary.
std::int32_t ExpectedCount(std::uint64_t read, std::uint64_t unit) {
  // Unit n (from 0) is counted when its read, at boundary + (n + 1) x read +
  // n x unit, is before boundary + one second.
  return static_cast<std::int32_t>((kSecond - read - 1) / (read + unit) + 1);
}

TEST_F(ClockTest, CalibrateDelayCountsTheUnitsOfOneWholeClockSecond) {
  delayConstant = 532;
  CalibrateDelay();
  EXPECT_EQ(programState.delayUnitsPerSecond, ExpectedCount(1000, 2660));
  EXPECT_EQ(programState.delayUnitsPerSecond, 273224);
  // Calibration ends in the first read of the second after the counted one.
  EXPECT_GE(platform.nowNs, 2 * kSecond);
  EXPECT_LT(platform.nowNs, 2 * kSecond + 1000 + 2660);
}

TEST_F(ClockTest, CalibrateDelayStartsCountingAtASecondBoundary) {
  delayConstant = 532;
  const std::uint64_t starts[] = {0, 1000, 400'000'000, kSecond - 1000};
  for (std::uint64_t start : starts) {
    platform.nowNs = start;
    programState.delayUnitsPerSecond = 0;
    CalibrateDelay();
    EXPECT_EQ(programState.delayUnitsPerSecond, 273224) << "started at " << start;
  }
}

TEST_F(ClockTest, CalibrateDelayWithOtherCosts) {
  const struct {
    std::int32_t constant;
    std::uint64_t nsPerPass, nsPerRead;
  } cases[] = {{532, 3, 1000}, {1000, 1, 500}, {10, 7, 2000}, {0, 1, 1000}};
  for (const auto& c : cases) {
    delayConstant = c.constant;
    platform.nsPerDelayPass = c.nsPerPass;
    platform.nsPerClockRead = c.nsPerRead;
    platform.nowNs = 0;
    programState.delayUnitsPerSecond = 0;
    CalibrateDelay();
    std::uint64_t unit = 5 * static_cast<std::uint64_t>(c.constant) * c.nsPerPass;
    EXPECT_EQ(programState.delayUnitsPerSecond, ExpectedCount(c.nsPerRead, unit))
        << c.constant << " " << c.nsPerPass << " " << c.nsPerRead;
  }
}

TEST_F(ClockTest, CalibrateDelayAddsToTheCount) {
  delayConstant = 532;
  programState.delayUnitsPerSecond = 5;
  CalibrateDelay();
  EXPECT_EQ(programState.delayUnitsPerSecond, 5 + 273224);
}

TEST_F(ClockTest, ZeroDelayConstantCountsLittleMoreThanClockReads) {
  platform.environment = {"MDELAY=0"};
  ReadDelayConstant();
  CalibrateDelay();
  // One second of clock reads of a microsecond each, the stopping read excluded.
  EXPECT_EQ(programState.delayUnitsPerSecond, 999999);
  EXPECT_EQ(Duration(WaitSecond), 0u);
  EXPECT_EQ(Duration(WaitTenth), 0u);
}

TEST_F(ClockTest, WaitsRunATenthAndTheWholeCount) {
  delayConstant = 532;
  const struct {
    std::int32_t count;
    std::uint64_t tenth, second;
  } cases[] = {
      {25, 2 * 2660, 25 * 2660},
      {9, 0, 9 * 2660},
      {10, 2660, 10 * 2660},
      {0, 0, 0},
      {-25, 0, 0},  // a negative count (only /L with a minus gives one) does not wait
      {273224, 27322 * 2660, 273224ull * 2660},
  };
  for (const auto& c : cases) {
    programState.delayUnitsPerSecond = c.count;
    EXPECT_EQ(Duration(WaitTenth), c.tenth) << c.count;
    const std::uint64_t calls = platform.delayLoopCalls;
    EXPECT_EQ(Duration(WaitSecond), c.second) << c.count;
    // However many units, one call: the platform takes them as one charge.
    EXPECT_EQ(platform.delayLoopCalls - calls, c.count > 0 ? 1u : 0u) << c.count;
  }
}

TEST_F(ClockTest, CalibratedWaitSecondLastsJustUnderAClockSecond) {
  delayConstant = 532;
  CalibrateDelay();
  std::uint64_t d = Duration(WaitSecond);
  EXPECT_LT(d, kSecond);
  EXPECT_GT(d, kSecond * 7 / 10);  // the clock reads take the rest
}

}  // namespace
}  // namespace ze
