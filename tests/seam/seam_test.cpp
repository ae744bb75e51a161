// The host seam's contracts (src/platform/platform.h), one suite for every
// host: built from this one source as seam_tests_host, on the real host of
// the system built for (Linux natively, Windows under wine), and as
// seam_tests_double, on the test double.  What a test must arrange that
// the seam does not offer (a variable set, a diskette put in, a run with
// standard input of its own) is seam_glue.h's, once per kind of host.  A
// host that cannot be held to a part skips it and says why.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "console/catalogue.h"
#include "platform/platform.h"
#include "seam/seam_glue.h"
#include "support/host_system.h"
#include "support/set_fixture.h"
#include "support/test_data.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// A host's reason as an English run shows it.
std::string said(const Reason& reason) {
    // The buffer is made larger than needed, then cut to the length compose_reason returns, so
    // that comparisons see the text without the padding of NULs.
    std::string text(kReasonTextSize * 4, '\0');
    text.resize(compose_reason(text.data(), text.size(), reason, TextForm{kLanguageEnglish, true}));
    return text;
}
// Both of these tell the latest failure at the moment they are called, so a test asks before its
// next call into the seam can fail and replace the reason.
std::string file_error() { return said(host_file_last_error()); }
std::string disk_error() { return said(host_disk_last_error()); }

// Paths are UTF-8 in the system, on every host.
fs::path seam_path(const std::string& text) {
    // A path made from plain chars would go through the system's code page on Windows; char8_t
    // makes std::filesystem read the bytes as UTF-8 on both systems.
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// ASSERT_TRUE leaves put alone, not the test that called it: a file that cannot be written is
// recorded as a failure and the test runs on.
void put(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(seam_path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out) << path;
}

// The bytes go in as they are, with no terminating NUL and no translation of line feeds: "abc"
// makes a file of 3 bytes.
void put_text(const std::string& path, const std::string& text) { put(path, {text.begin(), text.end()}); }

// A file that cannot be opened reads as empty text, so a comparison with text that is not empty
// still fails.
std::string text_of(const std::string& path) {
    std::ifstream in(seam_path(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// With the position 0, rfind can match at the very start and nowhere else, so the rest of the text
// is not searched.
bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// A handle no open returned.
constexpr HostFile kNotOpen = 99;

// Every test has a fresh directory, named in Japanese as users' folders are.
struct Seam : ::testing::Test {
    std::string base;
    std::string dir;
    void SetUp() override {
        // Drives, variables and handles belong to the process, not to the fixture, so an earlier
        // test's are dropped before this one arranges its own.
        seam::reset();
        base = make_temp_dir();
        ASSERT_FALSE(base.empty());
        dir = base + "/フロッピー 1";
        ASSERT_TRUE(fs::create_directory(seam_path(dir)));
    }
    void TearDown() override {
        // The reset comes before the removal: an image still open or locked by a drive can keep
        // Windows from deleting the directory.
        seam::reset();
        EXPECT_TRUE(remove_temp_dir(base));
    }
};

// ---- Files ----------------------------------------------------------------

using SeamFiles = Seam;

// The 1000 bytes are read in pieces of 600: 600, then the 400 left, then 0. A short count is thus
// no failure, and the end of the file is told by 0, apart from the -1 of a read that failed.
TEST_F(SeamFiles, ARegularFileReadsWholeThenShortAtItsEnd) {
    const std::vector<uint8_t> bytes = noise(1000, 7);
    const std::string path = dir + "/DISK1.DAT";
    put(path, bytes);
    HostFile f = host_open_read(path.c_str());
    ASSERT_NE(f, 0) << file_error();
    uint8_t buf[600];
    ASSERT_EQ(host_read(f, buf, 600), 600);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 600), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 600));
    ASSERT_EQ(host_read(f, buf, 600), 400);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 400), std::vector<uint8_t>(bytes.begin() + 600, bytes.end()));
    EXPECT_EQ(host_read(f, buf, 600), 0);
    // Back and forth from the start.
    ASSERT_EQ(host_seek(f, 990), 0);
    ASSERT_EQ(host_read(f, buf, 600), 10);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 10), std::vector<uint8_t>(bytes.begin() + 990, bytes.end()));
    ASSERT_EQ(host_seek(f, 100), 0);
    ASSERT_EQ(host_read(f, buf, 8), 8);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 8), std::vector<uint8_t>(bytes.begin() + 100, bytes.begin() + 108));
    // Seeking past the end succeeds (5000 in a file of 1000 bytes); it is the read after it that
    // finds nothing and gives 0.
    ASSERT_EQ(host_seek(f, 5000), 0);
    EXPECT_EQ(host_read(f, buf, 1), 0);
    host_close(f);
    // 0 is what a failed open returns, so closing it has to do nothing; locked() below relies on
    // this.
    host_close(0);
    EXPECT_EQ(host_read(f, buf, 1), -1);
    EXPECT_TRUE(starts_with(file_error(), "read: ")) << file_error();
}

