// The run driver: command line, usage, target check.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "console/catalogue.h"
#include "diskregen/text.h"
#include "double/host_double.h"
#include "driver/driver.h"
#include "platform/common/exit_unwind.h"
#include "support/languages.h"
#include "support/host_system.h"
#include "support/rows.h"
#include "support/set_fixture.h"

namespace {

// Tests the run driver against a host double, either as whole runs through run_in_process, which
// yield an exit code and the console output, or as single steps such as start_up and check_target
// called directly on a RunState. A step that ends the run throws HostExit, which the tests turn
// into an exit code, with -1 standing for a run that went on. Expected texts are composed from the
// same RunState's catalogue, so the fixture has to fill it before a test compares output.
std::string title(const RunState& rs) {
    char t[kMessageBufferSize];
    compose_message(t, sizeof t, rs.catalogue[MSG_TITLE], "1.00F");
    return t;
}

std::string usage() {
    return std::string("Syntax: \n   MKDISK  target\n") + kUsageTargetLine + kUsageModuleLine;
}

std::string invalid(const RunState& rs, const char* arg) {
    char t[kMessageBufferSize];
    compose_message(t, sizeof t, rs.catalogue[MSG_INVALID_PARAMETER], arg);
    return t;
}

struct DriverTest : ::testing::Test {
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();
    void SetUp() override {
        // The double's output and environment live outside the fixture, so without this a test
        // would see what the one before it printed or set.
        dbl::reset();
        fill_message_catalogue(*rs);
    }
    // Runs start_up and parse_options over args; returns the exit code when
    // the command line stopped the run, -1 when it was accepted.
    int parse(std::vector<std::string> args) {
        // Has to come before the pointers are taken, since an insertion can move the strings and
        // leave argv dangling.
        args.insert(args.begin(), "/opt/tools/MKDISK.EXE");
        // Points into the by-value args, which stay writable and alive until parse returns. No
        // null pointer ends the list, so the called code has to go by the count.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        try {
            scan_debug_option(*rs, static_cast<int>(argv.size()), argv.data());
            start_up(*rs, argv[0]);
            parse_options(*rs, static_cast<int>(argv.size()), argv.data());
        } catch (const HostExit& e) {
            return e.code;
        }
        return -1;
    }
};

// Here args includes the program's own name, because run_in_process takes the whole command line;
// the args of an OptionRow leave it out and parse() adds it.
struct UsageRow {
    const char* name;
    std::vector<std::string> args;
};
std::vector<UsageRow> usage_rows() {
    return {
        {"no argument", {"/opt/tools/MKDISK"}},
        {"question mark", {"/opt/tools/MKDISK", "?"}},
        {"question mark before other arguments", {"/opt/tools/MKDISK", "?x", "/bogus"}},
    };
}

// Combines the fixture with WithParamInterface, not TestWithParam, which would bring in a second
// ::testing::Test base.
struct ShowsUsage : DriverTest, ::testing::WithParamInterface<UsageRow> {};

TEST_P(ShowsUsage, AndStops) {
    RunResult r = run_in_process(GetParam().args, rs.get());
    EXPECT_EQ(r.exit_code, 1);
    // The whole output is compared, so a rejection message for /bogus after "?x" would fail the
    // row: a leading question mark settles the run before later arguments count.
    EXPECT_EQ(r.output, kBanner + title(*rs) + usage());
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ShowsUsage, ::testing::ValuesIn(usage_rows()), RowName());

struct OptionRow {
    const char* name;
    std::vector<std::string> args;
    const char* rejected;  // the argument named by MSG_INVALID_PARAMETER, or null
    bool debug;
    bool no_verify;
    const char* target;
    int target_drive;
};
// Apart from the exact word /debug, the letter after the slash or dash decides: n or N turns
// verification off, while lower-case l and d are passed over, which is why -debug is accepted yet
// leaves debug off. Drives count from 0 for A, so "b:" gives 1; without a drive letter the source
// drive stands in, 2 while the environment names none. In rejected rows target_drive is a filler
// that is not compared.
std::vector<OptionRow> option_rows() {
    return {
        {"debug in capitals is rejected", {"/DEBUG"}, "/DEBUG", false, false, "", 0},
        {"debug with a dash is no debug", {"-debug", "a:"}, nullptr, false, false, "a:", 0},
        {"debug after the target", {"a:", "/debug"}, nullptr, true, false, "a:", 0},
        {"any word after a slash n", {"/nothing", "b:"}, nullptr, false, true, "b:", 1},
        {"dash capital n", {"-N", "a:"}, nullptr, false, true, "a:", 0},
        {"l and d words are passed over", {"/l", "/dx", "a:"}, nullptr, false, false, "a:", 0},
        {"slash question mark", {"/?"}, "/?", false, false, "", 0},
        {"capital l alone", {"/L"}, "/L", false, false, "", 0},
        {"bare slash", {"/"}, "/", false, false, "", 0},
        {"second target", {"a:", "b:"}, "b:", false, false, "a:", 0},
        {"no target is the source drive", {"/n"}, nullptr, false, true, "", 2},
        {"a word as the target", {"tools"}, nullptr, false, false, "tools", 2},
    };
}

