// diskpack where things go wrong around it: outputs that fail, signals while
// a set is put in place, a run that holds a file, endless or huge inputs,
// too little memory, terminal controls inside a set, an output that is its
// own input, and a set that is damaged or no set at all before a run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/languages.h"
#include "support/diskpack_dir.h"
#include "support/sanitizer.h"
#include "support/set_fixture.h"
#include "support/shell.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct DiskpackSafety : DiskpackDirTest {
    // A 1.44 MB FAT image made by mformat, holding a text and bytes that do
    // not compress, so that a small --split gives several files.
    void fat_image(const std::string& name, size_t noise_bytes = 60000) {
        std::ofstream(dir + "/HELLO.TXT") << "hello from a diskette\n";
        write_bytes(dir + "/NOISE.BIN", noise(noise_bytes, 11));
        ASSERT_EQ(sh("rm -f " + name + " && mformat -C -f 1440 -i " + name + " :: && mcopy -i " + name +
                     " HELLO.TXT NOISE.BIN ::"),
                  0)
            << err();
    }
    // The set time info --json reports for the set at program, or -1 when
    // info finds no sound set there.
    long set_time_of(const std::string& program) {
        if (diskpack("info --json " + program + " | jq -e -r .set_time_seconds") != 0) return -1;
        return std::stol(out());
    }
};

// ---- 1. Every write checked, standard output to its close --------------------

TEST_F(DiskpackSafety, AFullStandardOutputIsAFailure) {
    fat_image("disk.img");
    ASSERT_EQ(diskpack("create --script - disk.img MKDISK", "PROLOG hello\nEPILOG bye\n"), 0) << err();
    struct Case {
        const char* args;
        const char* command;
    };
    for (const Case& c : {Case{"info MKDISK", "info"}, Case{"info --json MKDISK", "info"},
                          Case{"info --salvage MKDISK", "info"}, Case{"info --salvage --json MKDISK", "info"},
                          Case{"extract MKDISK -", "extract"}, Case{"extract --salvage MKDISK x.img", "extract"},
                          Case{"blank --format 720 -", "blank"}, Case{"info --help", "info"}}) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(diskpack(std::string(c.args) + " > /dev/full"), 1);
        EXPECT_TRUE(has(err(), std::string("diskpack: ") + c.command + ": standard output: No space left on device"))
            << err();
        sh("rm -f x.img");
    }
    EXPECT_EQ(diskpack("--version > /dev/full"), 1);
    EXPECT_TRUE(has(err(), "diskpack: standard output: No space left on device")) << err();
}

// A file size limit (ulimit -f) makes the write fail with EFBIG, told as
// such, rather than end the program with SIGXFSZ; no temporary is left.
// The program's writes to an image-file target fail the same way.
TEST_F(DiskpackSafety, AFileSizeLimitIsAFailureNotASignal) {
    fat_image("disk.img");
    EXPECT_EQ(sh("ulimit -f 200 && LC_ALL=C DISKREGEN_LANG=en " DISKPACK_BIN " create --time 1000 disk.img MKDISK"), 1) << err();
    EXPECT_TRUE(has(err(), "diskpack: create: ") && has(err(), "File too large")) << err();
    EXPECT_EQ(listing(), (std::set<std::string>{"disk.img", "HELLO.TXT", "NOISE.BIN"}));
    ASSERT_EQ(diskpack("create --time 1000 disk.img MKDISK"), 0) << err();
    ASSERT_EQ(diskpack("blank MKDISK target.img"), 0) << err();
    EXPECT_EQ(sh("ulimit -f 200 && LC_ALL=C DISKREGEN_LANG=en DISKREGEN_DRIVE_A=target.img ./MKDISK a: /n", "y\ny\n\ny\n"), 1)
        << out() << err();
    // Not ended by the signal: the drive's failure and what was written.
    EXPECT_TRUE(has(err(), "MKDISK: drive A: (target.img): ")) << err();
    EXPECT_TRUE(has(err(), "the diskette is incomplete: written up to track ")) << err();
}