TEST_F(SeamFiles, WhatCannotBeOpenedSaysWhy) {
    put_text(dir + "/a.txt", "a");
    // In turn: a name that is not there, a directory, a folder that is not there, and a regular
    // file used as if it were a folder.
    for (const std::string& path : {dir + "/missing.dat", dir, dir + "/no such folder/DISK1.DAT", dir + "/a.txt/x"}) {
        // Another failure first, so that each open's own failure is seen.
        EXPECT_EQ(host_seek(kNotOpen, 0), -1);
        EXPECT_TRUE(starts_with(file_error(), "seek: ")) << file_error();
        EXPECT_EQ(host_open_read(path.c_str()), 0) << path;
        const std::string why = file_error();
        // The prefix alone is not enough: a cause has to follow it.
        EXPECT_TRUE(starts_with(why, "cannot open: ") && why.size() > strlen("cannot open: ")) << path << ": " << why;
    }
}

// The case of the last name differs, while the folder is given as it is. The three calls (resolve,
// find, open) must agree on the same file, and the resolved path must keep the folder and carry
// the name as stored: DISK1.dat gives Disk1.DAT.
TEST_F(SeamFiles, ANameDifferingOnlyInCaseFindsTheFileAsItIsNamed) {
    const std::string folder = dir + "/日本語のセット";
    ASSERT_TRUE(fs::create_directory(seam_path(folder)));
    put_text(folder + "/Disk1.DAT", "first file");
    put_text(folder + "/readme.txt", "second");
    struct Row {
        const char* asked;
        const char* on_disk;
        const char* content;
    };
    for (const Row& row : {Row{"DISK1.dat", "Disk1.DAT", "first file"}, Row{"disk1.dat", "Disk1.DAT", "first file"},
                           Row{"Disk1.DAT", "Disk1.DAT", "first file"}, Row{"README.TXT", "readme.txt", "second"}}) {
        const std::string asked = folder + "/" + row.asked;
        char resolved[kPathMax] = "";
        EXPECT_TRUE(host_resolve_path(asked.c_str(), resolved, sizeof resolved)) << row.asked;
        EXPECT_EQ(std::string(resolved), folder + "/" + row.on_disk);
        uint64_t size = 0;
        EXPECT_TRUE(host_find_file(asked.c_str(), &size)) << row.asked;
        EXPECT_EQ(size, strlen(row.content)) << row.asked;
        HostFile f = host_open_read(asked.c_str());
        ASSERT_NE(f, 0) << row.asked << ": " << file_error();
        char buf[32] = "";
        // At most 31 bytes go into the zeroed buffer of 32, so it stays terminated for the
        // comparison as a string.
        EXPECT_EQ(host_read(f, buf, sizeof buf - 1), static_cast<int32_t>(strlen(row.content)));
        EXPECT_STREQ(buf, row.content);
        host_close(f);
    }
    const std::string missing = folder + "/DISK2.DAT";
    char resolved[kPathMax] = "";
    EXPECT_FALSE(host_resolve_path(missing.c_str(), resolved, sizeof resolved));
    EXPECT_FALSE(host_find_file(missing.c_str(), nullptr));
    EXPECT_EQ(host_open_read(missing.c_str()), 0);
}

TEST_F(SeamFiles, FindingAFileGivesItsSizeWhateverItIs) {
    put_text(dir + "/empty.dat", "");
    put(dir + "/DISK2.DAT", noise(70000, 3));
    // Beyond 4 GiB, sparse: the reader, not the search, says it is too large.
    put_text(dir + "/huge.img", "");
    // 5 GiB and 17 bytes are 5,368,709,137. A host that kept the size in 32 bits would report
    // 1,073,741,841, a believable size, which this row would catch.
    fs::resize_file(seam_path(dir + "/huge.img"), (uint64_t{5} << 30) + 17);
    struct Row {
        std::string path;
        bool found;
        uint64_t size;
    };
    for (const Row& row : {Row{dir + "/empty.dat", true, 0}, Row{dir + "/DISK2.DAT", true, 70000},
                           Row{dir + "/huge.img", true, (uint64_t{5} << 30) + 17}, Row{dir, false, 0},
                           Row{dir + "/none.dat", false, 0}}) {
        // A value that fits no row: the empty file's 0 must be written by the call and cannot be
        // one left from before.
        uint64_t size = 12345;
        EXPECT_EQ(host_find_file(row.path.c_str(), &size), row.found) << row.path;
        // What size holds after a file was not found is left open, so it is not compared.
        if (row.found) {
            EXPECT_EQ(size, row.size) << row.path;
        }
        // The size may be declined with a null pointer, and the answer stays the same.
        EXPECT_EQ(host_find_file(row.path.c_str(), nullptr), row.found) << row.path;
    }
}

TEST_F(SeamFiles, ADeviceIsNoFile) {
    // The null device, also under a name in a folder as Windows finds it.
    using Paths = std::vector<std::string>;
    const Paths devices = kWindowsHost ? Paths{"NUL", dir + "/NUL", dir + "/nul.dat"} : Paths{"/dev/null"};
    for (const std::string& device : devices) {
        EXPECT_EQ(host_open_read(device.c_str()), 0) << device;
        EXPECT_TRUE(starts_with(file_error(), "cannot open: ")) << file_error();
        EXPECT_FALSE(host_find_file(device.c_str(), nullptr)) << device;
        Reason reason;
        EXPECT_EQ(host_open_log(device.c_str(), &reason), 0) << device;
        EXPECT_TRUE(reason_given(reason)) << device;
        // Starting from true shows that the host itself sets busy to false: a device is refused
        // for what it is, not because another holds it.
        bool busy = true;
        EXPECT_EQ(host_lock_file(device.c_str(), &busy, &reason), 0) << device;
        EXPECT_FALSE(busy) << device;
    }
}

