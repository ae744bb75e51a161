// diskpack as a new user meets it: GNU option syntax, the formats by name,
// info's parameter block, mformat line and JSON, files that are no set or
// no FAT diskette named for what they are, script files, run --yes, and
// outputs that are never replaced without --force.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/diskpack_dir.h"
#include "support/set_fixture.h"
#include "support/shell.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct DiskpackCli : DiskpackDirTest {

    // A FAT image made by mformat with the given options, holding a text
    // and 60,000 bytes that do not compress.
    void fat_image(const std::string& name, const std::string& mformat_options) {
        std::ofstream(dir + "/HELLO.TXT") << "hello from a diskette\n";
        write_bytes(dir + "/NOISE.BIN", noise(60000, 7));
        ASSERT_EQ(sh("rm -f " + name + " && mformat -C " + mformat_options + " -i " + name +
                     " :: && mcopy -i " + name + " HELLO.TXT NOISE.BIN ::"),
                  0)
            << err();
    }
    // The image equals the target but for the volume ID the target keeps.
    void expect_regenerated(const std::string& source, const std::string& target) {
        Bytes a = read_bytes(dir + "/" + source), b = read_bytes(dir + "/" + target);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_TRUE(regenerated(a, b) == b);
    }
};

TEST_F(DiskpackCli, GnuOptionSyntax) {
    fat_image("disk.img", "-f 720");
    // --opt=value, options after operands, sizes in KiB, standard input.
    ASSERT_EQ(diskpack("create --split=20KiB - MKDISK --time=1700000000 --key 7 < disk.img"), 0) << err();
    EXPECT_TRUE(exists("MKDISK1.DAT"));
    ASSERT_EQ(diskpack("info MKDISK"), 0) << err();
    EXPECT_TRUE(has(out(), "key:          0x0007")) << out();
    // - as extract's IMAGE is standard output.
    ASSERT_EQ(diskpack("extract MKDISK - > copy.img"), 0) << err();
    EXPECT_TRUE(read_bytes(dir + "/disk.img") == read_bytes(dir + "/copy.img"));
    // Never an image onto a terminal (script gives the run a pty), whole or salvaged.
    for (const char* c : {"extract MKDISK -", "extract --salvage MKDISK -"}) {
        EXPECT_EQ(sh(std::string("script -qec 'LC_ALL=C DISKREGEN_LANG=en " DISKPACK_BIN " ") + c + "' /dev/null < /dev/null"), 1) << c;
        EXPECT_TRUE(has(out(), "diskpack: extract: standard output is a terminal; give a file or redirect it")) << c << out();
    }
    // -- ends the options: a file named like an option.
    ASSERT_EQ(diskpack("blank --format=1.44M -- --odd.img"), 0) << err();
    EXPECT_EQ(read_bytes(dir + "/--odd.img").size(), 1474560u);
    // The script from standard input.
    ASSERT_EQ(diskpack("create -f --script - disk.img MKDISK", "PROLOG from stdin\n"), 0) << err();
    ASSERT_EQ(diskpack("info MKDISK"), 0);
    EXPECT_TRUE(has(out(), "PROLOG from stdin")) << out();

    const char* usage[] = {
        "create disk.img MKDISK --split",        // a value missing
        "create disk.img MKDISK --split=1x",     // a bad value
        "create disk.img MKDISK --frobnicate",   // an unknown option
        "create - MKDISK --script -",            // standard input twice
        "blank --format=1441 x.img",             // no such format
        "info --json",                           // no operand
        "info --json=yes MKDISK",                // a value for an option that takes none
        "run --verbose MKDISK a:",               // an unknown option before PROGRAM
    };
    for (const char* args : usage) {
        SCOPED_TRACE(args);
        EXPECT_EQ(diskpack(args), 2);
        EXPECT_TRUE(has(err(), "--help")) << err();
    }
}

