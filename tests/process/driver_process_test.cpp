// The program as a user runs it: usage, console conversion, the trace log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/set_fixture.h"
#include "support/shell.h"

namespace {

std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i; (i = text.find("\r\n", start)) != std::string::npos; start = i + 2)
        lines.push_back(text.substr(start, i - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

struct ProgramDir : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        ASSERT_EQ(run_shell("cp " DISKREGEN_BIN " " + dir + "/MKDISK"), 0);
    }
    void TearDown() override { ASSERT_TRUE(remove_temp_dir(dir)); }
    // Runs the program copy with args in its directory; returns the exit code.
    int run(const std::string& env, const std::string& args, const std::string& input = "") {
        return run_shell_in(dir, "env " + env + " ./MKDISK " + args, input);
    }
    std::string out() { return shell_stdout(dir); }
    std::string err() { return shell_stderr(dir); }
};

// The set program travels to hosts that may lack the C++ run time: it
// carries it, and asks the dynamic linker for no more than the C library
// (and what a sanitizer build adds).
TEST_F(ProgramDir, NeedsNoSharedCppRuntime) {
    ASSERT_EQ(run_shell_in(dir, "readelf -d ./MKDISK"), 0);
    const std::string dynamic = out();
    EXPECT_NE(dynamic.find("Shared library: [libc.so"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libstdc++"), std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.find("libgcc_s"), std::string::npos) << dynamic;
}

TEST_F(ProgramDir, NoArgumentPrintsBannerTitleAndUsage) {
    EXPECT_EQ(run("LC_ALL=C.UTF-8", ""), 1);
    EXPECT_EQ(out(),
              "diskregen: re-creates a distribution diskette from the image it carries\n"
              "(ディスケット/モジュール再生プログラム　バージョン 1.00F)\n"
              "Syntax: \n"
              "   MKDISK  target\n"
              "targetには、a: または b: を指定してください。\n"
              "モジュールの再生の場合は、a:, b: またはディレクトリーを指定してください。\n");
}

TEST_F(ProgramDir, WithoutUtf8LocaleTheShiftJisBytesPass) {
    EXPECT_EQ(run("LC_ALL=C", ""), 1);
    // The full-width blank of the title, as Shift-JIS.
    EXPECT_NE(out().find("\x83\x76\x83\x8D\x83\x4F\x83\x89\x83\x80\x81\x40"), std::string::npos);
    EXPECT_EQ(out().find("　"), std::string::npos);
}

TEST_F(ProgramDir, DebugRunsAppendToTheLogBesideTheProgram) {
    EXPECT_EQ(run("LC_ALL=C", "a: /debug"), 1);
    EXPECT_EQ(run("LC_ALL=C", "a: /debug"), 1);
    std::vector<std::string> lines = crlf_lines(read_text(dir + "/MKDISK.LOG"));
    ASSERT_GE(lines.size(), 8u);
    // Two runs, each opening with title, start line and options line and
    // closing with the terminated line.
    std::vector<size_t> starts;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].rfind("(", 0) == 0) starts.push_back(i);
    ASSERT_EQ(starts.size(), 2u);
    for (size_t s : starts) {
        EXPECT_EQ(lines[s], "(\x83\x66\x83\x42\x83\x58\x83\x50\x83\x62\x83\x67/\x83\x82\x83\x57\x83\x85"
                            "\x81\x5B\x83\x8B\x8D\xC4\x90\xB6\x83\x76\x83\x8D\x83\x4F\x83\x89\x83\x80"
                            "\x81\x40\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93 1.00F)");
        EXPECT_EQ(lines[s + 1].rfind("Processed on ", 0), 0u);
        EXPECT_EQ(lines[s + 1].size(), std::string("Processed on 12/19/95 at 03:33:00").size());
        EXPECT_EQ(lines[s + 2], "*** options: a: /debug ");
    }
    EXPECT_EQ(lines[starts[1] - 1].rfind("*** Process terminated on ", 0), 0u);
    EXPECT_EQ(lines.back().rfind("*** Process terminated on ", 0), 0u);
}

TEST_F(ProgramDir, PlantedLogSymlinkIsNotFollowed) {
    ASSERT_EQ(symlink((dir + "/elsewhere").c_str(), (dir + "/MKDISK.LOG").c_str()), 0);
    EXPECT_EQ(run("LC_ALL=C DISKREGEN_LANG=en", "a: /debug"), 1);
    struct stat st;
    EXPECT_NE(stat((dir + "/elsewhere").c_str(), &st), 0);  // nothing written through the link
    EXPECT_NE(err().find("cannot open trace log " + dir + "/MKDISK.LOG"), std::string::npos);
    // The run went on without its log.
    EXPECT_NE(out().find("MKDISK: "), std::string::npos);
}

TEST_F(ProgramDir, LogThatIsNotARegularFileIsRefusedWithoutWaiting) {
    // A FIFO without a reader would hold a plain open for good.
    ASSERT_EQ(mkfifo((dir + "/MKDISK.LOG").c_str(), 0644), 0);
    EXPECT_EQ(run_shell_in(dir, "LC_ALL=C DISKREGEN_LANG=en timeout 20 ./MKDISK a: /debug"), 1);
    EXPECT_NE(err().find("cannot open trace log " + dir + "/MKDISK.LOG: not a regular file"), std::string::npos)
        << err();
    EXPECT_NE(out().find("MKDISK: "), std::string::npos);  // the run went on to its own stop
}

