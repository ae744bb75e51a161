// The companion tool as a user runs it, together with the program: sets made
// from FAT images regenerate into identical diskettes and unpack into the
// same images; damage is reported with its place; refusals write nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <cstring>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "console/catalogue.h"
#include "diskregen/records.h"
#include "data_file_writer.h"
#include "image_writer.h"
#include "support/diskpack_dir.h"
#include "support/languages.h"
#include "support/program_state.h"
#include "support/rows.h"
#include "support/set_fixture.h"
#include "support/shell.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

// mformat's options for each format of the table, and its name for blank.
struct Format {
    unsigned kb;
    const char* mformat;
    const char* name = nullptr;  // blank --format's name when not kb
    std::string blank_name() const { return name != nullptr ? name : std::to_string(kb); }
};
const Format kFormats[] = {
    {360, "-f 360"},
    {720, "-f 720"},
    {1200, "-f 1200"},
    {1440, "-f 1440"},
    {1680, "-t 80 -h 2 -s 21"},
    {160, "-f 160"},
    {180, "-f 180"},
    {320, "-f 320"},
    {1722, "-t 82 -h 2 -s 21"},
    {1680, "-t 80 -h 2 -s 21 -c 4 -r 1 -L 3 -m 0xF0", "dmf"},
    {2880, "-f 2880"},
};

struct DiskpackDir : DiskpackDirTest {
    // A FAT image of the format made by mformat, holding a text file and
    // data that does not compress.
    std::string source_image(const Format& f, size_t data_bytes = 60000) {
        std::string img = dir + "/source.img";
        std::string text;
        for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of the sample text\n";
        std::ofstream(dir + "/README.TXT") << text;
        Bytes data(data_bytes);
        uint32_t x = 12345;
        for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        write_bytes(dir + "/DATA.BIN", data);
        EXPECT_EQ(sh(std::string("mformat -C ") + f.mformat + " -i source.img :: && mcopy -i source.img README.TXT DATA.BIN ::"), 0)
            << err();
        return img;
    }
};

// Everything equal but the volume ID the target keeps.
void expect_equal_but_volume_id(const Bytes& a, const Bytes& b) {
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(regenerated(a, b) == b);
}

// Rows of the formats, named after blank --format's name for each.
struct FormatName {
    std::string operator()(const ::testing::TestParamInfo<Format>& info) const {
        return row_name("format " + info.param.blank_name());
    }
};

struct EveryFormat : DiskpackDir, ::testing::WithParamInterface<Format> {};

TEST_P(EveryFormat, RoundTrips) {
    const Format& f = GetParam();
    std::string source = source_image(f);
    // Two formats as one file, the others split over several.
    std::string split = (f.kb == 360 || f.kb == 1440 || f.kb == 160) ? "" : " --split 20k";
    ASSERT_EQ(diskpack("create source.img MKDISK --key 0x1234 --time 1700000000" + split), 0) << err();
    ASSERT_EQ(diskpack("info MKDISK"), 0) << err();
    EXPECT_NE(out().find("key:          0x1234"), std::string::npos) << out();

    ASSERT_EQ(diskpack("blank MKDISK target.img"), 0) << err();
    EXPECT_EQ(sh("LC_ALL=C DISKREGEN_DRIVE_A=target.img ./MKDISK a:", "y\ny\n\ny\n"), 0) << out() << err();
    expect_equal_but_volume_id(read_bytes(source), read_bytes(dir + "/target.img"));

    ASSERT_EQ(diskpack("extract MKDISK copy.img"), 0) << err();
    EXPECT_TRUE(read_bytes(source) == read_bytes(dir + "/copy.img"));
}

TEST_P(EveryFormat, HasABlankImageThatIsACleanFatVolume) {
    const Format& f = GetParam();
    ASSERT_EQ(diskpack("blank --force --format " + f.blank_name() + " blank.img"), 0) << err();
    EXPECT_EQ(read_bytes(dir + "/blank.img").size(), f.kb * 1024u);
    EXPECT_EQ(sh("fsck.fat -n blank.img"), 0) << out();
    EXPECT_EQ(sh("mdir -i blank.img ::"), 0) << err();
    // Same parameter block as the same format made by mformat.
    source_image(f);
    Bytes a = read_bytes(dir + "/blank.img"), b = read_bytes(dir + "/source.img");
    EXPECT_TRUE(Bytes(a.begin() + 11, a.begin() + 28) == Bytes(b.begin() + 11, b.begin() + 28));
}