TEST_F(SeamFiles, AFifoIsNotWaitedOnNorALinkFollowed) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFO in its file system, and a symbolic link needs a privilege users lack";
#else
    const std::string fifo = dir + "/DISK1.DAT";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string target = dir + "/target.log";
    put_text(target, "kept\n");
    const std::string link = dir + "/link.log";
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    // No writer and no reader at the FIFO: any of these that waited would
    // never return.
    EXPECT_EQ(host_open_read(fifo.c_str()), 0);
    EXPECT_TRUE(starts_with(file_error(), "cannot open: ")) << file_error();
    EXPECT_FALSE(host_find_file(fifo.c_str(), nullptr));
    // The link leads to a regular file that would do by itself, so its refusal is due to the link.
    // This is asked of the log and the lock, which take a path to write to or hold; the test says
    // nothing of host_open_read on a link.
    for (const std::string& path : {fifo, link}) {
        Reason reason;
        EXPECT_EQ(host_open_log(path.c_str(), &reason), 0) << path;
        EXPECT_TRUE(reason_given(reason)) << path;
        bool busy = true;
        EXPECT_EQ(host_lock_file(path.c_str(), &busy, &reason), 0) << path;
        EXPECT_FALSE(busy) << path;
    }
    // The target still has its text, so the refused calls did not cut it on their way.
    EXPECT_EQ(text_of(target), "kept\n");
#endif
}

TEST_F(SeamFiles, TheLogIsAppendedToAndOnlyARegularFileIsOne) {
    struct Row {
        std::string path;
        std::string before;  // "" for none: the log is made
    };
    for (const Row& row : {Row{dir + "/記録.log", "earlier run\n"}, Row{dir + "/new.log", ""}}) {
        if (!row.before.empty()) put_text(row.path, row.before);
        Reason reason;
        HostFile log = host_open_log(row.path.c_str(), &reason);
        ASSERT_NE(log, 0) << row.path << ": " << said(reason);
        EXPECT_EQ(host_write(log, "line 1\n", 7, &reason), 0) << said(reason);
        // Writing no bytes is a success and leaves no trace between the two lines.
        EXPECT_EQ(host_write(log, "", 0, &reason), 0) << said(reason);
        EXPECT_EQ(host_write(log, "line 2\n", 7, &reason), 0) << said(reason);
        host_close(log);
        // The file is read after host_close, by which time whatever the host holds back must have
        // reached it. What stood there before stays in front.
        EXPECT_EQ(text_of(row.path), row.before + "line 1\nline 2\n");
        // Cleared so that the reason checked below can come only from the write to the closed log.
        reason_clear(&reason);
        EXPECT_EQ(host_write(log, "x", 1, &reason), -1);
        EXPECT_TRUE(reason_given(reason));
    }
    Reason reason;
    EXPECT_EQ(host_open_log(dir.c_str(), &reason), 0);
    EXPECT_TRUE(reason_given(reason));
}

// Both locks are asked for by this same process, so the lock has to belong to the open file. POSIX
// record locks (fcntl) would not do: they belong to the process, which would be granted the second
// one too.
TEST_F(SeamFiles, ASecondLockOfAFileIsRefusedAsBusyUntilTheFirstCloses) {
    const std::string path = dir + "/ターゲット.img";
    put(path, noise(4096, 1));
    bool busy = true;
    Reason reason;
    HostFile first = host_lock_file(path.c_str(), &busy, &reason);
    ASSERT_NE(first, 0) << said(reason);
    EXPECT_FALSE(busy);
    EXPECT_EQ(host_lock_file(path.c_str(), &busy, &reason), 0);
    EXPECT_TRUE(busy);
    EXPECT_EQ(said(reason), "in use by another process");
    host_close(first);
    // The lock goes with the handle: closing is enough, and the next attempt succeeds without
    // waiting.
    HostFile again = host_lock_file(path.c_str(), &busy, &reason);
    EXPECT_NE(again, 0) << said(reason);
    EXPECT_FALSE(busy);
    host_close(again);

    for (const std::string& other : {dir + "/missing.img", dir}) {
        // Set back on each pass, so that neither row can pass on the other's answer. Busy means
        // held by another and nothing else: a missing file or a directory gives a reason with busy
        // false.
        busy = true;
        reason_clear(&reason);
        EXPECT_EQ(host_lock_file(other.c_str(), &busy, &reason), 0) << other;
        EXPECT_FALSE(busy) << other;
        EXPECT_TRUE(reason_given(reason)) << other;
    }
}

TEST_F(SeamFiles, EveryFileClosesAtOnceAndOpeningPastTheLimitFails) {
    const std::string path = dir + "/DISK1.DAT";
    put_text(path, "abc");
    std::vector<HostFile> open;
    // How many files may be open at once is the host's choice. One that allows all 64 passes; one
    // that stops earlier must say why at the open that failed.
    for (int i = 0; i < 64; ++i) {
        HostFile f = host_open_read(path.c_str());
        if (f == 0) break;
        open.push_back(f);
    }
    ASSERT_FALSE(open.empty());
    if (open.size() < 64) {
        EXPECT_TRUE(starts_with(file_error(), "cannot open: ")) << file_error();
    }
    host_close_all();
    char c;
    // host_close_all ends the handles it did not receive by name, so each one kept here must now
    // fail its read.
    for (HostFile f : open) EXPECT_EQ(host_read(f, &c, 1), -1);
    // The places of the closed files are free again, even if the limit had been reached.
    HostFile f = host_open_read(path.c_str());
    EXPECT_NE(f, 0) << file_error();
    host_close(f);
}

