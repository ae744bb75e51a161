#!/usr/bin/env python3
"""The diskpack page in headless Chromium, opened from file://.

Sets made by diskpack create are fed to the page's file input; what the
page shows and hands out (downloaded as a user downloads it) is compared
with what the command line says and writes for the same files.  Every
test also holds the browser's console to no policy violation and no
uncaught error.  A screenshot of each state is saved, at 1100 px, at
380 px and in the dark style.

    page_test.py --page DIR --diskpack PROGRAM --work DIR
"""
import argparse
import base64
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

ARGS = None
PROLOG = "これはサンプルのディスケットです。"
EPILOG = "終わりました。"
OLD_WRITTEN = "1998-03-14 12:34:56"
# The most bytes a file of a set holds (kLargestSetFileBytes): the data
# stream of the largest image behind a program and a script of 16 MiB.
LARGEST_SET_FILE = 2 * 65535 * 512 + 16 * 1024 * 1024

JA_PROLOG = "日本語のディスケットです。"
JA_EPILOG = "できあがりました。"


def run(*cmd, env=None, ok=(0,)):
    p = subprocess.run(cmd, cwd=ARGS.work, capture_output=True, env=env)
    if p.returncode not in ok:
        raise AssertionError(f"{' '.join(cmd)}: exit {p.returncode}: {p.stderr.decode(errors='replace')}")
    return p


def diskpack(*args, ok=(0,), language="en", cwd=None):
    """diskpack speaking language, on a UTF-8 terminal."""
    env = dict(os.environ, LC_ALL="C.UTF-8", DISKREGEN_LANG=language)
    if cwd is None:
        return run(ARGS.diskpack, *args, env=env, ok=ok)
    p = subprocess.run([ARGS.diskpack, *args], cwd=os.path.join(ARGS.work, cwd), capture_output=True, env=env)
    if p.returncode not in ok:
        raise AssertionError(f"diskpack {' '.join(args)}: exit {p.returncode}: {p.stderr.decode(errors='replace')}")
    return p


def make_fixtures(work):
    """A 1.44 MB diskette with a text file, data that does not compress, a
    file with a known write time and a folder; sets of one and of three
    files from it, a damaged copy, a set missing a companion, and a file
    that is no set."""
    if os.path.exists(work):
        shutil.rmtree(work)
    os.makedirs(work)
    w = lambda name, data: open(os.path.join(work, name), "wb").write(data)
    w("README.TXT", "".join(f"line {i} of the sample text\n" for i in range(400)).encode())
    w("DATA.BIN", random.Random(7).randbytes(300000))
    w("OLD.TXT", b"an old file\n")
    w("INNER.TXT", b"inside a folder\n")
    w("intro.txt", f"PROLOG {PROLOG}\nEPILOG {EPILOG}\n".encode())
    w("notes.txt", b"These are notes, not a data set.\n" * 40)
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8", DISKREGEN_LANG="en")
    for cmd in (
        ["mformat", "-C", "-f", "1440", "-i", "disk.img", "::"],
        ["touch", "-d", OLD_WRITTEN, "OLD.TXT"],
        ["mcopy", "-i", "disk.img", "README.TXT", "DATA.BIN", "::"],
        ["mcopy", "-m", "-i", "disk.img", "OLD.TXT", "::"],
        ["mmd", "-i", "disk.img", "::SUB"],
        ["mcopy", "-i", "disk.img", "INNER.TXT", "::SUB/INNER.TXT"],
    ):
        run(*cmd, env=env)
    # The program as built, with no set behind it.
    shutil.copy(os.path.join(os.path.dirname(ARGS.diskpack), "diskregen"), os.path.join(work, "diskregen"))
    for d in ("one", "three", "damaged", "partial"):
        os.makedirs(os.path.join(work, d))
    diskpack("create", "--time", "946684800", "--script", "intro.txt", "disk.img", "one/MKDISK")
    diskpack("create", "--time", "946684800", "--script", "intro.txt", "--split", "130k", "disk.img", "three/MKDISK")
    three = sorted(os.listdir(os.path.join(work, "three")))
    assert three == ["MKDISK", "MKDISK1.DAT", "MKDISK2.DAT"], three
    for name in three:
        shutil.copy(os.path.join(work, "three", name), os.path.join(work, "damaged", name))
    # Damage inside file 2's data: its CRC fails and blocks are lost.
    with open(os.path.join(work, "damaged", "MKDISK1.DAT"), "r+b") as f:
        f.seek(40000)
        f.write(b"\x55" * 3000)
    for name in ("MKDISK", "MKDISK1.DAT"):
        shutil.copy(os.path.join(work, "three", name), os.path.join(work, "partial", name))
    # Diskette images to check against the set: its own with another
    # volume ID (under a Japanese name), one with sectors changed, one cut
    # short inside a sector, and a 720 KB diskette.
    os.makedirs(os.path.join(work, "images"))
    same = bytearray(open(os.path.join(work, "disk.img"), "rb").read())
    same[39:43] = b"\x12\x34\x56\x78"
    w("images/写し.img", bytes(same))
    changed = bytearray(same)
    for lba in (1, 100, 101, 102, 2000):
        changed[lba * 512 + 5] ^= 0xFF
    w("images/changed.img", bytes(changed))
    w("images/cut.img", bytes(same[:2000 * 512 + 7]))
    diskpack("blank", "--format", "720", "images/t720.img")
    # Other sets' files: a companion of a set of two, one of a set of five.
    for d in ("other", "five"):
        os.makedirs(os.path.join(work, d))
    diskpack("create", "--time", "946684800", "--split", "250k", "disk.img", "other/OTHER")
    diskpack("create", "--time", "946684800", "--split", "70k", "disk.img", "five/MKDISK")
    assert os.path.exists(os.path.join(work, "five", "MKDISK3.DAT"))
    shutil.copy(os.path.join(work, "one", "MKDISK"), os.path.join(work, "other", "SETUP"))
    w("picture.png", b"\x89PNG\r\n\x1a\n" + bytes(200))
    # Files far larger than a set's: sparse, nothing on the disk.
    for name, size in (("huge.bin", 2_200_000_000), ("limit.bin", LARGEST_SET_FILE)):
        with open(os.path.join(work, name), "wb") as f:
            f.truncate(size)
    os.makedirs(os.path.join(work, "a-folder"))
    # The same set under the names browsers and users give copies, and in
    # the mixed case of sets copied from FAT media.
    os.makedirs(os.path.join(work, "renamed"))
    os.makedirs(os.path.join(work, "mixed"))
    for src, dst in (("one/MKDISK", "renamed/MKDISK (1)"), ("three/MKDISK", "renamed/MKDISK (2)"),
                     ("three/MKDISK", "renamed/SETUP"), ("three/MKDISK1.DAT", "renamed/MKDISK1 (1).DAT"),
                     ("three/MKDISK", "mixed/mkdisk"), ("three/MKDISK1.DAT", "mixed/Mkdisk1.dat"),
                     ("three/MKDISK2.DAT", "mixed/MKDISK2.DAT")):
        shutil.copy(os.path.join(work, src), os.path.join(work, dst))
    # A set whose name, script and FAT hold what a terminal would obey or
    # show turned around: a right-to-left override, ESC and BEL.
    os.makedirs(os.path.join(work, "escapes"))
    w("escapes.txt", b"PROLOG title\x1b]0;owned\x07 end\n")
    for cmd in (["mformat", "-C", "-f", "1440", "-i", "escapes.img", "::"],
                ["mcopy", "-i", "escapes.img", "OLD.TXT", "::b\u202ecod.txt"]):
        run(*cmd, env=env)
    diskpack("create", "--script", "escapes.txt", "--script-encoding", "cp932", "escapes.img", "escapes/E\u202eT")

    # A diskette as DOS wrote Japanese names: テスト.TXT's short name in
    # CP932 (83 65 83 58 83 67), with no long name, in a set named テスト,
    # its texts in Japanese.
    w("TESTJA.TXT", "テスト\r\n".encode("cp932"))
    w("ja.txt", f"PROLOG {JA_PROLOG}\nEPILOG {JA_EPILOG}\n".encode())
    run("mformat", "-C", "-f", "1440", "-i", "ja.img", "::", env=env)
    run("mcopy", "-i", "ja.img", "TESTJA.TXT", "DATA.BIN", "::", env=env)
    with open(os.path.join(work, "ja.img"), "r+b") as f:
        image = f.read()
        at = image.index(b"TESTJA  TXT")
        f.seek(at)
        f.write("テスト".encode("cp932") + b"  TXT")
    os.makedirs(os.path.join(work, "ja"))
    diskpack("create", "--time", "946684800", "--script", "ja.txt", "--split", "130k", "ja.img", "ja/テスト")
    assert sorted(os.listdir(os.path.join(work, "ja"))) == ["テスト", "テスト1.DAT", "テスト2.DAT"]