INSTANTIATE_TEST_SUITE_P(Formats, EveryFormat, ::testing::ValuesIn(kFormats), FormatName());

TEST_F(DiskpackDir, TwoBlanksGetDifferentVolumeIds) {
    ASSERT_EQ(diskpack("blank --format 720 one.img"), 0);
    ASSERT_EQ(diskpack("blank --format 720 two.img"), 0);
    Bytes one = read_bytes(dir + "/one.img"), two = read_bytes(dir + "/two.img");
    EXPECT_FALSE(Bytes(one.begin() + 39, one.begin() + 43) == Bytes(two.begin() + 39, two.begin() + 43));
}

// A data stream put together from its parts by the writer: the key words,
// then each block of at most 16,384 image bytes framed by encode_block.  A
// test knows where each block lies without reading the stream back.
struct FramedStream {
    Bytes words;                // key word and reserved word
    std::vector<Bytes> blocks;  // each framed: length, code, CRC-32
    Bytes bytes() const {
        Bytes b = words;
        for (const Bytes& block : blocks) b.insert(b.end(), block.begin(), block.end());
        return b;
    }
};

FramedStream framed_stream(const Bytes& image_stream, uint16_t key) {
    FramedStream s{encode_data_stream({}, key), {}};
    for (size_t at = 0; at < image_stream.size(); at += kMaxBlockExpansion)
        s.blocks.push_back(encode_block(image_stream.data() + at,
                                        std::min<size_t>(kMaxBlockExpansion, image_stream.size() - at), key));
    return s;
}

// The faults of the stream, one mutation each of a valid one.
void corrupt_crc_of_block(FramedStream& s, size_t index) { s.blocks.at(index).back() ^= 1; }
void corrupt_crc_of_first_block(FramedStream& s) { corrupt_crc_of_block(s, 0); }
void append_block_with_wrong_crc(FramedStream& s) { s.blocks.push_back({1, 0, 0x42, 0xDE, 0xAD, 0xBE, 0xEF}); }

// A three-file set made in the test, so that one part can be damaged while
// the rest stays valid.
struct DiskpackDamagedSet : DiskpackDir {
    DataSetFiles set;
    Bytes stream;   // as stored in the set
    size_t blocks;  // framed in it
    void make(void (*mutate_stream)(FramedStream&) = nullptr) {
        std::string source = source_image(kFormats[1], 30000);
        Bytes raw = read_bytes(source), image_stream;
        std::string reason;
        ASSERT_TRUE(image_stream_from_raw(raw, &image_stream, &reason)) << reason;
        FramedStream framed = framed_stream(image_stream, 0x5A5A);
        if (mutate_stream != nullptr) mutate_stream(framed);
        stream = framed.bytes();
        blocks = framed.blocks.size();
        uint32_t share = static_cast<uint32_t>(stream.size() / 3 + 1);
        Bytes stub = {'M', 'Z', 0x90, 0};
        ASSERT_TRUE(write_data_set(dir + "/MKDISK", stub, {}, stream, share, 1700000000, &set, &reason)) << reason;
        ASSERT_EQ(set.paths.size(), 3u);
    }
};