// A reader of standard output that goes away (| head) ends diskpack
// quietly: SIGPIPE does, and where SIGPIPE is ignored (as a parent may
// leave it) the tool ends so itself, with the status a shell shows for
// SIGPIPE.  The pipe's reader has gone before the first write.
TEST_F(DiskpackCli, ClosedPipeEndsItQuietly) {
    fat_image("disk.img", "-f 720");
    ASSERT_EQ(diskpack("create --time=1700000000 disk.img MKDISK"), 0) << err();
    for (const char* pipe : {"", "trap \"\" PIPE; "}) {
        for (const char* command : {"info MKDISK", "info --json MKDISK", "extract MKDISK -", "--help"}) {
            const std::string cmd = std::string("bash -c 'exec {w}> >(:); wait $!; ") + pipe + "LC_ALL=C DISKREGEN_LANG=en " DISKPACK_BIN
                                    " " + command + " >&$w 2>err.txt; echo $?'";
            ASSERT_EQ(sh(cmd), 0) << cmd;
            EXPECT_EQ(out(), "141\n") << cmd;
            EXPECT_EQ(read_text(dir + "/err.txt"), "") << cmd;
        }
    }
}

TEST_F(DiskpackCli, FormatNamesAndTheDistributionFormat) {
    // Each name gives the same image size as its plain number.
    const std::pair<const char*, unsigned> names[] = {
        {"1440k", 1440}, {"1.44M", 1440}, {"1.44MB", 1440}, {"720K", 720}, {"1.2m", 1200},
        {"160K", 160},   {"1.72M", 1722}, {"DMF", 1680},    {"1722", 1722}, {"2880", 2880},
        {"2.88M", 2880},
    };
    for (const auto& [name, kb] : names) {
        SCOPED_TRACE(name);
        ASSERT_EQ(diskpack(std::string("blank -f --format ") + name + " x.img"), 0) << err();
        EXPECT_EQ(read_bytes(dir + "/x.img").size(), kb * 1024u);
    }
    // An unknown name is answered with every name the table has, to the
    // last of both lists.
    EXPECT_EQ(diskpack("blank --format 3.5M x.img"), 2);
    EXPECT_TRUE(has(err(), "1722 or 2880 (KB, k allowed)")) << err();
    EXPECT_TRUE(has(err(), "1.72M or 2.88M")) << err();
    // DMF: 2,048-byte clusters, 16 root entries; a clean FAT12 volume; and
    // a set made from a DMF diskette takes it as a target.
    ASSERT_EQ(diskpack("blank --format dmf dmf.img"), 0) << err();
    EXPECT_EQ(sh("fsck.fat -n dmf.img"), 0) << out();
    Bytes b = read_bytes(dir + "/dmf.img");
    const uint8_t dmf_bpb[] = {0x00, 0x02, 4, 1, 0, 2, 16, 0, 0x20, 0x0D, 0xF0, 3, 0, 21, 0, 2, 0};
    EXPECT_TRUE(Bytes(b.begin() + 11, b.begin() + 28) == Bytes(dmf_bpb, dmf_bpb + sizeof dmf_bpb));
    ASSERT_EQ(sh("echo hello > HELLO.TXT && mcopy -i dmf.img HELLO.TXT ::"), 0);
    ASSERT_EQ(diskpack("create dmf.img MKDISK"), 0) << err();
    ASSERT_EQ(diskpack("blank --format dmf target.img"), 0);
    EXPECT_EQ(sh("DISKREGEN_DRIVE_A=target.img " DISKPACK_BIN " run --yes MKDISK a: </dev/null"), 0) << err();
    expect_regenerated("dmf.img", "target.img");
    // mformat's 1680 is another diskette type: the set refuses it.
    ASSERT_EQ(diskpack("blank --format 1680 other.img"), 0);
    EXPECT_EQ(sh("DISKREGEN_DRIVE_A=other.img " DISKPACK_BIN " run --yes MKDISK a: </dev/null"), 1);
    ASSERT_EQ(diskpack("blank --help"), 0);
    EXPECT_TRUE(has(out(), "dmf (the distribution format")) << out();
}

