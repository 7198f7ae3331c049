// One wait on a descriptor, with select(), which works on terminal devices
// everywhere (poll() does not on macOS). Async-signal-safe, so that the
// terminal's restore in a signal handler can use it too.
#pragma once

namespace ze {

// Waits until fd is readable (or writable, with forWriting), wakeFd (-1 for
// none) is readable, a signal arrives, or timeoutMs has passed (-1: no
// limit). True when fd is ready; a descriptor that select() refuses (a closed
// one, say) counts as ready, so that the read or write on it tells what is
// wrong; so does one from FD_SETSIZE on, which select() cannot take (a
// wakeFd that high is not waited for).
bool WaitForDescriptor(int fd, bool forWriting, int wakeFd, int timeoutMs);

// What ended a WaitForReading.
enum class WaitEnd { Timeout, Ready, Woken, Signal };

// Waits at most timeoutNs for fd (-1 for none) or wakeFd (-1 for none) to
// become readable, or for a signal. Ready wins over Woken when both are.
WaitEnd WaitForReading(int fd, int wakeFd, long long timeoutNs);

}  // namespace ze
