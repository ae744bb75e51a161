// diskpack verify on image files: a real FAT diskette made with mtools, its
// set in a folder of a Japanese name, and copies of its image changed one
// way each.  Each row checks the sectors the report calls differing or
// unreadable, what it says they hold against the chains mshowfat shows,
// the verdict and the exit code; the JSON against its schema.  Then the
// refusals (nothing read past the boot sector, the target never opened for
// writing), the failures, the progress on a terminal and Ctrl-C.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "diskregen/records.h"
#include "support/diskpack_dir.h"
#include "support/set_fixture.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kSet = "セット/MKDISK";
const std::string kLongName = "データ ファイル.txt";

struct Verify : DiskpackDirTest {
    Bytes raw;                        // the set's image
    std::map<std::string, uint32_t> first_sector;  // of each file, from mshowfat

    // A 1.44 MB diskette: a text, data that does not compress and a file
    // of a long Japanese name; its set; its image as extract writes it.
    void SetUp() override {
        DiskpackDirTest::SetUp();
        std::ofstream(dir + "/HELLO.TXT") << "hello from a diskette\n";
        write_bytes(dir + "/NOISE.BIN", noise(200000, 5));
        std::ofstream(dir + "/" + kLongName) << "a long name in Japanese\n";
        ASSERT_EQ(sh("export LC_ALL=C.UTF-8 && mformat -C -f 1440 -i disk.img :: && mcopy -i disk.img HELLO.TXT "
                     "NOISE.BIN '" + kLongName + "' :: && mkdir セット"),
                  0)
            << err();
        ASSERT_EQ(diskpack("create disk.img " + kSet), 0) << err();
        raw = read_bytes(dir + "/disk.img");
        for (const std::string& path : {std::string("NOISE.BIN"), kLongName}) {
            ASSERT_EQ(sh("LC_ALL=C.UTF-8 mshowfat -i disk.img '::" + path + "'"), 0) << err();
            // "::/NOISE.BIN <3-393>": 1.44 MB has one sector a cluster, cluster 2 at sector 33.
            first_sector[path] = 33 + static_cast<uint32_t>(std::stoul(out().substr(out().find('<') + 1))) - 2;
        }
    }

    // The image with one byte of sector lba changed, as target.
    void changed_copy(const std::string& target, std::vector<uint32_t> sectors) {
        Bytes copy = raw;
        for (uint32_t s : sectors) copy[size_t{s} * 512 + 17] ^= 0x5A;
        ASSERT_TRUE(write_bytes(dir + "/" + target, copy));
    }

    // The "verdict:" line of the text report.
    std::string verdict() {
        const std::string text = out();
        const size_t at = text.rfind("verdict:  ");
        return at == std::string::npos ? "" : text.substr(at + 10, text.find('\n', at) - at - 10);
    }
};

// ---- What the report says of each sector --------------------------------------

// Sector n of a file of the diskette, or with no file LBA n.
struct Spot {
    const char* file;
    uint32_t n;
};

// Sectors first.n to first.n + count - 1 as the report lists them.
struct Bad {
    Spot first;
    uint32_t count;
    const char* state;
    const char* holds;
};

struct Change {
    const char* name;
    std::vector<std::pair<Spot, uint32_t>> bytes;  // each changes the byte at this offset of that sector
    long size_change;                              // bytes cut off the end (< 0) or added (> 0)
    int exit_code;
    std::vector<Bad> bad;
    const char* verdict;
};

struct VerifyChanges : Verify, ::testing::WithParamInterface<Change> {
    uint32_t lba(const Spot& at) { return at.file == nullptr ? at.n : first_sector.at(at.file) + at.n; }
};