def start_browser(language):
    o = webdriver.ChromeOptions()
    o.binary_location = ARGS.chromium
    profile = tempfile.mkdtemp(prefix="chromium-", dir=ARGS.work)
    for a in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
              "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile, "--window-size=1100,1200",
              "--lang=" + language):
        o.add_argument(a)
    if os.geteuid() == 0:
        o.add_argument("--no-sandbox")
    o.add_experimental_option("prefs", {"intl.accept_languages": language})
    o.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    d = webdriver.Chrome(service=Service(ARGS.chromedriver), options=o)
    d.set_script_timeout(60)
    return d


class Page:
    """One browser with the page open, its files fed through the input."""

    def __init__(self, language, page_dir=None):
        self.d = start_browser(language)
        self.url = "file://" + os.path.abspath(os.path.join(page_dir or ARGS.page, "index.html"))
        self.downloads = tempfile.mkdtemp(prefix="downloads-", dir=ARGS.work)
        self.d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": self.downloads})

    def open(self):
        self.d.get(self.url)
        WebDriverWait(self.d, 60).until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))

    def wait_report(self):
        """Waits until the page has shown its verdict and nothing of any
        choice is still being read."""
        WebDriverWait(self.d, 120).until(
            lambda d: d.find_element(By.ID, "report").get_attribute("data-state")
            and d.find_element(By.TAG_NAME, "body").get_attribute("data-busy") == "0")
        return self.d.find_element(By.ID, "report")

    def feed(self, *paths):
        """Opens the page afresh, feeds the files, waits for the verdict;
        returns the report element and the seconds it took."""
        self.open()
        started = time.monotonic()
        self.d.find_element(By.ID, "files").send_keys("\n".join(os.path.join(ARGS.work, p) for p in paths))
        report = self.wait_report()
        return report, time.monotonic() - started

    def drop(self, files):
        """Drops files [(name, bytes)] on the page, as a user drops them."""
        self.open()
        self.d.execute_script(
            """const dt = new DataTransfer();
            for (const [name, b64] of arguments[0])
              dt.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
            document.querySelector("footer").dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));""",
            [(name, base64.b64encode(data).decode()) for name, data in files])
        return self.wait_report()

    def text(self, element_id):
        return self.d.find_element(By.ID, element_id).text

    def rows(self, table_id):
        return [[td.text for td in tr.find_elements(By.TAG_NAME, "td")]
                for tr in self.d.find_elements(By.CSS_SELECTOR, f"#{table_id} tbody tr")]

    def fetch(self, link_id):
        """The bytes behind a download link, downloaded as a click on it
        downloads them."""
        link = self.d.find_element(By.ID, link_id)
        name = link.get_attribute("download")
        for f in os.listdir(self.downloads):
            os.unlink(os.path.join(self.downloads, f))
        link.click()
        path = os.path.join(self.downloads, name)
        WebDriverWait(self.d, 60).until(lambda d: os.listdir(self.downloads) == [name])
        with open(path, "rb") as f:
            return f.read()

    def console(self):
        """What the browser's console got since the last call that a user
        or an attacker should never see: policy violations, errors."""
        return [e["message"] for e in self.d.get_log("browser")
                if e["source"] == "security" or e["level"] == "SEVERE" or "Content Security Policy" in e["message"]]

    def screenshot(self, name, width=None):
        """The whole page in the window's width, or as a screen of width
        CSS pixels shows it."""
        path = os.path.join(ARGS.screenshots, name)
        self.d.execute_script("scrollTo(0, 0)")
        if width:
            height = self.d.execute_script("return document.documentElement.scrollHeight")
            self.narrow(width, min(max(height, 600), 8000))
            self.d.save_screenshot(path)
            self.narrow(width)
            return path
        height = self.d.execute_script("return document.documentElement.scrollHeight")
        self.d.set_window_size(1100, min(max(height + 40, 600), 8000))
        self.d.save_screenshot(path)
        self.d.set_window_size(1100, 1200)
        return path

    def narrow(self, width, height=800):
        """A screen width CSS pixels wide (a phone's), or the window again
        for None."""
        if width is None:
            self.d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
        else:
            self.d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                   {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def dark(self, on):
        self.d.execute_cdp_cmd("Emulation.setEmulatedMedia",
                               {"features": [{"name": "prefers-color-scheme", "value": "dark" if on else "light"}]})

    def quit(self):
        self.d.quit()


def read(path):
    with open(os.path.join(ARGS.work, path), "rb") as f:
        return f.read()


def salvage_in_folder(folder, program="MKDISK"):
    """extract --salvage --json as a user runs it in the set's folder, with
    the image named as the page names its download: the report and the
    image.  Run in a copy, so that the fixture keeps its files."""
    copy = tempfile.mkdtemp(prefix="salvage-", dir=ARGS.work)
    for name in os.listdir(os.path.join(ARGS.work, folder)):
        shutil.copy(os.path.join(ARGS.work, folder, name), copy)
    image = program.rsplit(".", 1)[0] + "-salvaged.img"
    env = dict(os.environ, LC_ALL="C.UTF-8")
    p = subprocess.run([ARGS.diskpack, "extract", "--salvage", "--json", "--force", program, image],
                       cwd=copy, capture_output=True, env=env)
    text = subprocess.run([ARGS.diskpack, "info", "--salvage", program], cwd=copy, capture_output=True, env=env).stdout
    with open(os.path.join(copy, image), "rb") as f:
        return p.stdout, f.read(), text


def verify_in_folder(folder, image):
    """diskpack verify --json and its text report as a user runs them in a
    folder that holds the set and the image: both reports."""
    copy = tempfile.mkdtemp(prefix="verify-", dir=ARGS.work)
    for name in os.listdir(os.path.join(ARGS.work, folder)):
        shutil.copy(os.path.join(ARGS.work, folder, name), copy)
    shutil.copy(os.path.join(ARGS.work, image), copy)
    name = os.path.basename(image)
    env = dict(os.environ, LC_ALL="C.UTF-8")
    j = subprocess.run([ARGS.diskpack, "verify", "--json", "MKDISK", name], cwd=copy, capture_output=True, env=env)
    text = subprocess.run([ARGS.diskpack, "verify", "MKDISK", name], cwd=copy, capture_output=True, env=env)
    return j.stdout, text.stdout, j.returncode


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = Page("en-US")

    @classmethod
    def tearDownClass(cls):
        cls.page.quit()

    def setUp(self):
        self.page.narrow(None)
        self.page.dark(False)
        self.page.console()

    def tearDown(self):
        # Loading the page, reading sets and downloading: nothing refused
        # by the policy, nothing thrown.
        self.assertEqual(self.page.console(), [])

    def check_sound(self, paths, program, shot):
        report, seconds = self.page.feed(*paths)
        self.assertEqual(report.get_attribute("data-state"), "ok", report.text)
        self.assertEqual(self.page.text("status"), "Done. The set is sound.")  # what a screen reader announces
        info = json.loads(diskpack("info", "--json", program).stdout)
        words = [l for l in diskpack("info", program).stdout.decode().splitlines() if l.startswith("diskette:")]
        self.assertEqual(self.page.text("format-name"), words[0].split(":", 1)[1].strip())
        self.assertIn("Cylinders\n80", self.page.text("geometry"))
        self.assertIn("Made (UTC)\n2000-01-01T00:00:00Z", self.page.text("set"))
        self.assertEqual([r[1].upper() for r in self.page.rows("check")], [os.path.basename(f["name"]).upper() for f in info["files"]])
        self.assertEqual({r[3] for r in self.page.rows("check")}, {"OK"})
        listing = {r[0]: r for r in self.page.rows("listing")}
        self.assertEqual(sorted(listing), ["DATA.BIN", "OLD.TXT", "README.TXT", "SUB/", "SUB/INNER.TXT"])
        self.assertEqual(listing["DATA.BIN"][1], "300000")
        self.assertEqual(listing["OLD.TXT"][2], OLD_WRITTEN)
        self.assertEqual(self.page.text("prolog"), PROLOG)
        self.assertEqual(self.page.text("epilog"), EPILOG)
        self.assertEqual(self.page.text("mformat"), info["mformat"])
        self.assertEqual(self.page.d.find_elements(By.ID, "unused"), [])
        diskpack("extract", "--force", program, "extracted.img")
        self.assertTrue(self.page.fetch("download-image") == read("extracted.img"), "the page's image differs from extract's")
        # The same download beside the verdict, on the first screen.
        top = self.page.d.find_element(By.ID, "download-image-top")
        self.assertEqual(top.get_attribute("href"), self.page.d.find_element(By.ID, "download-image").get_attribute("href"))
        self.assertLess(top.rect["y"] + top.rect["height"], self.page.d.execute_script("return innerHeight"))
        print(f"  {shot}: {self.page.screenshot(shot)}; opened in {seconds:.2f} s "
              f"(the page's own work {report.get_attribute('data-ms')} ms)", file=sys.stderr)
        return seconds

    def test_one_file_set(self):
        self.check_sound(["one/MKDISK"], "one/MKDISK", "ok-one-file.png")

    def test_three_file_set_in_any_order_and_case(self):
        # File 1 comes last and the names in mixed case, as sets copied
        # from FAT media often arrive.
        self.check_sound(["mixed/MKDISK2.DAT", "mixed/Mkdisk1.dat", "mixed/mkdisk"], "three/MKDISK", "ok-three-files.png")

    def check_damaged(self, folder, files, shot):
        report, _ = self.page.feed(*(f"{folder}/{f}" for f in files))
        self.assertEqual(report.get_attribute("data-state"), "damaged", report.text)
        json_report, image, text = salvage_in_folder(folder)
        want = json.loads(json_report)
        # Every download as extract --salvage writes it in the set's folder,
        # byte for byte: the report names the image as it is downloaded.
        self.assertEqual(want["image"], "MKDISK-salvaged.img")
        self.assertTrue(self.page.fetch("download-salvage") == image, "the page's salvaged image differs from extract --salvage's")
        self.assertTrue(self.page.fetch("download-salvage-top") == image)
        self.assertEqual(self.page.fetch("download-salvage-report").decode(), json_report.decode())
        self.assertEqual(self.page.fetch("download-salvage-report-text").decode(), text.decode())
        s = want["sectors"]
        self.assertEqual(self.page.text("salvage-summary"),
                         f"{s['good']} of {s['total']} sectors came through whole, {s['lost']} are lost, {s['suspect']} suspect.")
        hit = self.page.text("files-hit")
        for h in want["fat"]["files_hit"]:
            path = h["path"] + ("/" if h["directory"] else "")
            self.assertIn(f"{path}: {h['state']}, {h['lost'] + h['suspect']} of {h['sectors']} sectors", hit)
        states = {r[0].rstrip("/"): r[3] for r in self.page.rows("listing")}
        for h in want["fat"]["files_hit"]:
            self.assertEqual(states[h["path"]], h["state"], h["path"])
        for path in want["fat"]["files_whole"]:
            self.assertEqual(states[path.rstrip("/")], "good", path)
        self.assertIn(str(s["lost"]), self.page.d.find_element(By.ID, "sector-map").get_attribute("aria-label"))
        # The lost sectors' table lists them all, or says where they all are.
        bad = self.page.d.find_elements(By.CSS_SELECTOR, "#bad-sectors tbody tr")
        cut = self.page.d.find_elements(By.ID, "bad-sectors-cut")
        if len(want["bad_sectors"]) <= 500:
            self.assertEqual((len(bad), cut), (len(want["bad_sectors"]), []))
        else:
            self.assertEqual(len(bad), 500)
            self.page.d.execute_script("document.querySelector('#bad-sectors').closest('details').open = true")
            n = f"{len(want['bad_sectors']):,}"
            self.assertEqual(cut[0].text, f"The first 500 of {n} are shown here; the salvage report lists them all: "
                                          "Salvage report (JSON), Salvage report (text)")
            links = [a.get_attribute("href").split("#")[-1] for a in cut[0].find_elements(By.TAG_NAME, "a")]
            self.assertEqual(links, ["download-salvage-report", "download-salvage-report-text"])
        print(f"  {shot}: {self.page.screenshot(shot)}", file=sys.stderr)
        return want

    def test_damaged_set(self):
        want = self.check_damaged("damaged", ["MKDISK", "MKDISK1.DAT", "MKDISK2.DAT"], "damaged.png")
        self.assertGreater(want["sectors"]["lost"] + want["sectors"]["suspect"], 0)
        rows = self.page.rows("check")
        self.assertEqual([r[3] for r in rows], ["OK", "damaged", "OK"], rows)
        self.assertEqual([r[4] for r in rows], ["; ".join(p["text"] for p in f["problems"]) for f in want["set_files"]])
        self.assertIn("MKDISK1.DAT: a CRC error occurred", self.page.text("reason"))

    def test_missing_companion(self):
        # Most of the diskette is lost: more sectors than the table lists.
        want = self.check_damaged("partial", ["MKDISK1.DAT", "MKDISK"], "damaged-missing-file.png")
        self.assertGreater(len(want["bad_sectors"]), 500)
        rows = self.page.rows("check")
        self.assertEqual([r[3] for r in rows], ["OK", "OK", "missing"], rows)
        self.assertIn("MKDISK2.DAT", self.page.text("reason"))

    def test_dropped_files(self):
        # A drop anywhere on the page takes the files as the input does.
        report = self.page.drop([(name, read("three/" + name)) for name in ("MKDISK1.DAT", "MKDISK", "MKDISK2.DAT")])
        self.assertEqual(report.get_attribute("data-state"), "ok")
        self.assertEqual([r[1] for r in self.page.rows("check")], ["MKDISK", "MKDISK1.DAT", "MKDISK2.DAT"])

    def test_one_page_opens_set_after_set(self):
        # A damaged set, then a sound one, without reloading: nothing of the
        # first stays behind in the page or in the module.
        report, _ = self.page.feed("damaged/MKDISK", "damaged/MKDISK1.DAT", "damaged/MKDISK2.DAT")
        self.assertEqual(report.get_attribute("data-state"), "damaged")
        d = self.page.d
        d.find_element(By.ID, "files").clear()
        d.find_element(By.ID, "files").send_keys(os.path.join(ARGS.work, "one/MKDISK"))
        WebDriverWait(d, 120).until(lambda d: d.find_element(By.ID, "report").get_attribute("data-state") == "ok")
        self.assertEqual([r[1] for r in self.page.rows("check")], ["MKDISK"])
        self.assertEqual(d.find_elements(By.ID, "download-salvage"), [])
        diskpack("extract", "--force", "one/MKDISK", "extracted.img")
        self.assertTrue(self.page.fetch("download-image") == read("extracted.img"))

    def test_not_a_set(self):
        for files, shot, why in (
            (["notes.txt"], "not-a-set.png", "not a diskregen data set"),
            (["three/MKDISK1.DAT"], "not-a-set-companion-only.png", "file 2 of a set of 3 files, not its file 1: give the set's file 1 instead, MKDISK"),
            (["diskregen"], "not-a-set-plain-program.png", "this program carries no data set"),
        ):
            with self.subTest(files=files):
                report, _ = self.page.feed(*files)
                self.assertEqual(report.get_attribute("data-state"), "not-a-set", report.text)
                self.assertIn(why, self.page.text("check"))
                self.assertEqual(self.page.d.find_elements(By.ID, "download-image"), [])
                print(f"  {shot}: {self.page.screenshot(shot)}", file=sys.stderr)

    # ---- 1. Size first ---------------------------------------------------------

    def test_files_too_large_or_unreadable_get_a_verdict(self):
        too_large = (f"2,200,000,000 bytes, more than any file of a set holds ({LARGEST_SET_FILE:,} bytes): "
                     "it is no set's file, and it was not read.")
        for files, state, rows, unused in (
            # 2.2 GB (beyond what a browser reads into one buffer), alone.
            (["huge.bin"], "not-a-set", [["1", "huge.bin", "2200000000", "too large", too_large]], None),
            # Beside a set: the set's verdict, the file named as not used.
            (["three/MKDISK", "huge.bin", "three/MKDISK1.DAT", "three/MKDISK2.DAT"], "ok", None,
             "huge.bin (2,200,000,000 bytes): " + too_large),
            # As large as a set's file may be: read and checked.
            (["limit.bin"], "not-a-set", [["1", "limit.bin", str(LARGEST_SET_FILE), "not file 1 of a set",
                                           "limit.bin: not a diskregen data set: "]], None),
        ):
            with self.subTest(files=files):
                report, seconds = self.page.feed(*files)
                print(f"  {files}: verdict in {seconds:.2f} s", file=sys.stderr)
                self.assertEqual(report.get_attribute("data-state"), state, report.text)
                if rows:
                    got = self.page.rows("check")
                    if files == ["limit.bin"]:
                        self.assertTrue(got[0][4].startswith(rows[0][4]), got)
                        got[0][4] = rows[0][4]
                    self.assertEqual(got, rows)
                if unused:
                    self.assertEqual(self.page.text("unused"), unused)
        # What the browser cannot read (here a folder, as a drop of one
        # gives it): named, with the browser's reason, and no hang.
        report, _ = self.page.feed("a-folder")
        self.assertEqual(report.get_attribute("data-state"), "not-a-set")
        row = self.page.rows("check")[0]
        self.assertEqual(row[1:4], ["a-folder", str(os.stat(os.path.join(ARGS.work, "a-folder")).st_size), "cannot be read"])
        self.assertTrue(row[4].startswith("The browser could not read it ("), row)
        print(f"  too-large.png: {self.page.screenshot('too-large.png')}", file=sys.stderr)

    # ---- 2. The last choice wins ---------------------------------------------------

    def test_the_last_choice_wins(self):
        # A choice whose reading takes a while (a file of a set's largest
        # size), and at once a drop of a sound set: the set's verdict stays.
        self.page.open()
        files = [(name, base64.b64encode(read("three/" + name)).decode()) for name in ("MKDISK", "MKDISK1.DAT", "MKDISK2.DAT")]
        self.page.d.execute_script(
            """const input = document.getElementById("files");
            const first = new DataTransfer();
            first.items.add(new File([new Uint8Array(arguments[1])], "big.bin"));
            input.files = first.files;
            input.dispatchEvent(new Event("change"));
            const dt = new DataTransfer();
            for (const [name, b64] of arguments[0])
              dt.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
            document.body.dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));""",
            files, LARGEST_SET_FILE)
        report = self.page.wait_report()
        self.assertEqual(report.get_attribute("data-state"), "ok", report.text)
        self.assertEqual(report.get_attribute("data-choice"), "2")
        self.assertEqual([r[1] for r in self.page.rows("check")], ["MKDISK", "MKDISK1.DAT", "MKDISK2.DAT"])
        self.assertEqual(self.page.text("status"), "Done. The set is sound.")

    # ---- 3. Files of one name; files not used ------------------------------------------

    def test_files_of_one_name_are_named_not_chosen_between(self):
        sizes = lambda *paths: ", ".join(f"{os.path.getsize(os.path.join(ARGS.work, p)):,}" for p in paths)
        for files, name, clashing in (
            # Two sets' file 1: neither wins.
            (["one/MKDISK", "three/MKDISK", "three/MKDISK1.DAT", "three/MKDISK2.DAT"], "MKDISK", ["one/MKDISK", "three/MKDISK"]),
            # Two different file 2s, in either order, one in another case.
            (["three/MKDISK", "three/MKDISK1.DAT", "damaged/MKDISK1.DAT", "three/MKDISK2.DAT"], "MKDISK1.DAT",
             ["three/MKDISK1.DAT", "damaged/MKDISK1.DAT"]),
            (["three/MKDISK", "mixed/Mkdisk1.dat", "three/MKDISK2.DAT", "damaged/MKDISK1.DAT"], "MKDISK1.DAT",
             ["mixed/Mkdisk1.dat", "damaged/MKDISK1.DAT"]),
        ):
            with self.subTest(files=files):
                report, _ = self.page.feed(*files)
                self.assertEqual(report.get_attribute("data-state"), "ambiguous", report.text)
                self.assertEqual(self.page.text("verdict"), "Files with the same name were chosen.")
                self.assertEqual(self.page.text("reason"),
                                 f"2 different files are named {name} ({sizes(*clashing)} bytes). A folder holds one file "
                                 "of each name, so which of them belongs to the set cannot be told. Choose the files of "
                                 "one set only.")
                marked = [r[1] for r in self.page.rows("check") if r[3] == "same name as another"]
                self.assertEqual(marked, [os.path.basename(p) for p in clashing])
                self.assertEqual(self.page.d.find_elements(By.CSS_SELECTOR, "a[download]"), [])
        print(f"  same-name.png: {self.page.screenshot('same-name.png')}", file=sys.stderr)
        # The same file chosen twice (one copy in another case) is one file.
        report, _ = self.page.feed("three/MKDISK", "three/MKDISK1.DAT", "mixed/Mkdisk1.dat", "three/MKDISK2.DAT")
        self.assertEqual(report.get_attribute("data-state"), "ok", report.text)
        size = os.path.getsize(os.path.join(ARGS.work, "mixed/Mkdisk1.dat"))
        self.assertEqual(self.page.text("unused"), f"Mkdisk1.dat ({size:,} bytes): the same bytes as the other MKDISK1.DAT")

    def test_files_not_used_are_listed_with_why(self):
        files = ["three/MKDISK", "picture.png", "other/OTHER1.DAT", "three/MKDISK1.DAT", "five/MKDISK3.DAT",
                 "three/MKDISK2.DAT", "other/SETUP"]
        report, _ = self.page.feed(*files)
        self.assertEqual(report.get_attribute("data-state"), "ok", report.text)
        self.assertEqual(len(self.page.rows("check")), 3)
        size = lambda p: f"{os.path.getsize(os.path.join(ARGS.work, p)):,} bytes"
        self.assertEqual(self.page.text("unused").splitlines(), [
            f"picture.png ({size('picture.png')}): not a file of a diskregen data set",
            f"OTHER1.DAT ({size('other/OTHER1.DAT')}): file 2 of 2 of another set",
            f"MKDISK3.DAT ({size('five/MKDISK3.DAT')}): named like a file of this set beyond its count: the set has 3 files",
            f"SETUP ({size('other/SETUP')}): file 1 of another set; choose one set at a time",
        ])
        # Not used by a damaged set either.
        report, _ = self.page.feed("partial/MKDISK", "partial/MKDISK1.DAT", "picture.png")
        self.assertEqual(report.get_attribute("data-state"), "damaged", report.text)
        self.assertEqual(self.page.text("unused"), f"picture.png ({size('picture.png')}): not a file of a diskregen data set")

    # ---- 3a. An image chosen with the set is checked against it ------------------------

    def test_an_image_chosen_with_the_set_is_checked_against_it(self):
        set_files = ["three/MKDISK1.DAT", "three/MKDISK", "three/MKDISK2.DAT"]
        for image, result, head in (
            ("images/写し.img", "equal", "equal The image holds this set's diskette: every sector is equal (the volume ID aside)."),
            ("images/changed.img", "differs", "differs The image does not hold this set's diskette: sectors differ."),
            ("images/cut.img", "unreadable", "cannot be read Sectors of the image cannot be read; the others are equal."),
            ("images/t720.img", "refused", "refused The image has another format than the set's: "
                                           "t720.img: a 720 KB diskette (80 × 2 × 9); the set needs 1.44 MB"),
        ):
            with self.subTest(image=image):
                report, _ = self.page.feed(*set_files[:2], image, set_files[2])
                self.assertEqual(report.get_attribute("data-state"), "ok", report.text)
                name = os.path.basename(image)
                want_json, want_text, code = verify_in_folder("three", image)
                want = json.loads(want_json)
                self.assertEqual(want["result"], result)
                self.assertEqual(code, 0 if result == "equal" else 1)
                sections = self.page.d.find_elements(By.CSS_SELECTOR, "section.verify")
                self.assertEqual(len(sections), 1)
                v = sections[0]
                self.assertEqual(v.find_element(By.TAG_NAME, "h2").text, f"Check of {name} against this set")
                self.assertEqual(v.find_element(By.CSS_SELECTOR, ".verify-verdict").text, head)
                # The image is checked, not listed as a file not used.
                self.assertEqual(self.page.d.find_elements(By.ID, "unused"), [])
                # The reports, byte for byte those of the command line.
                links = [a.get_attribute("id") for a in v.find_elements(By.CSS_SELECTOR, ".verify-downloads a")]
                self.assertEqual(len(links), 2)
                self.assertEqual(self.page.fetch(links[0]).decode(), want_json.decode())
                if result == "refused":
                    self.assertEqual(v.find_elements(By.TAG_NAME, "canvas"), [])
                    continue
                self.assertEqual(self.page.fetch(links[1]).decode(), want_text.decode())
                s = want["sectors"]
                self.assertEqual(v.find_element(By.CSS_SELECTOR, ".verify-summary").text,
                                 f"{s['equal']} of {s['total']} sectors equal, {s['differing']} differ, "
                                 f"{s['unreadable']} cannot be read.")
                self.assertEqual(v.find_element(By.CSS_SELECTOR, ".verify-core-verdict").text, want["verdict"])
                self.assertEqual(v.find_element(By.CSS_SELECTOR, "canvas.sector-map").get_attribute("aria-label"),
                                 f"Sector map: {s['equal']} equal, {s['differing']} differing, "
                                 f"{s['unreadable']} unreadable sectors of {s['total']}")
                hit = v.find_element(By.CSS_SELECTOR, ".verify-files-hit").text.splitlines()
                self.assertEqual(hit, [f"{h['path']}: {h['differing']} differ, {h['unreadable']} cannot be read, "
                                       f"of {h['sectors']} sectors" for h in want["fat"]["files_hit"]] or ["none"])
                self.page.d.execute_script("for (const d of document.querySelectorAll('section.verify details')) d.open = true")
                rows = [[td.text for td in tr.find_elements(By.TAG_NAME, "td")]
                        for tr in v.find_elements(By.CSS_SELECTOR, "tbody tr")]
                # At most 500 rows: the reports hold them all, and the page says so.
                self.assertEqual([r[0] for r in rows], [str(b["lba"]) for b in want["bad_sectors"][:500]])
                cut = [p.text for p in v.find_elements(By.CSS_SELECTOR, "details p")]
                many = len(want["bad_sectors"])
                self.assertEqual(cut, [f"The first 500 of {many} are shown here; the report lists them all."] if many > 500 else [])
                self.assertEqual(v.find_element(By.CSS_SELECTOR, "pre.verify-report").text, want_text.decode().rstrip("\n"))
                if result == "differs":
                    self.assertEqual([r[2] for r in rows], ["differs"] * 5)
                    self.assertEqual(rows[0][1:], ["0.0.2", "differs", "FAT 1"])
                    print(f"  verify-differs.png: {self.page.screenshot('verify-differs.png')}", file=sys.stderr)
                    self.page.narrow(380)
                    self.check_fits(380)
                    print(f"  verify-narrow.png: {self.page.screenshot('verify-narrow.png', width=380)}", file=sys.stderr)
                    self.page.narrow(None)
                if result == "unreadable":
                    self.assertEqual(rows[0][3], "free space (beyond the end of the target, which holds 1024007 bytes)")
        # With a damaged set nothing can be checked: the image is a file not used.
        report, _ = self.page.feed("partial/MKDISK", "partial/MKDISK1.DAT", "images/changed.img")
        self.assertEqual(report.get_attribute("data-state"), "damaged", report.text)
        self.assertEqual(self.page.d.find_elements(By.CSS_SELECTOR, "section.verify"), [])
        self.assertIn("changed.img", self.page.text("unused"))

    # ---- 4. Narrow screens, the download on top, the dark style -------------------------

    def check_fits(self, width):
        """Nothing is wider than a screen of width CSS pixels: each table
        scrolls inside its own box."""
        d = self.page.d
        self.assertLessEqual(d.execute_script("return document.documentElement.scrollWidth"), width)
        for box in d.find_elements(By.CSS_SELECTOR, ".table-box"):
            self.assertLessEqual(box.rect["x"] + box.rect["width"], width)
            self.assertEqual(box.value_of_css_property("overflow-x"), "auto")

    def test_narrow_screens(self):
        for width in (360, 380, 400):
            with self.subTest(width=width):
                self.page.open()
                self.page.narrow(width)
                for files, shot in (
                    (["three/MKDISK", "three/MKDISK1.DAT", "three/MKDISK2.DAT", "picture.png"], "narrow-ok.png"),
                    (["partial/MKDISK", "partial/MKDISK1.DAT"], "narrow-damaged.png"),
                    (["notes.txt", "limit.bin"], "narrow-not-a-set.png"),
                ):
                    self.page.d.find_element(By.ID, "files").send_keys("\n".join(os.path.join(ARGS.work, p) for p in files))
                    report = self.page.wait_report()
                    self.page.d.execute_script("for (const d of document.querySelectorAll('details')) d.open = true")
                    self.check_fits(width)
                    # The check's last column is reached by scrolling its box.
                    check = self.page.d.find_element(By.CSS_SELECTOR, "#check th:last-child")
                    self.page.d.execute_script("arguments[0].scrollIntoView({inline: 'end'})", check)
                    self.assertLessEqual(check.rect["x"] + check.rect["width"], width + 1)
                    self.assertEqual(self.page.d.execute_script("return scrollX"), 0)
                    if width == 380:
                        self.page.d.execute_script("for (const d of document.querySelectorAll('details')) d.open = false")
                        print(f"  {shot}: {self.page.screenshot(shot, width=width)}", file=sys.stderr)
                    self.page.d.find_element(By.ID, "files").clear()
                    self.page.d.execute_script("document.getElementById('report').removeAttribute('data-state')")

    def test_dark_style(self):
        def luminance(css):
            r, g, b = [int(x) / 255 for x in css[css.index("(") + 1:css.index(")")].split(",")[:3]]
            f = lambda c: c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4
            return 0.2126 * f(r) + 0.7152 * f(g) + 0.0722 * f(b)

        def contrast(element, background):
            a, b = luminance(element.value_of_css_property("color")), luminance(background)
            return (max(a, b) + 0.05) / (min(a, b) + 0.05)

        for dark in (False, True):
            with self.subTest(dark=dark):
                self.page.dark(dark)
                self.page.feed("damaged/MKDISK", "damaged/MKDISK1.DAT", "damaged/MKDISK2.DAT", "picture.png")
                d = self.page.d
                paper = d.find_element(By.TAG_NAME, "html").value_of_css_property("background-color")
                self.assertEqual(luminance(paper) < 0.05, dark, paper)
                # Every text on its own background as readable as WCAG's AA asks.
                verdict = d.find_element(By.CSS_SELECTOR, ".verdict-box")
                pairs = [(d.find_element(By.TAG_NAME, "body"), paper), (d.find_element(By.ID, "status"), paper),
                         (verdict, verdict.value_of_css_property("background-color")),
                         (d.find_element(By.ID, "download-salvage"), paper),
                         (d.find_element(By.CSS_SELECTOR, "#check .state-ok"), paper),
                         (d.find_element(By.CSS_SELECTOR, "#check .state-damaged"), paper),
                         (d.find_element(By.CSS_SELECTOR, "#choose p"), d.find_element(By.ID, "choose").value_of_css_property("background-color"))]
                for element, background in pairs:
                    self.assertGreaterEqual(contrast(element, background), 4.5, element.get_attribute("outerHTML")[:80])
                if dark:
                    print(f"  dark-damaged.png: {self.page.screenshot('dark-damaged.png')}", file=sys.stderr)
                    self.page.narrow(380)
                    print(f"  dark-narrow-damaged.png: {self.page.screenshot('dark-narrow-damaged.png', width=380)}", file=sys.stderr)
                    self.page.narrow(None)
        self.page.dark(False)

    # ---- 5. The policy, one file -------------------------------------------------------

    def test_policy_and_one_file(self):
        # The build gives index.html alone; copied alone, it works.
        self.assertEqual(os.listdir(ARGS.page), ["index.html"])
        alone = tempfile.mkdtemp(prefix="alone-", dir=ARGS.work)
        shutil.copy(os.path.join(ARGS.page, "index.html"), alone)
        page = Page("en-US", alone)
        try:
            page.open()
            policy = page.d.find_element(By.CSS_SELECTOR, "meta[http-equiv=Content-Security-Policy]").get_attribute("content")
            directives = {d.split()[0]: d.split()[1:] for d in policy.split(";") if d.strip()}
            self.assertEqual(directives["default-src"], ["'none'"])
            self.assertEqual(directives["base-uri"], ["'none'"])
            self.assertEqual(directives["form-action"], ["'none'"])
            self.assertEqual(directives["script-src"][0], "'wasm-unsafe-eval'")
            self.assertTrue(all(v.startswith("'sha256-") for v in directives["script-src"][1:] + directives["style-src"]), policy)
            self.assertEqual(set(directives), {"default-src", "script-src", "style-src", "base-uri", "form-action"})
            # The style applies; nothing was fetched, nothing refused.
            self.assertEqual(page.d.find_element(By.ID, "choose").value_of_css_property("border-top-style"), "dashed")
            self.assertEqual(page.d.execute_script("return performance.getEntriesByType('resource').length"), 0)
            page.d.find_element(By.ID, "files").send_keys(os.path.join(ARGS.work, "one/MKDISK"))
            self.assertEqual(page.wait_report().get_attribute("data-state"), "ok")
            page.fetch("download-image")
            self.assertEqual(page.console(), [])
        finally:
            page.quit()
        # A page that lost its module says so, and which part is missing.
        with open(os.path.join(ARGS.page, "index.html"), encoding="utf-8") as f:
            html = f.read()
        start = html.index('<script type="application/wasm-base64"')
        html = html[:start] + html[html.index("</script>", start) + len("</script>"):]
        with open(os.path.join(alone, "index.html"), "w", encoding="utf-8") as f:
            f.write(html)
        page = Page("en-US", alone)
        try:
            page.d.get(page.url)
            WebDriverWait(page.d, 30).until(lambda d: "missing" in d.find_element(By.ID, "status").text)
            self.assertIn("diskpack-core.wasm (the WebAssembly module) is missing", page.text("status"))
            self.assertFalse(page.d.find_element(By.ID, "files").is_enabled())
        finally:
            page.quit()

    # ---- 6. Escaped as the command line escapes ---------------------------------------------

    def test_names_and_texts_are_escaped(self):
        # A file named to read "invoiceexe.txt", one with a control
        # character: both dropped, neither a set.
        self.page.drop([("invoice\u202etxt.exe", b"no set"), ("bell\u0007\u0085.txt", b"no set either")])
        names = [r[1] for r in self.page.rows("check")]
        self.assertEqual(names, ["invoice\\u202etxt.exe", "bell\\x07\\x85.txt"])
        self.assertTrue(self.page.rows("check")[0][4].startswith("invoice\\u202etxt.exe: not a diskregen data set"))
        # A set whose own name, script and FAT hold them, as info shows them.
        report, _ = self.page.feed("escapes/E\u202eT")
        self.assertEqual(report.get_attribute("data-state"), "ok", report.text)
        info = diskpack("info", "escapes/E\u202eT").stdout.decode()
        self.assertIn("set:          escapes/E\\u202eT\n", info)
        self.assertEqual([r[1] for r in self.page.rows("check")], ["E\\u202eT"])
        self.assertIn("  PROLOG title\\x1b]0;owned\\x07 end\n", info)
        self.assertEqual(self.page.text("prolog"), "title\\x1b]0;owned\\x07 end")
        self.assertIn("b\\u202ecod.txt", [r[0] for r in self.page.rows("listing")])
        self.assertEqual(self.page.d.find_element(By.ID, "download-image").get_attribute("download"), "E\u202eT.img")
        print(f"  escaped.png: {self.page.screenshot('escaped.png')}", file=sys.stderr)

    # ---- 7. Renamed files ----------------------------------------------------------------

    def test_renamed_files_are_told_their_names(self):
        told = lambda name: f"renamed: give it the name it came with ({name})"
        for files, program, rows in (
            # A set of one file: its own header says it needs no companion.
            (["renamed/MKDISK (1)"], "one/MKDISK", [["1", "MKDISK (1)", "renamed", told("MKDISK")]]),
            # The companions say which name file 1 had.
            (["renamed/MKDISK (2)", "three/MKDISK1.DAT", "three/MKDISK2.DAT"], "three/MKDISK",
             [["1", "MKDISK (2)", "renamed", told("MKDISK")], ["2", "MKDISK1.DAT", "OK", ""], ["3", "MKDISK2.DAT", "OK", ""]]),
            (["three/MKDISK2.DAT", "renamed/SETUP", "three/MKDISK1.DAT"], "three/MKDISK",
             [["1", "SETUP", "renamed", told("MKDISK")], ["2", "MKDISK1.DAT", "OK", ""], ["3", "MKDISK2.DAT", "OK", ""]]),
            # A companion renamed, found by its header.
            (["three/MKDISK", "renamed/MKDISK1 (1).DAT", "three/MKDISK2.DAT"], "three/MKDISK",
             [["1", "MKDISK", "OK", ""], ["2", "MKDISK1 (1).DAT", "renamed", told("MKDISK1.DAT")], ["3", "MKDISK2.DAT", "OK", ""]]),
        ):
            with self.subTest(files=files):
                report, _ = self.page.feed(*files)
                self.assertEqual(report.get_attribute("data-state"), "ok", report.text)
                self.assertTrue(self.page.text("verdict").startswith("The set is sound, once its renamed files"))
                self.assertEqual([[r[0], r[1], r[3], r[4]] for r in self.page.rows("check")], rows)
                diskpack("extract", "--force", program, "extracted.img")
                self.assertTrue(self.page.fetch("download-image") == read("extracted.img"))
                self.assertEqual(self.page.d.find_element(By.ID, "download-image").get_attribute("download"), "MKDISK.img")
        print(f"  renamed.png: {self.page.screenshot('renamed.png')}", file=sys.stderr)
        # Nothing says which name a set of three had when no companion is
        # chosen: the rule's own reason, not a guess.
        report, _ = self.page.feed("renamed/MKDISK (2)")
        self.assertEqual(report.get_attribute("data-state"), "damaged", report.text)
        self.assertIn("the name MKDISK (2) has 10 characters", self.page.text("reason"))

    def test_japanese_names_and_texts(self):
        # The FAT's CP932 name and the set's texts through the converter the
        # command line uses, and shown as it shows them.
        report, _ = self.page.feed("ja/テスト", "ja/テスト1.DAT", "ja/テスト2.DAT")
        self.assertEqual(report.get_attribute("data-state"), "ok", report.text)
        self.assertEqual([r[1] for r in self.page.rows("check")], ["テスト", "テスト1.DAT", "テスト2.DAT"])
        self.assertEqual(sorted(r[0] for r in self.page.rows("listing")), ["DATA.BIN", "テスト.TXT"])
        self.assertIn("  テスト.TXT\n", diskpack("info", "--salvage", "ja/テスト").stdout.decode())
        self.assertEqual(self.page.text("prolog"), JA_PROLOG)
        self.assertEqual(self.page.text("epilog"), JA_EPILOG)
        print(f"  ja-names.png: {self.page.screenshot('ja-names.png')}", file=sys.stderr)

    def test_labelled_controls(self):
        started = time.monotonic()
        self.page.open()
        print(f"  the page opened and its module started in {time.monotonic() - started:.2f} s", file=sys.stderr)
        d = self.page.d
        self.assertEqual(d.find_element(By.CSS_SELECTOR, "label[for=files]").text, "The set's files")
        self.assertTrue(d.find_element(By.ID, "files").get_attribute("multiple"))
        self.assertEqual(d.find_element(By.ID, "status").get_attribute("role"), "status")
        print(f"  start.png: {self.page.screenshot('start.png')}", file=sys.stderr)


class JapanesePageTest(unittest.TestCase):
    # Words the page leaves as they are in Japanese: names of programs,
    # formats and keywords, and the fixture's file names.
    KEPT = {"diskpack", "diskregen", "mformat", "PROLOG", "EPILOG", "JSON", "TARGET", "LBA", "UTC", "DAT", "FAT",
            "MKDISK", "salvaged", "salvage", "img", "txt", "json", "png", "picture", "extract", "run", "Web", "OK",
            "ID", "verify", "changed"}

    def english_words(self, page):
        """The page's own words (not the core's, not the set's) that are
        English."""
        text = page.d.execute_script(
            """const copy = document.body.cloneNode(true);
            for (const e of copy.querySelectorAll("[data-core], script, noscript, #prolog, #epilog")) e.remove();
            return copy.textContent;""")
        return sorted({w for w in re.findall(r"\b[A-Za-z]{2,}\b", text) if w not in self.KEPT})

    def test_japanese_browser_gets_japanese(self):
        page = Page("ja")
        try:
            report, _ = page.feed("three/MKDISK", "three/MKDISK1.DAT", "three/MKDISK2.DAT", "picture.png", "images/写し.img")
            self.assertEqual(report.get_attribute("data-state"), "ok")
            self.assertEqual(page.d.find_element(By.CSS_SELECTOR, "section.verify h2").text, "写し.img とこのセットの照合")
            self.assertEqual(page.d.find_element(By.TAG_NAME, "html").get_attribute("lang"), "ja")
            self.assertEqual(page.text("verdict"), "セットは正常です。")
            self.assertEqual(page.text("prolog"), PROLOG)
            self.assertIn("バイト", page.d.find_element(By.ID, "downloads").text)
            self.assertEqual(self.english_words(page), [])
            print(f"  ja-ok.png: {page.screenshot('ja-ok.png')}", file=sys.stderr)
            for files in (["partial/MKDISK", "partial/MKDISK1.DAT"], ["huge.bin", "a-folder"],
                          ["three/MKDISK", "three/MKDISK1.DAT", "three/MKDISK2.DAT", "images/changed.img"],
                          ["one/MKDISK", "three/MKDISK"], ["renamed/MKDISK (1)"]):
                with self.subTest(files=files):
                    page.feed(*files)
                    page.d.execute_script("for (const d of document.querySelectorAll('details')) d.open = true")
                    self.assertEqual(self.english_words(page), [])
            # The core's reasons in the page's language, as the command line
            # gives them in Japanese (its English ones are the document's).
            page.dark(True)
            report, _ = page.feed("partial/MKDISK", "partial/MKDISK1.DAT")
            self.assertEqual(report.get_attribute("data-state"), "damaged")
            said = diskpack("info", "MKDISK", ok=(1,), language="ja", cwd="partial").stderr.decode().strip()
            self.assertTrue(said.startswith("diskpack: info: MKDISK2.DAT: "), said)
            self.assertRegex(said, "[\u3040-\u30ff]")
            self.assertEqual(page.text("reason"), said[len("diskpack: info: "):])
            print(f"  ja-dark-narrow-damaged.png: {page.screenshot('ja-dark-narrow-damaged.png', width=380)}", file=sys.stderr)
        finally:
            page.quit()


def main():
    global ARGS
    a = argparse.ArgumentParser()
    a.add_argument("--page", required=True)
    a.add_argument("--diskpack", required=True)
    a.add_argument("--work", required=True)
    a.add_argument("--chromium", default="/usr/bin/chromium")
    a.add_argument("--chromedriver", default="/usr/bin/chromedriver")
    ARGS, rest = a.parse_known_args()
    ARGS.work = os.path.abspath(ARGS.work)
    ARGS.diskpack = os.path.abspath(ARGS.diskpack)
    ARGS.screenshots = os.path.join(ARGS.work, "screenshots")
    make_fixtures(ARGS.work)
    os.makedirs(ARGS.screenshots)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
