// The clock the game reads is the C library's seconds since 1970, which on a
// 32-bit machine hold past January 2038 only in a 64-bit time_t: the build
// asks for one there (armhf, i386), or from 2038 the clock would stand wrong.
#include <gtest/gtest.h>

#include <ctime>

namespace ze {
namespace {

TEST(TimeOfDay, TheSecondsSince1970HoldPast2038) {
  EXPECT_GE(sizeof(std::time_t), 8u);
  const auto later = static_cast<std::time_t>(2209034096LL);  // 2040-01-01 12:34:56 UTC
  const std::tm* t = std::gmtime(&later);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->tm_year, 140);
  EXPECT_EQ(t->tm_hour, 12);
  EXPECT_EQ(t->tm_min, 34);
  EXPECT_EQ(t->tm_sec, 56);
}

}  // namespace
}  // namespace ze
