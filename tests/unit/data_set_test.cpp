// The data file set: the naming rule, reading the data stream across file
// borders, and finding the companion files beside the program or on
// further source diskettes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "console/catalogue.h"
#include "data_file_writer.h"
#include "diskregen/text.h"
#include "double/host_double.h"
#include "payload/data_file.h"
#include "payload/data_set.h"
#include "platform/common/exit_unwind.h"
#include "script/script.h"
#include "support/host_system.h"
#include "support/program_state.h"
#include "support/rows.h"
#include "support/set_fixture.h"

namespace {

std::vector<uint8_t> stream_of(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 13 + i / 256);
    return v;
}

TEST(DataFileNames, NamingRule) {
    using N = DataFileNaming;
    // A directory that leaves room for the program's own path, not for its
    // companions' one character more.
    const std::string deep = "/" + std::string(kPathMax - 13, 'd') + "/MKDISK";
    struct Case {
        std::string program;
        int count;
        std::vector<std::string> companions;  // empty unless named
        N naming;
    } cases[] = {
        {"C:\\TOOLS\\MKDISK.EXE", 3, {"C:\\TOOLS\\MKDISK1.DAT", "C:\\TOOLS\\MKDISK2.DAT"}, N::kNamed},
        {"A:\\DISKGEN1.EXE", 3, {"A:\\DISKGEN2.DAT", "A:\\DISKGEN3.DAT"}, N::kNamed},
        {"/home/User/Sets/mkdisk", 2, {"/home/User/Sets/MKDISK1.DAT"}, N::kNamed},
        {"/opt/diskgen7.exe", 3, {"/opt/DISKGEN8.DAT", "/opt/DISKGEN9.DAT"}, N::kNamed},
        {"/opt/MKDISK", 1, {}, N::kNamed},
        {"/opt/AB", 10, {"/opt/AB1.DAT", "/opt/AB2.DAT", "/opt/AB3.DAT", "/opt/AB4.DAT", "/opt/AB5.DAT",
                         "/opt/AB6.DAT", "/opt/AB7.DAT", "/opt/AB8.DAT", "/opt/AB9.DAT"}, N::kNamed},
        {"/opt/DISKGENX.EXE", 1, {}, N::kNoFinalDigit},
        {"/opt/DISKGEN8.EXE", 3, {}, N::kDigitsUsedUp},  // would need 8, 9 and 10
        {"/opt/TOOLONGNAME.EXE", 2, {}, N::kNameTooLong},
        {"/opt/MKDISK", 11, {}, N::kTooManyFiles},
        {deep, 2, {}, N::kCompanionPathTooLong},
        // A Japanese name counts two for each character, as in CP932, though
        // the host's name is UTF-8 (テスト is 9 bytes there, 6 in CP932).
        {"/opt/テスト.EXE", 3, {"/opt/テスト1.DAT", "/opt/テスト2.DAT"}, N::kNamed},
        {"/opt/ディス12.exe", 3, {"/opt/ディス13.DAT", "/opt/ディス14.DAT"}, N::kNamed},
        {"/opt/ｶﾅmk.exe", 2, {"/opt/ｶﾅMK1.DAT"}, N::kNamed},  // half-width katakana: one byte each
        {"/opt/ディスク.EXE", 1, {}, N::kNoFinalDigit},         // 8 in CP932, and no digit at the end
        {"/opt/ディスクです.EXE", 1, {}, N::kNameTooLong},
        // A name kept in CP932 on the host (not UTF-8): counted as it is, and
        // only its a to z upper-cased, never the second byte of a character
        // (テ is 83 65, ス 83 58, ト 83 67).
        {"/opt/\x83\x65\x83\x58\x83\x67m", 2, {"/opt/\x83\x65\x83\x58\x83\x67M1.DAT"}, N::kNamed},
        {"/opt/\x83\x65\x83\x58\x83\x67xyz", 2, {}, N::kNameTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program.substr(0, 40) + " x" + std::to_string(c.count));
        const bool rejected = c.naming != N::kNamed;
        std::vector<std::vector<char>> store(10, std::vector<char>(kPathMax, '\0'));
        std::vector<char*> table;
        for (auto& s : store) table.push_back(s.data());
        copy_text(table[0], kPathMax, c.program.c_str());
        EXPECT_EQ(build_data_file_names(table.data(), "DAT", c.count), c.naming);
        if (!rejected) {
            for (size_t i = 0; i < c.companions.size(); ++i) EXPECT_EQ(table[i + 1], c.companions[i]);
        }
        EXPECT_EQ(table[0], c.program);

        // The writer names sets by the same rule.
        std::vector<std::string> paths;
        std::string reason;
        EXPECT_EQ(data_set_paths(c.program, c.count, &paths, &reason), !rejected);
        if (!rejected) {
            ASSERT_EQ(paths.size(), static_cast<size_t>(c.count));
            EXPECT_EQ(std::vector<std::string>(paths.begin() + 1, paths.end()), c.companions);
        } else {
            EXPECT_FALSE(reason.empty());
        }
    }
    EXPECT_EQ(build_data_file_names(nullptr, "DAT", 0), N::kNamed);
}

