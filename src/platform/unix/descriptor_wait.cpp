/*
 * Builds the descriptor sets and time limit for a single select() call and turns its result, or
 * errno, into the answer the caller acts on.
 */
#include "platform/unix/descriptor_wait.h"

#include <sys/select.h>

#include <algorithm>
#include <cerrno>

namespace ze {

bool WaitForDescriptor(int fd, bool forWriting, int wakeFd, int timeoutMs) {
  // Beyond what an fd_set holds: as a descriptor select() refuses.
  if (fd >= FD_SETSIZE) return true;
  if (wakeFd >= FD_SETSIZE) wakeFd = -1;
  fd_set readable;
  fd_set writable;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  // fd must not be negative here, unlike in WaitForReading, which leaves such an fd out.
  FD_SET(fd, forWriting ? &writable : &readable);
  if (wakeFd >= 0) FD_SET(wakeFd, &readable);
  timeval limit{timeoutMs / 1000, static_cast<suseconds_t>(timeoutMs % 1000) * 1000};
  int n = ::select(std::max(fd, wakeFd) + 1, &readable, forWriting ? &writable : nullptr, nullptr,
                   timeoutMs < 0 ? nullptr : &limit);
  if (n < 0) return errno != EINTR;
  // n counts wakeFd too, so fd itself is tested: a wake alone gives false.
  return n > 0 && FD_ISSET(fd, forWriting ? &writable : &readable);
}

WaitEnd WaitForReading(int fd, int wakeFd, long long timeoutNs) {
  if (fd >= FD_SETSIZE) return WaitEnd::Ready;
  if (wakeFd >= FD_SETSIZE) wakeFd = -1;
  fd_set readable;
  FD_ZERO(&readable);
  if (fd >= 0) FD_SET(fd, &readable);
  if (wakeFd >= 0) FD_SET(wakeFd, &readable);
  // Rounded up, so that the wait does not end before its time.
  long long us = timeoutNs > 0 ? (timeoutNs + 999) / 1000 : 0;
  // 1001 ns has become 2 us here; a timeoutNs of zero or less makes select() only poll.
  timeval limit{static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
  // With both descriptors -1 the first argument is 0, and select() just sleeps.
  int n = ::select(std::max(fd, wakeFd) + 1, &readable, nullptr, nullptr, &limit);
  if (n < 0) return errno == EINTR ? WaitEnd::Signal : WaitEnd::Ready;
  if (n == 0) return WaitEnd::Timeout;
  if (fd >= 0 && FD_ISSET(fd, &readable)) return WaitEnd::Ready;
  return WaitEnd::Woken;
}

}  // namespace ze
