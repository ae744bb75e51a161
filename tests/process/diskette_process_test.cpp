// The built program regenerating diskettes: a set made from a FAT image
// (formatted and filled by mtools or dosfstools) is appended to a copy of
// the program, and the run writes the image onto a target image file, or a
// loop device over one, named by DISKREGEN_DRIVE_A / DISKREGEN_DRIVE_B.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "console/catalogue.h"
#include "data_file_writer.h"
#include "image_writer.h"
#include "platform/platform.h"
#include "support/languages.h"
#include "support/set_fixture.h"
#include "support/dialogue.h"
#include "support/rows.h"
#include "support/shell.h"
#include "support/test_data.h"

namespace {

std::string shq(const std::string& s) { return "'" + s + "'"; }

// The runs speak English (DISKREGEN_LANG=en), as their lines on standard
// error are pinned in English; every diskette prompt ends in a line feed
// after its last text, and every question in "(Y/N)".
const std::string kPromptEnding = " and press Enter.\n";
const std::string kQuestionEnding = "(Y/N)";

struct Format {
    const char* name;
    const char* mformat_args;  // null: made by mkfs.fat as a 1.44 MB diskette
};

const Format kFormats[] = {
    {"1.44 MB", "-f 1440"},      {"720 KB", "-f 720"},  {"1.2 MB", "-f 1200"},
    {"360 KB", "-f 360"},        {"1.68 MB, 21 sectors per track", "-t 80 -h 2 -s 21"},
    {"1.44 MB by mkfs.fat", nullptr},
};

struct RunOutcome {
    int exit_code;
    std::string output;
    std::string log;
};

struct DisketteProcess : ::testing::Test {
    std::string dir;
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();

    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        fill_message_catalogue(*rs, kLanguageEnglish);
    }
    void TearDown() override { EXPECT_TRUE(remove_temp_dir(dir)); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // An empty FAT image of format f with the given volume serial.
    void format(const std::string& image, const Format& f, const char* serial) {
        std::filesystem::remove(image);
        std::string cmd = f.mformat_args != nullptr
                              ? "mformat -C -i " + shq(image) + " " + f.mformat_args + " -N " + serial + " ::"
                              : "mkfs.fat -C -i " + std::string(serial) + " " + shq(image) + " 1440";
        ASSERT_EQ(run_shell(cmd + " >/dev/null 2>&1"), 0) << cmd;
    }

    // A source image of format f holding a text file and a binary file.
    std::vector<uint8_t> source_image(const Format& f) {
        std::string image = path("source.img");
        format(image, f, "1234ABCD");
        std::string text;
        for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of the readme\r\n";
        write_bytes(path("README.TXT"), std::vector<uint8_t>(text.begin(), text.end()));
        std::vector<uint8_t> data(70000);
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + i / 1000);
        write_bytes(path("DATA.BIN"), data);
        EXPECT_EQ(run_shell("mcopy -i " + shq(image) + " " + shq(path("README.TXT")) + " " +
                     shq(path("DATA.BIN")) + " :: 2>&1"),
                  0);
        return read_bytes(image);
    }

    // The program file MKDISK: a copy of the program with the set appended.
    void make_program(const std::vector<uint8_t>& image_stream) {
        std::string message("PROLOG This makes the sample diskette.\n\0EPILOG The sample diskette is ready.\n\0",
                            77);
        DataSetFiles files;
        std::string reason;
        ASSERT_TRUE(write_data_set(path("MKDISK"), read_bytes(DISKREGEN_BIN),
                                   std::vector<uint8_t>(message.begin(), message.end()),
                                   encode_data_stream(image_stream, 0x5EED), 0, 1700000000u, &files, &reason))
            << reason;
        ASSERT_EQ(files.paths.size(), 1u);
        ASSERT_TRUE(make_executable(files.paths[0]));
    }

    void make_program_from(const std::vector<uint8_t>& raw) {
        std::vector<uint8_t> stream;
        std::string reason;
        ASSERT_TRUE(image_stream_from_raw(raw, &stream, &reason)) << reason;
        make_program(stream);
    }

    // The program carrying a source image of format f, and a blank image of
    // that format as the target, target.img; returns the source image.
    std::vector<uint8_t> program_and_blank_target(const Format& f) {
        std::vector<uint8_t> source = source_image(f);
        make_program_from(source);
        format(path("target.img"), f, "0BADCAFE");
        return source;
    }

    // A shell command up to the program: in the test's folder, the answers
    // Y, Y, Enter, Y on standard input, none of the caller's drive settings,
    // the C locale and English, then drives ("DISKREGEN_DRIVE_A=...").
    std::string answered(const std::string& drives) const {
        return "cd " + shq(dir) +
               " && printf 'Y\\nY\\n\\nY\\n' | env -u DISKREGEN_DRIVE_A -u DISKREGEN_DRIVE_B "
               "-u DISKREGEN_SOURCE_DRIVE LC_ALL=C DISKREGEN_LANG=en " +
               drives;
    }