// The faults of the files of a valid set, one mutation each.
void corrupt_byte_of_file_2(DiskpackDamagedSet& s) {
    Bytes b = s.set.contents[1];
    b[b.size() / 2] ^= 0x40;
    write_bytes(s.set.paths[1], b);
}
void remove_file_3(DiskpackDamagedSet& s) { unlink(s.set.paths[2].c_str()); }
void truncate_file_3(DiskpackDamagedSet& s) {
    Bytes b = s.set.contents[2];
    b.resize(b.size() / 2);
    write_bytes(s.set.paths[2], b);
}
// File 2 as a copy that never got its bytes: zeros, of its own size.
void zero_file_2(DiskpackDamagedSet& s) { write_bytes(s.set.paths[1], Bytes(s.set.contents[1].size(), 0)); }
// File 3 cut inside its trailer.
void cut_file_3_to_5_bytes(DiskpackDamagedSet& s) {
    write_bytes(s.set.paths[2], Bytes(s.set.contents[2].begin(), s.set.contents[2].begin() + 5));
}
// File 2 made again, valid in itself, but as one of a set of two.
void remake_file_2_for_a_set_of_two(DiskpackDamagedSet& s) {
    write_bytes(s.set.paths[1], make_data_file({}, 2, 2, 1700000000, {}, data_section(s.set.contents[1])));
}

// One kind of damage: a mutation of the stream before the set is written,
// or of a file of the set afterwards.
struct Damage {
    const char* name;
    void (*mutate_stream)(FramedStream&);
    void (*mutate_set)(DiskpackDamagedSet&);
    const char* file;    // the file the reason names
    MessageId id;        // the fault, in the program's English text
    const char* arg;     // its argument; null: the path of file
    const char* detail;  // what diskpack adds
};
const Damage kDamages[] = {
    {"file crc", nullptr, corrupt_byte_of_file_2, "MKDISK1.DAT", MSG_CRC_ERROR, "",
     "(the CRC-32 of its header, sections and trailer differs (stored 0x"},
    {"block crc", corrupt_crc_of_first_block, nullptr, "MKDISK", MSG_CRC_ERROR, "",
     "(block 1, before offset "},
    {"block crc behind the image", append_block_with_wrong_crc, nullptr, "MKDISK2.DAT", MSG_CRC_ERROR, "",
     ": its CRC-32 differs (stored 0xEFBEADDE, computed 0x"},
    {"missing companion", nullptr, remove_file_3, "MKDISK2.DAT", MSG_NEED_IN_DIRECTORY, " MKDISK1.DAT MKDISK2.DAT",
     "(missing: the set has 3 files, which must all lie beside the program; not there: MKDISK2.DAT)"},
    {"truncated", nullptr, truncate_file_3, "MKDISK2.DAT", MSG_FILE_IO_ERROR, "", " bytes, and its trailer is not at its end: the file was cut or extended"},
    {"cut inside its trailer", nullptr, cut_file_3_to_5_bytes, "MKDISK2.DAT", MSG_FILE_IO_ERROR, "",
     "(5 bytes, too short for its 12-byte trailer)"},
    {"zero bytes", nullptr, zero_file_2, "MKDISK1.DAT", MSG_FILE_INVALID, nullptr, "(holds only zero bytes)"},
    {"wrong file count", nullptr, remake_file_2_for_a_set_of_two, "MKDISK1.DAT", MSG_FILE_INVALID, nullptr,
     "(belongs to a set of 2 files, this set has 3)"},
};

struct InfoNamesTheDamage : DiskpackDamagedSet, ::testing::WithParamInterface<Damage> {};

