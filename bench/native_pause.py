#!/usr/bin/env python3
"""The computer's pause of the Unix build in a pseudo-terminal, for the web
page's bench to set beside the page's: the program started with the switches
given, Enter on the settings screen, the digit 5, and the time from the
screen's answer to the digit (the person's mark) to the computer's mark.

usage: native_pause.py ZE RUNS [SWITCH...]; prints one pause in ms a line."""
import os
import pty
import select
import signal
import struct
import sys
import termios
import time
import fcntl

# Output that follows the last by less than this is the same screen change.
GAP_S = 0.02


def read_until(fd, text, limit_s=30.0):
    seen = b""
    end = time.monotonic() + limit_s
    while text.encode() not in seen:
        left = end - time.monotonic()
        if left <= 0:
            raise SystemExit(f"native_pause: no {text!r} on the screen")
        if select.select([fd], [], [], left)[0]:
            seen += os.read(fd, 65536)


def one_pause(ze, switches):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["LC_ALL"] = "C.UTF-8"
        os.environ["TERM"] = "xterm-256color"
        os.execv(ze, [ze] + switches)
    try:
        fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
        read_until(fd, "Ｏ．Ｋ")
        os.write(fd, b"\r")
        read_until(fd, "つぎは")
        os.write(fd, b"5")
        select.select([fd], [], [])
        answered = time.monotonic()
        os.read(fd, 65536)
        # The rest of the answer, then the computer's mark after the pause.
        while select.select([fd], [], [], GAP_S)[0]:
            os.read(fd, 65536)
            answered = time.monotonic()
        select.select([fd], [], [], 60)
        return (time.monotonic() - answered) * 1000
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)


def main():
    ze, runs, switches = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    for _ in range(runs):
        print(f"{one_pause(ze, switches):.1f}", flush=True)


if __name__ == "__main__":
    main()