TEST_F(ProgramDir, BareNameIsFoundAlongPath) {
    std::string cmd = "cd / && PATH=" + dir + ":/usr/bin:/bin LC_ALL=C MKDISK a: /debug </dev/null >/dev/null 2>&1";
    run_shell(cmd);
    struct stat st;
    EXPECT_EQ(stat((dir + "/MKDISK.LOG").c_str(), &st), 0);
}

// The environment of a user whose locale is name, whether this host has
// it installed or not (CI machines rarely have en_US or ja_JP).
std::string locale_env(const std::string& name) { return "DISKREGEN_LANG= LC_ALL= LC_MESSAGES= LC_CTYPE= LANG=" + name; }

TEST_F(ProgramDir, LocaleNameChoosesLanguageAndEncodingInstalledOrNot) {
    EXPECT_EQ(run(locale_env("en_US.UTF-8"), ""), 1);
    EXPECT_EQ(out(),
              "diskregen: re-creates a distribution diskette from the image it carries\n"
              "(diskette/module regeneration program, version 1.00F)\n"
              "Syntax: \n"
              "   MKDISK  target\n"
              "For target, give a: or b:.\n"
              "To regenerate a module, give a:, b: or a directory.\n");
    // Japanese in UTF-8, readable, also where ja_JP.UTF-8 is not installed.
    EXPECT_EQ(run(locale_env("ja_JP.UTF-8"), ""), 1);
    EXPECT_NE(out().find("(ディスケット/モジュール再生プログラム　バージョン 1.00F)\n"), std::string::npos) << out();
    // DISKREGEN_LANG decides before the locale.
    EXPECT_EQ(run("LC_ALL=C DISKREGEN_LANG=en", ""), 1);
    EXPECT_NE(out().find("For target, give a: or b:.\n"), std::string::npos) << out();
}

TEST_F(ProgramDir, HelpAndVersionExitZeroInTheConsolesLanguage) {
    EXPECT_EQ(run(locale_env("en_GB.UTF-8"), "--help"), 0);
    EXPECT_EQ(out().rfind("Syntax: \n   MKDISK  target\nFor target, give a: or b:.\n", 0), 0u) << out();
    EXPECT_NE(out().find("   --version  show the version and exit\n"), std::string::npos) << out();
    // Only what works: no directory as the target; the drives' variables,
    // which every run on image files needs, and the exit codes.
    EXPECT_EQ(out().find("directory."), std::string::npos) << out();
    for (const char* line : {"   DISKREGEN_DRIVE_A, DISKREGEN_DRIVE_B\n", "   DISKREGEN_SOURCE_DRIVE\n",
                             "   0          the diskette was created\n",
                             "   128+n      ended by signal n (SIGINT, SIGTERM, SIGHUP)\n"})
        EXPECT_NE(out().find(line), std::string::npos) << line << out();
    EXPECT_EQ(run("LC_ALL=C.UTF-8", "a: --help"), 0);
    EXPECT_NE(out().find("targetには、a: または b: を指定してください。\n"), std::string::npos) << out();
    EXPECT_NE(out().find("--help     この説明を表示して終了する\n"), std::string::npos) << out();
    EXPECT_EQ(out().find("ディレクトリーを指定"), std::string::npos) << out();
    EXPECT_NE(out().find("   DISKREGEN_DRIVE_A、DISKREGEN_DRIVE_B\n"), std::string::npos) << out();
    EXPECT_NE(out().find("終了コード:\n"), std::string::npos) << out();

    EXPECT_EQ(run("LC_ALL=C", "--version"), 0);
    EXPECT_EQ(out(), "diskregen " DISKREGEN_VERSION "\n");
    EXPECT_EQ(run_shell_in(dir, DISKPACK_BIN " --version"), 0);
    EXPECT_EQ(out(), "diskpack " DISKREGEN_VERSION "\n");
    // Near misses stay what the command line has always made of them.
    EXPECT_EQ(run("LC_ALL=C", "--hel"), 1);
    EXPECT_EQ(run("LC_ALL=C", "?"), 1);
}

TEST_F(ProgramDir, ProgramWithoutASetSaysSoInEitherLanguage) {
    EXPECT_EQ(run(locale_env("en_US.UTF-8"), "a:"), 1);
    EXPECT_EQ(out(),
              "diskregen: re-creates a distribution diskette from the image it carries\n"
              "(diskette/module regeneration program, version 1.00F)\n"
              "MKDISK: this program carries no data set; make one with diskpack create\n");
    EXPECT_EQ(run("LC_ALL=C.UTF-8", "a:"), 1);
    EXPECT_NE(out().find("MKDISK: このプログラムにはデータ・セットがありません。diskpack create で作成してください\n"),
              std::string::npos)
        << out();
    // Stripped, as a package installs it.
    ASSERT_EQ(run_shell("strip " + dir + "/MKDISK"), 0);
    EXPECT_EQ(run(locale_env("en_US.UTF-8"), "a:"), 1);
    EXPECT_NE(out().find("MKDISK: this program carries no data set"), std::string::npos) << out();
    // diskpack says the same of it, from the same entry, in either language.
    EXPECT_EQ(run_shell_in(dir, "DISKREGEN_LANG=en " DISKPACK_BIN " info MKDISK"), 1);
    EXPECT_NE(err().find("MKDISK: this program carries no data set; make one with diskpack create"), std::string::npos)
        << err();
    EXPECT_EQ(run_shell_in(dir, "env -u DISKREGEN_LANG LC_ALL=C.UTF-8 " DISKPACK_BIN " info MKDISK"), 1);
    EXPECT_EQ(err(), "diskpack: info: MKDISK: このプログラムにはデータ・セットがありません。diskpack create で作成してください\n");
}

}  // namespace