TEST_P(VerifyChanges, NamesEachSectorAndWhatItHolds) {
    const Change& c = GetParam();
    Bytes target = raw;
    for (const auto& [at, offset] : c.bytes) target[size_t{lba(at)} * 512 + offset] ^= 0x5A;
    target.resize(static_cast<size_t>(static_cast<long>(target.size()) + c.size_change), 0xEE);
    ASSERT_TRUE(write_bytes(dir + "/写し.img", target));
    std::map<uint32_t, std::string> bad, holds;
    for (const Bad& b : c.bad)
        for (uint32_t i = 0; i < b.count; ++i) {
            bad[lba(b.first) + i] = b.state;
            holds[lba(b.first) + i] = b.holds;
        }

    EXPECT_EQ(diskpack("verify " + kSet + " 写し.img"), c.exit_code) << err();
    EXPECT_EQ(err(), "");
    EXPECT_EQ(verdict(), c.verdict) << out();
    EXPECT_TRUE(has(out(), "set:      " + kSet + "\ntarget:   写し.img\n")) << out();

    EXPECT_EQ(diskpack_json("verify --json " + kSet + " 写し.img", "verify"), c.exit_code);
    ASSERT_EQ(sh("jq -r '.bad_sectors[] | \"\\(.lba) \\(.state) \\(.holds)\"' .json"), 0) << err();
    std::map<uint32_t, std::string> listed, named;
    std::istringstream lines(out());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        uint32_t at;
        std::string state, what;
        words >> at >> state;
        std::getline(words, what);
        listed[at] = state;
        named[at] = what.substr(1);
    }
    EXPECT_EQ(listed, bad);
    EXPECT_EQ(named, holds);
    // The text and the JSON give one verdict.
    ASSERT_EQ(sh("jq -r .verdict .json"), 0);
    EXPECT_EQ(out(), std::string(c.verdict) + "\n");
}

const char kEqual[] = "equal: all 2880 sectors hold the set's image (the volume ID aside)";

INSTANTIATE_TEST_SUITE_P(
    Rows, VerifyChanges,
    ::testing::Values(
        Change{"same", {}, 0, 0, {}, kEqual},
        // A run keeps the target's volume ID: bytes 39 to 42 are not
        // compared, the bytes around them are.
        Change{"volume_id", {{{nullptr, 0}, 39}, {{nullptr, 0}, 40}, {{nullptr, 0}, 41}, {{nullptr, 0}, 42}}, 0, 0, {}, kEqual},
        Change{"beside_the_volume_id", {{{nullptr, 0}, 38}, {{nullptr, 0}, 43}}, 0, 1,
               {{{nullptr, 0}, 1, "differs", "boot sector"}}, "differs: 1 of 2880 sectors differs; no file hit"},
        Change{"fat_and_root", {{{nullptr, 1}, 9}, {{nullptr, 10}, 9}, {{nullptr, 19}, 0}}, 0, 1,
               {{{nullptr, 1}, 1, "differs", "FAT 1"}, {{nullptr, 10}, 1, "differs", "FAT 2"},
                {{nullptr, 19}, 1, "differs", "root directory"}},
               "differs: 3 of 2880 sectors differ; no file hit"},
        Change{"file_sectors", {{{"NOISE.BIN", 0}, 0}, {{"NOISE.BIN", 3}, 511}, {{"データ ファイル.txt", 0}, 3}}, 0, 1,
               {{{"NOISE.BIN", 0}, 1, "differs", "NOISE.BIN"}, {{"NOISE.BIN", 3}, 1, "differs", "NOISE.BIN"},
                {{"データ ファイル.txt", 0}, 1, "differs", "データ ファイル.txt"}},
               "differs: 3 of 2880 sectors differ; 2 files hit"},
        Change{"free_space", {{{nullptr, 2879}, 0}}, 0, 1, {{{nullptr, 2879}, 1, "differs", "free space"}},
               "differs: 1 of 2880 sectors differs; no file hit"},
        // Cut inside track 79.1's sector 9: it and the rest lie beyond the end.
        Change{"cut_short", {}, -(9 * 512 + 412), 1, {{{nullptr, 2870}, 10, "unreadable", "free space"}},
               "unreadable: 10 of 2880 sectors cannot be read, the others equal; no file hit"},
        // Longer than the image: what is beyond it is not compared (a note says so).
        Change{"longer", {}, 1024, 0, {}, kEqual}),
    [](const ::testing::TestParamInfo<Change>& i) { return std::string(i.param.name); });

