#!/usr/bin/env python3
"""Boots the test machine once and reports the guest's exit status.

    qemu_run.py --kernel K --initrd I --log LOG --timeout SECONDS [--name CASE]
                [--swap DRIVE:TARGET:PROGRAM] [--at PERCENT --monitor COMMAND...]
                -- QEMU-ARGUMENTS...

The serial console is written to LOG.  The exit status is the one the
guest's /init printed ("VMTEST-EXIT: N"), or 124 when the machine did not
finish in time (the machine is killed, and a line naming CASE says so: a
read the kernel never returns from, as QEMU's controller gives for some
layouts, must not hold the whole suite), or 125 when it ended without
printing one.

With --swap the run is answered from here, through the serial console, as a
person at the machine would: every Y/N question gets "y", and at every
prompt to insert a diskette the medium of DRIVE (fda, fdb) is changed
through the QEMU monitor first, to TARGET for the diskette being created
and to PROGRAM for the program's diskette.  The guest must then read its
answers from the console.

With --at, once the program's progress line shows PERCENT or more, each
--monitor COMMAND is given to the QEMU monitor in turn, while the program
goes on writing: a diskette taken out and put in again under it.
"""
import argparse
import os
import re
import select
import socket
import subprocess
import sys
import tempfile
import time

# The program's prompts, in either of its languages (the Japanese console
# text is CP932): the diskette being created, and the one that holds the
# program or a file of its set.
TARGET_PROMPTS = ("作成用ディスケットを", "フォーマット済みの新しいディスケットを",
                  "Insert the diskette being created", "Insert a new formatted diskette")
PROGRAM_PROMPT = re.compile(r"(プログラム|ファイル)\([^)]*\)の入っているディスケットを"
                            r"|Insert the diskette holding the (program|file) \(")
QUESTION = "Y/N"  # inside full-width parentheses in Japanese
PROGRESS = re.compile(r"(?:作成が |Creation is )(\d+)(?:％|%)")


def monitor_command(path, command):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(30)
        s.connect(path)
        reply = b""
        s.sendall(command.encode() + b"\n")
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            try:
                chunk = s.recv(4096)
            except socket.timeout:
                break
            if not chunk:
                break
            reply += chunk
            # The banner's prompt, then the command's echo and the next prompt.
            if reply.count(b"(qemu)") >= 2:
                break
        return reply


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kernel", required=True)
    parser.add_argument("--initrd", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--timeout", type=float, default=300)
    parser.add_argument("--name", default="the case")
    parser.add_argument("--swap")
    parser.add_argument("--at", type=int)
    parser.add_argument("--monitor", action="append", default=[])
    parser.add_argument("qemu_args", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    extra = args.qemu_args[1:] if args.qemu_args[:1] == ["--"] else args.qemu_args

    workdir = tempfile.mkdtemp(prefix="vmtest-")
    monitor = os.path.join(workdir, "monitor")
    command = [
        "qemu-system-x86_64", "-machine", "pc,accel=tcg", "-nographic", "-no-reboot",
        "-m", "256", "-net", "none",
        "-monitor", f"unix:{monitor},server=on,wait=off",
        "-kernel", args.kernel, "-initrd", args.initrd,
        "-append", "console=ttyS0 quiet panic=-1",
    ] + extra
    swap = args.swap.split(":") if args.swap else None

    proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    output = b""
    seen = 0  # how much of the text has been answered
    deadline = time.monotonic() + args.timeout
    timed_out = False
    with open(args.log, "wb") as log:
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                timed_out = True
                proc.kill()
                break
            ready, _, _ = select.select([proc.stdout], [], [], min(remaining, 1.0))
            if ready:
                chunk = os.read(proc.stdout.fileno(), 65536)
                if not chunk:
                    break
                log.write(chunk)
                log.flush()
                output += chunk
            if args.at is not None and ready:
                done = [int(p) for p in PROGRESS.findall(output.decode("cp932", errors="replace"))]
                if done and max(done) >= args.at:
                    for command in args.monitor:
                        monitor_command(monitor, command)
                    args.at = None
            if swap is None:
                continue
            text = output.decode("cp932", errors="replace")
            pending = text[seen:]
            # Answer whole prompts only: each ends at its last line feed.
            if not pending.endswith("\n") and QUESTION not in pending:
                continue
            answer = None
            if any(p in pending for p in TARGET_PROMPTS):
                monitor_command(monitor, f"change {swap[0]} {swap[1]} raw")
                answer = b"\n"
            elif PROGRAM_PROMPT.search(pending):
                monitor_command(monitor, f"change {swap[0]} {swap[2]} raw")
                answer = b"\n"
            elif QUESTION in pending:
                answer = b"y\n"
            if answer is not None:
                seen = len(text)
                proc.stdin.write(answer)
                proc.stdin.flush()
    proc.wait()
    if timed_out:
        print(f"qemu_run: {args.name}: no end within its time limit of {args.timeout:.0f} s; "
              f"the machine was killed", file=sys.stderr)
        return 124
    found = re.findall(rb"VMTEST-EXIT: (\d+)", output)
    if not found:
        return 125
    return int(found[-1])


if __name__ == "__main__":
    sys.exit(main())