struct DataSetTest : ::testing::Test {
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();
    SetFixture set;
    std::vector<uint8_t> stream;
    void SetUp() override { dbl::reset(); }
    void TearDown() override {
        release_data_file_set(*rs);
        remove_set_fixture(set);
    }
    // Writes a set for program name with the stream cut into shares, and a
    // state of a run of that program from drive (0 = A:, 2 = C:).
    void make(const char* name, size_t stream_size, uint32_t share, int drive = 2,
              const std::vector<uint8_t>& message = {'P', '\n', 0}) {
        stream = stream_of(stream_size);
        std::string reason;
        ASSERT_TRUE(write_set_fixture(name, stream_of(300), message, stream, share, 0x5F000000, &set, &reason))
            << reason;
        rs = std::make_unique<RunState>();
        fill_message_catalogue(*rs);
        copy_text(rs->program_path, kPathMax, set.program_path.c_str());
        copy_text(rs->program_dir, kPathMax, (set.dir + "/").c_str());
        copy_text(rs->program_name, kNameMax, name);
        copy_text(rs->program_file_name, kNameMax, name);
        rs->source_drive = static_cast<int8_t>(drive);
        if (drive == 0) rs->drive_a_code = kCodeProgram;
    }
    // Removes files 2 and 3 from beside the program, as when they stand on
    // further source diskettes; the set as written, to put them back.
    DataSetFiles take_companions_away() {
        std::filesystem::remove(utf8_path(set.files.paths[1]));
        std::filesystem::remove(utf8_path(set.files.paths[2]));
        return set.files;
    }
    // open_data_file_set, or the exit code when it stopped the run.
    int open() {
        try {
            return open_data_file_set(*rs, rs->program_path);
        } catch (const HostExit& e) {
            return 100 + e.code;
        }
    }
    // The whole stream read in requests of n bytes, until a read returns 0;
    // what each read returned goes to *counts when it is given.
    std::vector<uint8_t> read_all(uint16_t n, std::vector<int32_t>* counts = nullptr) {
        std::vector<uint8_t> got;
        std::vector<uint8_t> buf(n);
        for (int guard = 0; guard < 1000; ++guard) {
            int32_t k = read_data_stream(*rs, buf.data(), n);
            if (counts != nullptr) counts->push_back(k);
            if (k <= 0) break;
            got.insert(got.end(), buf.begin(), buf.begin() + k);
        }
        return got;
    }
    // The disk codes of files 1 to 3: which source diskette each was found on.
    std::string disk_codes() const { return std::string(rs->disk_code, rs->disk_code + 3); }
    std::string message(MessageId id, const char* arg = nullptr) { return composed(*rs, id, arg); }
};

struct BorderRow {
    std::string name;
    size_t stream_size;
    uint32_t share;
    uint16_t request;
    std::vector<int32_t> counts;
    bool read_ahead;
};
// Each case with the read-ahead buffer, and read straight from the files
// when memory does not run to it.
std::vector<BorderRow> border_rows() {
    const BorderRow cases[] = {
        {"one file: the stream ends with file 1", 1000, 0, 300, {300, 300, 300, 100, 0}, true},
        {"borders at 400 and 800 inside requests", 1000, 400, 300, {300, 300, 300, 100, 0}, true},
        {"borders at request borders", 1000, 400, 400, {400, 400, 200, 0}, true},
        {"one call crosses at most one border", 1000, 400, 1000, {800, 200, 0}, true},
        {"last request runs past the end", 1200, 400, 500, {500, 500, 200, 0}, true},
    };
    std::vector<BorderRow> rows;
    for (const BorderRow& c : cases) {
        rows.push_back(c);
        rows.push_back(c);
        rows.back().name += ", no read-ahead";
        rows.back().read_ahead = false;
    }
    return rows;
}