// ---- Diskette drives ----------------------------------------------------------

const Bpb k360{512, 2, 1, 2, 112, 720, 0xFD, 2, 9, 2};
// The total sector counts fix the ends the tests probe: 720 sectors of 512 bytes in k360, the last
// being 719, and 1440 here, the last being 1439.
const Bpb k720{512, 2, 1, 2, 112, 1440, 0xF9, 3, 9, 2};

// A transfer of count sectors of sector bytes.  The buffer has room for
// sectors of 512 bytes, the largest a host takes, so that a host wrong
// about the size fails the test rather than overruns it.
uint16_t transfer(bool is_write, uint8_t drive, uint32_t start, uint16_t count, std::vector<uint8_t>* bytes,
                  size_t sector = 512) {
    // Two sectors of 256 bytes, for example, use 512 bytes, but the buffer is grown to 1024 for
    // the call and cut back to 512 after it. The growth is filled with 0xE5; bytes given for a
    // write keep their place in front.
    const size_t used = size_t{count} * sector;
    bytes->resize(size_t{count} * 512, 0xE5);
    TransferPacket packet{};
    packet.start_sector = start;
    packet.sector_count = count;
    packet.buffer = bytes->data();
    const uint16_t result = is_write ? host_absolute_write(drive, &packet) : host_absolute_read(drive, &packet);
    bytes->resize(used);
    return result;
}

uint16_t read_sectors(uint8_t drive, uint32_t start, uint16_t count, std::vector<uint8_t>* out, size_t sector = 512) {
    // Zeroed first, so that bytes left from an earlier read cannot pass for the ones asked for
    // now.
    out->assign(size_t{count} * sector, 0);
    return transfer(false, drive, start, count, out, sector);
}

// The bytes are taken by value because transfer resizes its vector, and callers still compare
// theirs afterwards. Their size must be a whole number of sectors, since the count is found by
// division: 9 * 512 bytes make 9.
uint16_t write_sectors(uint8_t drive, uint32_t start, std::vector<uint8_t> bytes, size_t sector = 512) {
    return transfer(true, drive, start, static_cast<uint16_t>(bytes.size() / sector), &bytes, sector);
}

// The status is the high byte of a transfer's result; the low byte is dropped. It has a meaning
// once the transfer has failed: a success is a result of 0 as a whole.
DriveStatus status_of(uint16_t result) { return static_cast<DriveStatus>(result >> 8); }

// The range from + n must lie within bytes; it is not checked here.
std::vector<uint8_t> slice(const std::vector<uint8_t>& bytes, size_t from, size_t n) {
    return std::vector<uint8_t>(bytes.begin() + static_cast<ptrdiff_t>(from),
                                bytes.begin() + static_cast<ptrdiff_t>(from + n));
}

