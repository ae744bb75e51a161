// What a set's maker hands out: the set depends only on the image, the
// script, the key and the time, and its program, copied from the build,
// carries neither debug information nor a folder of the build machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/diskpack_dir.h"
#include "support/sanitizer.h"
#include "support/set_fixture.h"
#include "support/shell.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool contains(const Bytes& haystack, const std::string& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

struct ShippedSet : DiskpackDirTest {
    void SetUp() override {
        DiskpackDirTest::SetUp();
        if (HasFatalFailure()) return;
        // A 720 KB FAT image holding a script-sized text and data that does
        // not compress, so that the set spreads over several files.
        ASSERT_TRUE(write_bytes(dir + "/DATA.BIN", noise(150000, 99)));
        std::ofstream(dir + "/script.txt") << "PROLOG サンプルディスク\nPAUSE\nEPILOG 完成\n";
        ASSERT_EQ(run_shell_in(dir, "mformat -C -f 720 -i source.img :: && mcopy -i source.img DATA.BIN ::"), 0)
            << shell_stderr(dir);
        ASSERT_EQ(run_shell_in(dir, "mkdir one two"), 0);
    }
};

const char kSetNames[][16] = {"MKDISK", "MKDISK1.DAT", "MKDISK2.DAT", "MKDISK3.DAT"};

TEST_F(ShippedSet, SameInputsMakeTheSameSet) {
    const std::string args = " --split 50k --script script.txt --key 0xBEEF --time 1700000000";
    // One run names PROGRAM relative to the working folder, the other by its
    // absolute path: neither the path nor the moment of the run is kept.
    ASSERT_EQ(diskpack("create source.img one/MKDISK" + args), 0) << shell_stderr(dir);
    sleep(1);
    ASSERT_EQ(diskpack("create " + dir + "/source.img " + dir + "/two/MKDISK" + args), 0) << shell_stderr(dir);
    for (const char* name : kSetNames) {
        SCOPED_TRACE(name);
        Bytes one = read_bytes(dir + "/one/" + name);
        ASSERT_FALSE(one.empty());
        EXPECT_TRUE(one == read_bytes(dir + "/two/" + name));
        EXPECT_FALSE(contains(one, dir));
    }
    // Another key or time gives another set (made over the first: --force).
    ASSERT_EQ(diskpack("create --force source.img two/MKDISK --split 50k --script script.txt --key 0xBEEF --time 1700000001"),
              0);
    EXPECT_FALSE(read_bytes(dir + "/one/MKDISK") == read_bytes(dir + "/two/MKDISK"));
}

TEST_F(ShippedSet, TheDefaultProgramCarriesNothingOfTheBuild) {
    ASSERT_EQ(diskpack("create source.img one/MKDISK --key 1 --time 1700000000"), 0) << shell_stderr(dir);
    Bytes program = read_bytes(dir + "/one/MKDISK");
    std::string build_dir = DISKPACK_BIN;
    build_dir.resize(build_dir.rfind("/bin/"));
    std::vector<std::string> needles = {".debug_", ".symtab"};
    // AddressSanitizer records each source file's path for its reports,
    // whatever the prefix maps say; such a build is never handed out.
    if (!kAddressSanitizer) needles.insert(needles.end(), {DISKREGEN_SOURCE_DIR, build_dir, "main.cpp"});
    for (const std::string& needle : needles) {
        SCOPED_TRACE(needle);
        EXPECT_FALSE(contains(program, needle));
    }
    // Still the program: it regenerates its diskette.
    ASSERT_EQ(diskpack("blank one/MKDISK target.img"), 0);
    EXPECT_EQ(run_shell_in(dir, "LC_ALL=C DISKREGEN_DRIVE_A=target.img one/MKDISK a:", "y\ny\n\ny\n"), 0)
        << shell_stdout(dir);
}

TEST_F(ShippedSet, AStubIsCopiedAsGiven) {
    // A program with its debug information and symbols: the tests' own
    // diskpack, which is never stripped (this test program grows past the
    // largest stub a set may have when built with the sanitizers).
    const std::string self = DISKPACK_HOOKS_BIN;
    Bytes stub = read_bytes(self);
    ASSERT_TRUE(contains(stub, ".debug_info"));
    ASSERT_EQ(diskpack("create source.img one/MKDISK --stub " + std::string(self)), 0) << shell_stderr(dir);
    Bytes program = read_bytes(dir + "/one/MKDISK");
    ASSERT_GT(program.size(), stub.size());
    EXPECT_TRUE(std::equal(stub.begin(), stub.end(), program.begin()));
    EXPECT_EQ(diskpack("info one/MKDISK"), 0) << shell_stderr(dir);
}

}  // namespace