struct StreamAcrossFileBorders : DataSetTest, ::testing::WithParamInterface<BorderRow> {};

TEST_P(StreamAcrossFileBorders, IsReadWhole) {
    const BorderRow& c = GetParam();
    const bool read_ahead = c.read_ahead;
    dbl::set_alloc_policy([read_ahead](uint32_t size) { return read_ahead || size != kReadAheadSize; });
    make("MKDISK", c.stream_size, c.share);
    ASSERT_EQ(open(), 0) << rs->message_buffer;
    EXPECT_EQ(rs->read_ahead != nullptr, read_ahead);
    std::vector<int32_t> counts;
    EXPECT_EQ(read_all(c.request, &counts), stream);
    EXPECT_EQ(counts, c.counts);
    EXPECT_EQ(read_data_stream(*rs, stream.data(), 1), 0);  // stays used up
}

INSTANTIATE_TEST_SUITE_P(Shares, StreamAcrossFileBorders, ::testing::ValuesIn(border_rows()), RowName());

// File 1's layout is kept for the message script: checking the other files
// (as diskpack does before it reads on) and reading the stream through them
// changes neither what the script reads nor where the stream starts.
TEST_F(DataSetTest, CheckingLaterFilesLeavesFileOneToScriptAndStream) {
    const std::string prolog = "PROLOG from file 1\n";
    std::vector<uint8_t> message(prolog.begin(), prolog.end());
    message.push_back(0);
    make("MKDISK", 1000, 400, 2, message);
    ASSERT_EQ(open(), 0) << rs->message_buffer;
    for (uint8_t n = 2; n <= 3; ++n) {
        DataFileLayout layout;
        ASSERT_EQ(check_data_file(*rs, rs->data_file_paths[n - 1], n, &layout), 0) << rs->message_buffer;
    }
    EXPECT_EQ(read_all(300), stream);
    EXPECT_EQ(rs->current_file, 3);
    ASSERT_EQ(load_message_section(*rs, rs->first_file_layout), 0);
    const char* text = next_script_text(*rs, 1);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "from file 1\n");
    release_message_section(*rs);
}

// Open file descriptors of this process.
size_t open_descriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The program diskette may be swapped between two reads, so no set file
// stays open between them, read-ahead or not; a section larger than the
// buffer is taken in several visits.
TEST_F(DataSetTest, NoFileStaysOpenBetweenReads) {
    if (kWindowsHost) GTEST_SKIP() << "Linux only: counts /proc/self/fd, which under wine lists wine's own descriptors";
    make("MKDISK", 200000, 150000);
    ASSERT_EQ(open(), 0) << rs->message_buffer;
    const size_t before = open_descriptors();
    std::vector<uint8_t> got;
    uint8_t buf[1000];
    for (int32_t k; (k = read_data_stream(*rs, buf, sizeof buf)) > 0;) {
        ASSERT_EQ(open_descriptors(), before);
        got.insert(got.end(), buf, buf + k);
    }
    EXPECT_EQ(got, stream);
}

TEST_F(DataSetTest, OpeningNamesTheSetAndFindsCompanionsBeside) {
    make("MKDISK", 1000, 400);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(rs->file_count, 3);
    EXPECT_EQ(rs->current_file, 1);
    EXPECT_STREQ(rs->data_file_names[0], "MKDISK.EXE");
    EXPECT_STREQ(rs->data_file_names[2], "MKDISK2.DAT");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rs->io_buffer)), " MKDISK1.DAT MKDISK2.DAT");
    EXPECT_EQ(disk_codes(), "000");
}