struct Options : DriverTest, ::testing::WithParamInterface<OptionRow> {};

TEST_P(Options, SetTheRunOrAreRejected) {
    const OptionRow& c = GetParam();
    int code = parse(c.args);
    std::string out = dbl::output();
    if (c.rejected != nullptr) {
        EXPECT_EQ(code, 1);
        std::string expected = invalid(*rs, c.rejected) + usage();
        // Only the tail is compared, so text printed earlier in the run does not matter. This
        // assertion keeps the unsigned subtraction below from wrapping when the output is too
        // short.
        ASSERT_GE(out.size(), expected.size());
        EXPECT_EQ(out.substr(out.size() - expected.size()), expected);
    } else {
        EXPECT_EQ(code, -1);
        EXPECT_EQ(rs->target_drive, c.target_drive);
    }
    // Checked for rejected rows as well: with "a:" then "b:" the run stops at the second, and
    // target_arg must still hold the first.
    EXPECT_EQ(rs->debug_enabled, c.debug);
    EXPECT_EQ(rs->verify_disabled, c.no_verify);
    EXPECT_STREQ(rs->target_arg, c.target);
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Options, ::testing::ValuesIn(option_rows()), RowName());

// On a POSIX host every absolute path begins with the option character: an
// argument with a slash after its first character is a path, refused at
// once, never taken for an option (/dev/sdb would be a d... option) or a
// target, with the way to write to it on standard error.
struct PathRow {
    const char* name;
    std::vector<std::string> args;
    const char* refused;  // null: accepted
};
std::vector<PathRow> path_rows() {
    return {
        {"a device after the target", {"a:", "/dev/sdb"}, "/dev/sdb"},
        {"a device alone", {"/dev/fd0"}, "/dev/fd0"},
        {"a device before the target", {"/dev/sdb", "a:", "/n"}, "/dev/sdb"},
        {"a relative image path", {"images/t.img"}, "images/t.img"},
        {"a path from here", {"./t.img"}, "./t.img"},
        {"slash n stays an option", {"/n", "a:"}, nullptr},
        {"slash l and slash d words stay options", {"/lx", "/dev", "a:"}, nullptr},
        {"a dash option with a slash stays an option", {"-d/x", "a:"}, nullptr},
    };
}

struct Paths : DriverTest, ::testing::WithParamInterface<PathRow> {};

TEST_P(Paths, AreRefusedWithTheWayToWriteToThem) {
    const PathRow& c = GetParam();
    if (kWindowsHost && c.refused != nullptr) GTEST_SKIP() << "POSIX only: a Windows path is written with \\";
    int code = parse(c.args);
    if (c.refused == nullptr) {
        EXPECT_EQ(code, -1);
        EXPECT_STREQ(rs->target_arg, "a:");
        EXPECT_EQ(dbl::errors(), "");
        return;
    }
    EXPECT_EQ(code, 1);
    std::string expected = invalid(*rs, c.refused) + usage();
    std::string out = dbl::output();
    ASSERT_GE(out.size(), expected.size());
    EXPECT_EQ(out.substr(out.size() - expected.size()), expected);
    // The hint in the run's language (Japanese, in CP932 as the console's),
    // and in English as it has always read.
    char hint[kPathMax];
    compose_message(hint, sizeof hint, catalogue_text(kLanguageJapanese, MSG_HINT_DRIVE_PATH), c.refused, c.refused);
    EXPECT_EQ(dbl::errors(), std::string("MKDISK: ") + hint + "\n");
    dbl::reset();
    rs = std::make_unique<RunState>();
    english_run(*rs);
    EXPECT_EQ(parse(c.args), 1);
    EXPECT_EQ(dbl::errors(), std::string("MKDISK: to write to ") + c.refused + ", set DISKREGEN_DRIVE_A=" + c.refused +
                                 " and give a:\n");
}

INSTANTIATE_TEST_SUITE_P(CommandLines, Paths, ::testing::ValuesIn(path_rows()), RowName());

TEST_F(DriverTest, StartUpFillsTheProgramFields) {
    dbl::set_env("DISKREGEN_SOURCE_DRIVE", "a");
    start_up(*rs, "/opt/Tools/mkdisk.exe");
    EXPECT_STREQ(rs->program_path, "/opt/Tools/mkdisk.exe");
    EXPECT_STREQ(rs->program_dir, "/opt/Tools/");
    EXPECT_STREQ(rs->program_name, "mkdisk");
    EXPECT_STREQ(rs->program_file_name, "mkdisk.exe");
    EXPECT_EQ(rs->source_drive, 0);
    EXPECT_EQ(rs->drive_a_code, kCodeProgram);
    EXPECT_EQ(rs->drive_b_code, kCodeNone);
    EXPECT_STREQ(rs->version_text, "1.00F");
}