// An image for standard output that was closed when the command started
// would go nowhere: refused.  --help and --version are checked like every
// other output, in both programs.
TEST_F(DiskpackSafety, AClosedOrFullStandardOutputIsNeverReportedWritten) {
    fat_image("disk.img");
    ASSERT_EQ(diskpack("create --time 1000 disk.img MKDISK"), 0) << err();
    for (const char* c : {"extract MKDISK -", "extract --salvage MKDISK -", "blank --format 720 -"}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(diskpack(std::string(c) + " >&-"), 1);
        EXPECT_TRUE(has(err(), ": standard output is closed; give a file or redirect it")) << err();
        EXPECT_FALSE(has(err(), "wrote")) << err();
    }
    for (const char* c : {"--help", "--version", "a: --help"}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(sh(std::string("LC_ALL=C DISKREGEN_LANG=en ./MKDISK ") + c + " > /dev/full"), 1);
        EXPECT_EQ(err(), "MKDISK: standard output failed: No space left on device\n");
    }
}

// ---- 2. The script display read from memory -----------------------------------

TEST_F(DiskpackSafety, TheScriptIsReadWithoutATemporaryFile) {
    fat_image("disk.img");
    for (const char* tmpdir : {"/nonexistent", "/dev/null"}) {
        SCOPED_TRACE(tmpdir);
        ASSERT_EQ(diskpack("create -f --script - disk.img MKDISK", "PROLOG first\nEPILOG last\n"), 0) << err();
        const std::string env = std::string("TMPDIR=") + tmpdir + " ";
        ASSERT_EQ(sh(env + "LC_ALL=C " DISKPACK_BIN " info MKDISK"), 0) << err();
        EXPECT_FALSE(has(out(), "never shown")) << out();
        EXPECT_TRUE(has(out(), "  PROLOG first\n  EPILOG last\n")) << out();
        ASSERT_EQ(sh(env + DISKPACK_BIN " info --json MKDISK | jq -c '[.script.prolog, .script.epilog]'"), 0);
        EXPECT_EQ(out(), "[[\"first\"],[\"last\"]]\n");
        ASSERT_EQ(sh(env + "LC_ALL=C " DISKPACK_BIN " create -f --script - disk.img MKDISK", "PROLOG a\n"), 0);
        EXPECT_FALSE(has(err(), "warning")) << err();
    }
}

// ---- 3. A set written whole or not at all, under signals ----------------------------

struct Interrupt {
    const char* step;  // where DISKPACK_TEST_PAUSE stops create
    int signal;
    bool new_set;  // what the folder holds afterwards: the new set, else the old one
};

struct DiskpackSignals : DiskpackSafety, ::testing::WithParamInterface<Interrupt> {};

// create --force of a two-file set over a four-file one, stopped at a step,
// sent the signal, let go: the process ends by the signal, no temporary is
// left, and the folder holds the old set whole or the new set whole (no
// stale companion beside it).
TEST_P(DiskpackSignals, LeaveTheOldSetOrTheNew) {
    const Interrupt& c = GetParam();
    fat_image("disk.img");
    ASSERT_EQ(diskpack("create --time 1000 --split 20k disk.img MKDISK"), 0) << err();
    const std::set<std::string> old_files = listing();
    ASSERT_TRUE(old_files.count("MKDISK3.DAT")) << err();
    ASSERT_FALSE(old_files.count("MKDISK4.DAT"));

    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("DISKPACK_TEST_PAUSE", c.step, 1);
        setenv("LC_ALL", "C", 1);
        execl(DISKPACK_HOOKS_BIN, "diskpack", "create", "--force", "--time", "2000", "--split", "40k", "disk.img",
              "MKDISK", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    ASSERT_TRUE(WIFSTOPPED(status)) << "create never reached " << c.step;
    kill(pid, c.signal);
    kill(pid, SIGCONT);
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), c.signal);

    for (const std::string& name : listing()) EXPECT_FALSE(has(name, ".tmp-")) << name;
    if (c.new_set) {
        EXPECT_EQ(set_time_of("MKDISK"), 2000) << err();
        EXPECT_EQ(listing(), (std::set<std::string>{"disk.img", "HELLO.TXT", "NOISE.BIN", "MKDISK", "MKDISK1.DAT"}));
    } else {
        EXPECT_EQ(set_time_of("MKDISK"), 1000) << err();
        EXPECT_EQ(listing(), old_files);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, DiskpackSignals,
    ::testing::Values(Interrupt{"written", SIGINT, false}, Interrupt{"written", SIGTERM, false},
                      Interrupt{"written", SIGHUP, false}, Interrupt{"old-file-1-removed", SIGINT, true},
                      Interrupt{"companion-placed", SIGTERM, true}, Interrupt{"stale-removed", SIGHUP, true}),
    [](const ::testing::TestParamInfo<Interrupt>& i) {
        std::string name = std::string(i.param.step) + "_" + std::to_string(i.param.signal);
        for (char& ch : name)
            if (ch == '-') ch = '_';
        return name;
    });