// Replaces bytes in place and never makes the vector longer, so at plus the size of with must not
// pass its end.
void overwrite(std::vector<uint8_t>& bytes, size_t at, const std::vector<uint8_t>& with) {
    std::copy(with.begin(), with.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
}

// Whether host_lock_file finds path in use.
bool locked(const std::string& path) {
    bool busy = false;
    Reason reason;
    HostFile f = host_lock_file(path.c_str(), &busy, &reason);
    // If the lock was granted, it is given up at once, so asking does not change the answer of the
    // next call.
    host_close(f);
    // All three are required: a file that is missing or cannot be opened also gives 0, and must
    // not count as locked.
    return f == 0 && busy && said(reason) == "in use by another process";
}

using SeamDrive = Seam;

TEST_F(SeamDrive, TheDrivesNamedAreCounted) {
    seam::insert_diskette(0, dir, diskette_image(k360, 0x10, 1));
    EXPECT_GE(host_drive_count(), 1);  // the machine may have a drive B: of its own
    // The number of drives is learned once and kept, so it must be forgotten before a second drive
    // can be counted.
    seam::reset();
    seam::insert_diskette(0, dir, diskette_image(k360, 0x10, 1));
    seam::insert_diskette(1, dir, diskette_image(k720, 0x20, 2));
    EXPECT_EQ(host_drive_count(), 2);
}

TEST_F(SeamDrive, WhatIsWrittenReadsBackAndReachesTheMedium) {
    // A model of both media: each write below is made to it as well, and at the end the whole
    // medium must equal it. This also finds bytes changed where nothing was written.
    std::vector<uint8_t> expected[2] = {diskette_image(k360, 0x10, 1), diskette_image(k720, 0x20, 2)};
    for (int drive = 0; drive < 2; ++drive) seam::insert_diskette(drive, dir, expected[drive]);
    ASSERT_EQ(host_drive_count(), 2);
    // Drive A: is not flushed before drive B: is used, so state that the two wrongly shared would
    // show in either medium.
    for (uint8_t drive = 0; drive < 2; ++drive) {
        SCOPED_TRACE(drive == 0 ? "drive A:" : "drive B:");
        std::vector<uint8_t> got;
        ASSERT_EQ(read_sectors(drive, 0, 1, &got), 0) << disk_error();
        EXPECT_EQ(got, slice(expected[drive], 0, 512));
        // A track, and the medium's last sector.
        const std::vector<uint8_t> track = noise(9 * 512, 40 + drive);
        const uint32_t last = drive == 0 ? 719 : 1439;
        const std::vector<uint8_t> end = noise(512, 50 + drive);
        ASSERT_EQ(write_sectors(drive, 9, track), 0) << disk_error();
        ASSERT_EQ(write_sectors(drive, last, end), 0) << disk_error();
        overwrite(expected[drive], 9 * 512, track);
        overwrite(expected[drive], last * 512, end);
        // Read back before any flush: the drive must give its own writes even while the host holds
        // them back from the medium.
        ASSERT_EQ(read_sectors(drive, 9, 9, &got), 0) << disk_error();
        EXPECT_EQ(got, track);
        ASSERT_EQ(read_sectors(drive, last, 1, &got), 0) << disk_error();
        EXPECT_EQ(got, end);
        uint64_t bytes = 0;
        ASSERT_EQ(host_disk_capacity(drive, &bytes), 0) << disk_error();
        EXPECT_EQ(bytes, expected[drive].size());
    }
    for (uint8_t drive = 0; drive < 2; ++drive) {
        EXPECT_EQ(host_disk_flush(drive), 0) << disk_error();
        // medium reads past the drive, so the comparison is fair only once the flush has
        // succeeded.
        EXPECT_EQ(seam::medium(drive), expected[drive]) << "drive " << int{drive};
    }
}

TEST_F(SeamDrive, ATransferBeyondTheEndFailsAsSectorNotFound) {
    const std::vector<uint8_t> images[2] = {diskette_image(k360, 0x10, 1), diskette_image(k720, 0x20, 2)};
    for (int drive = 0; drive < 2; ++drive) seam::insert_diskette(drive, dir, images[drive]);
    struct Row {
        uint8_t drive;
        bool is_write;
        uint32_t start;
        uint16_t count;
    };
    // These begin inside and run over the end (719+2 and 718+9 of 720 sectors, 1439+2 of 1440),
    // begin exactly at the end (720), or begin far behind it (5000).
    for (const Row& row : {Row{0, false, 719, 2}, Row{0, true, 720, 1}, Row{0, true, 718, 9}, Row{1, false, 5000, 1},
                           Row{1, true, 1439, 2}}) {
        std::vector<uint8_t> buffer = noise(row.count * 512u, row.start);
        const uint16_t result = transfer(row.is_write, row.drive, row.start, row.count, &buffer);
        EXPECT_EQ(status_of(result), kDriveSectorNotFound) << row.start << "+" << row.count;
        const std::string why = disk_error();
        EXPECT_NE(why.find(row.drive == 0 ? "drive A:" : "drive B:"), std::string::npos) << why;
    }
    // The medium keeps its size: an image file does not grow by a write past it.
    for (uint8_t drive = 0; drive < 2; ++drive) {
        EXPECT_EQ(host_disk_flush(drive), 0) << disk_error();
        // The whole image is as it was, so a transfer that runs over the end is refused as a
        // whole: the write of 718+9 must not leave sectors 718 and 719 changed.
        EXPECT_EQ(seam::medium(drive), images[drive]) << "drive " << int{drive};
    }
}

TEST_F(SeamDrive, ADriveWithoutADisketteSaysSoNamingTheDrive) {
    seam::insert_diskette(0, dir, diskette_image(k360, 0x10, 1));
    // The drive stays named while its medium is gone. That must be told as no medium, not as a
    // sector that cannot be found, and the capacity fails with -1.
    ASSERT_EQ(seam::remove_diskette(0), nullptr);
    uint64_t bytes = 0;
    EXPECT_EQ(host_disk_capacity(0, &bytes), -1);
    EXPECT_NE(disk_error().find("drive A:"), std::string::npos) << disk_error();
    std::vector<uint8_t> got;
    EXPECT_EQ(status_of(read_sectors(0, 0, 1, &got)), kDriveNoMedium);
    EXPECT_NE(disk_error().find("drive A:"), std::string::npos) << disk_error();
}

TEST_F(SeamDrive, TheBootSectorGivesTheSectorSize) {
    if (const char* why = seam::fixed_sector_size()) GTEST_SKIP() << why;
    // 1440 sectors of 256 bytes are 368,640 bytes, the same as 720 of 512. The size of the file
    // therefore cannot tell the two apart, and the host has to go by the boot sector.
    const Bpb k256{256, 2, 1, 2, 112, 1440, 0xFD, 2, 18, 2};
    std::vector<uint8_t> expected = diskette_image(k256, 0x30, 3);
    seam::insert_diskette(0, dir, expected);
    const std::vector<uint8_t> sector = noise(256, 9);
    // The first transfer is already a write, so the sector size must be learned before it. Sector
    // 3 lies at byte 768; taken as 512-byte sectors, the write would land at 1536.
    ASSERT_EQ(write_sectors(0, 3, sector, 256), 0) << disk_error();
    overwrite(expected, 3 * 256, sector);
    std::vector<uint8_t> got;
    ASSERT_EQ(read_sectors(0, 2, 2, &got, 256), 0) << disk_error();
    EXPECT_EQ(got, slice(expected, 2 * 256, 512));
    EXPECT_EQ(status_of(read_sectors(0, 1439, 2, &got, 256)), kDriveSectorNotFound);
    ASSERT_EQ(host_disk_flush(0), 0) << disk_error();
    EXPECT_EQ(seam::medium(0), expected);
}

TEST_F(SeamDrive, AnImageFileIsTheRunsFromTheFirstTransferToTheFlush) {
    if (const char* why = seam::no_image_files()) GTEST_SKIP() << why;
    const std::string path = seam::insert_diskette(0, dir, diskette_image(k360, 0x10, 1));
    std::vector<uint8_t> got;
    EXPECT_FALSE(locked(path));  // not before its first transfer
    ASSERT_EQ(read_sectors(0, 0, 1, &got), 0) << disk_error();
    EXPECT_TRUE(locked(path));
    host_disk_changed(0);  // a prompt: the drive is closed, its lock kept
    EXPECT_TRUE(locked(path));
    // Reopens the drive after the prompt under the lock it still has.
    ASSERT_EQ(write_sectors(0, 4, noise(512, 4)), 0) << disk_error();
    EXPECT_TRUE(locked(path));
    // The flush ends the run's use of the file: the lock goes, and the next transfer has to take
    // it anew.
    ASSERT_EQ(host_disk_flush(0), 0) << disk_error();
    EXPECT_FALSE(locked(path));

    // Held by another (a tool replacing it), the drive is not to be had.
    bool busy = false;
    Reason reason;
    HostFile tool = host_lock_file(path.c_str(), &busy, &reason);
    ASSERT_NE(tool, 0) << said(reason);
    // Which status this gives is left open; what is fixed is that the transfer fails and that the
    // text names both the drive and the cause.
    EXPECT_NE(read_sectors(0, 0, 1, &got), 0);
    const std::string why = disk_error();
    EXPECT_NE(why.find("drive A:"), std::string::npos) << why;
    EXPECT_NE(why.find("in use by another process"), std::string::npos) << why;
    host_close(tool);
    // Once the tool lets go, the drive works again with no reset in between.
    EXPECT_EQ(read_sectors(0, 0, 1, &got), 0) << disk_error();
    EXPECT_EQ(host_disk_flush(0), 0) << disk_error();
}

TEST_F(SeamDrive, AfterAPromptTheFileAtThePathIsTheDisketteInTheDrive) {
    const std::vector<uint8_t> first = diskette_image(k360, 0x10, 1);
    std::vector<uint8_t> second = diskette_image(k720, 0x20, 2);
    const std::string path = seam::insert_diskette(0, dir, first);
    // This goes to the first diskette's sector 4 and must not appear on the second, whose expected
    // bytes leave it out.
    ASSERT_EQ(write_sectors(0, 4, noise(512, 4)), 0) << disk_error();
    // Has to come before the swap: it tells the host that the medium may be another one, and
    // closes the file so that it can be renamed over. Without it the swap counts as a file
    // replaced behind the drive's back, as in the next test.
    host_disk_changed(0);
    if (const char* why = seam::swap_diskette(0, second)) GTEST_SKIP() << why;
    // What is known of the medium is learned again: its size above all.
    std::vector<uint8_t> got;
    ASSERT_EQ(read_sectors(0, 0, 1, &got), 0) << disk_error();
    EXPECT_EQ(got, slice(second, 0, 512));
    uint64_t bytes = 0;
    ASSERT_EQ(host_disk_capacity(0, &bytes), 0) << disk_error();
    EXPECT_EQ(bytes, second.size());
    // Sector 1000 exists on the second diskette alone. A host that still went by the first one's
    // 720 sectors would refuse it.
    ASSERT_EQ(read_sectors(0, 1000, 2, &got), 0) << disk_error();
    EXPECT_EQ(got, slice(second, 1000 * 512, 1024));
    const std::vector<uint8_t> sector = noise(512, 5);
    ASSERT_EQ(write_sectors(0, 5, sector), 0) << disk_error();
    overwrite(second, 5 * 512, sector);
    if (seam::no_image_files() == nullptr) {
        EXPECT_TRUE(locked(path));  // the lock is the new file's
    }
    // The file written is the one at the path: nothing was replaced.
    EXPECT_EQ(host_disk_flush(0), 0) << disk_error();
    EXPECT_EQ(seam::medium(0), second);
}

TEST_F(SeamDrive, AnImageFileReplacedBeforeTheFlushIsTold) {
    if (const char* why = seam::no_image_files()) GTEST_SKIP() << why;
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "removed" : "renamed over");
        // Ends the use that the pass before made of drive A:, so the second way starts with a new
        // image and a new lock.
        seam::reset();
        const std::string path = seam::insert_diskette(0, dir, diskette_image(k360, 0x10, 1));
        // The transfer makes the host open and hold the file. No host_disk_changed follows, so the
        // change below comes unannounced.
        ASSERT_EQ(write_sectors(0, 2, noise(1024, 2)), 0) << disk_error();
        const char* refused =
            removed ? seam::remove_diskette(0) : seam::swap_diskette(0, diskette_image(k360, 0x40, 4));
        // A skip leaves the whole test, so a refusal in the first pass ends the second as well.
        if (refused != nullptr) GTEST_SKIP() << refused;
        // The sectors written went to a file that is no longer the one at the path, so the flush
        // must not report success.
        EXPECT_EQ(host_disk_flush(0), kDiskFileReplaced);
        const std::string why = disk_error();
        EXPECT_NE(why.find("drive A: (" + path + ")"), std::string::npos) << why;
    }
}

