#!/usr/bin/env python3
"""The host's status line on a real terminal (a pseudo-terminal of 40 columns).

Every drawn state of the line fits in 39 columns, so it never wraps; with
TERM=dumb (and with TERM unset) no escape code is written, with TERM=xterm
the line is erased with ESC [ K. Standard input stays open for a second and a
half without a record, so the line is drawn several times.

Usage: host_progress_terminal_test.py QUARVELIN_HOST
"""
import fcntl
import os
import pty
import struct
import subprocess
import sys
import termios
import time

COLUMNS = 40


def run_on_terminal(host, term):
    leader, follower = pty.openpty()
    fcntl.ioctl(follower, termios.TIOCSWINSZ, struct.pack("HHHH", 24, COLUMNS, 0, 0))
    environment = {k: v for k, v in os.environ.items() if k not in ("TERM", "COLUMNS")}
    if term is not None:
        environment["TERM"] = term
    process = subprocess.Popen([host, "run", "-"], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                               stderr=follower, env=environment)
    os.close(follower)
    time.sleep(1.5)
    process.stdin.close()
    status = process.wait(timeout=60)
    output = b""
    while True:
        try:
            piece = os.read(leader, 65536)
        except OSError:  # the terminal is gone once the host ended
            break
        if not piece:
            break
        output += piece
    os.close(leader)
    return status, output.decode("utf-8", "replace")


def check(host, term, escapes):
    status, output = run_on_terminal(host, term)
    failures = []
    if status != 0:
        failures.append("exit status %d" % status)
    drawn = [piece for line in output.replace("\r\n", "\n").split("\n") for piece in line.split("\r")]
    states = [piece for piece in drawn if " messages, " in piece]
    if len(states) < 3:
        failures.append("the status line was drawn %d times" % len(states))
    for piece in states:
        visible = piece.replace("\x1b[K", "")
        if len(visible.rstrip(" ")) > COLUMNS - 1:
            failures.append("a piece of %d columns: %r" % (len(visible), visible))
    has_escape = "\x1b" in output
    if has_escape != escapes:
        failures.append("escape codes written" if has_escape else "no escape code written")
    for failure in failures:
        print("TERM=%s: %s" % (term, failure))
    return not failures


def main():
    host = sys.argv[1]
    results = [check(host, "dumb", False), check(host, None, False), check(host, "xterm", True)]
    sys.exit(0 if all(results) else 1)


if __name__ == "__main__":
    main()