    // Runs MKDISK with the answers Y, Y, Enter, Y and the drives given as
    // environment settings ("DISKREGEN_DRIVE_A=..."), under /debug.
    RunOutcome run(const std::string& args, const std::string& drives) {
        std::filesystem::remove(path("MKDISK.LOG"));
        std::string cmd = answered(drives) + " ./MKDISK " + args + " /debug > out.txt 2>&1";
        int code = run_shell(cmd);
        return RunOutcome{code, read_text(path("out.txt")), read_text(path("MKDISK.LOG"))};
    }

    std::string stop_line(MessageId id) const { return std::string("MKDISK: ") + msg(*rs, id); }

    // mtools reads the files back and fsck.fat finds the diskette clean.
    void expect_readable(const std::string& image) {
        EXPECT_EQ(run_shell("mdir -i " + shq(image) + " :: >/dev/null 2>&1"), 0);
        std::filesystem::remove(path("back.bin"));
        EXPECT_EQ(run_shell("mcopy -i " + shq(image) + " ::DATA.BIN " + shq(path("back.bin")) + " 2>&1"), 0);
        EXPECT_EQ(read_bytes(path("back.bin")), read_bytes(path("DATA.BIN")));
        EXPECT_EQ(run_shell("fsck.fat -n " + shq(image) + " >/dev/null 2>&1"), 0);
    }
};

TEST_F(DisketteProcess, RegeneratesEveryFormatWithAndWithoutReadBack) {
    for (const Format& f : kFormats) {
        for (bool no_verify : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (no_verify ? " /n" : ""));
            std::vector<uint8_t> source = program_and_blank_target(f);
            std::string target = path("target.img");
            std::vector<uint8_t> before = read_bytes(target);

            RunOutcome r = run(no_verify ? "a: /n" : "a:", "DISKREGEN_DRIVE_A=" + shq(target));
            ASSERT_EQ(r.exit_code, 0) << r.output;
            EXPECT_TRUE(read_bytes(target) == regenerated(source, before));
            expect_readable(target);
            EXPECT_NE(r.output.find(msg(*rs, MSG_DISKETTE_DONE)), std::string::npos);
            EXPECT_EQ(r.log.find("verified..") != std::string::npos, !no_verify);
        }
    }
}

TEST_F(DisketteProcess, ConsoleShowsTheWholeRunFromBannerToEpilog) {
    std::vector<uint8_t> source = program_and_blank_target(kFormats[0]);
    std::string target = path("target.img");
    std::string cmd = answered("DISKREGEN_DRIVE_A=" + shq(target)) + " ./MKDISK a: > out.txt 2>&1";
    ASSERT_EQ(run_shell(cmd), 0);
    std::string out = read_text(path("out.txt"));

    char title[kMessageBufferSize];
    compose_message(title, sizeof title, msg(*rs, MSG_TITLE), "1.00F");
    char notice[kPromptBufferSize];
    compose_message(notice, sizeof notice, msg(*rs, MSG_COPY_NOTICE), msg(*rs, MSG_WORD_DISKETTE));
    char prompt[kPromptBufferSize];
    compose_message(prompt, sizeof prompt, msg(*rs, MSG_INSERT_DISKETTE), msg(*rs, MSG_NEW_DISKETTE), "A");
    char progress[kMessageBufferSize];
    std::string progress_lines;
    for (int track = 1; track <= 160; ++track) {
        char percent[16];
        snprintf(percent, sizeof percent, "%.0f", static_cast<double>(track * 0.625f));
        compose_message(progress, sizeof progress, msg(*rs, MSG_PROGRESS), percent);
        progress_lines += progress;
    }
    const std::string blank = std::string(73, ' ') + "\r";
    std::string expected = std::string("diskregen: re-creates a distribution diskette from the image it carries\n") +
                           title + msg(*rs, MSG_READING_DATA) + blank + "\n" +
                           "This makes the sample diskette.\n" + "\n" + msg(*rs, MSG_CONTINUE) + "\n" + notice +
                           "\n" + msg(*rs, MSG_READING_DATA) + blank + blank + prompt +
                           msg(*rs, MSG_ERASE_CONFIRM) + msg(*rs, MSG_CREATING_DISKETTE);
    ASSERT_EQ(out.substr(0, expected.size()), expected);
    std::string rest = out.substr(expected.size());
    // Refills of the decode buffers interleave with the progress lines.
    std::string notice_pair = std::string(msg(*rs, MSG_READING_DATA)) + blank;
    for (size_t at; (at = rest.find(notice_pair)) != std::string::npos;) rest.erase(at, notice_pair.size());
    EXPECT_EQ(rest, progress_lines + msg(*rs, MSG_DISKETTE_DONE) + "\n" + "The sample diskette is ready.\n");
    EXPECT_TRUE(read_bytes(target) == regenerated(source, read_bytes(target)));
}

TEST_F(DisketteProcess, ClosedStandardOutputNeverBecomesTheTarget) {
    std::vector<uint8_t> source = program_and_blank_target(kFormats[3]);
    std::string target = path("target.img");
    std::vector<uint8_t> before = read_bytes(target);
    std::string cmd = answered("DISKREGEN_DRIVE_A=" + shq(target)) + " ./MKDISK a: /n >&-";
    EXPECT_EQ(run_shell(cmd), 0);
    EXPECT_TRUE(read_bytes(target) == regenerated(source, before));
    expect_readable(target);
}