TEST_F(DiskpackCli, InfoGivesTheParameterBlockAndAnMformatLineThatMakesATarget) {
    // Not a standard layout: 2-sector clusters and 112 root entries on 1.44 MB
    // tracks, which a standard 1.44 MB target does not match.
    ASSERT_EQ(sh("mkfs.fat -C -r 112 -s 2 odd.img 1440 >/dev/null && echo hi > HI.TXT && mcopy -i odd.img HI.TXT ::"), 0)
        << err();
    std::ofstream(dir + "/intro.txt") << "PROLOG first\nPAUSE\nEPILOG last \"quoted\"\nPAUSE\nEPILOG end\n";
    ASSERT_EQ(diskpack("create odd.img MKDISK --script intro.txt"), 0) << err();
    ASSERT_EQ(diskpack("info MKDISK"), 0) << err();
    EXPECT_TRUE(has(out(), "diskette:     1.44 MB in a layout of its own, 80 x 2 x 18 x 512\n")) << out();
    for (const char* line : {"  sectors per cluster  2\n", "  root entries         112\n", "  reserved sectors     1\n",
                             "  media descriptor     0xF0\n", "  sectors per FAT      5\n"})
        EXPECT_TRUE(has(out(), line)) << line << out();

    ASSERT_EQ(diskpack_json("info --json MKDISK", "info"), 0) << err();
    std::string json = out();
    ASSERT_EQ(sh("jq -e . >/dev/null", json), 0) << json;  // valid JSON
    auto field = [&](const std::string& filter) {
        EXPECT_EQ(sh("jq -r '" + filter + "'", json), 0) << err();
        std::string v = out();
        if (!v.empty() && v.back() == '\n') v.pop_back();
        return v;
    };
    EXPECT_EQ(field(".ok"), "true");
    EXPECT_EQ(field(".files[0].name + \" \" + (.files[0].number|tostring)"), "MKDISK 1");
    EXPECT_EQ(field(".format.sectors_per_cluster"), "2");
    EXPECT_EQ(field(".format.root_entries"), "112");
    EXPECT_EQ(field(".format.cylinders"), "80");
    EXPECT_EQ(field(".script.prolog[0] + \"|\" + .script.epilog[0] + \"|\" + (.script.pause_lines|tostring)"),
              "first|last \"quoted\"|2");
    EXPECT_EQ(field(".problems | length"), "0");
    std::string mformat = field(".mformat");
    ASSERT_TRUE(has(mformat, "-i TARGET")) << mformat;

    // The line makes a target the set accepts; the run needs no one.
    std::string make = mformat.replace(mformat.find("TARGET"), 6, "target.img");
    ASSERT_EQ(sh(make), 0) << make << err();
    EXPECT_EQ(sh("LC_ALL=C DISKREGEN_DRIVE_A=target.img " DISKPACK_BIN " run --yes MKDISK a: </dev/null"), 0)
        << out() << err();
    expect_regenerated("odd.img", "target.img");
    // --yes after PROGRAM too, where GNU tools take options as well.
    EXPECT_EQ(sh("LC_ALL=C DISKREGEN_DRIVE_A=target.img " DISKPACK_BIN " run MKDISK a: /n --yes </dev/null"), 0)
        << out() << err();
    // A standard 1.44 MB target is refused.
    ASSERT_EQ(diskpack("blank --format 1440 std.img"), 0);
    EXPECT_EQ(sh("DISKREGEN_DRIVE_A=std.img " DISKPACK_BIN " run --yes MKDISK a: </dev/null"), 1);
    // Without --yes and no input the run stops at its first question.
    EXPECT_EQ(sh("DISKREGEN_DRIVE_A=target.img " DISKPACK_BIN " run MKDISK a: </dev/null"), 1);
}

