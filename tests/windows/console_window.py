#!/usr/bin/env python3
"""Runs a Windows program under wine on a terminal of its own, as Explorer
runs a set in a console window made for it alone: wine's console host then
counts the program as the console's one process.  With cmd /c in front, the
console holds cmd.exe too, as at a prompt.

  console_window.py --exit N [--wait TEXT --send KEYS]... -- COMMAND...

Each --wait waits for TEXT on the terminal (its control sequences and
carriage returns dropped) behind what the --wait before it found, then checks that the program is still waiting a
second later, then types the --send that follows it (\\r is Enter, \\x03
Ctrl-C).  After the last step the program must end by itself, with exit
code N.  What the terminal showed goes to standard output.
"""
import argparse
import os
import pty
import re
import select
import signal
import sys
import time

parser = argparse.ArgumentParser()
parser.add_argument("--exit", type=int, required=True)
parser.add_argument("--wait", action="append", default=[])
parser.add_argument("--send", action="append", default=[])
parser.add_argument("command", nargs="+")
args = parser.parse_args()
if len(args.wait) != len(args.send):
    sys.exit("each --wait needs its --send")

pid, fd = pty.fork()
if pid == 0:
    os.execvp(args.command[0], args.command)

raw = b""


def shown():
    # wine's console draws a run of blanks as a cursor move (ESC [ n C).
    text = re.sub(rb"\x1b\[([0-9]*)C", lambda m: b" " * int(m.group(1) or b"1"), raw)
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", text).replace(b"\r", b"")
    return text.decode("utf-8", errors="replace")


def fail(why):
    os.kill(pid, signal.SIGKILL)
    print(shown())
    sys.exit(why)


def read_for(seconds):
    """Reads what the terminal shows for that long; False once it closed."""
    global raw
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], max(0.0, end - time.time()))
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return False
        if not chunk:
            return False
        raw += chunk
    return True


def ended():
    done, status = os.waitpid(pid, os.WNOHANG)
    return os.waitstatus_to_exitcode(status) if done else None


# Each wait looks behind what the one before found.
seen = 0
for text, keys in zip(args.wait, args.send):
    deadline = time.time() + 60
    while text not in shown()[seen:]:
        if time.time() > deadline or not read_for(0.2):
            fail(f"never showed {text!r}")
    seen = shown().index(text, seen) + len(text)
    read_for(1.0)
    if ended() is not None:
        fail(f"ended after {text!r} without waiting for it to be answered")
    os.write(fd, keys.encode().decode("unicode_escape").encode("latin-1"))

deadline = time.time() + 30
code = ended()
while code is None:
    read_for(0.2)
    code = ended()
    if code is None and time.time() > deadline:
        fail("still waiting at the end")
read_for(0.2)
print(shown())
if code != args.exit:
    sys.exit(f"exit code {code}, not {args.exit}")