TEST_F(DisketteProcess, DriveFactsAreLearnedOncePerOpenNotPerTransfer) {
    if (run_shell("strace -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace cannot trace here (no ptrace); skipped";
    }
    std::vector<uint8_t> source = program_and_blank_target(kFormats[0]);
    std::string target = path("target.img");
    // With B: unset, the drive count is learned by looking for /dev/fd1;
    // the medium's size by fstat on the open target.
    std::string cmd = answered("DISKREGEN_DRIVE_A=" + shq(target)) +
                      // The leak checker cannot run under a tracer.
                      " ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=access,faccessat,faccessat2,fstat,newfstatat,statx -o trace.txt ./MKDISK a: "
                      ">/dev/null 2>&1";
    ASSERT_EQ(run_shell(cmd), 0);
    std::string trace = read_text(path("trace.txt"));
    int looks = 0;
    for (size_t at = 0; (at = trace.find("\"/dev/fd1\"", at)) != std::string::npos; ++at) ++looks;
    // An fstat of an open file of the target's size is one of the target.
    int stats = 0;
    for (size_t at = 0; (at = trace.find("\"\", {st_mode=S_IFREG|0644, st_size=1474560,", at)) != std::string::npos; ++at)
        ++stats;
    // 160 track writes and 160 read-backs: a look per transfer would be
    // hundreds.
    EXPECT_LE(looks, 3) << trace;
    EXPECT_LE(stats, 3) << trace;
}

TEST_F(DisketteProcess, StartUpReadsNoLocaleAndNoTimeZoneUnlessALogLineNeedsTheTime) {
    if (run_shell("strace -o /dev/null true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace cannot trace here (no ptrace); skipped";
    }
    std::vector<uint8_t> source = program_and_blank_target(kFormats[0]);
    std::string target = path("target.img");
    // The files a locale or a time zone is read from.
    const char* kNotNeeded[] = {"/usr/lib/locale", "locale.alias", "gconv", "/etc/localtime", "zoneinfo"};
    struct Case {
        const char* command;
        bool log;  // a log line needs the local time
    };
    for (const Case& c : {Case{"./MKDISK --version", false}, Case{"./MKDISK a: /n", false},
                          Case{"./MKDISK a: /n /debug", true}}) {
        SCOPED_TRACE(c.command);
        std::string cmd = answered("LANG=ja_JP.UTF-8 DISKREGEN_DRIVE_A=" + shq(target)) +
                          " ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=open,openat -o trace.txt " + c.command +
                          " >/dev/null 2>&1";
        ASSERT_EQ(run_shell(cmd), 0);
        const std::string trace = read_text(path("trace.txt"));
        for (const char* file : kNotNeeded) {
            const bool time_zone = strcmp(file, "/etc/localtime") == 0 || strcmp(file, "zoneinfo") == 0;
            if (c.log && time_zone) continue;
            EXPECT_EQ(trace.find(file), std::string::npos) << file << "\n" << trace;
        }
    }
}

TEST_F(DisketteProcess, GermanLocaleSpeaksEnglishAndTracesNumbersWithAPoint) {
    // A locale whose decimal sign is a comma, built for the test: the run is
    // in English and in UTF-8, and the trace keeps its point, because only
    // the character set is taken from the environment.
    ASSERT_EQ(run_shell("localedef -i de_DE -f UTF-8 " + shq(path("de_DE.UTF-8")) + " >/dev/null 2>&1"), 0)
        << "localedef and the locales package are needed";
    std::vector<uint8_t> source = program_and_blank_target(kFormats[1]);
    std::string target = path("target.img");
    RunOutcome r = run("a:", "LOCPATH=" + shq(dir) + " LC_ALL=de_DE.UTF-8 DISKREGEN_DRIVE_A=" + shq(target));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find(catalogue_text(kLanguageEnglish, MSG_DISKETTE_DONE)), std::string::npos) << r.output;
    EXPECT_NE(r.log.find("1 track is 0.625000 %\r\n"), std::string::npos) << r.log;
}

// The program's diskettes in drive B:, the target in A:.  The set's second
// file is on a diskette of its own (not beside the program at the start),
// reached only once writing has begun (a megabyte of bytes without runs
// outlasts the decode buffers filled before).  While that diskette is asked
// for in B:, another file with the same bytes is renamed over the target's
// path: nothing the run reads tells the two apart, but the diskette the
// user would take out is not the one written.
TEST_F(DisketteProcess, TargetReplacedBehindTheRunIsNotReportedDone) {
    std::string image = path("source.img");
    format(image, kFormats[0], "1234ABCD");
    std::vector<uint8_t> data(1000000);
    uint32_t x = 12345;
    for (uint8_t& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    write_bytes(path("DATA.BIN"), data);
    ASSERT_EQ(run_shell("mcopy -i " + shq(image) + " " + shq(path("DATA.BIN")) + " :: 2>&1"), 0);
    std::vector<uint8_t> stream;
    std::string reason;
    ASSERT_TRUE(image_stream_from_raw(read_bytes(image), &stream, &reason)) << reason;
    DataSetFiles files;
    ASSERT_TRUE(write_data_set(path("MKDISK"), read_bytes(DISKREGEN_BIN), {}, encode_data_stream(stream, 0x5EED),
                               700000, 1700000000u, &files, &reason))
        << reason;
    ASSERT_EQ(files.paths.size(), 2u);
    ASSERT_TRUE(make_executable(files.paths[0]));
    const std::string target = path("target.img");
    format(target, kFormats[0], "0BADCAFE");
    write_bytes(path("drive-b.img"), {});
    std::filesystem::rename(path("MKDISK1.DAT"), path("MKDISK1.AWAY"));

    char description[kSourceDisketteTextSize];
    compose_message(description, sizeof description, msg(*rs, MSG_FILE_DISKETTE), "MKDISK1.DAT");
    char prompt[kPromptBufferSize];
    compose_message(prompt, sizeof prompt, msg(*rs, MSG_INSERT_DISKETTE), description, "B");
    bool replaced = false;
    DialogueResult r = run_dialogue(
        dir,
        "env LC_ALL=C DISKREGEN_LANG=en DISKREGEN_SOURCE_DRIVE=B DISKREGEN_DRIVE_A=" + shq(target) +
            " DISKREGEN_DRIVE_B=" + shq(path("drive-b.img")) + " ./MKDISK a: /n",
        [&](const std::string& out, pid_t) -> std::string {
            if (out.ends_with(kQuestionEnding)) return "Y\n";
            if (!out.ends_with(kPromptEnding)) return "";
            if (!replaced && out.ends_with(prompt) && out.find(msg(*rs, MSG_CREATING_DISKETTE)) != std::string::npos) {
                replaced = run_shell("cd " + shq(dir) +
                                     " && mv MKDISK1.AWAY MKDISK1.DAT && cp target.img new.img && mv new.img target.img") == 0;
            }
            return "\n";
        });
    EXPECT_TRUE(replaced) << r.output;
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find(stop_line(MSG_DISKETTE_IO_ERROR)), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(msg(*rs, MSG_DISKETTE_DONE)), std::string::npos) << r.output;
    EXPECT_EQ(shell_stderr(dir), "MKDISK: drive A: (" + target +
                                     "): the path no longer names the file written: it was replaced or removed "
                                     "during the run\n"
                                     "MKDISK: the diskette image written is no longer at its path: all 160 tracks "
                                     "went to the file that was there, which was replaced or removed during the run\n");
}

TEST_F(DisketteProcess, TargetInDriveB) {
    std::vector<uint8_t> source = program_and_blank_target(kFormats[1]);
    std::string target = path("target.img");
    std::vector<uint8_t> before = read_bytes(target);
    RunOutcome r = run("B:", "DISKREGEN_DRIVE_A=" + shq(path("none.img")) + " DISKREGEN_DRIVE_B=" + shq(target));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(read_bytes(target) == regenerated(source, before));
    char prompt[kPromptBufferSize];
    compose_message(prompt, sizeof prompt, msg(*rs, MSG_INSERT_DISKETTE), msg(*rs, MSG_NEW_DISKETTE), "B");
    EXPECT_NE(r.output.find(prompt), std::string::npos);
}

// With only drive A: named and no second drive (/dev/fd1) on the machine,
// the host has one drive, and B: is that drive.
TEST_F(DisketteProcess, TargetInDriveBOfAOneDriveMachineIsDriveA) {
    if (access("/dev/fd1", F_OK) == 0) GTEST_SKIP() << "this machine has a second floppy drive, /dev/fd1";
    std::vector<uint8_t> source = program_and_blank_target(kFormats[1]);
    std::string target = path("target.img");
    std::vector<uint8_t> before = read_bytes(target);
    RunOutcome r = run("B:", "DISKREGEN_DRIVE_A=" + shq(target));
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(read_bytes(target) == regenerated(source, before));
}

struct RefusedTargetRow {
    const char* name;
    const Format* target_format;  // null: the target is made as below
    bool empty_file;
    MessageId stop;
    const char* log_text;
    bool names_target;   // the reason follows "MKDISK: drive A: (target): "
    const char* reason;  // on standard error, whatever the trace log says
    bool directory = false;
    size_t cut_to = 0;  // the target file truncated to this size
    bool fifo = false;
    bool locked = false;  // the test holds the target's write lock, as another run would
};
const RefusedTargetRow kRefusedTargets[] = {
    {"another format", &kFormats[1], false, MSG_WRONG_DISKETTE_TYPE, nullptr, false,
     "MKDISK: a 720 KB diskette (80 x 2 x 9); the set needs 1.44 MB\n"},
    {"a file of zeros", nullptr, true, MSG_WRONG_DISKETTE_TYPE, nullptr, false,
     "MKDISK: not formatted (no boot sector): make one with diskpack blank SET FILE or format it\n", false,
     1474560},
    {"missing target file", nullptr, false, MSG_DISKETTE_IO_ERROR, "No such file or directory", true,
     "cannot open: No such file or directory\n"},
    {"empty target file", nullptr, true, MSG_DISKETTE_IO_ERROR, "beyond the end of the medium", true,
     "transfer of 512 bytes at offset 0 is beyond the end of the medium (0 bytes)\n"},
    {"a directory", nullptr, false, MSG_DISKETTE_IO_ERROR, nullptr, true, "cannot open: is a directory\n", true},
    {"target cut to 1,000,000 bytes", &kFormats[0], false, MSG_WRONG_DISKETTE_TYPE, nullptr, false,
     "MKDISK: target holds 1000000 bytes, the set's image 1474560\n", false, 1000000},
    {"a FIFO", nullptr, false, MSG_DISKETTE_IO_ERROR, nullptr, true,
     "cannot open: not a diskette image file or block device\n", false, 0, true},
    {"held by another process", &kFormats[0], false, MSG_DISKETTE_IO_ERROR, "in use by another process", true,
     "in use by another process\n", false, 0, false, true},
};

struct RefusedTarget : DisketteProcess, ::testing::WithParamInterface<RefusedTargetRow> {};

TEST_P(RefusedTarget, StaysUntouched) {
    const RefusedTargetRow& c = GetParam();
    std::vector<uint8_t> source = source_image(kFormats[0]);
    make_program_from(source);
    std::string target = path("target.img");
    if (c.target_format != nullptr) format(target, *c.target_format, "0BADCAFE");
    if (c.empty_file) write_bytes(target, {});
    if (c.directory) std::filesystem::create_directory(target);
    if (c.fifo) {
        ASSERT_EQ(mkfifo(target.c_str(), 0644), 0);
    }
    if (c.cut_to != 0) std::filesystem::resize_file(target, c.cut_to);
    bool existed = std::filesystem::exists(target);
    const bool file = !c.directory && !c.fifo;
    std::vector<uint8_t> before = file ? read_bytes(target) : std::vector<uint8_t>{};
    HostFile held = 0;
    if (c.locked) {
        bool busy = false;
        Reason why;
        held = host_lock_file(target.c_str(), &busy, &why);
        ASSERT_NE(held, 0) << reason_text(why);
    }
    RunOutcome r = run("a:", "DISKREGEN_DRIVE_A=" + shq(target));
    host_close(held);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find(stop_line(c.stop)), std::string::npos) << r.output;
    EXPECT_EQ(std::filesystem::exists(target), existed);
    if (file) {
        EXPECT_TRUE(read_bytes(target) == before);
    }
    if (c.log_text != nullptr) {
        EXPECT_NE(r.log.find(c.log_text), std::string::npos) << r.log;
    }
    // The reason comes on standard error just before the stop line.
    const std::string reason = c.names_target ? "MKDISK: drive A: (" + target + "): " + c.reason : c.reason;
    EXPECT_NE(r.output.find(reason + stop_line(c.stop)), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedTarget, ::testing::ValuesIn(kRefusedTargets), RowName());

// On a file system that keeps no file locks (ENOLCK here for every lock),
// the run and diskpack go on without the lock and say so once on standard
// error; a lock that another holds still refuses (the row "held by another
// process" above).
TEST_F(DisketteProcess, AFileSystemWithoutLocksIsUsedUnlockedWithOneWarning) {
    std::vector<uint8_t> source = program_and_blank_target(kFormats[0]);
    const std::string target = path("target.img");
    std::vector<uint8_t> before = read_bytes(target);
    const std::string no_locks = std::string("LD_PRELOAD=") + NO_FILE_LOCKS_LIB + " ASAN_OPTIONS=verify_asan_link_order=0 ";
    const std::string warning = "drive A: (" + target +
                                "): its file system keeps no file locks: going on without the lock, so make sure that "
                                "no other program writes the file meanwhile\n";
    RunOutcome r = run("a:", no_locks + "DISKREGEN_DRIVE_A=" + shq(target));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(read_bytes(target) == regenerated(source, before));
    const size_t at = r.output.find("MKDISK: " + warning);
    EXPECT_NE(at, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("no file locks", at + warning.size()), std::string::npos) << "told once: " << r.output;
    // diskpack replaces the file all the same, with its warning.
    ASSERT_EQ(run_shell("cd " + shq(dir) + " && DISKREGEN_LANG=en " + no_locks + DISKPACK_BIN +
                        " blank --force MKDISK target.img >out.txt 2>&1"),
              0)
        << read_text(path("out.txt"));
    EXPECT_NE(read_text(path("out.txt")).find("diskpack: warning: target.img: its file system keeps no file locks"),
              std::string::npos)
        << read_text(path("out.txt"));
}

TEST_F(DisketteProcess, ImageStreamThatEndsEarlyLeavesTheLastTrackUnwritten) {
    std::vector<uint8_t> source = source_image(kFormats[3]);
    std::vector<uint8_t> stream;
    std::string reason;
    ASSERT_TRUE(image_stream_from_raw(source, &stream, &reason)) << reason;
    stream.resize(stream.size() - 100);
    make_program(stream);
    std::string target = path("target.img");
    format(target, kFormats[3], "0BADCAFE");
    std::vector<uint8_t> before = read_bytes(target);
    RunOutcome r = run("a:", "DISKREGEN_DRIVE_A=" + shq(target));
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find(stop_line(MSG_DATA_FORMAT_ERROR)), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(msg(*rs, MSG_DISKETTE_DONE)), std::string::npos);
    std::vector<uint8_t> after = read_bytes(target);
    const size_t track = 9 * 512;
    EXPECT_TRUE(std::equal(after.end() - track, after.end(), before.end() - track));
    EXPECT_TRUE(std::equal(after.begin() + 43, after.end() - track, source.begin() + 43));
}