TEST_F(DiskpackCli, InfoSaysWhatIsNotASet) {
    // A program as built says so in the program's own words; other files
    // are no set, with why.
    ASSERT_EQ(sh("cp " DISKPACK_BIN " tool && printf 'root:x:0:0:root:/root:/bin/bash\\n' > passwd && printf ab > tiny"), 0);
    const std::pair<const char*, const char*> cases[] = {{"tool", "tool: this program carries no data set"},
                                                         {"passwd", "passwd: not a diskregen data set: "},
                                                         {"tiny", "tiny: not a diskregen data set: "}};
    for (const auto& [file, said] : cases) {
        SCOPED_TRACE(file);
        EXPECT_EQ(diskpack(std::string("info ") + file), 1);
        EXPECT_TRUE(has(err(), said)) << err();
        EXPECT_FALSE(has(err(), "CRC")) << err();
        EXPECT_EQ(line_count(err()), 1) << err();
        EXPECT_EQ(diskpack_json(std::string("info --json ") + file, "info"), 1);
        EXPECT_TRUE(has(out(), "\"ok\": false")) << out();
        EXPECT_TRUE(has(out(), said)) << out();
    }
    // The JSON stays valid whatever bytes a name holds.
    ASSERT_TRUE(write_bytes(dir + "/q\"b\\s\tt\xFF", {'x'}));
    EXPECT_EQ(sh("LC_ALL=C " DISKPACK_BIN " info --json q* | jq -r -e '.problems[0].text'"), 0) << out() << err();
    EXPECT_TRUE(has(out(), "q\"b\\s\tt\xEF\xBF\xBD: not a diskregen data set")) << out();
    // A set copied from FAT media in lower case: listed as it is on disk.
    fat_image("disk.img", "-f 720");
    ASSERT_EQ(diskpack("create disk.img MKDISK --split 20k && mv MKDISK1.DAT mkdisk1.dat"), 0) << err();
    ASSERT_EQ(diskpack("info MKDISK"), 0) << err();
    EXPECT_TRUE(has(out(), " mkdisk1.dat ")) << out();
    // A companion given for the set names the set's file 1, by the naming
    // rule and as it is on disk, also one of a name that counts on from its
    // digit; or, where it is not there, the name it would have.
    ASSERT_EQ(diskpack("create disk.img DISKGEN1 --split 20k"), 0) << err();
    ASSERT_EQ(sh("mkdir lone && cp DISKGEN3.DAT lone/"), 0);
    const std::pair<const char*, const char*> companions[] = {
        {"mkdisk1.dat", "mkdisk1.dat: file 2 of a set of 4 files, not its file 1: give the set's file 1 instead, "
                        "MKDISK\n"},
        {"DISKGEN3.DAT", "DISKGEN3.DAT: file 3 of a set of 4 files, not its file 1: give the set's file 1 instead, "
                         "DISKGEN1\n"},
        {"lone/DISKGEN3.DAT", "lone/DISKGEN3.DAT: file 3 of a set of 4 files, not its file 1: give the set's file 1 "
                              "instead, lone/DISKGEN1\n"},
    };
    for (const auto& [file, said] : companions) {
        SCOPED_TRACE(file);
        EXPECT_EQ(diskpack(std::string("info ") + file), 1);
        EXPECT_EQ(err(), std::string("diskpack: info: ") + said);
    }
}

TEST_F(DiskpackCli, CreateNamesImagesThatAreNoFatDiskette) {
    fat_image("disk.img", "-f 1440");
    struct Case {
        const char* make;  // shell command making x.img
        const char* found;
    };
    const Case cases[] = {
        {"xorriso -as mkisofs -quiet -o x.img HELLO.TXT", "ISO 9660"},
        {"truncate -s 2M x.img && echo type=83 | sfdisk -q x.img", "MBR partition table"},
        {"truncate -s 2M x.img && echo type=linux | sfdisk -q --label gpt x.img", "GPT partition table"},
        {"qemu-img create -q -f qcow2 x.img 1440K", "qcow2"},
        {"gzip -c disk.img > x.img", "gzip"},
        {"xz -c disk.img > x.img", "xz"},
        {"zip -q x.img disk.img", "zip"},
        {"truncate -s 1440K x.img", "no boot-sector signature"},
        {"truncate -s 1440K x.img && printf '\\125\\252' | dd of=x.img bs=1 seek=510 conv=notrunc status=none",
         "boot code of another kind"},
        {"(printf MZ; head -c 2000 /dev/zero) > x.img", "MZ executable"},
        {"cp " DISKPACK_BIN " x.img", "ELF program"},
        {"mkfs.fat -C x.img 32768 >/dev/null", "too large for a diskette"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.found);
        ASSERT_EQ(sh(std::string("rm -f x.img && ") + c.make), 0) << err();
        EXPECT_EQ(diskpack("create x.img MKDISK"), 1);
        EXPECT_TRUE(has(err(), c.found)) << err();
        EXPECT_TRUE(has(err(), "a set carries FAT diskette images only")) << err();
        EXPECT_EQ(line_count(err()), 1) << err();
        EXPECT_FALSE(exists("MKDISK"));
    }
    // 128 x 2 x 32: a FAT image no drive takes, packed with a warning.
    ASSERT_EQ(sh("mkfs.fat -C -g 2/32 big.img 4096 >/dev/null"), 0);
    EXPECT_EQ(diskpack("create big.img MKDISK"), 0) << err();
    EXPECT_TRUE(has(err(), "warning: big.img: no diskette drive has this geometry")) << err();
}