TEST_F(Verify, TheTextReportNamesRunsAndFilesHit) {
    changed_copy("copy.img", {first_sector["NOISE.BIN"], first_sector["NOISE.BIN"] + 1, first_sector["NOISE.BIN"] + 2});
    EXPECT_EQ(diskpack("verify " + kSet + " copy.img"), 1) << err();
    const uint32_t s = first_sector["NOISE.BIN"];
    const std::string line = "  differs    " + std::to_string(s) + "-" + std::to_string(s + 2);
    EXPECT_TRUE(has(out(), "differing and unreadable sectors (LBA, c.h.s):\n" + line)) << out();
    EXPECT_TRUE(has(out(), "files hit (FAT12):\n  NOISE.BIN (3 of 391 sectors differ)\n")) << out();
    EXPECT_TRUE(has(out(), "checked:  160 of 160 tracks, 2880 of 2880 sectors: 2877 equal, 3 differ, 0 cannot be read\n"))
        << out();
    // Cut short: the reason, once the report has named the target.
    ASSERT_TRUE(write_bytes(dir + "/cut.img", Bytes(raw.begin(), raw.begin() + 2879 * 512)));
    EXPECT_EQ(diskpack("verify " + kSet + " cut.img"), 1) << err();
    EXPECT_TRUE(has(out(), "  unreadable 2879        79.1.18           free space (beyond the end of the target, which "
                           "holds 1474048 bytes)\n"))
        << out();
    Bytes longer = raw;
    longer.resize(raw.size() + 512);
    ASSERT_TRUE(write_bytes(dir + "/long.img", longer));
    EXPECT_EQ(diskpack("verify " + kSet + " long.img"), 0) << err();
    EXPECT_TRUE(has(out(), "note:     the target holds 1475072 bytes, 512 more than the set's image: they are not compared\n"))
        << out();
}

// A set whose own FAT cuts NOISE.BIN's chain at its first cluster: the
// file is as the set has it on a diskette equal to the set's image, so a
// check names it hit only by a sector of it that differs.
TEST_F(Verify, AFileTheSetsFatCutsShortIsHitOnlyByItsSectors) {
    Bytes cut = raw;
    const uint32_t cluster = first_sector["NOISE.BIN"] - 33 + 2;
    for (uint32_t fat : {1u, 10u}) {  // FAT12: 12 bits at cluster * 1.5 of each copy
        uint8_t* e = &cut[size_t{fat} * 512 + cluster * 3 / 2];
        if (cluster % 2 == 0) {
            e[0] = 0xFF;
            e[1] |= 0x0F;
        } else {
            e[0] |= 0xF0;
            e[1] = 0xFF;
        }
    }
    ASSERT_TRUE(write_bytes(dir + "/cut.img", cut));
    ASSERT_EQ(diskpack("create cut.img CUT"), 0) << err();
    ASSERT_TRUE(write_bytes(dir + "/same.img", cut));
    Bytes boot = cut;
    boot[38] ^= 0x5A;
    ASSERT_TRUE(write_bytes(dir + "/boot.img", boot));
    Bytes named = boot;
    named[size_t{first_sector[kLongName]} * 512] ^= 0x5A;
    ASSERT_TRUE(write_bytes(dir + "/name.img", named));
    struct Row {
        const char* target;
        int exit_code;
        const char* verdict;
        const char* files;  // the files_hit paths of the JSON
    };
    for (const Row& r : {Row{"same.img", 0, kEqual, "[]"},
                         Row{"boot.img", 1, "differs: 1 of 2880 sectors differs; no file hit", "[]"},
                         Row{"name.img", 1, "differs: 2 of 2880 sectors differ; 1 file hit", "[\"データ ファイル.txt\"]"}}) {
        SCOPED_TRACE(r.target);
        EXPECT_EQ(diskpack(std::string("verify CUT ") + r.target), r.exit_code) << err();
        EXPECT_EQ(verdict(), r.verdict) << out();
        EXPECT_FALSE(has(out(), "NOISE.BIN")) << out();
        EXPECT_EQ(diskpack_json(std::string("verify --json CUT ") + r.target, "verify"), r.exit_code);
        ASSERT_EQ(sh("jq -c '[.fat.files_hit[]?.path]' .json"), 0);
        EXPECT_EQ(out(), std::string(r.files) + "\n");
    }
}

// ---- Refused and failed ------------------------------------------------------

