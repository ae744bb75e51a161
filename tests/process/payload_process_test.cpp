// The program with a data set made by the writer: appended to a copy of the
// program and beside it, as a user would receive it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "data_file_writer.h"
#include "diskregen/records.h"
#include "support/rows.h"
#include "support/set_fixture.h"
#include "support/shell.h"
#include "support/test_data.h"

namespace {

struct PayloadProgram : ::testing::Test {
    std::string dir;
    DataSetFiles set;
    size_t message_size = 0;
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        std::vector<uint8_t> stub = read_bytes(DISKREGEN_BIN);
        ASSERT_FALSE(stub.empty());
        // An image stream that barely compresses, so that its data stream
        // needs all three shares.
        std::vector<uint8_t> image(60000);
        uint32_t x = 7;
        for (auto& b : image) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        image[0] = 1;
        std::vector<uint8_t> stream = encode_data_stream(image, 0x2345);
        std::string message = std::string("PROLOG\n") + '\0';
        message_size = message.size();
        std::string reason;
        ASSERT_TRUE(write_data_set(dir + "/MKDISK", stub, std::vector<uint8_t>(message.begin(), message.end()),
                                   stream, static_cast<uint32_t>(stream.size() / 3 + 1), 0x5F000000, &set,
                                   &reason))
            << reason;
        ASSERT_EQ(set.paths.size(), 3u);
        ASSERT_TRUE(make_executable(dir + "/MKDISK"));
    }
    void TearDown() override { ASSERT_TRUE(remove_temp_dir(dir)); }
    int run(const std::string& args) {
        return run_shell_in(dir, "env -u DISKREGEN_SOURCE_DRIVE LC_ALL=C.UTF-8 ./MKDISK " + args);
    }
    std::string out() { return shell_stdout(dir); }
    std::string log() { return read_text(dir + "/MKDISK.LOG"); }
};

TEST_F(PayloadProgram, ChecksFileOneAndListsTheSet) {
    run("a: /debug");
    std::string text = log();
    const std::string opened = "File " + dir + "/MKDISK(1 of 3) opened\r\n";
    size_t at = text.find(opened);
    ASSERT_NE(at, std::string::npos) << text;
    // The layout line follows: data section, message section, time stamp.
    const auto& f1 = set.contents[0];
    uint32_t size = static_cast<uint32_t>(f1.size());
    uint32_t data_size = data_section_size(f1);
    uint32_t data_end = size - kPayloadTrailerSize, data_start = data_end - data_size,
             msg_size = static_cast<uint32_t>(message_size), msg_start = data_start - msg_size;
    std::ostringstream layout;
    layout << "data:" << data_size << "(" << data_start << "-" << data_end << "), msg:" << msg_size << "(" << msg_start << "-"
           << data_start << "), time:" << 0x5F000000u << "\r\n";
    EXPECT_EQ(text.compare(at + opened.size(), layout.str().size(), layout.str()), 0) << text;
    EXPECT_NE(text.find("input files are MKDISK.EXE MKDISK1.DAT MKDISK2.DAT\r\n"), std::string::npos) << text;
}

struct DamageRow {
    const char* name;
    void (*damage)(PayloadProgram&);
    std::string message;
};
std::vector<DamageRow> damage_rows() {
    return {
        {"the last data byte of the appended payload changed",
         [](PayloadProgram& t) {
             auto bytes = t.set.contents[0];
             bytes[bytes.size() - 13] ^= 0x01;
             write_bytes(t.dir + "/MKDISK", bytes);
         },
         "MKDISK: ＣＲＣエラーがおきました\n"},
        {"a companion file missing",
         [](PayloadProgram& t) { unlink((t.dir + "/MKDISK2.DAT").c_str()); },
         "MKDISK: このプログラムは同じディレクトリーに MKDISK1.DAT MKDISK2.DATが必要です\n"},
        // Something stands at the name: it is no missing file, it cannot be
        // opened, and the run stops before its first question.
        {"a companion file that is a FIFO",
         [](PayloadProgram& t) {
             unlink((t.dir + "/MKDISK2.DAT").c_str());
             mkfifo((t.dir + "/MKDISK2.DAT").c_str(), 0644);
         },
         "MKDISK: ファイル DIR/MKDISK2.DAT をオープンできません\n"},
        {"a companion file that is a directory",
         [](PayloadProgram& t) {
             unlink((t.dir + "/MKDISK1.DAT").c_str());
             mkdir((t.dir + "/MKDISK1.DAT").c_str(), 0755);
         },
         "MKDISK: ファイル DIR/MKDISK1.DAT をオープンできません\n"},
    };
}

struct DamagedSet : PayloadProgram, ::testing::WithParamInterface<DamageRow> {};

TEST_P(DamagedSet, StopsWithItsMessage) {
    const DamageRow& c = GetParam();
    c.damage(*this);
    EXPECT_EQ(run("a:"), 1);
    std::string o = out();
    std::string message = c.message;
    if (size_t at = message.find("DIR"); at != std::string::npos) message.replace(at, 3, dir);
    ASSERT_GE(o.size(), message.size());
    EXPECT_EQ(o.substr(o.size() - message.size()), message);
    // Before the first question: the title is the last line before the stop.
    EXPECT_NE(o.find("1.00F)\n" + message), std::string::npos) << o;
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedSet, ::testing::ValuesIn(damage_rows()), RowName());