// The stops are the tests' alone: the diskpack that ships has none, reads
// no such variable, and its manual does not name it.
TEST_F(DiskpackSafety, TheShippedToolHasNoTestHook) {
    fat_image("disk.img");
    EXPECT_EQ(sh("grep -c DISKPACK_TEST_PAUSE " DISKPACK_BIN), 1) << out();  // no match
    EXPECT_EQ(sh("grep -c DISKPACK_TEST_PAUSE " DISKPACK_HOOKS_BIN), 0) << out();
    EXPECT_EQ(sh("grep -c TEST_PAUSE " DISKREGEN_SOURCE_DIR "/docs/man/diskpack.1"), 1) << out();
    // Set, it changes nothing: create runs to its end.
    EXPECT_EQ(sh("DISKPACK_TEST_PAUSE=written LC_ALL=C DISKREGEN_LANG=en timeout 20 " DISKPACK_BIN " create --time 1000 disk.img MKDISK"),
              0)
        << err();
    EXPECT_EQ(set_time_of("MKDISK"), 1000);
}

// Between the steps the folder is never a mix: with the process stopped at
// each step, file 1 is either absent or heads a sound set.
TEST_F(DiskpackSafety, AtEveryStepTheFolderHoldsOneSetOrNoFileOne) {
    fat_image("disk.img");
    for (const char* step : {"written", "old-file-1-removed", "companion-placed", "stale-removed"}) {
        SCOPED_TRACE(step);
        ASSERT_EQ(diskpack("create --force --time 1000 --split 20k disk.img MKDISK"), 0) << err();
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(127);
            setenv("DISKPACK_TEST_PAUSE", step, 1);
            execl(DISKPACK_HOOKS_BIN, "diskpack", "create", "--force", "--time", "2000", "--split", "40k", "disk.img",
                  "MKDISK", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
        ASSERT_TRUE(WIFSTOPPED(status));
        if (exists("MKDISK")) {
            const long t = set_time_of("MKDISK");
            EXPECT_TRUE(t == 1000 || t == 2000) << t << " " << err();
        }
        kill(pid, SIGCONT);
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(set_time_of("MKDISK"), 2000);
        sh("rm -f MKDISK*");
    }
}

// ---- The write lock a run holds on its target ------------------------------------------

TEST_F(DiskpackSafety, AFileARunHoldsIsNotReplaced) {
    fat_image("disk.img");
    ASSERT_EQ(diskpack("create disk.img MKDISK"), 0) << err();
    ASSERT_EQ(diskpack("blank MKDISK target.img"), 0) << err();
    sh("cp target.img MKDISK.copy && cp MKDISK MKDISK.orig");
    struct Case {
        const char* args;
        const char* locked;
    };
    for (const Case& c : {Case{"blank --force MKDISK target.img", "target.img"},
                          Case{"extract --force MKDISK target.img", "target.img"},
                          Case{"extract --salvage --force MKDISK target.img", "target.img"},
                          Case{"create --force disk.img MKDISK", "MKDISK"}}) {
        SCOPED_TRACE(c.args);
        bool busy = false;
        Reason reason;
        // The lock as a run of the program holds it on its target.
        HostFile held = host_lock_file((dir + "/" + c.locked).c_str(), &busy, &reason);
        ASSERT_NE(held, 0u) << reason_text(reason);
        const Bytes before = read_bytes(dir + "/" + c.locked);
        EXPECT_EQ(diskpack(c.args), 1);
        EXPECT_TRUE(has(err(), std::string(": ") + c.locked + ": in use by another process")) << err();
        EXPECT_TRUE(read_bytes(dir + "/" + c.locked) == before);
        host_close(held);
        EXPECT_EQ(diskpack(c.args), 0) << err();
    }
}

// ---- 4. Bounded input and memory ---------------------------------------------------

TEST_F(DiskpackSafety, InputsAreBounded) {
    // An endless standard input ends past the largest image.
    EXPECT_EQ(diskpack("create - MKDISK < /dev/zero"), 1);
    EXPECT_EQ(err(), "diskpack: create: standard input: more than 33553920 bytes: not a diskette image\n");
    // A file too large is not read, and still named for what it is when it tells.
    ASSERT_EQ(sh("truncate -s 40M big.bin"), 0);
    EXPECT_EQ(diskpack("create big.bin MKDISK"), 1);
    EXPECT_EQ(err(), "diskpack: create: big.bin: more than 33553920 bytes: not a diskette image\n");
    EXPECT_FALSE(exists("MKDISK"));
}

TEST_F(DiskpackSafety, AHugeCompanionIsNotReadWhole) {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: ulimit -v stops it "
                                           "at start (the plain build runs this test)";
    fat_image("disk.img");
    ASSERT_EQ(diskpack("create --split 20k disk.img MKDISK"), 0) << err();
    // A companion that became a 3.5 GB file (sparse: it takes no room).
    ASSERT_EQ(sh("truncate -s 3500M MKDISK2.DAT"), 0);
    for (const char* args : {"extract --salvage MKDISK out.img", "info --salvage MKDISK"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(sh(std::string("ulimit -v 1000000 && LC_ALL=C DISKREGEN_LANG=en " DISKPACK_BIN " ") + args), 1) << err();
        EXPECT_TRUE(has(out(), "salvaged: MKDISK:")) << out();
        EXPECT_TRUE(has(out(), "more than a file of a set can hold")) << out();
    }
}

// A companion of any size is read as far as a set file can reach from its
// end, also beyond 4 GiB: one that grew in front of its contents (sparse
// here, taking no room) still gives every sector.
TEST_F(DiskpackSafety, ACompanionBeyondFourGibIsReadFromItsEnd) {
    fat_image("disk.img");
    ASSERT_EQ(diskpack("create --split 20k disk.img MKDISK"), 0) << err();
    for (const char* size : {"4095M", "4097M", "5G"}) {
        SCOPED_TRACE(size);
        ASSERT_EQ(sh(std::string("rm -f BIG && truncate -s ") + size + " BIG && cat MKDISK2.DAT >> BIG"), 0);
        ASSERT_EQ(sh("cp MKDISK2.DAT KEEP && mv BIG MKDISK2.DAT"), 0);
        EXPECT_EQ(diskpack("extract --salvage -f MKDISK out.img"), 0) << out() << err();
        EXPECT_TRUE(has(out(), "sectors good, 0 lost, 0 suspect")) << out();
        EXPECT_TRUE(has(out(), "more than a file of a set can hold; only its last ")) << out();
        EXPECT_TRUE(read_bytes(dir + "/out.img") == read_bytes(dir + "/disk.img"));
        ASSERT_EQ(sh("mv KEEP MKDISK2.DAT"), 0);
    }
}

TEST_F(DiskpackSafety, TooLittleMemoryIsAFailureNotAnAbort) {
    if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: ulimit -v stops it "
                                           "at start (the plain build runs this test)";
    // The largest image a set can carry, all zeros, sparse.
    ASSERT_EQ(sh("truncate -s 33553920 big.img"), 0);
    EXPECT_EQ(sh("ulimit -v 30000 && LC_ALL=C DISKREGEN_LANG=en " DISKPACK_BIN " create big.img MKDISK"), 1) << err();
    EXPECT_EQ(err(), "diskpack: create: not enough memory\n");
    EXPECT_FALSE(exists("MKDISK"));
}

// ---- 5. Text from a set never drives the terminal ----------------------------------

TEST_F(DiskpackSafety, ControlCharactersAreShownEscaped) {
    fat_image("disk.img");
    // In CP932 as stored: an OSC title and a screen clear, DEL, and the
    // bytes 0x80 and 0x9B (CSI on an eight-bit terminal) where no CP932
    // character takes them.  The set's name ends in U+009B, CSI in UTF-8.
    const std::string script = "PROLOG title\x1b]0;owned\x07\x1b[2J\x7f end\nEPILOG a\x80z\x9b" "1m\n";
    ASSERT_TRUE(write_bytes(dir + "/script.txt", Bytes(script.begin(), script.end())));
    const std::string name = "'M\x1b" "c\xc2\x9b'";  // ESC c resets a terminal
    ASSERT_EQ(diskpack("create --script script.txt --script-encoding cp932 disk.img " + name), 0) << err();
    EXPECT_FALSE(has(err(), "\x1b")) << err();
    struct Case {
        const char* locale;
        const char* name;    // the set's name as shown
        const char* epilog;  // the EPILOG line as shown
    };
    for (const Case& c : {Case{"C.UTF-8", "M\\x1bc\\x9b", "  EPILOG a\xef\xbf\xbdz\xef\xbf\xbd" "1m\n"},
                          Case{"C", "M\\x1bc\xc2\\x9b", "  EPILOG a\\x80z\\x9b1m\n"}}) {
        SCOPED_TRACE(c.locale);
        const std::string run = std::string("LC_ALL=") + c.locale + " DISKREGEN_LANG=en " DISKPACK_BIN " ";
        ASSERT_EQ(sh(run + "info " + name), 0) << err();
        EXPECT_TRUE(has(out(), "  PROLOG title\\x1b]0;owned\\x07\\x1b[2J\\x7f end\n")) << out();
        EXPECT_TRUE(has(out(), c.epilog)) << out();
        EXPECT_TRUE(has(out(), std::string("set:          ") + c.name + "\n")) << out();
        const std::string info = out();
        ASSERT_EQ(sh(run + "info --salvage " + name), 0) << err();
        EXPECT_TRUE(has(out(), std::string("salvaged: ") + c.name + ":")) << out();
        EXPECT_EQ(sh(run + "info " + name + "/x"), 1);
        EXPECT_EQ(err(), std::string("diskpack: info: ") + c.name + "/x: Not a directory\n");
        for (const std::string& text : {info, out(), err()})
            for (const char* raw : {"\x1b", "\x07", "\x7f", "\x80", "\xc2\x80", "\xc2\x9b"})
                EXPECT_FALSE(has(text, raw)) << text;
    }
    // JSON keeps the text, escaped as JSON escapes it.
    ASSERT_EQ(sh(DISKPACK_BIN " info --json " + name + " | jq -r '.script.prolog[0]'"), 0) << err();
    EXPECT_EQ(out(), "title\x1b]0;owned\x07\x1b[2J\x7f end\n");
}

TEST_F(DiskpackSafety, Utf8StaysAsItIsButMarksThatReorderTextAndBytesThatAreNone) {
    // In a UTF-8 locale a file name in Japanese shows as it is; the marks
    // that reorder the text after them (the bidirectional embeddings,
    // overrides and isolates, U+202A-U+202E and U+2066-U+2069: "E\u202eTAD.X"
    // would read "EX.DATE") and a byte that is no UTF-8 are escaped.
    fat_image("disk.img");
    const std::string run = "LC_ALL=C.UTF-8 DISKREGEN_LANG=en " DISKPACK_BIN " ";
    ASSERT_EQ(sh(run + "blank --format 1440 ト.img"), 0) << err();
    EXPECT_TRUE(has(err(), "diskpack: blank: wrote ト.img (1.44 MB")) << err();
    struct Case {
        const char* name;   // the set's name, quoted for the shell
        const char* shown;  // as shown
    };
    // The first and the last of each range, and their neighbours, which
    // stay as they are.
    for (const Case& c : {Case{"'ト\u202eM'", "ト\\u202eM"}, Case{"'ト\u2067M'", "ト\\u2067M"},
                          Case{"'E\u202eTAD.X'", "E\\u202eTAD.X"}, Case{"'\u202aA'", "\\u202aA"},
                          Case{"'\u2066A\u2069'", "\\u2066A\\u2069"}, Case{"'\u2029A\u202f'", "\u2029A\u202f"},
                          Case{"'\u2065A\u206a'", "\u2065A\u206a"}, Case{"\"$(printf 'M\\377')\"", "M\\xff"}}) {
        SCOPED_TRACE(c.shown);
        ASSERT_EQ(sh(run + "create -f disk.img " + c.name), 0) << err();
        EXPECT_TRUE(has(err(), std::string("wrote 1 file: ") + c.shown + "\n")) << err();
        ASSERT_EQ(sh(run + "info " + c.name), 0) << err();
        EXPECT_TRUE(has(out(), std::string("set:          ") + c.shown + "\n")) << out();
        for (const char* raw : {"\u202e", "\u2067", "\u202a", "\u2066", "\u2069", "\xff"})
            EXPECT_FALSE(has(out() + err(), raw));
        EXPECT_EQ(sh(run + "info " + c.name + "/x"), 1);
        EXPECT_EQ(err(), std::string("diskpack: info: ") + c.shown + "/x: Not a directory\n");
    }
}

// A set's folder whose name holds a line feed and a screen clear: every
// report of both programs shows the name escaped on one line, so that no
// record is forged into two and nothing drives the terminal.
TEST_F(DiskpackSafety, PathsAreEscapedOnEveryStream) {
    fat_image("disk.img");
    const std::string folder = "set\nMKDISK: forged\x1b[2J";
    ASSERT_EQ(sh("mkdir \"$(printf 'set\\nMKDISK: forged\\033[2J')\""), 0) << err();
    const std::string q = "\"$(printf 'set\\nMKDISK: forged\\033[2J')\"";
    ASSERT_EQ(diskpack("create --time 1000 --split 20k disk.img " + q + "/MKDISK"), 0) << err();
    const std::string shown = "set\\x0aMKDISK: forged\\x1b[2J";
    EXPECT_TRUE(has(err(), shown + "/MKDISK1.DAT")) << err();
    // A companion of another set: the program names its path on the console.
    ASSERT_EQ(diskpack("create --time 2000 --split 20k disk.img other"), 0) << err();
    ASSERT_EQ(sh("cp OTHER1.DAT " + q + "/MKDISK1.DAT"), 0);
    std::vector<std::string> texts;
    EXPECT_EQ(sh("cd " + q + " && LC_ALL=C DISKREGEN_LANG=en ./MKDISK a: /debug", "y\ny\n\ny\n"), 1);
    texts.push_back(out());
    texts.push_back(err());
    EXPECT_TRUE(has(out(), "/set\\x0AMKDISK: forged\\x1B[2J/MKDISK1.DAT is not valid")) << out();
    EXPECT_TRUE(has(err(), "/set\\x0AMKDISK: forged\\x1B[2J/MKDISK1.DAT: belongs to another set")) << err();
    texts.push_back(read_text(dir + "/" + folder + "/MKDISK.LOG"));
    EXPECT_TRUE(has(texts.back(), "forged\\x1B[2J/MKDISK(1 of ")) << texts.back();
    EXPECT_EQ(diskpack("info " + q + "/MKDISK"), 1);
    texts.push_back(err());
    EXPECT_EQ(diskpack("info --salvage " + q + "/MKDISK"), 1);
    texts.push_back(out());
    EXPECT_TRUE(has(out(), "salvaged: " + shown + "/MKDISK:")) << out();
    for (const std::string& text : texts) {
        EXPECT_FALSE(has(text, "\x1b")) << text;
        EXPECT_FALSE(has(text, "set\nMKDISK")) << text;
    }
}

// ---- 6. An output that is also an input ------------------------------------------

TEST_F(DiskpackSafety, AnOutputThatIsAnInputIsRefusedEvenWithForce) {
    fat_image("disk.img");
    ASSERT_EQ(sh("mkdir out"), 0);
    ASSERT_EQ(diskpack("create --split 20k disk.img out/A"), 0) << err();
    ASSERT_EQ(sh("ln disk.img hard.img && cp -r out keep"), 0);
    struct Case {
        const char* args;
        const char* reason;
    };
    for (const Case& c : {Case{"create disk.img disk.img --force", "create: disk.img: is also the input"},
                          Case{"create disk.img hard.img --force", "create: hard.img: is also the input"},
                          Case{"create --script out/A disk.img out/A --force", "create: out/A: is also the input"},
                          Case{"create --stub out/A1.DAT disk.img out/A --force", "create: out/A1.DAT: is also the input"},
                          Case{"extract out/A out/A1.DAT --force", "extract: out/A1.DAT: is also the input"},
                          Case{"extract --salvage out/A out/A --force", "extract: out/A: is also the input"},
                          Case{"blank out/A out/A --force", "blank: out/A: is also the input"}}) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(diskpack(c.args), 1);
        EXPECT_EQ(err(), std::string("diskpack: ") + c.reason + "\n");
        EXPECT_EQ(sh("cmp disk.img hard.img && diff -r out keep"), 0) << out();
    }
}

// ---- 7. blank's - is standard output -------------------------------------------

TEST_F(DiskpackSafety, BlankWritesStandardOutputButNeverATerminal) {
    ASSERT_EQ(diskpack("blank --format 720 - > piped.img"), 0) << err();
    EXPECT_FALSE(exists("-"));
    ASSERT_EQ(sh("mdir -i piped.img ::"), 0) << err();
    EXPECT_EQ(read_bytes(dir + "/piped.img").size(), 737280u);
    EXPECT_EQ(sh("script -qec 'LC_ALL=C DISKREGEN_LANG=en " DISKPACK_BIN " blank --format 720 -' /dev/null < /dev/null"), 1);
    EXPECT_TRUE(has(out(), "diskpack: blank: standard output is a terminal; give a file or redirect it")) << out();
    EXPECT_FALSE(exists("-"));
}

// ---- 8. run refuses what is no set, and a damaged set, before the program ------

TEST_F(DiskpackSafety, RunRefusesWhatIsNoSetBeforeTheProgram) {
    fat_image("memtest.img");
    sh("cp memtest.img target.img");
    const Bytes target = read_bytes(dir + "/target.img");
    struct Case {
        const char* program;
        const char* reason;
    };
    for (const Case& c : {Case{"memtest.img", "diskpack: run: memtest.img: not a diskregen data set"},
                          Case{"/etc/passwd", "diskpack: run: /etc/passwd: not a diskregen data set"},
                          Case{"/tmp", "diskpack: run: /tmp: is a directory"},
                          Case{"absent", "diskpack: run: absent: No such file or directory"}}) {
        for (const char* options : {"--yes ", "--yes --no-check "}) {
            SCOPED_TRACE(std::string(options) + c.program);
            EXPECT_EQ(sh(std::string("LC_ALL=C DISKREGEN_LANG=en DISKREGEN_DRIVE_A=target.img " DISKPACK_BIN " run ") + options +
                         c.program + " a: < /dev/null"),
                      1);
            EXPECT_EQ(err().rfind(c.reason, 0), 0u) << err();
            EXPECT_EQ(out(), "");
            EXPECT_TRUE(read_bytes(dir + "/target.img") == target);
        }
    }
}

// ---- 9. info and salvage on what is no file of a set ----------------------------------

TEST_F(DiskpackSafety, InfoSaysWhatIsThereInstead) {
    ASSERT_EQ(sh("mkdir folder"), 0);
    struct Case {
        const char* args;
        const char* reason;
    };
    for (const Case& c :
         {Case{"info folder", "diskpack: info: folder: is a directory"},
          Case{"info /dev/null", "diskpack: info: /dev/null: not a regular file"},
          Case{"info -", "diskpack: info: -: a set is read by its file names"},
          Case{"info absent", "diskpack: info: absent: No such file or directory"},
          Case{"info --salvage absent", "diskpack: info: absent: No such file or directory"},
          Case{"info --salvage folder", "diskpack: info: folder: is a directory"},
          Case{"extract --salvage absent out.img", "diskpack: extract: absent: No such file or directory"}}) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(diskpack(c.args, "some input"), 1);
        EXPECT_EQ(err().rfind(c.reason, 0), 0u) << err();
    }
}