struct OpeningRow {
    const char* name;
    const char* program;
    std::vector<uint8_t> file1;  // replaces the program's file when not empty
    const char* removed;         // companion removed, or null
    int result;
    MessageId expected;
    bool names_program;
};
std::vector<OpeningRow> opening_rows() {
    return {
        {"companion missing on a fixed disk", "MKDISK", {}, "MKDISK2.DAT", 1, MSG_NEED_IN_DIRECTORY, false},
        {"file_count 0", "MKDISK", make_data_file({1}, 1, 0, 1, {}, {1}), nullptr, 101, MSG_FILE_INVALID, true},
        {"file_count 11", "MKDISK", make_data_file({1}, 1, 11, 1, {}, {1}), nullptr, 101, MSG_DATA_FORMAT_ERROR,
         false},
        {"file 1 damaged", "MKDISK", {1, 2, 3}, nullptr, 101, MSG_FILE_IO_ERROR, false},
    };
}

struct OpeningFailure : DataSetTest, ::testing::WithParamInterface<OpeningRow> {};

TEST_P(OpeningFailure, GivesItsMessage) {
    const OpeningRow& c = GetParam();
    make(c.program, 1000, 400);
    if (!c.file1.empty()) {
        ASSERT_TRUE(write_bytes(set.program_path, c.file1));
    }
    if (c.removed != nullptr) std::remove((set.dir + "/" + c.removed).c_str());
    ASSERT_EQ(open(), c.result);
    std::string m = c.expected == MSG_NEED_IN_DIRECTORY
                        ? message(c.expected, " MKDISK1.DAT MKDISK2.DAT")
                        : message(c.expected, c.names_program ? set.program_path.c_str() : nullptr);
    if (c.result == 1) {
        EXPECT_EQ(rs->message_buffer, m);
    } else {
        EXPECT_EQ(dbl::output(), "MKDISK: " + m);
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, OpeningFailure, ::testing::ValuesIn(opening_rows()), RowName());

TEST_F(DataSetTest, EightCharacterNameWithoutDigitIsRejectedForOneFile) {
    // The writer refuses such a name; the program file is renamed instead.
    make("MKDISK", 100, 0);
    std::string renamed = set.dir + "/DISKGENX";
    ASSERT_EQ(std::rename(set.program_path.c_str(), renamed.c_str()), 0);
    copy_text(rs->program_path, kPathMax, renamed.c_str());
    copy_text(rs->program_name, kNameMax, "DISKGENX");
    EXPECT_EQ(open(), 101);
    EXPECT_EQ(dbl::output(), "DISKGENX: " + message(MSG_DATA_FORMAT_ERROR));
}

TEST_F(DataSetTest, ProgramOnDriveAAsksForFurtherSourceDiskettes) {
    make("MKDISK", 1000, 400, 0);
    DataSetFiles companions = take_companions_away();
    // Read 0: the continue question.  Read 1: the diskette with file 2;
    // it does not hold file 3, which is asked for at read 2.
    dbl::set_input("y\n\n\n");
    dbl::on_read([&](int index, const std::string&) {
        if (index >= 1 && index <= 2) {
            write_bytes(companions.paths[index], companions.contents[index]);
            std::remove(companions.paths[index - 1].c_str());
        }
    });
    ASSERT_EQ(open(), 0);
    std::string out = dbl::output();
    EXPECT_NE(out.find(message(MSG_FILE_NEEDED, " MKDISK1.DAT MKDISK2.DAT")), std::string::npos);
    EXPECT_NE(out.find(msg(*rs, MSG_CONTINUE)), std::string::npos);
    EXPECT_EQ(dbl::reads(), 1);

    EXPECT_EQ(read_all(500), stream);
    EXPECT_EQ(dbl::reads(), 3);
    out = dbl::output();
    EXPECT_NE(out.find(message(MSG_FILE_DISKETTE, "MKDISK1.DAT")), std::string::npos);
    EXPECT_NE(out.find(message(MSG_FILE_DISKETTE, "MKDISK2.DAT")), std::string::npos);
    EXPECT_EQ(disk_codes(), "012");
}

TEST_F(DataSetTest, AJapaneseNameIsShownInCp932AndItsCompanionsFound) {
    // テスト and its companions are named in UTF-8 on the host; the messages
    // name them in CP932, as the catalogue's own texts are.
    const std::string te_su_to = "\x83\x65\x83\x58\x83\x67";
    make("テスト", 1000, 400, 0);
    EXPECT_EQ(set.files.paths[1], set.dir + "/テスト1.DAT");
    DataSetFiles companions = take_companions_away();
    dbl::set_input("y\n\n\n");
    dbl::on_read([&](int index, const std::string&) {
        if (index >= 1 && index <= 2) {
            write_bytes(companions.paths[index], companions.contents[index]);
            std::filesystem::remove(utf8_path(companions.paths[index - 1]));
        }
    });
    ASSERT_EQ(open(), 0);
    const std::string list = " " + te_su_to + "1.DAT " + te_su_to + "2.DAT";
    EXPECT_NE(dbl::output().find(message(MSG_FILE_NEEDED, list.c_str())), std::string::npos) << dbl::output();
    EXPECT_EQ(read_all(500), stream);
    EXPECT_NE(dbl::output().find(message(MSG_FILE_DISKETTE, (te_su_to + "2.DAT").c_str())), std::string::npos);
    EXPECT_EQ(disk_codes(), "012");

    // From a fixed disk, the stop names them so too.
    release_data_file_set(*rs);
    remove_set_fixture(set);
    make("テスト", 1000, 400, 2);
    std::filesystem::remove(utf8_path(set.files.paths[2]));
    ASSERT_EQ(open(), 1);
    EXPECT_EQ(rs->message_buffer, message(MSG_NEED_IN_DIRECTORY, list.c_str()));
}

TEST_F(DataSetTest, ProgramOnDriveAWithCompanionsBesideNeverAsks) {
    make("MKDISK", 1000, 400, 0);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(read_all(300), stream);
    EXPECT_EQ(dbl::reads(), 0);
    EXPECT_EQ(disk_codes(), "000");
}

TEST_F(DataSetTest, CompanionOnTheDisketteInTheDriveIsNotAskedFor) {
    make("MKDISK", 1000, 400, 0);
    DataSetFiles companions = take_companions_away();
    // The diskette with file 2 also holds file 3.
    dbl::set_input("y\n\n");
    dbl::on_read([&](int index, const std::string&) {
        if (index == 1)
            for (int i : {1, 2}) write_bytes(companions.paths[i], companions.contents[i]);
    });
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(read_all(500), stream);
    EXPECT_EQ(dbl::reads(), 2);
    EXPECT_EQ(disk_codes(), "011");
}

TEST_F(DataSetTest, NoToTheContinueQuestionEndsTheRun) {
    make("MKDISK", 1000, 400, 0);
    std::remove(set.files.paths[2].c_str());
    dbl::set_input("n\n");
    EXPECT_EQ(open(), 101);
    EXPECT_EQ(dbl::output(), message(MSG_FILE_NEEDED, " MKDISK1.DAT MKDISK2.DAT") + msg(*rs, MSG_CONTINUE));
}

// One visit to a file takes up to 64,512 bytes of its section; the reads
// after it are served from memory, with the file gone from the drive in
// the meantime, until the buffer runs dry.
TEST_F(DataSetTest, ReadsAfterAVisitAreServedFromTheReadAhead) {
    make("MKDISK", kReadAheadSize + 100, 0);
    ASSERT_EQ(open(), 0) << rs->message_buffer;
    std::vector<uint8_t> buf(kReadAheadSize);
    ASSERT_EQ(read_data_stream(*rs, buf.data(), 4), 4);
    std::remove(set.program_path.c_str());
    ASSERT_EQ(read_data_stream(*rs, buf.data() + 4, static_cast<uint16_t>(kReadAheadSize - 4)),
              static_cast<int32_t>(kReadAheadSize - 4));
    EXPECT_TRUE(std::equal(buf.begin(), buf.end(), stream.begin()));
    EXPECT_EQ(read_data_stream(*rs, buf.data(), 4), -1);  // the rest is in the file
}

TEST_F(DataSetTest, FileGoneSinceItsCheckFailsTheRead) {
    make("MKDISK", 1000, 0);
    ASSERT_EQ(open(), 0);
    std::remove(set.program_path.c_str());
    uint8_t buf[16];
    EXPECT_EQ(read_data_stream(*rs, buf, sizeof buf), -1);
}

}  // namespace