TEST_F(DisketteProcess, LoopDeviceIsWrittenAndReadBackAndRefusedWhileClaimed) {
    if (geteuid() != 0) GTEST_SKIP() << "loop devices need root; skipped";
    std::vector<uint8_t> source = program_and_blank_target(kFormats[0]);
    std::string target = path("target.img");
    std::vector<uint8_t> before = read_bytes(target);
    if (run_shell("losetup -f --show " + shq(target) + " > " + shq(path("loop.txt")) + " 2>/dev/null") != 0) {
        GTEST_SKIP() << "no loop device available (losetup failed); skipped";
    }
    std::string device = read_text(path("loop.txt"));
    while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
    ASSERT_EQ(device.rfind("/dev/loop", 0), 0u) << device;

    RunOutcome r = run("a:", "DISKREGEN_DRIVE_A=" + shq(device));
    EXPECT_EQ(r.exit_code, 0) << r.output << r.log;
    EXPECT_NE(r.log.find("79.1 verified.."), std::string::npos);

    // A mounted diskette is claimed by its file system; where vfat cannot
    // be mounted here, this test claims the device the same way (O_EXCL).
    std::vector<uint8_t> written = read_bytes(device);
    std::filesystem::create_directory(path("mnt"));
    bool mounted = run_shell("mount -t vfat " + shq(device) + " " + shq(path("mnt")) + " >/dev/null 2>&1") == 0;
    int claim = -1;
    if (!mounted) claim = open(device.c_str(), O_RDONLY | O_EXCL);
    ASSERT_TRUE(mounted || claim >= 0);
    RunOutcome refused = run("a:", "DISKREGEN_DRIVE_A=" + shq(device));
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.output.find(stop_line(MSG_DISKETTE_IO_ERROR)), std::string::npos) << refused.output;
    EXPECT_NE(refused.log.find("Device or resource busy"), std::string::npos) << refused.log;
    EXPECT_NE(refused.output.find("MKDISK: drive A: (" + device + "): cannot open: Device or resource busy\n" +
                                  stop_line(MSG_DISKETTE_IO_ERROR)),
              std::string::npos)
        << refused.output;
    if (mounted) run_shell("umount " + shq(path("mnt")));
    if (claim >= 0) close(claim);
    EXPECT_TRUE(read_bytes(device) == written);

    run_shell("losetup -d " + shq(device));
    EXPECT_TRUE(read_bytes(target) == regenerated(source, before));
    expect_readable(target);
}