// Another format is refused, both named, having read the boot sector alone,
// and the target is never opened for writing.
TEST_F(Verify, AnotherFormatIsRefusedNamingBothFromItsBootSectorAlone) {
    ASSERT_EQ(diskpack("blank --format 720 t720.img"), 0) << err();
    ASSERT_EQ(sh("head -c 1474560 /dev/zero > zeros.img"), 0);
    struct Row {
        const char* target;
        const char* why;
        const char* words;  // the target's format in the JSON
    };
    for (const Row& r : {Row{"t720.img", "t720.img: a 720 KB diskette (80 x 2 x 9); the set needs 1.44 MB", "\"720 KB, 80 × 2 × 9 × 512\""},
                         Row{"zeros.img", "zeros.img: not formatted (no boot sector): make one with diskpack blank SET "
                                          "FILE or format it", "null"}}) {
        SCOPED_TRACE(r.target);
        EXPECT_EQ(diskpack("verify " + kSet + " " + r.target), 1);
        EXPECT_EQ(out(), "");
        EXPECT_EQ(err(), std::string("diskpack: verify: ") + r.why + "\n");
        EXPECT_EQ(diskpack_json("verify --json " + kSet + " " + r.target, "verify"), 1);
        ASSERT_EQ(sh("jq -c '[.result, .problem.code, .format.target, .tracks, .bad_sectors]' .json"), 0);
        EXPECT_EQ(out(), std::string("[\"refused\",\"wrong_format\",") + r.words + ",null,[]]\n");
    }
    if (sh("strace -o /dev/null true") != 0) GTEST_SKIP() << "strace cannot trace here (no ptrace)";
    ASSERT_EQ(sh("LC_ALL=C strace -qq -e trace=openat,pread64,read -o trace.txt " DISKPACK_BIN " verify " + kSet +
                 " t720.img; grep -A1000 'openat.*t720.img' trace.txt | grep -v '^---'"),
              0);
    const std::string trace = out();
    EXPECT_TRUE(has(trace, "\"t720.img\", O_RDONLY")) << trace;
    EXPECT_FALSE(has(trace, "O_RDWR")) << trace;
    // The boot sector is read (else the loop below would pass on nothing),
    // and nothing past it.
    EXPECT_TRUE(has(trace, "pread64(")) << trace;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);)
        if (has(line, "pread64(")) {
            EXPECT_TRUE(has(line, ", 512, 0) = 512")) << line;
        }
}

TEST_F(Verify, AReadOnlyTargetIsReadAndLeftAsItWas) {
    ASSERT_EQ(sh("cp disk.img ro.img && chmod 0444 ro.img && cp ro.img before.img"), 0);
    EXPECT_EQ(diskpack("verify " + kSet + " ro.img"), 0) << err();
    EXPECT_EQ(sh("cmp ro.img before.img && stat -c %a ro.img"), 0);
    EXPECT_EQ(out(), "444\n");
}

TEST_F(Verify, WhatCannotBeCheckedSaysWhy) {
    ASSERT_EQ(sh("mkdir folder && cp -r セット damaged && head -c 64 /dev/zero | tr '\\000' '\\245' | "
                 "dd of=damaged/MKDISK bs=1 seek=$(( $(stat -c %s damaged/MKDISK) - 3000 )) conv=notrunc 2>/dev/null"),
              0);
    struct Row {
        std::string args;
        std::string err;
        const char* code;
    };
    for (const Row& r : {Row{kSet + " absent.img", "diskpack: verify: absent.img: cannot open: No such file or directory\n",
                             "target_failed"},
                         Row{kSet + " folder", "diskpack: verify: folder: cannot open: is a directory\n", "target_failed"},
                         Row{"disk.img disk.img", "diskpack: verify: disk.img: not a diskregen data set", "not_a_set"},
                         Row{"damaged/MKDISK disk.img", "diskpack: verify: damaged/MKDISK: ", nullptr}}) {
        SCOPED_TRACE(r.args);
        EXPECT_EQ(diskpack("verify " + r.args), 1);
        EXPECT_EQ(out(), "");
        EXPECT_TRUE(err().starts_with(r.err)) << err();
        EXPECT_EQ(diskpack_json("verify --json " + r.args, "verify"), 1);
        ASSERT_EQ(sh("jq -r .result .json"), 0);
        EXPECT_EQ(out(), "failed\n");
        if (r.code == nullptr) continue;
        ASSERT_EQ(sh("jq -r .problem.code .json"), 0);
        EXPECT_EQ(out(), std::string(r.code) + "\n");
    }
    for (const char* args : {"", "MKDISK", "a b c", "--frob a b"}) {
        EXPECT_EQ(diskpack(std::string("verify ") + args), 2) << args;
        EXPECT_TRUE(has(err(), "Try 'diskpack verify --help'")) << err();
    }
}

