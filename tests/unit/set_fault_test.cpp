// Faults of a set's own files, each as a whole run would meet it: the
// catalogue's stop line on the console, as the program has always shown
// it, and on standard error the file and the cause that the line leaves
// out.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "console/catalogue.h"
#include "double/host_double.h"
#include "driver/driver.h"
#include "image_writer.h"
#include "support/languages.h"
#include "support/rows.h"
#include "support/set_fixture.h"
#include "support/test_data.h"

namespace {

// A 720 KB diskette: its stream is long enough that each of three files
// holds whole blocks, and that files 2 and 3 are reached while the
// diskette is being written.
const Bpb k720{512, 2, 1, 2, 112, 1440, 0xF9, 3, 9, 2};
constexpr uint32_t kSetTime = 1700000000u;

// The system's CRC-32 (no inversions) from zlib's.
uint32_t crc_of(const uint8_t* p, size_t n) {
    return ~static_cast<uint32_t>(crc32(0xFFFFFFFFu, p, static_cast<uInt>(n)));
}

std::string hex32(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

struct SetFault;

struct FaultRow {
    const char* name;
    // Damages the written set; returns the cause that standard error must
    // show after "MKDISK: ", or how it begins when cause_is_prefix.
    std::function<std::string(SetFault&)> damage;
    MessageId stop;
    // The file the stop line names, 0 when it names none, -1 when it names
    // the companions it finds missing (" MKDISK1.DAT MKDISK2.DAT"), which
    // a run from a diskette asks for instead of stopping.
    int named;
    // The cause ends in CRC-32 values that only the run computes.
    bool cause_is_prefix = false;
};

struct SetFault : ::testing::TestWithParam<FaultRow> {
    SetFixture set;
    std::vector<uint8_t> stream;
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();

    void SetUp() override {
        dbl::reset();
        english_run(*rs);
        std::vector<uint8_t> raw;
        std::string reason;
        ASSERT_TRUE(image_stream_from_raw(diskette_image(k720, 0x10, 0x11223344), &raw, &reason)) << reason;
        stream = encode_data_stream(raw, 0x1234);
        ASSERT_TRUE(make(kSetTime, stream, &set, &reason)) << reason;
        ASSERT_EQ(set.files.paths.size(), 3u);
    }
    void TearDown() override { remove_set_fixture(set); }

    // The set of data in three files (in one when whole).
    bool make(uint32_t time, const std::vector<uint8_t>& data, SetFixture* out, std::string* reason,
              bool whole = false, const std::string& program = "MKDISK") {
        return write_set_fixture(program, std::vector<uint8_t>(40, 'S'), {}, data,
                                 whole ? 0 : static_cast<uint32_t>(data.size() / 3 + 1), time, out, reason);
    }
    const std::string& path(int n) { return set.files.paths[n - 1]; }
    std::vector<uint8_t> file(int n) { return read_bytes(path(n)); }
    void put(int n, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(write_bytes(path(n), bytes)); }

    // What standard error says of the diskette after a stop, from the
    // tracks the run wrote: nothing before the first.
    std::string left_of_the_diskette() {
        int n = 0;
        for (const auto& t : dbl::transfers()) n += t.kind == 'W';
        if (n == 0) return "";
        return "MKDISK: the diskette is incomplete: written up to track " + std::to_string((n - 1) / 2) + "." +
               std::to_string((n - 1) % 2) + ", " + std::to_string(n) + " of 160 tracks\n";
    }

    RunResult run(const std::vector<std::string>& options = {}) {
        dbl::load_drive(0, diskette_image(k720, 0xE0, 0xCAFEBABE));
        dbl::on_read([](int, const std::string& out) { dbl::set_input(out.ends_with("(Y/N)") ? "Y\n" : "\n"); });
        std::vector<std::string> args{set.program_path, "a:"};
        args.insert(args.end(), options.begin(), options.end());
        return run_in_process(args, rs.get());
    }
    // The same run with the program started from drive A:, as if the set
    // were on diskettes: each file is checked when the stream reaches it.
    RunResult run_from_a_diskette() {
        dbl::reset();
        rs = std::make_unique<RunState>();
        english_run(*rs);
        dbl::set_env("DISKREGEN_SOURCE_DRIVE", "A");
        return run();
    }
    // file n rebuilt around its data section with byte at changed and its
    // own CRC-32 values made right: the file passes its check, a block in
    // it does not.
    void damage_data_section(int n, size_t at) {
        std::vector<uint8_t> data = data_section(file(n));
        data[at] ^= 0x01;
        std::vector<uint8_t> leading = n == 1 ? std::vector<uint8_t>(40, 'S') : std::vector<uint8_t>{};
        put(n, make_data_file(leading, static_cast<uint8_t>(n), 3, kSetTime, {}, data));
    }
    // File 2 replaced by file 2 of a set made the same way from another
    // image: each file passes its checks, the block that goes on from file
    // 1 into it does not.
    void put_file_2_of_another_image() {
        SetFixture other;
        std::string reason;
        std::vector<uint8_t> raw;
        EXPECT_TRUE(image_stream_from_raw(diskette_image(k720, 0x77, 0x11223344), &raw, &reason)) << reason;
        EXPECT_TRUE(make(kSetTime, encode_data_stream(raw, 0x1234), &other, &reason)) << reason;
        put(2, read_bytes(other.files.paths[1]));
        remove_set_fixture(other);
    }
};

// The stored and the computed CRC-32 of file n's whole range (all but its
// last four bytes), as the check reports them.
std::string file_crcs(SetFault& t, int n) {
    std::vector<uint8_t> f = t.file(n);
    uint32_t stored = get_u32(f.data() + f.size() - 4);
    return "(stored " + hex32(stored) + ", computed " + hex32(crc_of(f.data(), f.size() - 4)) + ")";
}

const FaultRow kRows[] = {
    {"a byte of file 3's data section changed",
     [](SetFault& t) {
         std::vector<uint8_t> f = t.file(3);
         f[f.size() - 20] ^= 0x01;
         t.put(3, f);
         return t.path(3) + ": the CRC-32 of its header, sections and trailer differs " + file_crcs(t, 3);
     },
     MSG_CRC_ERROR, 0},
    {"a byte of the program before its payload changed",
     [](SetFault& t) {
         std::vector<uint8_t> f = t.file(1);
         uint32_t stored = get_u32(f.data() + 40);
         f[3] ^= 0x40;
         t.put(1, f);
         return t.set.program_path + ": the CRC-32 of the 40 bytes before its payload differs (stored " +
                hex32(stored) + ", computed " + hex32(crc_of(f.data(), 40)) + ")";
     },
     MSG_CRC_ERROR, 0},
    {"file 2 holds only zero bytes",
     [](SetFault& t) {
         t.put(2, std::vector<uint8_t>(t.file(2).size(), 0));
         return t.path(2) + ": holds only zero bytes";
     },
     MSG_FILE_INVALID, 2},
    {"file 3 is a copy of file 2",
     [](SetFault& t) {
         t.put(3, t.file(2));
         return t.path(3) + ": is file 2 of 3, file 3 was expected";
     },
     MSG_FILE_INVALID, 3},
    {"file 2 belongs to another set",
     [](SetFault& t) {
         SetFixture other;
         std::string reason;
         EXPECT_TRUE(t.make(kSetTime + 1, t.stream, &other, &reason)) << reason;
         t.put(2, read_bytes(other.files.paths[1]));
         remove_set_fixture(other);
         return t.path(2) + ": belongs to another set: its set time is 1700000001, this set's 1700000000";
     },
     MSG_FILE_INVALID, 2},
    {"file 2's trailer asks for more than the file holds",
     [](SetFault& t) {
         std::vector<uint8_t> f = t.file(2);
         put_u32(f.data() + f.size() - 8, static_cast<uint32_t>(f.size()));  // data_size
         t.put(2, f);
         return t.path(2) + ": " + std::to_string(f.size()) +
                " bytes, and its trailer is not at its end: the file was cut or extended";
     },
     MSG_FILE_IO_ERROR, 0},
    {"file 2 with bytes after its end",
     [](SetFault& t) {
         std::vector<uint8_t> f = t.file(2);
         f.insert(f.end(), {'x', 'y', 'z', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
         t.put(2, f);
         return t.path(2) + ": " + std::to_string(f.size()) +
                " bytes, and its trailer is not at its end: the file was cut or extended";
     },
     MSG_FILE_IO_ERROR, 0},
    {"file 2 shorter than a trailer",
     [](SetFault& t) {
         t.put(2, {1, 2, 3, 4, 5});
         return t.path(2) + ": 5 bytes, too short for its 12-byte trailer";
     },
     MSG_FILE_IO_ERROR, 0},
    // Block 31 of the stream goes on from file 2 into file 3, past byte 100
    // of file 3's data section.
    {"a block of file 3 damaged, its file sound",
     [](SetFault& t) {
         t.damage_data_section(3, 100);
         return t.path(2) + ": block 31, from offset 244352 on into " + t.path(3) +
                " up to offset 13380: its CRC-32 differs (stored ";
     },
     MSG_CRC_ERROR, 0, true},
    // Block 16 goes on from file 1 into file 2.
    {"file 2 of another image beside files 1 and 3",
     [](SetFault& t) {
         t.put_file_2_of_another_image();
         return t.set.program_path + ": block 16, from offset 245904 on into " + t.path(2) +
                " up to offset 14892: its CRC-32 differs (stored ";
     },
     MSG_CRC_ERROR, 0, true},
    {"file 3 missing",
     [](SetFault& t) {
         std::filesystem::remove(t.path(3));
         return t.path(3) + ": missing: the set has 3 files, which must all lie beside the program; not there: "
                            "MKDISK2.DAT";
     },
     MSG_NEED_IN_DIRECTORY, -1},
    {"file 3 larger than 4 GiB",
     [](SetFault& t) {
         // Sparse: no disk space is taken.
         std::error_code ec;
         std::filesystem::resize_file(t.path(3), 0x100000000ULL + 100, ec);
         EXPECT_FALSE(ec) << ec.message();
         return t.path(3) + ": larger than 4 GiB (4294967396 bytes)";
     },
     MSG_FILE_INVALID, 3},
};

// On the fixed disk every file is checked whole before the first question:
// the run stops at once, nothing asked, nothing written, with the stop and
// the cause that the run meets when the stream reaches the file, as it
// does when the set is on diskettes.
TEST_P(SetFault, NamesTheFileAndTheCauseOnStandardError) {
    const FaultRow& c = GetParam();
    const std::string cause = c.damage(*this);
    RunResult r = run();
    EXPECT_EQ(r.exit_code, 1) << r.output;
    char stop[kMessageBufferSize];
    compose_message(stop, sizeof stop, msg(*rs, c.stop),
                    c.named < 0 ? " MKDISK1.DAT MKDISK2.DAT" : c.named == 0 ? "" : path(c.named).c_str());
    char title[kMessageBufferSize];
    compose_message(title, sizeof title, msg(*rs, MSG_TITLE), "1.00F");
    EXPECT_EQ(r.output, kBanner + std::string(title) + "MKDISK: " + stop);
    EXPECT_EQ(dbl::reads(), 0);
    EXPECT_TRUE(dbl::transfers().empty());
    const std::string early = dbl::errors();
    if (c.cause_is_prefix)
        EXPECT_TRUE(early.starts_with("MKDISK: " + cause)) << early;
    else
        EXPECT_EQ(early, "MKDISK: " + cause + "\n");

    // A missing file on a diskette is asked for instead.
    if (c.named < 0) return;
    RunResult late = run_from_a_diskette();
    EXPECT_EQ(late.exit_code, 1) << late.output;
    EXPECT_TRUE(late.output.ends_with(std::string("MKDISK: ") + stop)) << late.output;
    EXPECT_EQ(dbl::errors(), early + left_of_the_diskette());
}

// A sound set is checked whole before the first question with nothing
// shown or logged for it: the console and the trace log of a run from the
// fixed disk are those of a run from a diskette, where each file is
// checked as the stream reaches it, and the diskette made is the same.
TEST_F(SetFault, ASoundSetCheckedWholeShowsAndLogsNothingMore) {
    std::string console[2], log[2];
    std::vector<uint8_t> made[2];
    for (int from_a : {0, 1}) {
        dbl::reset();
        rs = std::make_unique<RunState>();
        english_run(*rs);
        if (from_a) dbl::set_env("DISKREGEN_SOURCE_DRIVE", "A");
        std::filesystem::remove(set.dir + "/MKDISK.LOG");
        dbl::load_drive(1, diskette_image(k720, 0xE0, 0xCAFEBABE));
        dbl::on_read([](int, const std::string& out) { dbl::set_input(out.ends_with("(Y/N)") ? "Y\n" : "\n"); });
        RunResult r = run_in_process({set.program_path, "b:", "/debug"}, rs.get());
        ASSERT_EQ(r.exit_code, 0) << r.output;
        console[from_a] = r.output;
        log[from_a] = read_text(set.dir + "/MKDISK.LOG");
        made[from_a] = dbl::drive_image(1);
    }
    EXPECT_EQ(console[0], console[1]);
    EXPECT_EQ(log[0], log[1]);
    EXPECT_TRUE(made[0] == made[1]);
    EXPECT_NE(log[0].find("MKDISK1.DAT(2 of 3) opened"), std::string::npos) << log[0];
}

// A file changed after the whole check (while the questions wait) is
// still met when the stream reaches it: one whose header or trailer
// changed is checked again, one whose data changed fails a block's CRC-32.
TEST_F(SetFault, AFileChangedAfterTheCheckStopsTheRunWhenReached) {
    SetFixture other;
    std::string reason;
    ASSERT_TRUE(make(kSetTime + 1, stream, &other, &reason)) << reason;
    const std::vector<uint8_t> foreign = read_bytes(other.files.paths[2]);
    remove_set_fixture(other);
    std::vector<uint8_t> data_changed = file(3);
    data_changed[data_changed.size() - 20] ^= 0x01;
    const struct {
        const std::vector<uint8_t>* put;
        MessageId stop;
        const char* cause;  // behind "MKDISK: PATH3: "
    } rows[] = {{&foreign, MSG_FILE_INVALID, "belongs to another set: its set time is 1700000001, this set's 1700000000"},
                {&data_changed, MSG_CRC_ERROR, "block "}};
    const std::vector<uint8_t> sound = file(3);
    for (const auto& row : rows) {
        put(3, sound);
        dbl::reset();
        rs = std::make_unique<RunState>();
        english_run(*rs);
        dbl::load_drive(0, diskette_image(k720, 0xE0, 0xCAFEBABE));
        dbl::on_read([&](int index, const std::string& out) {
            if (index == 0) put(3, *row.put);
            dbl::set_input(out.ends_with("(Y/N)") ? "Y\n" : "\n");
        });
        RunResult r = run_in_process({set.program_path, "a:"}, rs.get());
        EXPECT_EQ(r.exit_code, 1);
        char stop[kMessageBufferSize];
        compose_message(stop, sizeof stop, msg(*rs, row.stop), path(3).c_str());
        EXPECT_TRUE(r.output.ends_with(std::string("MKDISK: ") + stop)) << r.output;
        EXPECT_TRUE(dbl::errors().starts_with("MKDISK: " + path(3) + ": " + row.cause)) << dbl::errors();
        EXPECT_NE(left_of_the_diskette(), "");
    }
}

// Sets cut so that a piece of the stream (a block's length, its stored
// bytes, its CRC-32) runs on past the whole next file, which the stream's
// reader cannot read (diskpack create refuses to make them): the whole
// check finds what the run finds, in the same words, before any question.
TEST_F(SetFault, APieceAcrossThreeFilesIsFoundAsTheRunFindsIt) {
    remove_set_fixture(set);
    // One block of noise: its stored bytes are nearly 16 KiB.
    std::vector<uint8_t> raw;
    std::string reason;
    std::vector<uint8_t> image = diskette_image(Bpb{512, 1, 1, 2, 16, 40, 0xF0, 1, 8, 1}, 0x10, 0x11223344);
    std::vector<uint8_t> junk = noise(12000, 3);
    std::copy(junk.begin(), junk.end(), image.begin() + 4096);
    ASSERT_TRUE(image_stream_from_raw(image, &raw, &reason)) << reason;
    const std::vector<uint8_t> data = encode_data_stream(raw, 0x1234);
    for (uint32_t share : {2100u, 2500u, 3001u, 5000u}) {
        SCOPED_TRACE(share);
        ASSERT_TRUE(write_set_fixture("MKDISK", std::vector<uint8_t>(40, 'S'), {}, data, share, kSetTime, &set,
                                      &reason))
            << reason;
        dbl::reset();
        rs = std::make_unique<RunState>();
        english_run(*rs);
        RunResult early = run();
        EXPECT_EQ(early.exit_code, 1);
        EXPECT_EQ(dbl::reads(), 0);
        const std::string said = dbl::errors();
        EXPECT_NE(said.find("the data stream breaks off inside "), std::string::npos) << said;
        RunResult late = run_from_a_diskette();
        EXPECT_EQ(late.exit_code, 1);
        EXPECT_TRUE(late.output.ends_with(early.output.substr(early.output.rfind("MKDISK: ")))) << late.output;
        EXPECT_EQ(dbl::errors().substr(0, said.size()), said);
        remove_set_fixture(set);
    }
    set = SetFixture{};
}

// A block that lies across two files is named in both, with the same
// number and CRC-32 values as diskpack info gives.
TEST_F(SetFault, ABlockAcrossTwoFilesNamesBoth) {
    put_file_2_of_another_image();
    RunResult r = run();
    EXPECT_EQ(r.exit_code, 1);
    const std::string e = dbl::errors();
    EXPECT_TRUE(e.starts_with("MKDISK: " + set.program_path + ": block ")) << e;
    EXPECT_NE(e.find(" on into " + path(2) + " up to offset "), std::string::npos) << e;
    EXPECT_TRUE(e.ends_with("one of the two files is damaged or from another set\n")) << e;
}

INSTANTIATE_TEST_SUITE_P(Faults, SetFault, ::testing::ValuesIn(kRows), RowName());

// A block whose file checks pass but whose own CRC-32 does not: the set
// was made from a damaged stream.
TEST_F(SetFault, ADamagedBlockIsNamedWithItsFileAndPlace) {
    remove_set_fixture(set);
    std::vector<uint8_t> damaged = stream;
    damaged[4 + 2 + 5] ^= 0x20;  // the key words, block 1's length, then its payload
    std::string reason;
    ASSERT_TRUE(make(kSetTime, damaged, &set, &reason, true)) << reason;
    const uint16_t length = get_u16(damaged.data() + 4);
    const uint32_t stored = get_u32(damaged.data() + 4 + 2 + length);
    const uint32_t computed = crc_of(damaged.data() + 4, 2 + length);
    // Block 1 ends where file 1's data section starts plus the two key
    // words and the block; file 1's data starts behind its 40 leading bytes
    // and its 10-byte header.
    const unsigned end = 40 + 10 + 4 + 2 + length + 4;
    RunResult r = run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.output.ends_with(std::string("MKDISK: ") + msg(*rs, MSG_CRC_ERROR))) << r.output;
    EXPECT_EQ(dbl::errors(), "MKDISK: " + set.program_path + ": block 1, before offset " + std::to_string(end) +
                                 ": its CRC-32 differs (stored " + hex32(stored) + ", computed " + hex32(computed) +
                                 ")\n");
}

// Renamed to a longer name, the program refuses its set, and says why.
TEST_F(SetFault, AProgramRenamedBeyondEightCharactersSaysWhy) {
    // Counted as DOS counts them: ディスクです is 6 characters, 12 in CP932.
    // The console names the program in CP932, standard error as the host does.
    struct Case {
        const char* name;
        const char* shown;  // on the console (CP932)
        unsigned length;
        const char* advice;  // the companions tell MKDISK, a part of the name
    } cases[] = {
        {"MKDISK_COPY", "MKDISK_COPY", 11, "; give it the name it came with, MKDISK"},
        {"ディスクです", "\x83\x66\x83\x42\x83\x58\x83\x4E\x82\xC5\x82\xB7", 12, ": give it the name it came with"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string longer = set.dir + "/" + c.name;
        std::error_code ec;
        std::filesystem::rename(utf8_path(set.program_path), utf8_path(longer), ec);
        ASSERT_FALSE(ec) << ec.message();
        set.program_path = longer;
        dbl::reset();
        rs = std::make_unique<RunState>();
        english_run(*rs);
        RunResult r = run();
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.output.ends_with(std::string(c.shown) + ": " + msg(*rs, MSG_DATA_FORMAT_ERROR))) << r.output;
        EXPECT_EQ(dbl::errors(), std::string(c.name) + ": " + longer + ": the name " + c.name + " has " +
                                     std::to_string(c.length) +
                                     " characters (two for a Japanese one); a set's program may have at most 8 "
                                     "(its companion files are named after them), so it is refused" +
                                     c.advice + "\n");
    }
}

// Renamed, the program refuses its set, says why, and names the name it
// came with, which its companions beside it tell.
TEST_F(SetFault, ARenamedProgramNamesTheNameItCameWith) {
    // A Japanese name is longer on the host than in CP932 (テスト is 9 bytes
    // in UTF-8, 6 in CP932); a name kept in CP932 on the host is cut only
    // between its characters, though its second bytes look like UTF-8's.
    const struct {
        const char* made_as;  // the program's name when the set was made
        const char* name;
        const char* cause;  // behind "NAME: PATH: "
    } rows[] = {
        {"テスト", "テスト (1)",
         "the name テスト (1) has 10 characters (two for a Japanese one); a set's program may have at most 8 (its "
         "companion files are named after them), so it is refused; give it the name it came with, テスト"},
#ifndef _WIN32  // a name that is not UTF-8 is no name there
        {"\x83\x65\x83\x58\x83\x67", "\x83\x65\x83\x58\x83\x67\x83\x52\x83\x73\x81\x5B",
         "the name \x83\x65\x83\x58\x83\x67\x83\x52\x83\x73\x81\x5B has 12 characters (two for a Japanese "
         "one); a set's program may have at most 8 (its companion files are named after them), so it is refused; "
         "give it the name it came with, \x83\x65\x83\x58\x83\x67"},
#endif
        {"MKDISK", "MKDISK_COPY",
         "the name MKDISK_COPY has 11 characters (two for a Japanese one); a set's program may have at most 8 (its companion files are "
         "named after them), so it is refused; give it the name it came with, MKDISK"},
        {"MKDISK", "MKDISK (1)",
         "the name MKDISK (1) has 10 characters (two for a Japanese one); a set's program may have at most 8 (its companion files are "
         "named after them), so it is refused; give it the name it came with, MKDISK"},
        {"MKDISK", "MKDISKXY",
         "the name MKDISKXY has 8 characters and does not end in a digit, from which its companion files are "
         "numbered; give it the name it came with, MKDISK"},
    };
    std::string made_as = "MKDISK";
    std::string program = set.program_path;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        if (made_as != row.made_as) {
            remove_set_fixture(set);
            std::string reason;
            ASSERT_TRUE(make(kSetTime, stream, &set, &reason, false, row.made_as)) << reason;
            made_as = row.made_as;
            program = set.program_path;
        }
        const std::string renamed = set.dir + "/" + row.name;
        std::error_code ec;
        std::filesystem::rename(utf8_path(program), utf8_path(renamed), ec);
        ASSERT_FALSE(ec) << ec.message();
        program = renamed;
        dbl::reset();
        rs = std::make_unique<RunState>();
        english_run(*rs);
        set.program_path = renamed;
        RunResult r = run();
        EXPECT_EQ(r.exit_code, 1);
        // The console names the program in CP932, standard error as the host does.
        EXPECT_TRUE(r.output.ends_with(cp932_of(row.name) + ": " + msg(*rs, MSG_DATA_FORMAT_ERROR))) << r.output;
        EXPECT_EQ(dbl::errors(), std::string(row.name) + ": " + renamed + ": " + row.cause + "\n");
    }
    // Without its companions nothing tells the name: the advice stays.
    ASSERT_EQ(rename(program.c_str(), (set.dir + "/MKDISK_COPY").c_str()), 0);
    set.program_path = set.dir + "/MKDISK_COPY";
    std::filesystem::remove(path(2));
    dbl::reset();
    rs = std::make_unique<RunState>();
    english_run(*rs);
    RunResult r = run();
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(dbl::errors().ends_with("so it is refused: give it the name it came with\n")) << dbl::errors();
}

}  // namespace