TEST_F(PayloadProgram, FifoInPlaceOfAFileOnASourceDisketteIsNotOpened) {
    // From drive A:, a file not beside the program is asked for on a further
    // diskette; what is then found in its place is opened without waiting.
    unlink((dir + "/MKDISK2.DAT").c_str());
    ASSERT_EQ(mkfifo((dir + "/MKDISK2.DAT").c_str(), 0644), 0);
    ASSERT_TRUE(write_bytes(dir + "/target.img", {}));
    int code = run_shell_in(
        dir, "DISKREGEN_DRIVE_A=target.img DISKREGEN_SOURCE_DRIVE=A LC_ALL=C.UTF-8 DISKREGEN_LANG=ja timeout 20 ./MKDISK a:",
        "y\n\n\n");
    EXPECT_EQ(code, 1);
    std::string o = out();
    const std::string stop = "MKDISK: ファイル " + dir + "/MKDISK2.DAT をオープンできません\n";
    ASSERT_GE(o.size(), stop.size()) << o;
    EXPECT_EQ(o.substr(o.size() - stop.size()), stop);
    // The reason in the run's language, on a UTF-8 terminal in UTF-8.
    EXPECT_EQ(shell_stderr(dir), "MKDISK: " + dir + "/MKDISK2.DAT: 開けません: 通常のファイルではありません\n");
}

TEST_F(PayloadProgram, AFileThatCannotBeOpenedIsNamedWithTheSystemsReason) {
    // Descriptor 3 held and the trace log on 4: with a limit of five, no
    // descriptor is left for the program's own file (the loader had one
    // before the log took it).
    ASSERT_TRUE(write_bytes(dir + "/target.img", {}));
    int code = run_shell_in(dir, "exec 3</dev/null; ulimit -n 5; env -u DISKREGEN_SOURCE_DRIVE LC_ALL=C DISKREGEN_LANG=ja "
                                 "DISKREGEN_DRIVE_A=target.img ./MKDISK a: /debug");
    EXPECT_EQ(code, 1);
    // The run speaks Japanese (the C locale) in CP932, the console's bytes;
    // the system's own words stay as they are, inside the catalogue's.
    EXPECT_EQ(shell_stderr(dir), "MKDISK: " + dir + "/MKDISK: \x8A\x4A\x82\xAF\x82\xDC\x82\xB9\x82\xF1: Too many open files\n");
    const std::string stop = "MKDISK: \x83t\x83@\x83""C\x83\x8B " + dir + "/MKDISK \x82\xF0\x83I\x81[\x83v\x83\x93\x82\xC5"
                             "\x82\xAB\x82\xDC\x82\xB9\x82\xF1\n";
    EXPECT_TRUE(out().ends_with(stop)) << out();
}

// A target path that cannot serve is named at once, before any question,
// on standard error; the console is that of any run.  An answer No, or the
// end of input at a question, ends the run with a line saying that nothing
// was written.
struct StartRow {
    const char* name;
    const char* drive;  // DISKREGEN_DRIVE_A, in the set's directory
    const char* input;
    const char* errors;  // standard error, DIR standing for the directory
};
const StartRow kStartRows[] = {
    {"a missing image file", "missing.img", "",
     "MKDISK: drive A: (DIR/missing.img): No such file or directory; set DISKREGEN_DRIVE_A to the diskette image "
     "file or block device to use\n"
     "MKDISK: stopped: standard input ended at a question, which counts as No; nothing was written to the "
     "diskette\n"},
    {"a directory", "sub", "n\n",
     "MKDISK: drive A: (DIR/sub): is a directory; set DISKREGEN_DRIVE_A to the diskette image file or block device "
     "to use\n"
     "MKDISK: stopped at your answer; nothing was written to the diskette\n"},
    {"an image file", "target.img", "n\n", "MKDISK: stopped at your answer; nothing was written to the diskette\n"},
};

struct StartOfARun : PayloadProgram, ::testing::WithParamInterface<StartRow> {};

TEST_P(StartOfARun, WarnsOfATargetThatCannotServeAndSaysWhyItStopped) {
    const StartRow& c = GetParam();
    ASSERT_TRUE(write_bytes(dir + "/target.img", {}));
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    EXPECT_EQ(run_shell_in(dir, "env -u DISKREGEN_SOURCE_DRIVE LC_ALL=C DISKREGEN_LANG=en DISKREGEN_DRIVE_A=" + dir + "/" + c.drive +
                                    " ./MKDISK a:",
                           c.input),
              1);
    std::string errors = c.errors;
    replace_all(errors, "DIR", dir);
    EXPECT_EQ(shell_stderr(dir), errors);
    const std::string console = out();
    // The same console as a run whose target can serve, answered No.
    EXPECT_EQ(run_shell_in(dir, "env -u DISKREGEN_SOURCE_DRIVE LC_ALL=C DISKREGEN_LANG=en DISKREGEN_DRIVE_A=" + dir +
                                    "/target.img ./MKDISK a:",
                           "n\n"),
              1);
    EXPECT_EQ(console, out());
}

INSTANTIATE_TEST_SUITE_P(Targets, StartOfARun, ::testing::ValuesIn(kStartRows), RowName());

}  // namespace
