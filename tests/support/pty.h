// A fresh pseudo-terminal for tests that run a child on it: the master side,
// and the name of the slave side for the child to open.
#pragma once

#include <fcntl.h>
#include <stdlib.h>

#include <string>

namespace ze {

struct PtyPair {
  int master = -1;  // -1 when no pseudo-terminal could be had
  std::string slave;
};

inline PtyPair OpenPty() {
  PtyPair pty;
  pty.master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (pty.master < 0) return pty;
  if (::grantpt(pty.master) != 0 || ::unlockpt(pty.master) != 0) return pty;
  const char* name = ::ptsname(pty.master);
  if (name != nullptr) pty.slave = name;
  return pty;
}

}  // namespace ze
