#include "platform/unix/descriptor_wait.h"

#include <sys/select.h>

#include <algorithm>
#include <cerrno>

namespace ze {

bool WaitForDescriptor(int fd, bool forWriting, int wakeFd, int timeoutMs) {
  fd_set readable;
  fd_set writable;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_SET(fd, forWriting ? &writable : &readable);
  if (wakeFd >= 0) FD_SET(wakeFd, &readable);
  timeval limit{timeoutMs / 1000, static_cast<suseconds_t>(timeoutMs % 1000) * 1000};
  int n = ::select(std::max(fd, wakeFd) + 1, &readable, forWriting ? &writable : nullptr, nullptr,
                   timeoutMs < 0 ? nullptr : &limit);
  if (n < 0) return errno != EINTR;
  return n > 0 && FD_ISSET(fd, forWriting ? &writable : &readable);
}

}  // namespace ze