// ---- Console lines ------------------------------------------------------------
// The dialogue needs the program's own standard input and output: on the
// real hosts each case runs in a child process (seam_glue.h), whose
// scenario is below.

// "[n:line]" for a read of n bytes, "[-1:buf]" for one that read nothing.
std::string read_record(int n, const char* buf) { return "[" + std::to_string(n) + ":" + buf + "]"; }

void say(const std::string& text) { host_console_write(text.data(), text.size()); }

// Reads lines of at most cap - 1 bytes until end of input, and once more.
int read_all_lines(int cap) {
    std::vector<char> buf(static_cast<size_t>(cap));
    int ends = 0;
    // Goes on until -1 has come twice, which shows that the end of input stays the end when it is
    // asked for again.
    while (ends < 2) {
        const int n = host_console_read_line(buf.data(), cap);
        say(read_record(n, buf.data()));
        if (n < 0) ++ends;
    }
    // Told on standard error, so that standard output holds the records and nothing else.
    host_error_line(host_console_output_failure() == nullptr ? "output: every write went out" : "output: failed");
    return 0;
}

int order_of_outputs() {
    say("out 1\n");
    host_error_line("err 1");
    // Ends without a line feed on purpose: the error line must still come after "out 3 ", so the
    // host cannot wait for a complete line before it pushes output out.
    say("out 2\nout 3 ");
    host_error_line("err 2");
    say("out 4\n");
    return 0;
}