TEST_F(DiskpackCli, ScriptFiles) {
    fat_image("disk.img", "-f 720");
    // A byte-order mark as Notepad writes it, and lines read otherwise than
    // they look, each with its line number.
    std::ofstream(dir + "/intro.txt") << "\xEF\xBB\xBFPROLOG hello\nPROLOGUE y\nEpilog a\nprolog b\nPAUSE\n"
                                         "EPILOG bye\nPAUSE\nPAUSE\nEPILOG end\n";
    ASSERT_EQ(diskpack("create disk.img MKDISK --script intro.txt"), 0) << err();
    std::string e = err();
    EXPECT_TRUE(has(e, "line 2: 'PROLOGU' is read as PROLOG followed by 'U': the program shows 'E y'")) << e;
    EXPECT_TRUE(has(e, "line 3: 'Epilog' is not a keyword")) << e;
    EXPECT_TRUE(has(e, "line 4: 'prolog' is not a keyword")) << e;
    EXPECT_TRUE(has(e, "line 5: PAUSE before the EPILOG")) << e;
    EXPECT_TRUE(has(e, "line 8: the program's displays end here (a second PAUSE in a row")) << e;
    EXPECT_TRUE(has(e, "line 9: never shown: the program's displays end at line 8")) << e;
    for (const char* quiet : {"line 1:", "line 6:", "line 7:"}) EXPECT_FALSE(has(e, quiet)) << quiet << e;
    // What the program shows is what the warnings say.
    ASSERT_EQ(diskpack_json("info --json MKDISK", "info"), 0);
    EXPECT_TRUE(has(out(), "\"prolog\": [\"hello\", \"E y\"], \"epilog\": [\"bye\"], \"pause_lines\": 3"))
        << out();
    ASSERT_EQ(diskpack("info MKDISK"), 0);
    EXPECT_TRUE(has(out(), "\n  Epilog a    (never shown: no keyword of the program)\n")) << out();
    EXPECT_TRUE(has(out(), "\n  EPILOG end    (never shown: the displays end before it)\n")) << out();
    EXPECT_TRUE(has(out(), "\n  EPILOG bye\n")) << out();
    std::ofstream(dir + "/order.txt") << "EPILOG early\nPROLOG late\nEPILOG later\n";
    ASSERT_EQ(diskpack("create -f disk.img MKDISK --script order.txt"), 0) << err();
    EXPECT_TRUE(has(err(), "line 2: the program's displays end here (a PROLOG line ends the EPILOG display)")) << err();
    EXPECT_TRUE(has(err(), "line 3: never shown")) << err();

    // CP932 without --script-encoding: the error names the option.
    write_bytes(dir + "/sjis.txt", {'P', 'R', 'O', 'L', 'O', 'G', ' ', 0x82, 0xA0, '\n'});
    EXPECT_EQ(diskpack("create -f disk.img MKDISK --script sjis.txt"), 1);
    EXPECT_TRUE(has(err(), "sjis.txt: line 1") && has(err(), "--script-encoding cp932")) << err();
    EXPECT_EQ(diskpack("create -f disk.img MKDISK --script sjis.txt --script-encoding cp932"), 0) << err();
}

TEST_F(DiskpackCli, SetTimeFromSourceDateEpoch) {
    fat_image("disk.img", "-f 360");
    ASSERT_EQ(sh("SOURCE_DATE_EPOCH=1234567890 " DISKPACK_BIN " create disk.img MKDISK --key 1"), 0) << err();
    ASSERT_EQ(diskpack("info MKDISK"), 0);
    EXPECT_TRUE(has(out(), "set time:     1234567890 (2009-02-13 23:31:30 UTC)")) << out();
    // Two builds from the same inputs are the same bytes.
    ASSERT_EQ(sh("cp MKDISK first && SOURCE_DATE_EPOCH=1234567890 " DISKPACK_BIN " create -f disk.img MKDISK --key 1"), 0);
    EXPECT_TRUE(read_bytes(dir + "/first") == read_bytes(dir + "/MKDISK"));
    // --time wins; a value that is no time is refused.
    ASSERT_EQ(sh("SOURCE_DATE_EPOCH=1234567890 " DISKPACK_BIN " create -f disk.img MKDISK --time 5"), 0);
    ASSERT_EQ(diskpack("info MKDISK"), 0);
    EXPECT_TRUE(has(out(), "set time:     5 ")) << out();
    EXPECT_EQ(sh("SOURCE_DATE_EPOCH=soon " DISKPACK_BIN " create -f disk.img MKDISK"), 1);
    EXPECT_TRUE(has(err(), "SOURCE_DATE_EPOCH")) << err();
}