// ---- Progress and Ctrl-C --------------------------------------------------------

TEST_F(Verify, ProgressOnATerminalAloneOnStandardError) {
    EXPECT_EQ(diskpack("verify " + kSet + " disk.img 2>&1 >/dev/null | cat"), 0);
    EXPECT_EQ(out(), "");
    if (sh("command -v script") != 0) GTEST_SKIP() << "no script(1) to give the command a terminal";
    // script gives it a terminal on all three; standard output goes to a file.
    ASSERT_EQ(sh("LC_ALL=C DISKREGEN_LANG=en script -qec '" DISKPACK_BIN " verify " + kSet +
                 " disk.img > report.txt' /dev/null > tty.txt"),
              0)
        << err();
    std::string tty = read_text(dir + "/tty.txt");
    EXPECT_TRUE(tty.starts_with("diskpack: verify: 0 of 160 tracks read\r")) << tty;
    EXPECT_TRUE(has(tty, "\rdiskpack: verify: 80 of 160 tracks read\r")) << tty;
    EXPECT_TRUE(tty.ends_with("\rdiskpack: verify: 160 of 160 tracks read\r" + std::string(40, ' ') + "\r")) << tty;
    EXPECT_TRUE(has(read_text(dir + "/report.txt"), "verdict:  equal")) << read_text(dir + "/report.txt");
    // In Japanese on a UTF-8 terminal, blanked by the columns it took, two
    // for each Japanese character; the report stays English.
    ASSERT_EQ(sh("LC_ALL=C.UTF-8 DISKREGEN_LANG=ja script -qec '" DISKPACK_BIN " verify " + kSet +
                 " disk.img > report.txt' /dev/null > tty.txt"),
              0)
        << err();
    tty = read_text(dir + "/tty.txt");
    const std::string line = "diskpack: verify: 160 トラック中 160 トラックを読み込みました";
    EXPECT_TRUE(tty.ends_with("\r" + line + "\r" + std::string(61, ' ') + "\r")) << tty;
    EXPECT_TRUE(has(read_text(dir + "/report.txt"), "verdict:  equal")) << read_text(dir + "/report.txt");
}

TEST_F(Verify, CtrlCEndsItWithWhatWasChecked) {
    changed_copy("copy.img", {5, 2000});
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0 || !freopen("report.txt", "w", stdout)) _exit(127);
            setenv("DISKPACK_TEST_PAUSE", "verify-track", 1);
            setenv("LC_ALL", "C", 1);
            if (json)
                execl(DISKPACK_HOOKS_BIN, "diskpack", "verify", "--json", kSet.c_str(), "copy.img", nullptr);
            else
                execl(DISKPACK_HOOKS_BIN, "diskpack", "verify", kSet.c_str(), "copy.img", nullptr);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status)) << "verify never reached its first track";
        kill(pid, SIGINT);
        kill(pid, SIGCONT);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130);
        const std::string report = read_text(dir + "/report.txt");
        const std::string verdict = "interrupted after 1 of 160 tracks: 18 sectors checked, 1 differs, 0 cannot be read";
        if (!json) {
            EXPECT_TRUE(has(report, "verdict:  " + verdict + "\n")) << report;
            EXPECT_TRUE(has(report, "  differs    5           0.0.6             FAT 1\n")) << report;
            continue;
        }
        ASSERT_TRUE(write_bytes(dir + "/.json", Bytes(report.begin(), report.end())));
        ASSERT_EQ(sh("jq -c '[.result, .verdict, .tracks, .sectors.checked, [.bad_sectors[].lba]]' .json"), 0) << report;
        EXPECT_EQ(out(), "[\"interrupted\",\"" + verdict + "\",{\"total\":160,\"checked\":1},18,[5]]\n");
    }
}

}  // namespace