// Each ends without pushing out what is still buffered: only what was
// flushed is seen.  The count read is the exit code.
int flush_before_reading() {
    say("Continue? ");
    char buf[16];
    // The read runs first, and its count becomes the exit code: 2 for "y\n". The prompt is seen
    // only if that read pushed it out, because the process then ends without flushing.
    seam::end_unflushed(host_console_read_line(buf, sizeof buf));
}

int flush_asked() {
    say("shown");
    host_console_flush();
    // A host may still let this text through, so the test asks no more than that the output begins
    // with "shown".
    say(" never flushed");
    seam::end_unflushed(0);
}

int output_lost() {
    host_catch_interruptions();  // a pipe without reader fails a write rather than ending the process
    say("Continue? ");
    // Asked for before the read, so the loss of the prompt must be known by then and not first
    // noticed while waiting for an answer.
    const Reason* failure = host_console_output_failure();
    char buf[16] = "x";
    // An answer is waiting in the input, yet the read must give -1 and empty the "x" from the
    // buffer: a reply to a question that was not shown does not count.
    const int n = host_console_read_line(buf, sizeof buf);
    host_error_line(failure != nullptr ? ("failure: " + said(*failure)).c_str() : "failure: none");
    host_error_line(("read " + read_record(n, buf)).c_str());
    return 0;
}

// Three reads: a whole line with no interruption noted, a wait that the interruption ends, and a
// read begun after it. The results go to standard output as one text, which the test compares as a
// whole.
int interrupted_wait(bool elsewhere) {
    host_catch_interruptions();
    char buf[32];
    int n = host_console_read_line(buf, sizeof buf);
    say(read_record(n, buf) + " before " + std::to_string(host_interruption()));
    // Arranged before the read, since the scenario is stuck in that read when the interruption
    // arrives.
    seam::interrupt_soon(elsewhere);
    // Half an answer typed, then nothing more, and the input stays open.
    n = host_console_read_line(buf, sizeof buf);
    say(" waited " + read_record(n, buf) + " after " + std::to_string(host_interruption()));
    // Put there so that an empty buffer afterwards is the third read's doing and not left over
    // from the second.
    strcpy(buf, "x");
    n = host_console_read_line(buf, sizeof buf);  // interrupted before it began
    say(" then " + read_record(n, buf));
    return 0;
}

// For scenarios that each host must be able to run: a refusal fails the test. A test that may be
// skipped calls seam::run_console itself.
seam::ConsoleRun run_console(const char* scenario, const seam::Console& console) {
    seam::ConsoleRun run{-1, "", ""};
    std::string why;
    EXPECT_TRUE(seam::run_console(scenario, console, &run, &why)) << scenario << ": " << why;
    return run;
}

TEST(SeamConsole, LinesAreSplitAtLineFeedsCutToTheBufferAndEndWithTheInput) {
    struct Row {
        const char* name;
        int cap;
        std::string input;
        std::vector<std::string> lines;  // as read
    };
    // With a buffer of 4000, a read takes at most 3999 bytes, so the 9000 come as 3999, 3999 and
    // 1002, the last with its line feed.
    const std::string x(9000, 'x');
    const Row rows[] = {
        // Bytes as typed, CP932 and carriage returns included.
        {"short", 8, "one\n\ntwo words\r\n\x82\xCD\x82\xA2\nlast",
         {"one\n", "\n", "two wor", "ds\r\n", "\x82\xCD\x82\xA2\n", "last"}},
        // Across the blocks a host reads standard input in.
        {"long", 4000, x + "\nend\n", {x.substr(0, 3999), x.substr(0, 3999), x.substr(0, 1002) + "\n", "end\n"}},
        {"empty", 8, "", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string expected;
        for (const std::string& line : row.lines) expected += read_record(static_cast<int>(line.size()), line.c_str());
        // The two ends that read_all_lines waits for. An empty input gives these and nothing
        // before them.
        expected += "[-1:][-1:]";
        // A scenario is given a name and no other argument, so the buffer size travels in it:
        // "lines-8" is taken apart again in seam_scenario.
        const seam::ConsoleRun run = run_console(("lines-" + std::to_string(row.cap)).c_str(), {row.input});
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "output: every write went out\n");
    }
}