TEST_P(InfoNamesTheDamage, WithItsFileAndReason) {
    const Damage& c = GetParam();
    make(c.mutate_stream);
    ASSERT_EQ(diskpack("info MKDISK"), c.mutate_set != nullptr ? 0 : 1) << err();
    if (c.mutate_set != nullptr) c.mutate_set(*this);
    EXPECT_EQ(diskpack("info MKDISK"), 1);
    // The files named as the command line named the set: here by its bare name.
    std::string reason = program_english(c.id, c.arg != nullptr ? c.arg : c.file);
    EXPECT_NE(err().find(c.file), std::string::npos) << err();
    EXPECT_NE(err().find(reason), std::string::npos) << err();
    EXPECT_NE(err().find(c.detail), std::string::npos) << err();
    EXPECT_EQ(line_count(err()), 1) << err();
    EXPECT_EQ(out(), "") << "the program's readers run silent";
    // Both reports follow their schema, and info's names the file.
    EXPECT_EQ(diskpack_json("info --json MKDISK", "info"), 1);
    const int number = strlen(c.file) == strlen("MKDISK") ? 1 : c.file[6] - '0' + 1;
    EXPECT_NE(out().find("\"file\": " + std::to_string(number) + ","), std::string::npos) << out();
    diskpack_json("info --salvage --json MKDISK", "salvage");
    EXPECT_EQ(diskpack("extract MKDISK out.img"), 1);
    EXPECT_EQ(access((dir + "/out.img").c_str(), F_OK), -1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, InfoNamesTheDamage, ::testing::ValuesIn(kDamages), RowName());

// blank needs the format alone, which stands in the first block: it decodes
// no more than the first decode buffer, so a damaged fifth block (one the
// other four buffers would hold) does not stop it.
TEST_F(DiskpackDir, BlankStopsOnceItHasTheFormat) {
    Bytes raw = read_bytes(source_image(kFormats[1], 30000)), image_stream;
    std::string reason;
    ASSERT_TRUE(image_stream_from_raw(raw, &image_stream, &reason)) << reason;
    FramedStream framed = framed_stream(image_stream, 0x5A5A);
    corrupt_crc_of_block(framed, 4);
    DataSetFiles set;
    ASSERT_TRUE(write_data_set(dir + "/MKDISK", {'M', 'Z', 0x90, 0}, {}, framed.bytes(), 0, 1700000000, &set, &reason))
        << reason;
    ASSERT_EQ(diskpack("info MKDISK"), 1);
    EXPECT_NE(err().find(program_english(MSG_CRC_ERROR) + " (block 5, before offset "), std::string::npos) << err();
    EXPECT_EQ(diskpack("blank MKDISK target.img"), 0) << err();
    EXPECT_EQ(read_bytes(dir + "/target.img").size(), 720u * 1024u);
}

TEST_F(DiskpackDamagedSet, InfoCountsEveryBlockOfTheStream) {
    make();
    ASSERT_EQ(diskpack("info MKDISK"), 0) << err();
    EXPECT_NE(out().find("blocks:       " + std::to_string(blocks) + "\n"), std::string::npos) << out();
    EXPECT_NE(out().find("image bytes stored in " + std::to_string(stream.size()) + " bytes"), std::string::npos)
        << out();
}

TEST_F(DiskpackDir, RefusalsWriteNothing) {
    source_image(kFormats[3], 200000);
    ASSERT_EQ(sh("cp source.img odd.img && printf x >> odd.img && cp source.img wide.img && "
                 "printf '\\050' | dd of=wide.img bs=1 seek=24 conv=notrunc status=none"), 0);
    std::string long_line = "PROLOG " + std::string(250, 'a');
    std::ofstream(dir + "/long.txt") << "PROLOG fine\n" << long_line << "\n";
    struct Case {
        const char* args;
        const char* reason;
    };
    const Case cases[] = {
        {"create source.img TOOLONGNAME", "TOOLONGNAME"},
        {"create source.img DISKGENX", "DISKGENX"},
        {"create source.img DISKGEN8 --split 64k", "DISKGEN8"},
        {"create source.img MKDISK --split 10k", "MKDISK"},
        {"create odd.img MKDISK", "odd.img"},
        {"create wide.img MKDISK", "wide.img"},  // 40 sectors a track: too long a track
        {"create missing.img MKDISK", "missing.img"},
        {"create source.img MKDISK --script long.txt", "line 2"},
        {"create source.img MKDISK --stub nostub", "nostub"},
    };
    std::set<std::string> before = listing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(diskpack(c.args), 1);
        EXPECT_NE(err().find(c.reason), std::string::npos) << err();
        EXPECT_EQ(line_count(err()), 1) << err();
        EXPECT_EQ(listing(), before);
    }
}