TEST_F(DiskpackSafety, InfoJsonHasOneSchemaForSoundAndDamagedSets) {
    fat_image("disk.img");
    ASSERT_EQ(diskpack("create --time 1700000000 --key 0x1234 --split 20k --script - disk.img MKDISK",
                       "PROLOG hello\nPAUSE\nEPILOG bye\n"),
              0)
        << err();
    ASSERT_EQ(diskpack_json("info --json MKDISK", "info"), 0) << err();
    ASSERT_EQ(diskpack("info --json MKDISK > sound.json"), 0) << err();
    ASSERT_EQ(sh("jq -c '[.schema, .ok, .set, .set_time, .set_time_seconds, .key, .image_bytes, .format_name, "
                 ".files[0].number, .files[0].script_size, (.files | length), .script.bytes, .script.pause_lines, "
                 ".problems, .notes, .fat.type]' sound.json"),
              0);
    EXPECT_EQ(out(),
              "[2,true,\"MKDISK\",\"2023-11-14T22:13:20Z\",1700000000,4660,1474560,\"1440\",1,33,4,33,1,[],[],"
              "\"FAT12\"]\n");
    // The image's digests are those of the image extract writes.
    ASSERT_EQ(diskpack("extract MKDISK copy.img"), 0) << err();
    for (const char* tool : {"md5", "sha1", "sha256"}) {
        SCOPED_TRACE(tool);
        ASSERT_EQ(sh(std::string(tool) + "sum copy.img | awk '{print $1}'"), 0);
        const std::string want = out().substr(0, out().size() - 1);
        ASSERT_EQ(sh(std::string("jq -r .image.") + tool + " sound.json"), 0);
        EXPECT_EQ(out(), want + "\n");
    }
    ASSERT_EQ(sh("/usr/bin/python3 -c \"import zlib; print('%08x' % zlib.crc32(open('copy.img', 'rb').read()))\""), 0);
    const std::string crc = out();
    ASSERT_EQ(sh("jq -r .image.crc32 sound.json"), 0);
    EXPECT_EQ(out(), crc);
    // The sizes add up: each file's data share is part of what is stored.
    ASSERT_EQ(sh("jq -e '([.files[].data_size] | add) == .stored_bytes and "
                 "all(.files[]; .size > .data_size + .script_size)' sound.json"),
              0)
        << read_text(dir + "/sound.json");

    ASSERT_EQ(sh("truncate -s -100 MKDISK2.DAT"), 0);
    EXPECT_EQ(diskpack_json("info --json MKDISK", "info"), 1);
    EXPECT_EQ(diskpack_json("info --salvage --json MKDISK", "salvage"), 1);
    EXPECT_EQ(diskpack("info --json MKDISK > damaged.json"), 1);
    ASSERT_EQ(sh("jq -c '[.schema, .ok, .set_time, .key, .image_bytes, .format_name, .format, .script, .mformat, "
                 ".fat, .image, (.problems | length), .problems[0].code, .problems[0].file, (.files | length), .notes]' "
                 "damaged.json"),
              0);
    // The files read before the fault are listed; the fault names file 3.
    EXPECT_EQ(out(), "[2,false,null,null,null,null,null,null,null,null,null,1,\"io_error\",3,2,[]]\n");
    // The same keys, in the same order.
    ASSERT_EQ(sh("jq -e -n --slurpfile a sound.json --slurpfile b damaged.json "
                 "'($a[0] | keys_unsorted) == ($b[0] | keys_unsorted)'"),
              0)
        << read_text(dir + "/sound.json") << read_text(dir + "/damaged.json");
    EXPECT_EQ(diskpack_json("info --json absent", "info"), 1);
    EXPECT_EQ(diskpack_json("info --salvage --json absent", "salvage"), 1);
    EXPECT_EQ(diskpack("info --json absent | jq -c '[.schema, .ok, .files, .problems]'"), 0);
    EXPECT_EQ(out(), "[2,false,[],[{\"code\":\"not_a_set\",\"file\":1,\"block\":null,\"text\":\"absent: No such file or "
                     "directory\"}]]\n");
}

// ---- 12. blank makes a target for every set create makes ----------------------------

TEST_F(DiskpackSafety, BlankMakesTargetsForShortSectors) {
    // 128 and 256-byte sectors, as early 8" and 5.25" formats had them.
    const Bpb formats[] = {{256, 1, 1, 2, 64, 1280, 0xFE, 8, 16, 2}, {128, 4, 1, 2, 64, 2002, 0xFE, 6, 26, 1}};
    for (const Bpb& b : formats) {
        SCOPED_TRACE(b.bytes_per_sector);
        ASSERT_TRUE(write_bytes(dir + "/short.img", diskette_image(b, 0x40, 0x12345678)));
        ASSERT_EQ(diskpack("create -f short.img MKDISK"), 0) << err();
        ASSERT_EQ(diskpack("blank -f MKDISK target.img"), 0) << err();
        ASSERT_EQ(sh("LC_ALL=C DISKREGEN_DRIVE_A=target.img " DISKPACK_BIN " run --yes MKDISK a: < /dev/null"), 0)
            << out() << err();
        const Bytes source = read_bytes(dir + "/short.img"), target = read_bytes(dir + "/target.img");
        EXPECT_TRUE(regenerated(source, target) == target);
    }
}

}  // namespace