struct SourceDriveRow {
    const char* name;
    const char* value;  // null: unset
    int drive;
};
// A letter of either case becomes its distance from A, so "d" gives 3. Unset, empty and non-letter
// values fall back to 2, the same number that "C" gives.
const SourceDriveRow kSourceDriveRows[] = {
    {"unset", nullptr, 2},
    {"B", "B", 1},
    {"lower-case b", "b", 1},
    {"C", "C", 2},
    {"lower-case d", "d", 3},
    {"empty", "", 2},
    {"a digit", "1", 2},
};

struct SourceDrive : DriverTest, ::testing::WithParamInterface<SourceDriveRow> {};

TEST_P(SourceDrive, ComesFromTheEnvironment) {
    const SourceDriveRow& c = GetParam();
    if (c.value != nullptr) dbl::set_env("DISKREGEN_SOURCE_DRIVE", c.value);
    start_up(*rs, "/x/MKDISK");
    EXPECT_EQ(rs->source_drive, c.drive);
}

INSTANTIATE_TEST_SUITE_P(Values, SourceDrive, ::testing::ValuesIn(kSourceDriveRows), RowName());

// A bare name is found along the PATH that the host gives (the double's,
// not the test process's): the first directory holding an executable file
// of that name; without one, the name in the working directory.
TEST_F(DriverTest, BareProgramNameIsFoundAlongTheHostsPath) {
    if (kWindowsHost) GTEST_SKIP() << "POSIX only: Windows takes the program's path from the loader";
    std::string dir = make_temp_dir();
    for (const char* sub : {"/plain", "/bin"}) {
        ASSERT_TRUE(std::filesystem::create_directory(dir + sub));
        ASSERT_TRUE(write_bytes(dir + sub + "/MKDISK", {0}));
    }
    // Only the copy in /bin is made executable, so a search that merely tested for existence would
    // stop too early, at /plain.
    ASSERT_TRUE(make_executable(dir + "/bin/MKDISK"));
    dbl::set_env("PATH", dir + "/none:" + dir + "/plain:" + dir + "/bin");
    start_up(*rs, "MKDISK");
    EXPECT_EQ(std::string(rs->program_path), dir + "/bin/MKDISK");
    EXPECT_TRUE(remove_temp_dir(dir));
}

TEST_F(DriverTest, BareProgramNameWithoutAPathIsInTheWorkingDirectory) {
    if (kWindowsHost) GTEST_SKIP() << "POSIX only: Windows takes the program's path from the loader";
    start_up(*rs, "MKDISK");  // no PATH at all
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // In the root directory getcwd already ends in a slash, and adding another would expect
    // "//MKDISK".
    EXPECT_EQ(std::string(rs->program_path), std::string(cwd) == "/" ? "/MKDISK" : std::string(cwd) + "/MKDISK");
}

// An overlong target is accepted and shortened, not rejected; one byte of the field goes to the
// terminating null.
TEST_F(DriverTest, OverlongArgumentsAreCut) {
    std::string long_target(5000, 'a');
    EXPECT_EQ(parse({long_target}), -1);
    EXPECT_EQ(std::string(rs->target_arg), std::string(kTargetArgSize - 1, 'a'));
}

struct TargetRow {
    const char* name;
    const char* target;
    const char* named;  // null: accepted
};
// The rejected text is reported in capitals, so "c:" is named as "C:". Only the letter and colon
// may be given: "A:\\" fails for its trailing backslash although the drive itself is a valid one.
const TargetRow kTargetRows[] = {
    {"drive a", "a:", nullptr},
    {"drive B", "B:", nullptr},
    {"drive c", "c:", "C:"},
    {"root of A", "A:\\", "A:\\"},
    {"empty", "", ""},
    {"no colon", "a", "A"},
};

struct TargetCheck : DriverTest, ::testing::WithParamInterface<TargetRow> {};

TEST_P(TargetCheck, AcceptsADisketteDriveOnly) {
    const TargetRow& c = GetParam();
    // The fields are set by hand because start_up and parse_options do not run here. The output
    // then holds only what check_target prints and can be compared whole.
    copy_text(rs->program_name, sizeof rs->program_name, "MKDISK");
    copy_text(rs->target_arg, sizeof rs->target_arg, c.target);
    int code = -1;
    try {
        check_target(*rs);
    } catch (const HostExit& e) {
        code = e.code;
    }
    if (c.named == nullptr) {
        EXPECT_EQ(code, -1);
        EXPECT_EQ(dbl::output(), "");
    } else {
        EXPECT_EQ(code, 1);
        EXPECT_EQ(dbl::output(), invalid(*rs, c.named) + usage());
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetCheck, ::testing::ValuesIn(kTargetRows), RowName());

TEST_F(DriverTest, MissingTargetLeavesTwoBlanksWhereItsNameWouldBe) {
    EXPECT_NE(invalid(*rs, "").find("  "), std::string::npos);
}

TEST_F(DriverTest, SecondTargetIsRejectedBeforeAnyDataFileIsOpened) {
    // The directory does not exist, so a run that went for its data files first would fail on
    // those and not name "b:".
    RunResult r = run_in_process({"/nonexistent/MKDISK", "a:", "b:"}, rs.get());
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, kBanner + title(*rs) + invalid(*rs, "b:") + usage());
}

}  // namespace