// The program reads a piece of the stream (a block's length, stored bytes,
// CRC-32) across one file border at most: a split that lays a piece across
// three files is refused with the least split that works, found by trying
// them (not the bound above which every split works), and the splits it
// names give sets the program regenerates.
TEST_F(DiskpackDir, SplitNeverLaysABlockAcrossThreeFiles) {
    // Noise blocks store nearly 16 KiB each: a split below that but above
    // a tenth of the stream cuts them into three.
    std::string source = source_image(kFormats[1]);
    ASSERT_EQ(diskpack("create source.img PROBE --split 8000 --time 1700000000"), 1);
    EXPECT_NE(err().find("--split 8000 lays block "), std::string::npos) << err();
    EXPECT_EQ(line_count(err()), 1) << err();
    auto number_after = [&](const std::string& said) -> unsigned {
        size_t at = err().find(said);
        return at == std::string::npos ? 0 : static_cast<unsigned>(std::stoul(err().substr(at + said.size())));
    };
    const unsigned least = number_after("the least split that works is ");
    const unsigned bound = number_after("every split of ");
    ASSERT_GT(least, 8000u) << err();
    ASSERT_LE(least, bound) << err();
    ASSERT_LE(bound, kMaxBlockLength - 1);
    EXPECT_EQ(sh("ls PROBE*"), 2);

    // Every split below the least is refused (too many files, or a piece
    // across three); a few of them, from far below it up to just below it.
    for (unsigned split : {8000u, (8000u + least) / 2, least - 1}) {
        SCOPED_TRACE("--split " + std::to_string(split));
        EXPECT_EQ(diskpack("create source.img PROBE --time 1700000000 --split " + std::to_string(split)), 1);
        EXPECT_EQ(sh("ls PROBE*"), 2);
    }
    for (unsigned split : {least, bound, bound + 1, kMaxBlockLength + 6}) {
        SCOPED_TRACE("--split " + std::to_string(split));
        ASSERT_EQ(sh("rm -f MKDISK* target.img"), 0);
        ASSERT_EQ(diskpack("create source.img MKDISK --time 1700000000 --split " + std::to_string(split)), 0) << err();
        ASSERT_EQ(sh("test -e MKDISK2.DAT"), 0) << "not split over three files or more";
        ASSERT_EQ(diskpack("blank MKDISK target.img"), 0) << err();
        EXPECT_EQ(sh("LC_ALL=C DISKREGEN_DRIVE_A=target.img ./MKDISK a:", "y\ny\n\ny\n"), 0) << out() << err();
        expect_equal_but_volume_id(read_bytes(source), read_bytes(dir + "/target.img"));
    }
}

// Sets of one time and one key are told apart by nothing in their files: a
// file of one beside the others of the other passes every check, and only
// the block across the border fails, which info and the program both name
// in both files, with the same number and CRC values.
TEST_F(DiskpackDir, MixedSetsNameTheBlockAcrossTheBorderInBothFiles) {
    source_image(kFormats[1]);
    ASSERT_EQ(sh("mkdir a b && cp source.img a/ && echo other > DATA.BIN && mcopy -o -i source.img DATA.BIN ::"), 0)
        << err();
    ASSERT_EQ(diskpack("create --time 1700000000 --key 7 --split 20k a/source.img a/MKDISK"), 0) << err();
    ASSERT_EQ(diskpack("create --time 1700000000 --key 7 --split 20k source.img b/MKDISK"), 0) << err();
    ASSERT_EQ(sh("cp b/MKDISK1.DAT a/MKDISK1.DAT"), 0);
    EXPECT_EQ(diskpack("info a/MKDISK"), 1);
    const std::string reason = err();
    EXPECT_TRUE(has(reason, "diskpack: info: a/MKDISK: a CRC error occurred (block ")) << reason;
    EXPECT_TRUE(has(reason, " on into a/MKDISK1.DAT up to offset ")) << reason;
    EXPECT_TRUE(has(reason, "one of the two files is damaged or from another set)")) << reason;
    ASSERT_EQ(diskpack("blank --format 720 target.img"), 0) << err();
    EXPECT_EQ(sh("cd a && LC_ALL=C DISKREGEN_LANG=en DISKREGEN_DRIVE_A=../target.img ./MKDISK a:", "y\ny\n\ny\n"), 1);
    // The program's cause, its paths absolute, is info's.
    std::string cause = err();
    replace_all(cause, dir + "/", "");
    const std::string block = reason.substr(reason.find("(block ") + 1);
    EXPECT_EQ(cause.substr(cause.find("block ")), block.substr(0, block.size() - 2) + "\n") << cause << reason;
}