// The program, its set and the target all in drive A:, under /debug, as a
// user at the console runs it: each trace line asks for the program's
// diskette and each track for the target again, so there are prompts in the
// middle of writing.  At the n-th prompt for the target, act runs first;
// the prompt is answered when it returns true, after the program's
// standard output is closed when close_output.
struct SharedDriveDialogue : DisketteProcess {
    std::vector<uint8_t> source;
    std::string target;
    std::vector<uint8_t> before;
    void SetUp() override {
        DisketteProcess::SetUp();
        source = program_and_blank_target(kFormats[0]);
        target = path("target.img");
        before = read_bytes(target);
    }
    // A Japanese run (on a terminal of UTF-8, as its standard error then
    // is) when japanese.
    DialogueResult run(int n, const std::function<bool(pid_t)>& act, bool close_output = false, bool japanese = false) {
        RunState& words = japanese ? *ja : *rs;
        char prompt[kPromptBufferSize];
        compose_message(prompt, sizeof prompt, msg(words, MSG_INSERT_DISKETTE), msg(words, MSG_TARGET_DISKETTE),
                        drive_label(words, 0));
        const std::string target_prompt = prompt;
        const std::string question_ending = japanese ? "/N\x81\x6A" : kQuestionEnding;
        const std::string prompt_ending = japanese ? std::string(kJapanesePromptEnding) : kPromptEnding;
        int seen = 0;
        return run_dialogue(
            dir,
            std::string("env -u DISKREGEN_DRIVE_B ") + (japanese ? "LC_ALL=C.UTF-8 DISKREGEN_LANG=ja" : "LC_ALL=C DISKREGEN_LANG=en") +
                " DISKREGEN_SOURCE_DRIVE=A DISKREGEN_DRIVE_A=" + shq(target) + " ./MKDISK a: /debug",
            [&](const std::string& out, pid_t pid) -> std::string {
                // A UTF-8 terminal is shown the Japanese texts in UTF-8.
                const std::string shown = japanese ? cp932_of(out) : out;
                if (shown.ends_with(question_ending)) return "Y\n";
                if (shown.ends_with(target_prompt) && ++seen == n) {
                    if (act && !act(pid)) return "";
                    if (close_output) return std::string(kCloseOutput) + "\n";
                }
                return shown.ends_with(prompt_ending) ? "\n" : "";
            });
    }
    std::unique_ptr<RunState> ja = [] {
        auto r = std::make_unique<RunState>();
        fill_message_catalogue(*r, kLanguageJapanese);
        return r;
    }();
};

