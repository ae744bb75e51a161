#!/usr/bin/env python3
"""Time and memory of the diskpack page in headless Chromium, from file://.

    /usr/bin/python3 bench/page_bench.py --page DIR --diskpack PROGRAM [--rounds N]

For each case (a 1.44 MB image in a set of three files; a 33 MB image in
a set of 16 MB; a sparse file of 2.2 GB that is no set) it opens the page
afresh every round, chooses the files and waits for the verdict (the
case's own every round, or the bench stops), and prints the medians of:
the time from the choice to the verdict, the
page's own time (report[data-ms]), and how far the resident memory of the
page's renderer and of the browser process rose above what they held with
the page open (VmHWM, reset through clear_refs before the choice, less
VmRSS then: needs to own the processes).  Other load on the machine moves single
rounds; the medians are what count.  Not part of test.sh.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


def processes(profile):
    """pid -> kind ("browser", "renderer", "zygote", ...) of the Chromium
    process that uses profile and of every process beneath it."""
    args, parent = {}, {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            # A process the zygote forks sets its title as one string.
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                args[int(pid)] = f.read().replace(b"\0", b" ").split()
            with open(f"/proc/{pid}/stat") as f:
                parent[int(pid)] = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            continue
    found = {pid: "browser" for pid, a in args.items()
             if any(x == b"--user-data-dir=" + profile.encode() for x in a) and not any(x.startswith(b"--type=") for x in a)}
    grown = True
    while grown:
        grown = False
        for pid, ppid in parent.items():
            if pid not in found and ppid in found:
                found[pid] = next((x.split(b"=", 1)[1].decode() for x in args[pid] if x.startswith(b"--type=")), "other")
                grown = True
    return found


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def reset_peaks(pids):
    for pid in pids:
        with open(f"/proc/{pid}/clear_refs", "w") as f:
            f.write("5")


def make_cases(work, diskpack):
    os.makedirs(os.path.join(work, "three"))
    w = lambda name, data: open(os.path.join(work, name), "wb").write(data)
    w("README.TXT", "".join(f"line {i} of the sample text\n" for i in range(400)).encode())
    w("DATA.BIN", random.Random(7).randbytes(300000))
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    for cmd in (["mformat", "-C", "-f", "1440", "-i", "disk.img", "::"],
                ["mcopy", "-i", "disk.img", "README.TXT", "DATA.BIN", "::"],
                [diskpack, "create", "--time", "946684800", "--split", "130k", "disk.img", "three/MKDISK"]):
        subprocess.run(cmd, cwd=work, env=env, check=True, capture_output=True)
    with open(os.path.join(work, "huge.bin"), "wb") as f:
        f.truncate(2_200_000_000)
    # Near the largest image a set carries (65,535 sectors), half of it
    # data that does not compress: a set of about 16 MB.
    w("RANDOM.BIN", random.Random(8).randbytes(15_000_000))
    os.makedirs(os.path.join(work, "large"))
    for cmd in (["mformat", "-C", "-t", "255", "-h", "8", "-s", "32", "-i", "large.img", "::"],
                ["mcopy", "-i", "large.img", "RANDOM.BIN", "::"],
                [diskpack, "create", "--time", "946684800", "large.img", "large/LARGE"]):
        subprocess.run(cmd, cwd=work, env=env, check=True, capture_output=True)
    set_size = lambda files: sum(os.path.getsize(os.path.join(work, f)) for f in files)
    # Each case with the verdict (report[data-state]) its every round must give.
    cases = [("1.44 MB image, a set of three files", ["three/MKDISK", "three/MKDISK1.DAT", "three/MKDISK2.DAT"], "ok"),
             ("33 MB image, a set of one file", ["large/LARGE"], "ok"),
             ("2.2 GB file, no set", ["huge.bin"], "not-a-set")]
    return [(f"{name} ({set_size(files) / 1e6:.1f} MB chosen)", files, state) for name, files, state in cases]


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--page", required=True)
    a.add_argument("--diskpack", required=True)
    a.add_argument("--rounds", type=int, default=11)
    a.add_argument("--chromium", default="/usr/bin/chromium")
    a.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    args = a.parse_args()
    work = tempfile.mkdtemp(prefix="page-bench-")
    try:
        cases = make_cases(work, os.path.abspath(args.diskpack))
        profile = os.path.join(work, "profile")
        o = webdriver.ChromeOptions()
        o.binary_location = args.chromium
        for arg in ("--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile):
            o.add_argument(arg)
        if os.geteuid() == 0:
            o.add_argument("--no-sandbox")
        d = webdriver.Chrome(service=Service(args.chromedriver), options=o)
        url = "file://" + os.path.abspath(os.path.join(args.page, "index.html"))
        size = os.path.getsize(os.path.join(args.page, "index.html"))
        print(f"page: {size:,} bytes; {args.rounds} rounds per case; medians")
        try:
            for name, files, want in cases:
                wall, own, renderer, browser = [], [], [], []
                for _ in range(args.rounds):
                    d.get(url)
                    WebDriverWait(d, 60).until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))
                    pids = processes(profile)
                    before = {pid: status_kib(pid, "VmRSS") for pid in pids}
                    reset_peaks(pids)
                    started = time.monotonic()
                    d.find_element(By.ID, "files").send_keys("\n".join(os.path.join(work, f) for f in files))
                    state = WebDriverWait(d, 120).until(lambda d: d.find_element(By.ID, "report").get_attribute("data-state"))
                    wall.append(time.monotonic() - started)
                    if state != want:
                        sys.exit(f"page_bench: {name}: the verdict is {state!r}, not {want!r}: "
                                 f"{d.find_element(By.ID, 'report').text}")
                    own.append(int(d.find_element(By.ID, "report").get_attribute("data-ms")))
                    peaks = {pid: status_kib(pid, "VmHWM") for pid in processes(profile)}
                    # The page's renderer is the one that grew most.
                    renderer.append(max(p - before[pid] for pid, p in peaks.items() if pids.get(pid) == "renderer"))
                    browser.append(max(p - before[pid] for pid, p in peaks.items() if pids.get(pid) == "browser"))
                print(f"{name}: verdict {statistics.median(wall) * 1000:.0f} ms after the choice "
                      f"(the page's own work {statistics.median(own):.0f} ms); peak memory above the open page: "
                      f"renderer +{statistics.median(renderer) / 1024:.1f} MB, browser process "
                      f"+{statistics.median(browser) / 1024:.1f} MB")
        finally:
            d.quit()
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