// Giving both --time and --key is warned of; either alone is not.
TEST_F(DiskpackDir, TimeAndKeyTogetherAreWarnedOf) {
    source_image(kFormats[0]);
    const struct {
        const char* options;
        bool warned;
    } rows[] = {{"--time 1700000000 --key 7", true}, {"--time 1700000000", false}, {"--key 7", false}, {"", false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.options);
        ASSERT_EQ(diskpack(std::string("create -f source.img MKDISK ") + r.options), 0) << err();
        EXPECT_EQ(has(err(), "diskpack: create: warning: --time and --key both given: sets of different images "
                             "made with the same two can be mixed"),
                  r.warned)
            << err();
    }
}

TEST_F(DiskpackDir, ClosedStandardOutputNeverBecomesTheTarget) {
    std::string source = source_image(kFormats[0]);
    ASSERT_EQ(diskpack("create source.img MKDISK"), 0) << err();
    ASSERT_EQ(diskpack("blank MKDISK target.img"), 0) << err();
    EXPECT_EQ(sh("LC_ALL=C DISKREGEN_DRIVE_A=target.img " DISKPACK_BIN " run MKDISK a: /n >&-", "y\ny\n\ny\n"), 0)
        << err();
    expect_equal_but_volume_id(read_bytes(source), read_bytes(dir + "/target.img"));
}

TEST_F(DiskpackDir, FifoInputsAreRefusedWithoutWaiting) {
    source_image(kFormats[0]);
    ASSERT_EQ(sh("mkfifo script.fifo program.fifo image.fifo"), 0);
    struct Case {
        const char* args;
        const char* reason;
    };
    for (const Case& c : {Case{"create source.img MKDISK --script script.fifo", "script.fifo: not a regular file"},
                          Case{"create image.fifo MKDISK", "image.fifo: not a regular file"},
                          Case{"info program.fifo", "program.fifo: not a regular file"}}) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(sh("LC_ALL=C DISKREGEN_LANG=en timeout 20 " DISKPACK_BIN " " + std::string(c.args)), 1);
        EXPECT_NE(err().find(c.reason), std::string::npos) << err();
    }
}

TEST_F(DiskpackDir, UsageErrorsExitWithTwo) {
    const char* cases[] = {"", "frobnicate", "create source.img", "create a b --key 70000", "create a b --split 1x",
                           "blank --format 999 x.img", "info", "extract MKDISK", "info MKDISK --verbose"};
    for (const char* args : cases) {
        SCOPED_TRACE(args);
        EXPECT_EQ(diskpack(args), 2);
        EXPECT_FALSE(err().empty());
    }
    for (const char* cmd : {"", "create ", "info ", "extract ", "blank ", "run "}) {
        SCOPED_TRACE(cmd);
        EXPECT_EQ(diskpack(std::string(cmd) + "--help"), 0);
        EXPECT_NE(out().find("Usage: diskpack"), std::string::npos);
    }
}