TEST_F(DiskpackCli, OutputsAreReplacedOnlyWithForceAndOnlyWhenRegularFiles) {
    fat_image("disk.img", "-f 720");
    ASSERT_EQ(diskpack("create disk.img MKDISK"), 0) << err();
    ASSERT_EQ(sh("mkdir adir && mkfifo fifo && ln -s disk.img link && echo keep > old.img"), 0);
    // Each command, OUT standing for its output.
    const char* commands[] = {"blank MKDISK OUT", "blank --format 720 OUT", "extract MKDISK OUT", "create disk.img OUT"};
    for (const char* command : commands) {
        auto with = [&](const std::string& out_name, bool force) {
            std::string c = command;
            c.replace(c.find("OUT"), 3, out_name);
            size_t space = c.find(' ');
            return diskpack(c.substr(0, space) + (force ? " --force" : "") + c.substr(space));
        };
        SCOPED_TRACE(command);
        // A regular file: refused without --force, naming what is there.
        EXPECT_EQ(with("old.img", false), 1);
        EXPECT_TRUE(has(err(), "old.img: already exists (a regular file of 5 bytes); --force replaces it")) << err();
        EXPECT_EQ(read_text(dir + "/old.img"), "keep\n");
        // Anything else: refused even with --force, and left as it was.
        const std::pair<const char*, const char*> others[] = {
            {"adir", "a directory"}, {"fifo", "a FIFO"}, {"link", "a symbolic link"}, {"/dev/null", "a device node"}};
        for (const auto& [name, what] : others) {
            SCOPED_TRACE(name);
            EXPECT_EQ(with(name, true), 1);
            EXPECT_TRUE(has(err(), std::string(name) + ": " + what + " is there")) << err();
        }
        struct stat st;
        ASSERT_EQ(lstat((dir + "/link").c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode));
        ASSERT_EQ(stat("/dev/null", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode));
        // A missing folder is named as a folder.
        EXPECT_EQ(with("nowhere/x", false), 1);
        EXPECT_TRUE(has(err(), "the folder nowhere does not exist")) << err();
        // With --force a regular file is replaced.
        EXPECT_EQ(with("old.img", true), 0) << err();
        EXPECT_NE(read_text(dir + "/old.img"), "keep\n");
        ASSERT_EQ(sh("rm -f old.img old.img*.DAT && echo keep > old.img"), 0);
    }
}

TEST_F(DiskpackCli, CreateRefusesCompanionFilesLeftFromAnotherSet) {
    fat_image("disk.img", "-f 720");
    write_bytes(dir + "/MORE.BIN", noise(250000, 8));
    ASSERT_EQ(sh("mcopy -i disk.img MORE.BIN ::"), 0);
    ASSERT_EQ(diskpack("create disk.img MKDISK --split 100k"), 0) << err();
    ASSERT_TRUE(exists("MKDISK3.DAT"));
    ASSERT_EQ(sh("mv MKDISK3.DAT mkdisk3.dat"), 0);  // as copied from FAT media
    // A set of one file now, MKDISK itself gone: the old companions are
    // refused, a directory of such a name even with --force.
    ASSERT_EQ(sh("rm MKDISK"), 0);
    EXPECT_EQ(diskpack("create disk.img MKDISK --split 2M"), 1);
    EXPECT_TRUE(has(err(), ": a companion file of this name is already there (a regular file of")) << err();
    EXPECT_TRUE(has(err(), "left from another set; --force removes it")) << err();
    EXPECT_FALSE(exists("MKDISK"));
    ASSERT_EQ(sh("mkdir MKDISK9.DAT"), 0);
    EXPECT_EQ(diskpack("create --force disk.img MKDISK"), 1);
    EXPECT_TRUE(has(err(), "MKDISK9.DAT: a companion file of this name is already there (a directory)")) << err();
    EXPECT_TRUE(exists("MKDISK1.DAT") && exists("mkdisk3.dat"));
    ASSERT_EQ(sh("rmdir MKDISK9.DAT"), 0);
    ASSERT_EQ(diskpack("create --force disk.img MKDISK"), 0) << err();
    EXPECT_TRUE(has(err(), "removed 3 old companion files")) << err();
    EXPECT_FALSE(exists("MKDISK1.DAT") || exists("MKDISK2.DAT") || exists("mkdisk3.dat"));
    ASSERT_EQ(diskpack("info MKDISK"), 0) << err();
}

}  // namespace