struct SwapRow {
    const char* name;
    const char* shell;  // run in dir at the third prompt for the target
    int exit_code;
    MessageId stop;
    const char* reason;
};
const SwapRow kSwaps[] = {
    {"another diskette put in its place", "mv target.img first.img && cp other.img target.img", 1,
     MSG_BAD_DISKETTE, "the diskette in the drive is not the one being created"},
    {"taken out", "mv target.img first.img", 1, MSG_DISKETTE_IO_ERROR, "cannot open: No such file or directory"},
    {"taken out and put back", "mv target.img first.img && mv first.img target.img", 0, MSG_COUNT, nullptr},
};

struct ImageFileAtAPrompt : SharedDriveDialogue, ::testing::WithParamInterface<SwapRow> {};

TEST_P(ImageFileAtAPrompt, ReplacedOrRenamedIsTheDisketteNowInTheDrive) {
    const SwapRow& c = GetParam();
    format(path("other.img"), kFormats[0], "77777777");
    const std::vector<uint8_t> other = read_bytes(path("other.img"));
    DialogueResult r = run(3, [&](pid_t) { return run_shell("cd " + shq(dir) + " && " + c.shell) == 0; });
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output << shell_stderr(dir);
    if (c.exit_code == 0) {
        EXPECT_TRUE(read_bytes(target) == regenerated(source, before));
        return;
    }
    EXPECT_NE(r.output.find(stop_line(c.stop)), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(msg(*rs, MSG_DISKETTE_DONE)), std::string::npos);
    EXPECT_NE(shell_stderr(dir).find(c.reason), std::string::npos) << shell_stderr(dir);
    if (c.stop == MSG_BAD_DISKETTE) {
        EXPECT_TRUE(read_bytes(target) == other);  // the diskette put in is untouched
    }
}