TEST_F(DiskpackDir, RunRegeneratesASetWhoseProgramIsNotForThisHost) {
    std::string source = source_image(kFormats[2]);
    Bytes stub = {'M', 'Z'};
    stub.resize(2000, 0x90);
    write_bytes(dir + "/dos.exe", stub);
    std::ofstream(dir + "/script.txt") << "PROLOG まえがき\nEPILOG おわり\n";
    ASSERT_EQ(diskpack("create source.img INSTALL.EXE --stub dos.exe --split 30k --script script.txt"), 0) << err();
    EXPECT_EQ(access((dir + "/INSTALL.EXE").c_str(), X_OK), -1);  // the stub's mode: not executable
    ASSERT_EQ(diskpack("blank --format 1200 target.img"), 0);
    ASSERT_EQ(sh("LC_ALL=C.UTF-8 " DISKPACK_BIN " info INSTALL.EXE"), 0) << err();
    EXPECT_NE(out().find("1.2 MB, 80 × 2 × 15 × 512"), std::string::npos) << out();
    EXPECT_NE(out().find("  PROLOG まえがき\n  EPILOG おわり\n"), std::string::npos) << out();

    EXPECT_EQ(sh("LC_ALL=C.UTF-8 DISKREGEN_DRIVE_A=target.img " DISKPACK_BIN " run INSTALL.EXE a:", "y\ny\n\ny\n"), 0)
        << out() << err();
    EXPECT_NE(out().find("まえがき"), std::string::npos);
    EXPECT_NE(out().find("おわり"), std::string::npos);
    expect_equal_but_volume_id(read_bytes(source), read_bytes(dir + "/target.img"));

    // The program's own stops and exit codes: a No at the first question.
    EXPECT_EQ(sh("LC_ALL=C DISKREGEN_DRIVE_A=target.img " DISKPACK_BIN " run INSTALL.EXE a:", "n\n"), 1);
    // And its usage lines, named after PROGRAM.
    EXPECT_EQ(sh("LC_ALL=C " DISKPACK_BIN " run INSTALL.EXE"), 1);
    EXPECT_NE(out().find("INSTALL  target"), std::string::npos) << out();
}

TEST_F(DiskpackDir, ASetNamedInJapaneseRegeneratesAndListsItsNames) {
    // Names counted as DOS counts them, in CP932: テスト is 6 (9 bytes of
    // UTF-8 on the host), ディス12 is 8 and ends in a digit; ディスク is 8
    // without one, and ディスクです 12.
    std::string source = source_image(kFormats[2]);
    EXPECT_EQ(diskpack("create source.img ディスク"), 1);
    EXPECT_TRUE(has(err(), "\"ディスク\" has 8 characters (a Japanese character counts two) and does not end in a digit"))
        << err();
    EXPECT_EQ(diskpack("create source.img ディスクです"), 1);
    EXPECT_TRUE(has(err(), "longer than 8 characters (a Japanese character counts two)")) << err();
    EXPECT_EQ(diskpack("create --split 30k source.img ディス12"), 0) << err();
    EXPECT_TRUE(exists("ディス13.DAT") && exists("ディス14.DAT")) << err();

    std::ofstream(dir + "/script.txt") << "PROLOG テストのディスケットです\n";
    // The same name in UTF-8, and in CP932 as a Japanese system's archive
    // leaves it on Linux (テ is 83 65, ス 83 58, ト 83 67: second bytes that
    // upper-casing must leave alone).
    for (const std::string& name : {std::string("テスト"), std::string("\x83\x65\x83\x58\x83\x67")}) {
        SCOPED_TRACE(name);
        const std::string q = "'" + name + "'";
        ASSERT_EQ(diskpack("create --force --split 30k --script script.txt source.img " + q), 0) << err();
        ASSERT_TRUE(exists(name + "1.DAT") && exists(name + "2.DAT")) << err();
        ASSERT_EQ(sh("LC_ALL=C.UTF-8 " DISKPACK_BIN " info " + q), 0) << err();
        // A name that is no UTF-8 is shown with its bytes escaped.
        EXPECT_TRUE(has(out(), name == "テスト" ? "  2  テスト1.DAT " : "  2  \\x83e\\x83X\\x83g1.DAT ")) << out();

        ASSERT_EQ(diskpack("blank --force --format 1200 target.img"), 0);
        EXPECT_EQ(sh("LC_ALL=C.UTF-8 DISKREGEN_DRIVE_A=target.img ./" + q + " a:", "y\ny\n\ny\n"), 0) << out() << err();
        EXPECT_TRUE(has(out(), "テストのディスケットです")) << out();
        expect_equal_but_volume_id(read_bytes(source), read_bytes(dir + "/target.img"));
        // The program's usage lines name it as the console shows text.
        EXPECT_EQ(sh("LC_ALL=C.UTF-8 ./" + q), 1);
        EXPECT_TRUE(has(out(), "   テスト  target\n")) << out();
        for (const char* f : {"", "1.DAT", "2.DAT"}) std::remove((dir + "/" + name + f).c_str());
    }
}

}  // namespace

