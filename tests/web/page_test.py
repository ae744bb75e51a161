#!/usr/bin/env python3
"""The diskpack page in headless Chromium, opened from file://.

Sets made by diskpack create are fed to the page's file input; what the
page shows and hands out is compared with what the command line says and
writes for the same files.  A screenshot of each state is saved.

    page_test.py --page DIR --diskpack PROGRAM --work DIR
"""
import argparse
import base64
import json
import os
import random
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


def run(*cmd, env=None, ok=(0,)):
    p = subprocess.run(cmd, cwd=ARGS.work, capture_output=True, env=env)
    if p.returncode not in ok:
        raise AssertionError(f"{' '.join(cmd)}: exit {p.returncode}: {p.stderr.decode(errors='replace')}")
    return p


def diskpack(*args, ok=(0,)):
    env = dict(os.environ, LC_ALL="C.UTF-8")
    return run(ARGS.diskpack, *args, env=env, ok=ok)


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
    env = dict(os.environ, TZ="UTC", LC_ALL="C.UTF-8")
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
    d = webdriver.Chrome(service=Service(ARGS.chromedriver), options=o)
    d.set_script_timeout(60)
    return d


class Page:
    """One browser with the page open, its files fed through the input."""

    def __init__(self, language):
        self.d = start_browser(language)
        self.url = "file://" + os.path.abspath(os.path.join(ARGS.page, "index.html"))

    def open(self):
        self.d.get(self.url)
        WebDriverWait(self.d, 60).until(lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready"))

    def feed(self, *paths):
        """Opens the page afresh, feeds the files, waits for the verdict;
        returns the report element and the seconds it took."""
        self.open()
        started = time.monotonic()
        self.d.find_element(By.ID, "files").send_keys("\n".join(os.path.join(ARGS.work, p) for p in paths))
        WebDriverWait(self.d, 120).until(lambda d: d.find_element(By.ID, "report").get_attribute("data-state"))
        return self.d.find_element(By.ID, "report"), time.monotonic() - started

    def text(self, element_id):
        return self.d.find_element(By.ID, element_id).text

    def rows(self, table_id):
        return [[td.text for td in tr.find_elements(By.TAG_NAME, "td")]
                for tr in self.d.find_elements(By.CSS_SELECTOR, f"#{table_id} tbody tr")]

    def fetch(self, link_id):
        """The bytes behind a download link, fetched by the page itself."""
        b64 = self.d.execute_async_script(
            """const done = arguments[arguments.length - 1];
            fetch(document.getElementById(arguments[0]).href).then((r) => r.arrayBuffer()).then((b) => {
              const u = new Uint8Array(b); let s = "";
              for (let i = 0; i < u.length; i += 0x8000) s += String.fromCharCode.apply(null, u.subarray(i, i + 0x8000));
              done(btoa(s));
            }, (e) => done("error: " + e));""", link_id)
        assert not b64.startswith("error"), b64
        return base64.b64decode(b64)

    def screenshot(self, name):
        height = self.d.execute_script("return document.documentElement.scrollHeight")
        self.d.set_window_size(1100, min(max(height + 40, 600), 8000))
        path = os.path.join(ARGS.screenshots, name)
        self.d.save_screenshot(path)
        self.d.set_window_size(1100, 1200)
        return path

    def quit(self):
        self.d.quit()


def read(path):
    with open(os.path.join(ARGS.work, path), "rb") as f:
        return f.read()


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.page = Page("en-US")

    @classmethod
    def tearDownClass(cls):
        cls.page.quit()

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
        diskpack("extract", "--force", program, "extracted.img")
        self.assertTrue(self.page.fetch("download-image") == read("extracted.img"), "the page's image differs from extract's")
        print(f"  {shot}: {self.page.screenshot(shot)}; opened in {seconds:.2f} s "
              f"(the page's own work {report.get_attribute('data-ms')} ms)", file=sys.stderr)
        return seconds

    def test_one_file_set(self):
        self.check_sound(["one/MKDISK"], "one/MKDISK", "ok-one-file.png")

    def test_three_file_set_in_any_order_and_case(self):
        # File 1 comes last and the names in mixed case, as sets copied
        # from FAT media often arrive.
        mixed = os.path.join(ARGS.work, "mixed")
        os.makedirs(mixed, exist_ok=True)
        for src, dst in (("MKDISK", "mkdisk"), ("MKDISK1.DAT", "Mkdisk1.dat"), ("MKDISK2.DAT", "MKDISK2.DAT")):
            shutil.copy(os.path.join(ARGS.work, "three", src), os.path.join(mixed, dst))
        self.check_sound(["mixed/MKDISK2.DAT", "mixed/Mkdisk1.dat", "mixed/mkdisk"], "three/MKDISK", "ok-three-files.png")

    def check_damaged(self, folder, files, shot):
        report, _ = self.page.feed(*(f"{folder}/{f}" for f in files))
        self.assertEqual(report.get_attribute("data-state"), "damaged", report.text)
        p = diskpack("extract", "--salvage", "--json", "--force", f"{folder}/MKDISK", "salvaged.img", ok=(0, 1))
        want = json.loads(p.stdout)
        self.assertTrue(self.page.fetch("download-salvage") == read("salvaged.img"),
                        "the page's salvaged image differs from extract --salvage's")
        got = json.loads(self.page.fetch("download-salvage-report"))
        # The files are named by where each side found them.
        for report in (got, want):
            for d in report["stream_damage"]:
                d["file"] = os.path.basename(d["file"] or "")
        for key in ("sectors", "bad_sectors", "blocks", "stream_damage", "fat", "format"):
            self.assertEqual(got[key], want[key], key)
        # The text report as extract --salvage prints it in the set's own
        # folder, byte for byte.
        text = subprocess.run([ARGS.diskpack, "extract", "--salvage", "--force", "MKDISK", "../salvaged.img"],
                              cwd=os.path.join(ARGS.work, folder), capture_output=True,
                              env=dict(os.environ, LC_ALL="C.UTF-8")).stdout
        self.assertEqual(self.page.fetch("download-salvage-report-text").decode(), text.decode())
        s = want["sectors"]
        self.assertEqual(self.page.text("salvage-summary"),
                         f"{s['good']} of {s['total']} sectors came through whole, {s['lost']} are lost, {s['suspect']} suspect.")
        hit = self.page.text("files-hit")
        for h in want["fat"]["files_hit"]:
            self.assertIn(h["path"], hit)
        states = {r[0].rstrip("/"): r[3] for r in self.page.rows("listing")}
        for h in want["fat"]["files_hit"]:
            self.assertEqual(states[h["path"]], h["state"], h["path"])
        for path in want["fat"]["files_whole"]:
            self.assertEqual(states[path.rstrip("/")], "good", path)
        self.assertIn(str(s["lost"]), self.page.d.find_element(By.ID, "sector-map").get_attribute("aria-label"))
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
        self.check_damaged("partial", ["MKDISK1.DAT", "MKDISK"], "damaged-missing-file.png")
        rows = self.page.rows("check")
        self.assertEqual([r[3] for r in rows], ["OK", "OK", "missing"], rows)
        self.assertIn("MKDISK2.DAT", self.page.text("reason"))

    def test_dropped_files(self):
        # A drop anywhere on the page takes the files as the input does.
        self.page.open()
        files = [(name, base64.b64encode(read("three/" + name)).decode()) for name in ("MKDISK1.DAT", "MKDISK", "MKDISK2.DAT")]
        self.page.d.execute_script(
            """const dt = new DataTransfer();
            for (const [name, b64] of arguments[0])
              dt.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
            document.querySelector("footer").dispatchEvent(new DragEvent("drop", { dataTransfer: dt, bubbles: true, cancelable: true }));""",
            files)
        WebDriverWait(self.page.d, 120).until(lambda d: d.find_element(By.ID, "report").get_attribute("data-state"))
        self.assertEqual(self.page.d.find_element(By.ID, "report").get_attribute("data-state"), "ok")
        self.assertEqual([r[1] for r in self.page.rows("check")], ["MKDISK", "MKDISK1.DAT", "MKDISK2.DAT"])

    def test_two_sets_at_once(self):
        os.makedirs(os.path.join(ARGS.work, "other"), exist_ok=True)
        shutil.copy(os.path.join(ARGS.work, "one", "MKDISK"), os.path.join(ARGS.work, "other", "SETUP"))
        report, _ = self.page.feed("three/MKDISK", "three/MKDISK1.DAT", "three/MKDISK2.DAT", "other/SETUP")
        self.assertEqual(report.get_attribute("data-state"), "ok")
        self.assertEqual(len(self.page.rows("check")), 3)
        self.assertIn("SETUP is file 1 of a set too; MKDISK was opened", self.page.text("notes"))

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
    def test_japanese_browser_gets_japanese(self):
        page = Page("ja")
        try:
            report, _ = page.feed("three/MKDISK", "three/MKDISK1.DAT", "three/MKDISK2.DAT")
            self.assertEqual(report.get_attribute("data-state"), "ok")
            self.assertEqual(page.d.find_element(By.TAG_NAME, "html").get_attribute("lang"), "ja")
            self.assertEqual(page.text("verdict"), "セットは正常です。")
            self.assertEqual(page.text("prolog"), PROLOG)
            print(f"  ja-ok.png: {page.screenshot('ja-ok.png')}", file=sys.stderr)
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