TEST(SeamConsole, AnErrorLineComesAfterTheOutputWrittenBeforeIt) {
    seam::ConsoleRun run{-1, "", ""};
    std::string why;
    // Goes to the glue directly, because a host that keeps its two outputs apart cannot show their
    // order and skips.
    if (!seam::run_console("order", {.input = "", .merge_errors = true}, &run, &why)) GTEST_SKIP() << why;
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "out 1\nerr 1\nout 2\nout 3 err 2\nout 4\n");
}

TEST(SeamConsole, OutputIsPushedOutBeforeEachReadAndByTheFlush) {
    seam::ConsoleRun run = run_console("prompt", {"y\nmore\n"});
    // The length of "y\n": the line ends at its line feed although "more\n" was there to be read.
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "Continue? ");
    run = run_console("flush", {""});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(starts_with(run.out, "shown")) << run.out;
}

TEST(SeamConsole, AFailedOutputIsToldAndNoAnswerIsWaitedFor) {
    const seam::ConsoleRun run = run_console("lost-output", {.input = "y\n", .output_fails = true});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(starts_with(run.err, "failure: ") && !starts_with(run.err, "failure: none\n")) << run.err;
    // The line feed in front makes sure that this is a line of its own after the failure's text.
    EXPECT_NE(run.err.find("\nread [-1:]\n"), std::string::npos) << run.err;
}

// ---- Interruptions -------------------------------------------------------------

TEST(SeamInterruptions, AnInterruptionIsNotedAndEndsTheWaitForALine) {
    // Taken by the waiting thread, and by another thread of the program
    // (the host's own threads, such as the watch over drive transfers).
    for (const char* scenario : {"interrupt", "interrupt-elsewhere"}) {
        SCOPED_TRACE(scenario);
        // The input must stay open: at its end, "half" would come back as a last line of 4 bytes,
        // and the wait would be over without any interruption.
        const seam::ConsoleRun run = run_console(scenario, {.input = "first\nhalf", .input_stays_open = true});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // "first\n" is 6 bytes, with 0 noted so far. The second read then gives up the half line
        // and returns -1, with 2 noted; the third returns -1 at once, since the interruption is
        // not forgotten.
        EXPECT_EQ(run.out, "[6:first\n] before 0 waited [-1:] after 2 then [-1:]");
    }
}

// ---- Language and environment ----------------------------------------------------

TEST(SeamLanguage, TheInterfaceLanguageIsNoneOrALocaleName) {
    const char* language = host_ui_language();
    if (language == nullptr) return;  // the locale variables name it
    // "ja" and "en-US" fit; a locale such as "en_US.UTF-8", with its underscore and encoding, does
    // not and must be converted or left as null.
    EXPECT_TRUE(std::regex_match(language, std::regex("[a-z]{2,3}(-[A-Za-z0-9]+)*"))) << language;
    // Asking again gives the same name, and the text returned first must still be readable.
    EXPECT_STREQ(host_ui_language(), language);
}

TEST(SeamLanguage, TheEnvironmentIsWhatTheHostHolds) {
    seam::reset();
    // Katakana and é together: CP932 has no é, so a host that passed the value through that code
    // page would lose a letter.
    seam::set_env("DISKREGEN_SEAM_FOLDER", "C:\\セット\\Café");
    seam::set_env("DISKREGEN_SEAM_LANG", "ja");
    const char* folder = host_getenv("DISKREGEN_SEAM_FOLDER");
    ASSERT_NE(folder, nullptr);
    EXPECT_STREQ(folder, "C:\\セット\\Café");
    EXPECT_STREQ(host_getenv("DISKREGEN_SEAM_LANG"), "ja");
    EXPECT_STREQ(folder, "C:\\セット\\Café");  // still valid after another
    EXPECT_EQ(host_getenv("DISKREGEN_SEAM_NEVER_SET"), nullptr);
}

}  // namespace

// The names here must agree with those the tests give to run_console. One that is not known is
// told on standard error and ends with 2.
int seam_scenario(const char* name) {
    host_guard_standard_descriptors();
    const std::string scenario = name;
    if (starts_with(scenario, "lines-")) return read_all_lines(std::stoi(scenario.substr(6)));
    if (scenario == "order") return order_of_outputs();
    if (scenario == "prompt") return flush_before_reading();
    if (scenario == "flush") return flush_asked();
    if (scenario == "lost-output") return output_lost();
    if (scenario == "interrupt") return interrupted_wait(false);
    if (scenario == "interrupt-elsewhere") return interrupted_wait(true);
    fprintf(stderr, "no scenario %s\n", name);
    return 2;
}

// The test program, or with --seam-scenario NAME a scenario's child.
int main(int argc, char** argv) {
    // Checked before GoogleTest starts, so the child runs no tests and its standard output holds
    // what the scenario writes, which the parent compares byte for byte.
    if (argc == 3 && strcmp(argv[1], "--seam-scenario") == 0) return seam_scenario(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