namespace {

// diskpack speaks the user's language on standard error, chosen as the
// program's console chooses it (DISKREGEN_LANG, then the locale: C is
// Japanese), in UTF-8 on a UTF-8 terminal, else in CP932; the texts it
// shares with the program are the program's own entries.  What a script
// reads, the JSON, stays English with its stable codes.
TEST_F(DiskpackDir, MessagesSpeakTheUsersLanguageAndJsonStaysEnglish) {
    source_image(kFormats[0]);
    ASSERT_EQ(diskpack("create --time 1700000000 source.img MKDISK"), 0) << err();
    const struct {
        const char* env;
        const char* args;
        int exit_code;
        const char* said;  // standard error in UTF-8 (its start, for a long one); CP932 on a terminal without UTF-8
        bool whole;
        bool cp932;
    } rows[] = {
        {"LC_ALL=C.UTF-8 DISKREGEN_LANG=ja", "frob", 2,
         "diskpack: コマンド「frob」はありません\nコマンドの一覧は「diskpack --help」で表示します。\n", true, false},
        {"LC_ALL=C.UTF-8 DISKREGEN_LANG=ja", "info --bogus MKDISK", 2,
         "diskpack: info: オプション「--bogus」はありません\n使い方は「diskpack info --help」で表示します。\n", true, false},
        {"LC_ALL=C.UTF-8 DISKREGEN_LANG=ja", "create -f --time 1 --key 2 source.img MKDISK", 0,
         "diskpack: create: 警告: --time と --key の両方が指定されています。", false, false},
        {"LC_ALL=C.UTF-8 DISKREGEN_LANG=ja", "info README.TXT", 1,
         "diskpack: info: README.TXT: diskregen のデータ・セットではありません: ", false, false},
        {"LC_ALL=C.UTF-8 DISKREGEN_LANG=ja", "", 2, "使い方: diskpack COMMAND [ARGUMENTS]\n", false, false},
        // The C locale alone: Japanese, in CP932.
        {"env -u DISKREGEN_LANG LC_ALL=C", "frob", 2,
         "diskpack: コマンド「frob」はありません\nコマンドの一覧は「diskpack --help」で表示します。\n", true, true},
        {"LC_ALL=ja_JP.UTF-8 DISKREGEN_LANG=en", "frob", 2, "diskpack: unknown command 'frob'\nTry 'diskpack --help'.\n",
         true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.env) + " diskpack " + r.args);
        EXPECT_EQ(sh(std::string(r.env) + " " DISKPACK_BIN " " + r.args), r.exit_code) << err();
        const std::string said = r.cp932 ? cp932_of(r.said) : std::string(r.said);
        if (r.whole)
            EXPECT_EQ(err(), said);
        else
            EXPECT_EQ(err().rfind(said, 0), 0u) << err();
    }
    // A fault of the set: the program's message and cause, from the same
    // entries as the program's console and standard error, in Japanese on
    // standard error and in English in the JSON.
    ASSERT_EQ(diskpack("create -f --time 1700000000 source.img MKDISK"), 0) << err();
    Bytes program = read_bytes(dir + "/MKDISK");
    program[program.size() - 40] ^= 1;  // in its data section: the file's CRC-32 differs
    write_bytes(dir + "/MKDISK", program);
    EXPECT_EQ(sh("LC_ALL=C.UTF-8 DISKREGEN_LANG=ja " DISKPACK_BIN " info --json MKDISK > info.json"), 1);
    EXPECT_EQ(err().rfind("diskpack: info: MKDISK: ", 0), 0u) << err();
    EXPECT_TRUE(has(err(), "ＣＲＣエラーがおきました（ヘッダー、セクション、トレーラーの CRC-32 が合いません（記録値 0x"))
        << err();
    EXPECT_FALSE(has(err(), "CRC error")) << err();
    EXPECT_EQ(sh("jq -r '.problems[0].code, .problems[0].text' info.json"), 0);
    EXPECT_EQ(out().rfind("crc_error\nMKDISK: a CRC error occurred (", 0), 0u) << out();
}

}  // namespace