INSTANTIATE_TEST_SUITE_P(Swaps, ImageFileAtAPrompt, ::testing::ValuesIn(kSwaps), RowName());

TEST_F(SharedDriveDialogue, SecondRunAndDiskpackForceAreRefusedWhileTheFirstWaitsAtAPrompt) {
    // At a prompt the first run has closed the target's file, so that
    // another could be put in its place; the lock stays all the same.
    int second = -1;
    int blank = -1;
    DialogueResult r = run(3, [&](pid_t) {
        second = run_shell(answered("DISKREGEN_DRIVE_A=" + shq(target)) + " ./MKDISK a: /n > second.txt 2>&1");
        blank = run_shell("cd " + shq(dir) + " && DISKREGEN_LANG=en " + shq(DISKPACK_BIN) +
                          " blank --force MKDISK target.img > blank.txt 2>&1");
        return true;
    });
    EXPECT_EQ(second, 1);
    const std::string out = read_text(path("second.txt"));
    EXPECT_NE(out.find("MKDISK: drive A: (" + target + "): in use by another process\n" +
                       stop_line(MSG_DISKETTE_IO_ERROR)),
              std::string::npos)
        << out;
    EXPECT_EQ(blank, 1);
    EXPECT_NE(read_text(path("blank.txt")).find("in use by another process"), std::string::npos)
        << read_text(path("blank.txt"));
    EXPECT_EQ(r.exit_code, 0) << r.output << shell_stderr(dir);
    EXPECT_TRUE(read_bytes(target) == regenerated(source, before));
}

struct SignalRow {
    const char* name;
    int n;  // at the n-th prompt for the target, from 1
    int sig;
    const char* signal;
    const char* left;  // what standard error says is left of the diskette, or null
    bool japanese;     // a Japanese run on a UTF-8 terminal: left in UTF-8
};
const SignalRow kSignals[] = {
    {"at the third prompt for the target", 3, SIGINT, "SIGINT",
     "the diskette is incomplete: written up to track 0.1, 2 of 160 tracks", false},
    {"before anything was written", 1, SIGTERM, "SIGTERM", nullptr, false},
    {"in Japanese at the third prompt", 3, SIGINT, "SIGINT",
     "ディスケットは未完成です。トラック 0.1 まで、2 / 160 トラックを書き込みました", true},
};

struct SignalAtAPrompt : SharedDriveDialogue, ::testing::WithParamInterface<SignalRow> {};

