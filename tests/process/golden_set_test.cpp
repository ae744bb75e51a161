// The frozen sets of tests/data (made once by diskpack, see its README) read
// by the program and by diskpack as a user runs them.  Every expectation is
// a literal written down when the sets were made, so a reader that changes
// what it reads fails here, however its writer changes along with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/diskpack_dir.h"
#include "support/rows.h"
#include "support/set_fixture.h"
#include "support/test_data.h"

namespace {

// The 160 KB FAT image both sets carry, and the same image as the program
// writes it onto a target whose volume ID is 0x0BADF00D (which it keeps).
const char kImageSha256[] = "bcea6cd7a7b661dcf866921e7d654647e4f7956fb2f529cfb8fde374834e0604";
const char kRegeneratedSha256[] = "61ee38e1e8065822f0b7260bceb3a2ba92d86615ea29c9e173f7119b44901730";
const char kMakeTarget[] = "mformat -C -f 160 -N 0BADF00D -i target.img ::";

const char kTinyInfo[] =
    "set:          TINY\n"
    "files:        1\n"
    "   1  TINY                                          2613 bytes  (data 2555, script 32)\n"
    "set time:     1700000000 (2023-11-14 22:13:20 UTC)\n"
    "key:          0x1234\n"
    "blocks:       11\n"
    "diskette:     160 KB, 40 x 1 x 8 x 512\n"
    // The volume as mformat made it (-N 1A2B3C4D -v TINY), and the image's
    // digests: its SHA-256 is kImageSha256.
    "volume:       FAT12, label \"TINY\", serial 1A2B-3C4D\n"
    "image crc32:  e08f3ecb\n"
    "image md5:    d59845b9077026f41f5c68daffbd2c7c\n"
    "image sha1:   9b41079cb49ab84fc3e1474bf7815868ab31b44a\n"
    "image sha256: bcea6cd7a7b661dcf866921e7d654647e4f7956fb2f529cfb8fde374834e0604\n"
    "parameter block (a target must match every field but the reserved sectors):\n"
    "  bytes per sector     512\n"
    "  sectors per cluster  1\n"
    "  reserved sectors     1\n"
    "  FATs                 2\n"
    "  root entries         64\n"
    "  total sectors        320\n"
    "  media descriptor     0xFE\n"
    "  sectors per FAT      1\n"
    "  sectors per track    8\n"
    "  heads                1\n"
    "target:       mformat -C -i TARGET -t 40 -h 1 -s 8 -c 1 -r 4 -L 1 -M 512 -m 0xFE ::\n"
    "compression:  163840 image bytes stored in 2555 bytes (64.13 : 1)\n"
    "script:       32 bytes, 0 PAUSE lines\n"
    "  PROLOG Golden set\n"
    "  EPILOG Done\n";

const char kThreeInfoHead[] =
    "set:          THREE\n"
    "files:        3\n"
    "   1  THREE                                         1050 bytes  (data 1024, script 0)\n"
    "   2  THREE1.DAT                                    1046 bytes  (data 1024, script 0)\n"
    "   3  THREE2.DAT                                     529 bytes  (data 507, script 0)\n"
    "set time:     1700000000 (2023-11-14 22:13:20 UTC)\n"
    "key:          0xBEEF\n"
    "blocks:       11\n"
    "diskette:     160 KB, 40 x 1 x 8 x 512\n";

const std::vector<const char*> kTinyFiles = {"TINY"};
const std::vector<const char*> kThreeFiles = {"THREE", "THREE1.DAT", "THREE2.DAT"};

struct GoldenDir : DiskpackDirTest {
    // Copies files of tests/data (damaged/ ones too) into dir under to.
    void copy(const std::string& from, const std::string& to) {
        ASSERT_EQ(sh("cp '" DISKREGEN_TEST_DATA "/" + from + "' '" + to + "'"), 0) << err();
    }
    void copy_set(const std::vector<const char*>& files) {
        for (const char* f : files) copy(f, f);
    }
    std::string sha256(const std::string& name) {
        EXPECT_EQ(sh("sha256sum " + name), 0) << err();
        return out().substr(0, 64);
    }
    // The program's own run of the set whose file 1 is program onto
    // target.img, in English, answering yes throughout.
    int run(const std::string& program, const std::string& options = "") {
        return sh("LC_ALL=C DISKREGEN_LANG=en DISKREGEN_DRIVE_A=target.img " DISKPACK_BIN " run " + options + program +
                      " a:",
                  "y\ny\n\ny\n");
    }
};

struct Golden {
    const char* name;
    const char* program;
    const std::vector<const char*>* files;
    const char* info;  // the whole report, or its head
    bool whole_info;   // info is the whole report
    const char* shown;  // a line of the run, from the set's script when it has one
};
const Golden kGolden[] = {
    {"one file", "TINY", &kTinyFiles, kTinyInfo, true, "Golden set\n"},
    {"three files", "THREE", &kThreeFiles, kThreeInfoHead, false, "The diskette has been created."},
};

struct GoldenSet : GoldenDir, ::testing::WithParamInterface<Golden> {};

TEST_P(GoldenSet, InfoReportsTheSetAsMade) {
    const Golden& g = GetParam();
    copy_set(*g.files);
    ASSERT_EQ(diskpack(std::string("info ") + g.program), 0) << err();
    if (g.whole_info)
        EXPECT_EQ(out(), g.info);
    else
        EXPECT_EQ(out().substr(0, strlen(g.info)), g.info);
    EXPECT_EQ(err(), "");
}

TEST_P(GoldenSet, ExtractGivesTheImage) {
    const Golden& g = GetParam();
    copy_set(*g.files);
    ASSERT_EQ(diskpack(std::string("extract ") + g.program + " copy.img"), 0) << err();
    EXPECT_EQ(sha256("copy.img"), kImageSha256);
}

TEST_P(GoldenSet, TheProgramRegeneratesTheDiskette) {
    const Golden& g = GetParam();
    copy_set(*g.files);
    ASSERT_EQ(sh(kMakeTarget), 0) << err();
    EXPECT_EQ(run(g.program), 0) << out() << err();
    EXPECT_NE(out().find(g.shown), std::string::npos) << out();
    EXPECT_EQ(err(), "");
    EXPECT_EQ(sha256("target.img"), kRegeneratedSha256);
}

INSTANTIATE_TEST_SUITE_P(Sets, GoldenSet, ::testing::ValuesIn(kGolden), RowName());

// One damaged copy of tests/data/damaged in place of its file, or a file
// left out.  DIR/ in a text stands for the directory of the set.
struct DamagedCopy {
    const char* name;
    const char* program;
    const std::vector<const char*>* files;
    const char* copy;      // damaged/COPY replaces the file its name ends in
    const char* left_out;  // a file of the set not copied
    const char* reason;    // diskpack's, behind "diskpack: info: "
    const char* stop;      // the program's stop line
    const char* cause;     // the program's line on standard error, which info's reason ends in; or null
};
const DamagedCopy kDamagedCopies[] = {
    {"block crc", "TINY", &kTinyFiles, "block-crc.TINY", nullptr,
     "DIR/TINY: a CRC error occurred (block 1, before offset 497: its CRC-32 differs (stored 0xD83C593F, computed "
     "0xD93C593F))",
     "TINY: a CRC error occurred",
     "DIR/TINY: block 1, before offset 497: its CRC-32 differs (stored 0xD83C593F, computed 0xD93C593F)"},
    {"file crc", "THREE", &kThreeFiles, "file-crc.THREE1.DAT", nullptr,
     "DIR/THREE1.DAT: a CRC error occurred (the CRC-32 of its header, sections and trailer differs (stored "
     "0xA02E78C1, computed 0x76AF3EA8))", "THREE: a CRC error occurred",
     "DIR/THREE1.DAT: the CRC-32 of its header, sections and trailer differs (stored 0xA02E78C1, computed 0x76AF3EA8)"},
    {"truncated", "THREE", &kThreeFiles, "truncated.THREE2.DAT", nullptr,
     "DIR/THREE2.DAT: a file input/output error occurred (264 bytes, and its trailer is not at its end: the file "
     "was cut or extended)",
     "THREE: a file input/output error occurred",
     "DIR/THREE2.DAT: 264 bytes, and its trailer is not at its end: the file was cut or extended"},
    {"wrong file count", "THREE", &kThreeFiles, "wrong-file-count.THREE1.DAT", nullptr,
     "file DIR/THREE1.DAT is not valid (belongs to a set of 2 files, this set has 3)",
     "THREE: file DIR/THREE1.DAT is not valid", "DIR/THREE1.DAT: belongs to a set of 2 files, this set has 3"},
    {"missing companion", "THREE", &kThreeFiles, nullptr, "THREE2.DAT",
     "DIR/THREE2.DAT: this program needs THREE1.DAT THREE2.DAT in the same directory (missing: the set has 3 "
     "files, which must all lie beside the program; not there: THREE2.DAT)",
     "THREE: this program needs THREE1.DAT THREE2.DAT in the same directory",
     "DIR/THREE2.DAT: missing: the set has 3 files, which must all lie beside the program; not there: THREE2.DAT"},
};

struct DamagedGoldenSet : GoldenDir, ::testing::WithParamInterface<DamagedCopy> {
    // The program names the set's files by their full paths; diskpack as
    // the command line named the set (here by its bare name).
    std::string in_dir(const char* text) {
        std::string s = text;
        replace_all(s, "DIR/", dir + "/");
        return s;
    }
    std::string as_given(const char* text) {
        std::string s = text;
        replace_all(s, "DIR/", "");
        return s;
    }
    // The set with its damage in dir.
    void arrange(const DamagedCopy& d) {
        copy_set(*d.files);
        if (d.copy != nullptr) copy(std::string("damaged/") + d.copy, strchr(d.copy, '.') + 1);
        if (d.left_out != nullptr) {
            ASSERT_EQ(unlink((dir + "/" + d.left_out).c_str()), 0);
        }
    }
};

TEST_P(DamagedGoldenSet, InfoAndExtractNameTheFault) {
    const DamagedCopy& d = GetParam();
    arrange(d);
    EXPECT_EQ(diskpack(std::string("info ") + d.program), 1);
    EXPECT_EQ(err(), "diskpack: info: " + as_given(d.reason) + "\n");
    EXPECT_EQ(out(), "");
    EXPECT_EQ(diskpack(std::string("extract ") + d.program + " out.img"), 1);
    EXPECT_EQ(err(), "diskpack: extract: " + as_given(d.reason) + "\n");
    EXPECT_FALSE(exists("out.img"));
}

TEST_P(DamagedGoldenSet, TheProgramStopsWithItsMessageBeforeWriting) {
    const DamagedCopy& d = GetParam();
    arrange(d);
    ASSERT_EQ(sh(kMakeTarget), 0) << err();
    const std::vector<uint8_t> blank = read_bytes(dir + "/target.img");
    // The program's own checks, unaided.
    EXPECT_EQ(run(d.program, "--no-check "), 1);
    EXPECT_NE(out().find(in_dir(d.stop)), std::string::npos) << out();
    // The program and info name the same cause.
    if (d.cause != nullptr) {
        const std::string cause = in_dir(d.cause);
        EXPECT_NE(err().find(cause + "\n"), std::string::npos) << err();
        const std::string said = cause.substr(cause.find(": ") + 2), reason = d.reason;
        EXPECT_EQ(reason.substr(reason.size() - said.size() - 2), "(" + said + ")");
    }
    EXPECT_TRUE(read_bytes(dir + "/target.img") == blank);
    // diskpack's check of the whole set comes first, as info's, and the
    // program never starts.
    EXPECT_EQ(run(d.program), 1);
    EXPECT_EQ(err(), "diskpack: run: " + as_given(d.reason) + "\n");
    EXPECT_EQ(out(), "");
    EXPECT_TRUE(read_bytes(dir + "/target.img") == blank);
}

INSTANTIATE_TEST_SUITE_P(Faults, DamagedGoldenSet, ::testing::ValuesIn(kDamagedCopies), RowName());

}  // namespace