TEST_P(SignalAtAPrompt, EndsTheRunAtOnceWithItsStatus) {
    const SignalRow& c = GetParam();
    // No answer comes: the wait must end by itself.
    DialogueResult r = run(c.n, [&](pid_t pid) { return kill(pid, c.sig) != 0; }, false, c.japanese);
    EXPECT_EQ(r.exit_code, 128 + c.sig) << r.output;
    // The interruption line in the run's language; standard error in UTF-8
    // on a UTF-8 terminal, the trace log in CP932.
    char interrupted[kMessageBufferSize];
    compose_message(interrupted, sizeof interrupted,
                    catalogue_text(c.japanese ? kLanguageJapanese : kLanguageEnglish, MSG_INTERRUPTED), c.signal);
    std::string line(interrupted, strlen(interrupted) - 1);
    std::string errors = "MKDISK: " + (c.japanese ? utf8_of(line) : line) + "\n";
    std::string log_tail = line + "\r\n";
    if (c.left != nullptr) {
        errors += std::string("MKDISK: ") + c.left + "\n";
        log_tail += (c.japanese ? cp932_of(c.left) : std::string(c.left)) + "\r\n";
    }
    EXPECT_EQ(shell_stderr(dir), errors);
    std::string log = read_text(path("MKDISK.LOG"));
    EXPECT_NE(log.find(log_tail + "*** Process terminated on "), std::string::npos) << log;
    std::vector<uint8_t> after = read_bytes(target);
    if (c.n == 1) {
        EXPECT_TRUE(after == before);
    } else {
        // Tracks 0.0 and 0.1 were written, nothing behind them.
        std::vector<uint8_t> expected = before;
        std::vector<uint8_t> complete = regenerated(source, before);
        std::copy(complete.begin(), complete.begin() + 2 * 18 * 512, expected.begin());
        EXPECT_TRUE(after == expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalAtAPrompt, ::testing::ValuesIn(kSignals), RowName());

// The reader of standard output goes away (| head), at the n-th prompt for
// the target: the next write fails, and the next wait for the user ends
// the run as an interruption does, with exit code 1.
struct LostOutputRow {
    const char* name;
    int n;
    const char* left;  // what standard error says is left of the diskette
    int tracks;        // written before the stop
};
const LostOutputRow kLostOutputs[] = {
    {"at the first prompt", 1, "the diskette is incomplete: written up to track 0.0, 1 of 160 tracks", 1},
    {"at the third prompt", 3, "the diskette is incomplete: written up to track 1.0, 3 of 160 tracks", 3},
};

struct OutputLostAtAPrompt : SharedDriveDialogue, ::testing::WithParamInterface<LostOutputRow> {};

TEST_P(OutputLostAtAPrompt, EndsTheRunWithItsLineAndTheLogsClosingLine) {
    const LostOutputRow& c = GetParam();
    DialogueResult r = run(c.n, nullptr, true);
    EXPECT_EQ(r.exit_code, 1);
    const std::string line = "standard output failed: Broken pipe";
    EXPECT_EQ(shell_stderr(dir), "MKDISK: " + line + "\nMKDISK: " + c.left + "\n");
    const std::string log = read_text(path("MKDISK.LOG"));
    EXPECT_NE(log.find(line + "\r\n" + c.left + "\r\n*** Process terminated on "), std::string::npos) << log;
    EXPECT_TRUE(log.ends_with("\r\n")) << log;
    std::vector<uint8_t> expected = before;
    std::vector<uint8_t> complete = regenerated(source, before);
    std::copy(complete.begin(), complete.begin() + c.tracks * 18 * 512, expected.begin());
    EXPECT_TRUE(read_bytes(target) == expected);
}

INSTANTIATE_TEST_SUITE_P(Stops, OutputLostAtAPrompt, ::testing::ValuesIn(kLostOutputs), RowName());

// A standard output that takes nothing (a full device) stops the run at
// its first question, before the diskette is touched; a trace log that can
// take no more is given up with one line, and the run goes on.
TEST_F(DisketteProcess, FullStandardOutputStopsAtTheFirstQuestion) {
    program_and_blank_target(kFormats[0]);
    const std::string target = path("target.img");
    const std::vector<uint8_t> before = read_bytes(target);
    std::string cmd = answered("DISKREGEN_DRIVE_A=" + shq(target)) + " ./MKDISK a: >/dev/full 2>err.txt";
    EXPECT_EQ(run_shell(cmd), 1);
    EXPECT_EQ(read_text(path("err.txt")), "MKDISK: standard output failed: No space left on device\n");
    EXPECT_TRUE(read_bytes(target) == before);
}

TEST_F(DisketteProcess, TraceLogThatCannotGrowIsGivenUpOnceAndTheRunGoesOn) {
    // The log already holds 2 MiB of earlier runs, and the program may
    // write no file beyond 2 MiB (RLIMIT_FSIZE, with SIGXFSZ ignored so that
    // the write fails rather than ending the process): the log's writes fail
    // as on a full disk, while the 1.44 MB target stays within the limit.
    std::vector<uint8_t> source = program_and_blank_target(kFormats[0]);
    const std::string target = path("target.img");
    const std::vector<uint8_t> before = read_bytes(target);
    const std::vector<uint8_t> old_log(2 << 20, 'x');
    write_bytes(path("MKDISK.LOG"), old_log);
    std::string cmd = answered("DISKREGEN_DRIVE_A=" + shq(target)) +
                      " sh -c \"trap '' XFSZ; exec prlimit --fsize=" + std::to_string(2 << 20) +
                      " ./MKDISK a: /debug\" >out.txt 2>err.txt";
    ASSERT_EQ(run_shell(cmd), 0) << read_text(path("err.txt"));
    EXPECT_EQ(read_text(path("err.txt")),
              "MKDISK: cannot write trace log " + path("MKDISK.LOG") + ": File too large; the run goes on without it\n");
    EXPECT_NE(read_text(path("out.txt")).find(msg(*rs, MSG_DISKETTE_DONE)), std::string::npos);
    EXPECT_TRUE(read_bytes(target) == regenerated(source, before));
    EXPECT_TRUE(read_bytes(path("MKDISK.LOG")) == old_log);
}

}  // namespace
