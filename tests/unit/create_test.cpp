// The creation loop on the in-memory drives of the test double: a small
// image stream placed straight into decode buffer 0, a target diskette of
// the same format, and one fault or one damaged byte per case.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "console/catalogue.h"
#include "diskette/create.h"
#include "diskette/image_stream.h"
#include "diskregen/text.h"
#include "double/host_double.h"
#include "image_writer.h"
#include "platform/common/exit_unwind.h"
#include "support/languages.h"
#include "support/rows.h"
#include "support/set_fixture.h"
#include "support/test_data.h"

namespace {

// 2 cylinders x 1 head x 4 sectors of 512 bytes.
const Bpb kTiny{512, 1, 1, 2, 16, 8, 0xF0, 1, 4, 1};

// Turns a raw sector image into the stream form the loop reads. The check is an EXPECT because an
// ASSERT cannot be used in a function that returns a value; after a failed conversion the test
// goes on with whatever the stream holds, and the reason is in the failure text.
std::vector<uint8_t> stream_of(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> stream;
    std::string reason;
    EXPECT_TRUE(image_stream_from_raw(raw, &stream, &reason)) << reason;
    return stream;
}

// State shared by the tests here. The source and target images differ in their second and third
// arguments, so an untouched, a partly written and a finished diskette compare as different. A
// test that replaces source or target must do so before run(), and must rebuild stream after
// changing source.
struct CreateTest : ::testing::Test {
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();
    std::vector<uint8_t> source = diskette_image(kTiny, 0x10, 0x11223344);
    std::vector<uint8_t> target = diskette_image(kTiny, 0xE0, 0xCAFEBABE);
    // Initialised from source, so it has to stay declared after it: members are built in the order
    // of their declaration.
    std::vector<uint8_t> stream = stream_of(source);
    std::string dir;
    std::string log_path;

    void SetUp() override {
        // Has to come before the allocation below: a later reset frees the work buffer along with
        // the other state of the double, so a test that resets again must allocate it anew.
        dbl::reset();
        // An English run: the reasons on standard error read as they do in
        // English (the Japanese ones are the catalogue's own test).
        fill_message_catalogue(*rs, kLanguageEnglish);
        copy_text(rs->program_name, sizeof rs->program_name, "MKDISK");
        // Source and target are different drives here, so a run asks for the target diskette once
        // and never for the program's. The shared-drive tests further down cover the exchange of
        // diskettes.
        rs->source_drive = 2;
        rs->target_drive = 0;
        rs->work_buffer = static_cast<uint8_t*>(host_far_alloc(kWorkBufferSize));
        dir = make_temp_dir();
        // A fatal failure in SetUp keeps the test body from running, so no test writes its log to
        // a path built on an empty directory name.
        ASSERT_FALSE(dir.empty());
        log_path = dir + "/MKDISK.LOG";
    }
    void TearDown() override {
        // Open handles are closed first, so that the log in the temporary directory is no longer
        // in use when the directory is removed.
        host_close_all();
        EXPECT_TRUE(remove_temp_dir(dir));
    }

    // Turns tracing on with a log in the temporary directory; to be called before run(). The
    // ASSERT leaves only this function, so after a failure the calling test still goes on, with no
    // trace stream.
    void debug_on() {
        rs->debug_enabled = 1;
        Reason reason;
        rs->trace_stream = host_open_log(log_path.c_str(), &reason);
        ASSERT_NE(rs->trace_stream, 0) << reason_text(reason);
    }
    // Reads the log from the file, not from the stream. Tests whose run returned close the stream
    // first, so that what was written has reached the file.
    std::string log() { return read_text(log_path); }

    // Runs the loop over stream (image_kind already read by the driver)
    // against the target in drive A:.  Returns the exit code, -1 when it
    // returned.
    int run(const std::string& answers = "\nY\n") {
        // The drive is loaded from target at this point, so changes a test makes to target must
        // come before run(). Afterwards dbl::drive_image(0) shows the result while target still
        // holds the old content.
        dbl::load_drive(0, target);
        dbl::set_input(answers);
        DecodeBuffer& b = rs->decode_buffers[0];
        b.base = stream.data();
        // Reading starts behind byte 0, the image kind. The offsets of the form 1 + n in the
        // damage tables below skip the same byte. The pointers go into the fixture's own vector,
        // so stream must not be resized while the loop runs.
        b.read_ptr = stream.data() + 1;
        b.end_ptr = stream.data() + stream.size();
        b.capacity = 0;  // a refill finds the end of the stream
        // A stop arrives here as a HostExit exception carrying the exit code. A plain return gives
        // -1, which no exit code expected here equals, so the two endings cannot be confused.
        try {
            create_diskette(*rs);
        } catch (const HostExit& e) {
            return e.code;
        }
        return -1;
    }

    std::string stop_line(MessageId id) { return std::string("MKDISK: ") + msg(*rs, id); }
    // Counts attempts, not successes: a write that fails and its retry are two. The row "write
    // fails twice" expects 2 although no track reached the diskette.
    int writes() {
        int n = 0;
        for (const auto& t : dbl::transfers()) n += t.kind == 'W';
        return n;
    }
    // The expected prompt for the diskette in drive A:. It starts with 73 blanks and a carriage
    // return, which wipe the progress line the cursor may stand on before the text is printed over
    // it. The text comes from the catalogue in rs, which must be filled by then.
    std::string prompt(MessageId description) {
        char p[kPromptBufferSize];
        compose_message(p, sizeof p, msg(*rs, MSG_INSERT_DISKETTE), msg(*rs, description), drive_label(*rs, 0));
        return std::string(73, ' ') + "\r" + p;
    }
    // Takes the number as finished text, so rounding is left to the caller and the tests state
    // exactly what should be shown.
    std::string progress(const char* percent) {
        char p[kMessageBufferSize];
        compose_message(p, sizeof p, msg(*rs, MSG_PROGRESS), percent);
        return p;
    }
    // Program, data and target all in drive A:: the program MKDISK.EXE with
    // stream appended and a script that says hello and bye, and target in
    // drive A:, the source drive.
    void share_drive_a(SetFixture* set) {
        std::string reason;
        // The length is given because the text holds NUL bytes: "PROLOG hello", line feed and NUL
        // are 14 bytes, "EPILOG bye", line feed and NUL are 12, together 26. Without it the string
        // would end before the first NUL, after 13 bytes.
        std::string message("PROLOG hello\n\0EPILOG bye\n\0", 26);
        // A failed ASSERT returns from this helper only. Callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE so that they stop as well.
        ASSERT_TRUE(write_set_fixture("MKDISK.EXE", std::vector<uint8_t>(32, 'S'),
                                      std::vector<uint8_t>(message.begin(), message.end()),
                                      encode_data_stream(stream, 0x1234), 0, 1700000000u, set, &reason))
            << reason;
        dbl::set_env("DISKREGEN_SOURCE_DRIVE", "A");
        dbl::load_drive(0, target);
    }
};

TEST_F(CreateTest, WritesEveryTrackReadsItBackAndKeepsTheVolumeId) {
    debug_on();
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));
    // The whole of standard output is compared, so an extra prompt, a repeated progress line or a
    // changed order fails the test. One track is 4 of 8 sectors, hence the steps 50 and 100.
    EXPECT_EQ(dbl::output(), prompt(MSG_NEW_DISKETTE) + msg(*rs, MSG_ERASE_CONFIRM) +
                                 msg(*rs, MSG_CREATING_DISKETTE) + progress("50") + progress("100") +
                                 msg(*rs, MSG_DISKETTE_DONE));
    std::vector<std::string> got;
    for (const auto& t : dbl::transfers())
        got.push_back(std::string(1, t.kind) + std::to_string(t.start) + "+" + std::to_string(t.count));
    // Each entry is the kind, the first sector and the sector count. Two reads of the boot sector
    // come first; then each track is written and read back before the next one is begun: W0+4,
    // R0+4, W4+4, R4+4.
    EXPECT_EQ(got, (std::vector<std::string>{"R0+1", "R0+1", "W0+4", "R0+4", "W4+4", "R4+4"}));
    // The read-back buffer belongs to the loop, which must have cleared the pointer by the time it
    // returns.
    EXPECT_EQ(rs->verify_buffer, nullptr);
    // After a run that returned the log is still open, so the test closes it before reading and
    // clears the handle, which is no longer valid.
    host_close(rs->trace_stream);
    rs->trace_stream = 0;
    std::string trace = log();
    // The numbers follow from the format: 4 / 8 * 100 is 50 percent a track, and 4 sectors of 512
    // bytes make a buffer of 2048. Tracks are named cylinder.head, so with one head the second
    // track is 1.0.
    for (const char* line : {"1 track is 50.000000 %\r\n", "read verify buf(2048) allocated\r\n",
                             "0.0 verified..1.0 verified.."}) {
        EXPECT_NE(trace.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(trace.find("retried"), std::string::npos);
}

TEST_F(CreateTest, OptionNWritesWithoutReadingBack) {
    rs->verify_disabled = 1;
    debug_on();
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));
    EXPECT_EQ(dbl::transfers().size(), 4u);  // the two boot-sector reads, two writes
    EXPECT_NE(dbl::output().find(progress("100")), std::string::npos);
    host_close(rs->trace_stream);
    rs->trace_stream = 0;
    EXPECT_EQ(log().find("verified"), std::string::npos);
    // Without the read-back the buffer is not even asked for, so its allocation line must be
    // missing from the log too.
    EXPECT_EQ(log().find("verify buf"), std::string::npos);
}

TEST_F(CreateTest, FullSizeDisketteMakes160TrackWrites) {
    const Bpb hd{512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2};
    // The fixture built its images for the small format. All three are replaced together, since
    // the loop refuses a target whose format differs from the stream's.
    source = diskette_image(hd, 0x01, 0x01020304);
    target = diskette_image(hd, 0xF6, 0x0A0B0C0D);
    stream = stream_of(source);
    debug_on();
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));
    // 2880 sectors in tracks of 18 give 160 writes, that is 80 cylinders by 2 heads. The last
    // track is therefore 79.1, and one track is 18 / 2880 * 100 = 0.625 percent.
    EXPECT_EQ(writes(), 160);
    for (const auto& t : dbl::transfers()) {
        if (t.kind == 'W') {
            EXPECT_EQ(t.count, 18);
        }
    }
    std::string out = dbl::output();
    EXPECT_NE(out.find(progress("100") + msg(*rs, MSG_DISKETTE_DONE)), std::string::npos);
    host_close(rs->trace_stream);
    rs->trace_stream = 0;
    EXPECT_NE(log().find("1 track is 0.625000 %\r\n"), std::string::npos);
    EXPECT_NE(log().find("79.1 verified.."), std::string::npos);
}

TEST_F(CreateTest, ProgressLinesAreThePercentRoundedAsPrintfRoundsIt) {
    // The share of the diskette written, summed in a float track by track
    // and shown as "%.0f" shows it (ties to even: 12.5 shows 12), in every
    // format of the table, on a UTF-8 terminal too.
    const Bpb formats[] = {
        {512, 2, 1, 2, 112, 720, 0xFD, 2, 9, 2},     // 360 KB
        {512, 2, 1, 2, 112, 1440, 0xF9, 3, 9, 2},    // 720 KB
        {512, 1, 1, 2, 224, 2400, 0xF9, 7, 15, 2},   // 1.2 MB
        {512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2},   // 1.44 MB
        {512, 4, 1, 2, 16, 3360, 0xF0, 3, 21, 2},    // DMF
    };
    for (const Bpb& f : formats) {
        for (bool utf8 : {false, true}) {
            SCOPED_TRACE(std::to_string(f.total_sectors) + (utf8 ? " UTF-8" : ""));
            // Each round starts from nothing: the reset drops the drive, the output and the work
            // buffer of the round before, so a new RunState with its own catalogue and buffer has
            // to follow it.
            dbl::reset();
            dbl::set_utf8(utf8);
            rs = std::make_unique<RunState>();
            fill_message_catalogue(*rs);
            copy_text(rs->program_name, sizeof rs->program_name, "MKDISK");
            rs->source_drive = 2;
            rs->work_buffer = static_cast<uint8_t*>(host_far_alloc(kWorkBufferSize));
            rs->console_utf8 = utf8;
            rs->verify_disabled = true;
            source = diskette_image(f, 0x01, 0x01020304);
            target = diskette_image(f, 0xF6, 0x0A0B0C0D);
            stream = stream_of(source);
            ASSERT_EQ(run(), -1);
            // Worked out in long double and narrowed to float once, before the summing, so that
            // the expected total is built in the same steps as the one it checks. For 360 KB this
            // is 9 / 720 * 100 = 1.25; the other four formats give 0.625.
            const float track_percent = static_cast<float>(static_cast<long double>(f.sectors_per_track) /
                                                           static_cast<long double>(f.total_sectors) * 100.0L);
            std::string expected;
            float done = 0.0f;
            for (int t = 0; t < f.total_sectors / f.sectors_per_track; ++t) {
                // Added track by track instead of multiplied, and narrowed after each step. With
                // 0.625 a track, track 4 reaches 2.5 and shows 2, while track 12 reaches 7.5 and
                // shows 8: ties go to the even number, not simply up or down.
                done = static_cast<float>(done + track_percent);
                char number[32];
                snprintf(number, sizeof number, "%.0f", static_cast<double>(done));
                const std::string line = progress(number);
                expected += utf8 ? utf8_of(line) : line;
            }
            const std::string out = dbl::output();
            const std::string done_line = utf8 ? utf8_of(msg(*rs, MSG_DISKETTE_DONE)) : msg(*rs, MSG_DISKETTE_DONE);
            const std::string creating = utf8 ? utf8_of(msg(*rs, MSG_CREATING_DISKETTE)) : msg(*rs, MSG_CREATING_DISKETTE);
            const size_t from = out.find(creating);
            const size_t to = out.find(done_line);
            ASSERT_NE(from, std::string::npos);
            ASSERT_NE(to, std::string::npos);
            // Compares everything printed between the opening line and the closing line in one
            // piece. A progress line that is missing, doubled or out of place shows up just as a
            // wrongly rounded number does.
            EXPECT_EQ(out.substr(from + creating.size(), to - from - creating.size()), expected);
        }
    }
}

// One row of the fault table. A fault is set up by arrange after SetUp and before run(); the other
// fields say how the run must end and what it must leave on the diskette, in the log and on
// standard error.
struct TargetFault {
    const char* name;
    // Gets the fixture, so that a row can also change rs or take a copy of target; most rows need
    // only the double.
    std::function<void(CreateTest&)> arrange;
    int exit_code;             // -1: the loop returned
    // Rows whose loop returns carry MSG_COUNT here as a filler.
    MessageId stop;            // checked when exit_code is 1
    // Not tied to the exit code: when the flush fails the run stops with 1 although both tracks
    // are on the diskette.
    bool complete;             // the diskette equals the image afterwards
    int write_attempts;        // -1: not checked
    const char* log_line;      // in the trace log, when given
    const char* errors;        // standard error, exactly
};
// Before the write of the second track the diskette in the drive becomes
// copy, and that write fails.
void swap_in_at_second_track(const std::vector<uint8_t>& copy) {
    // The hook runs ahead of each transfer and gets its first sector. With 4 sectors a track,
    // sector 4 is the start of track 1.0. A failure armed in the hook already hits the write about
    // to be made. The image is captured by value because the hook outlives this call.
    dbl::disk_faults().before_transfer = [copy](bool is_write, uint32_t start, uint16_t) {
        if (!is_write || start != 4) return;
        dbl::load_drive(0, copy);
        dbl::disk_faults().fail_writes = 1;
        // Makes the swap happen once. Clearing the hook destroys the stored closure together with
        // its copy of the image, so nothing that uses the copy may come after this statement.
        dbl::disk_faults().before_transfer = nullptr;
    };
}
const char kCopyAtTheSecondTrack[] =
    "MKDISK: drive A: (in-memory diskette): write fault\n"
    "MKDISK: the diskette in the drive is not the one being created: its first track differs from what was "
    "written to it\n"
    "MKDISK: the diskette is incomplete: written up to track 0.0, 1 of 2 tracks; track 1.0 may be partly written\n";

// The attempt counts include retries. A write of track 1.0 that fails once gives W0, W4 and W4
// again, so 3; a stop before the retry leaves 2. A failed write is tried again once, and only
// after the diskette in the drive has been found to be the right one.
const TargetFault kTargetFaults[] = {
    {"write of the second track fails once",
     [](CreateTest&) {
         // The flag lets only the first write of the track fail. The hook runs ahead of the retry
         // too, and without the flag the retry would fail as well, which is the case of a later
         // row.
         dbl::disk_faults().before_transfer = [armed = true](bool is_write, uint32_t start, uint16_t) mutable {
             if (is_write && start == 4 && armed) {
                 armed = false;
                 dbl::disk_faults().fail_writes = 1;
             }
         };
     },
     -1, MSG_COUNT, true, 3, "1.0 retried.\r\n", "MKDISK: drive A: (in-memory diskette): write fault\n"},
    {"write fails twice", [](CreateTest&) { dbl::disk_faults().fail_writes = 2; }, 1,
     MSG_DISKETTE_IO_ERROR, false, 2, nullptr,
     "MKDISK: drive A: (in-memory diskette): write fault\nMKDISK: drive A: (in-memory diskette): write fault\n"
     "MKDISK: the diskette is incomplete: no track written whole; track 0.0 may be partly written\n"},
    {"write of the second track fails twice",
     [](CreateTest&) {
         // No flag here: the failure is armed again before the retry, so both attempts at track
         // 1.0 fail. With the good write of track 0.0 that makes 3 attempts.
         dbl::disk_faults().before_transfer = [](bool is_write, uint32_t start, uint16_t) {
             if (is_write && start == 4) dbl::disk_faults().fail_writes = 1;
         };
     },
     1, MSG_DISKETTE_IO_ERROR, false, 3, nullptr,
     "MKDISK: drive A: (in-memory diskette): write fault\nMKDISK: drive A: (in-memory diskette): write fault\n"
     "MKDISK: the diskette is incomplete: written up to track 0.0, 1 of 2 tracks; track 1.0 may be partly "
     "written\n"},
    {"first write reaches the diskette, then fails: the retry finds the boot sector being written",
     [](CreateTest&) { dbl::disk_faults().fail_writes_after = 1; }, -1, MSG_COUNT, true, 3, "0.0 retried.\r\n",
     "MKDISK: drive A: (in-memory diskette): write fault\n"},
    {"another diskette is in the drive at the retry",
     [](CreateTest&) {
         dbl::disk_faults().fail_writes = 1;
         // Changes a byte of the volume ID in the drive just ahead of the failing write, so the
         // check before the retry finds another diskette. A second write would flip the byte back,
         // but the run must stop after the first one.
         dbl::disk_faults().before_transfer = [](bool is_write, uint32_t, uint16_t) {
             if (is_write) dbl::drive_image(0)[kVolumeIdOffset] ^= 0x55;
         };
     },
     1, MSG_BAD_DISKETTE, false, 1, nullptr,
     "MKDISK: drive A: (in-memory diskette): write fault\n"
     "MKDISK: the diskette in the drive is not the one being created: its volume ID differs\n"
     "MKDISK: the diskette is incomplete: no track written whole; track 0.0 may be partly written\n"},
    {"a copy of the blank, with its volume ID, is in the drive at the first track's retry",
     [](CreateTest& test) {
         dbl::disk_faults().fail_writes = 1;
         // Another blank of the same volume ID, whose boot sector says another maker.
         dbl::disk_faults().before_transfer = [copy = test.target](bool is_write, uint32_t, uint16_t) mutable {
             if (!is_write) return;
             // Byte 3 lies outside the volume ID, which stays equal. The check of the ID therefore
             // passes, and the copy is told apart only by comparing the boot sector with the one
             // read before writing.
             copy[3] ^= 0x20;
             dbl::load_drive(0, copy);
         };
     },
     1, MSG_BAD_DISKETTE, false, 1, nullptr,
     "MKDISK: drive A: (in-memory diskette): write fault\n"
     "MKDISK: the diskette in the drive is not the one being created: its boot sector differs from the one read "
     "before writing\n"
     "MKDISK: the diskette is incomplete: no track written whole; track 0.0 may be partly written\n"},
    {"a copy of the blank, with its volume ID, is in the drive at a later retry (/n)",
     [](CreateTest& test) {
         // With the read-back off, nothing has read track 0.0 since it was written. The check
         // before the retry must still read it, as the copy has the same volume ID and boot sector
         // parameters and differs only in what the run wrote.
         test.rs->verify_disabled = true;
         swap_in_at_second_track(test.target);
     },
     1, MSG_BAD_DISKETTE, false, 2, nullptr, kCopyAtTheSecondTrack},
    {"a copy of the blank, with its volume ID, is in the drive at a later retry",
     [](CreateTest& test) { swap_in_at_second_track(test.target); }, 1, MSG_BAD_DISKETTE, false, 2, nullptr,
     kCopyAtTheSecondTrack},
    {"read-back differs", [](CreateTest&) { dbl::disk_faults().corrupt_readback = 1; }, 1,
     MSG_DISKETTE_IO_ERROR, false, 1, "track 0.0 read back differs from what was written\r\n",
     "MKDISK: track 0.0 read back differs from what was written\n"
     "MKDISK: the diskette is incomplete: written up to track 0.0, 1 of 2 tracks\n"},
    {"read-back fails",
     [](CreateTest&) {
         // A count above 1 singles out the read-back of a whole track, 4 sectors here. The boot
         // sector is read one sector at a time and must succeed for the run to get as far as
         // writing.
         dbl::disk_faults().before_transfer = [](bool is_write, uint32_t, uint16_t count) {
             if (!is_write && count > 1) dbl::disk_faults().fail_reads = 1;
         };
     },
     1, MSG_DISKETTE_IO_ERROR, false, 1,
     "track read failed, status 20: drive A: (in-memory diskette): read fault\r\n",
     "MKDISK: drive A: (in-memory diskette): read fault\n"
     "MKDISK: the diskette is incomplete: written up to track 0.0, 1 of 2 tracks\n"},
    {"unreadable boot sector", [](CreateTest&) { dbl::disk_faults().fail_boot_reads = 1; }, 1,
     MSG_DISKETTE_IO_ERROR, false, 0, "boot sector read failed, status 20",
     "MKDISK: drive A: (in-memory diskette): read fault\n"},
    {"write-protected", [](CreateTest&) { dbl::disk_faults().write_protected = true; }, 1,
     MSG_DISKETTE_IO_ERROR, false, 2, "status 03: drive A: (in-memory diskette): write-protected",
     "MKDISK: drive A: (in-memory diskette): write-protected\nMKDISK: drive A: (in-memory diskette): "
     "write-protected\n"},
    {"no memory for the read-back",
     [](CreateTest&) { dbl::set_alloc_policy([](uint32_t size) { return size != 2048; }); }, -1, MSG_COUNT,
     true, 2, "no buf for read verify\r\n", "MKDISK: no memory for the read-back buffer: writing without reading back\n"},
    {"no memory for the read-back, and a write fails: the diskette cannot be told",
     [](CreateTest&) {
         // Refuses just the size of the read-back buffer, 4 * 512 = 2048 bytes, and grants every
         // other request.
         dbl::set_alloc_policy([](uint32_t size) { return size != 2048; });
         dbl::disk_faults().before_transfer = [](bool is_write, uint32_t start, uint16_t) {
             // This would fail a retry too, but none is made: without a buffer the first track
             // cannot be read back to recognise the diskette. The count is therefore 2, not the 3
             // of the row with two failed writes.
             if (is_write && start == 4) dbl::disk_faults().fail_writes = 1;
         };
     },
     1, MSG_NO_MEMORY, false, 2, nullptr,
     "MKDISK: no memory for the read-back buffer: writing without reading back\n"
     "MKDISK: drive A: (in-memory diskette): write fault\n"
     "MKDISK: no memory to read the diskette back: it cannot be told from another\n"
     "MKDISK: the diskette is incomplete: written up to track 0.0, 1 of 2 tracks; track 1.0 may be partly "
     "written\n"},
    {"flush fails", [](CreateTest&) { dbl::disk_faults().fail_flush = true; }, 1, MSG_DISKETTE_IO_ERROR,
     true, 2, "flush failed",
     "MKDISK: drive A: (in-memory diskette): flush fault\n"
     "MKDISK: the diskette may be incomplete: all 2 tracks were written, but not all may have reached it\n"},
    {"another file at the path at the end", [](CreateTest&) { dbl::disk_faults().replaced = true; }, 1,
     MSG_DISKETTE_IO_ERROR, true, 2, "flush failed",
     "MKDISK: drive A: (in-memory diskette): the path no longer names the file written: it was replaced or removed "
     "during the run\n"
     "MKDISK: the diskette image written is no longer at its path: all 2 tracks went to the file that was there, "
     "which was replaced or removed during the run\n"},
    {"no diskette in the drive",
     [](CreateTest&) { dbl::disk_faults().before_transfer = [](bool, uint32_t, uint16_t) { dbl::eject_drive(0); }; }, 1, MSG_DISKETTE_IO_ERROR, false,
     0, "boot sector read failed, status 80", "MKDISK: drive A: (in-memory diskette): no diskette\n"},
};

struct FaultsOfTheTarget : CreateTest, ::testing::WithParamInterface<TargetFault> {};

TEST_P(FaultsOfTheTarget, StopOrRetryAsTheFaultAsks) {
    const TargetFault& c = GetParam();
    debug_on();
    // Comes after debug_on(), so the log is already open when the faults take effect, and before
    // run(), which makes the first transfer.
    c.arrange(*this);
    int code = run();
    EXPECT_EQ(code, c.exit_code);
    std::string out = dbl::output();
    if (c.exit_code == 1) {
        EXPECT_NE(out.find(stop_line(c.stop)), std::string::npos);
        EXPECT_EQ(out.find(msg(*rs, MSG_DISKETTE_DONE)), std::string::npos);
    } else {
        EXPECT_NE(out.find(msg(*rs, MSG_DISKETTE_DONE)), std::string::npos);
    }
    if (c.complete) {
        EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));
    } else {
        // The stop must leave the image visibly unfinished; how far it got is pinned by the
        // attempt count and by the exact text of standard error below.
        EXPECT_NE(dbl::drive_image(0), regenerated(source, target));
    }
    if (c.write_attempts >= 0) {
        EXPECT_EQ(writes(), c.write_attempts);
    }
    // Only a run that returned leaves the log for the test to close. After a stop the handle is
    // just cleared, and the log is read as the stop left it.
    if (c.exit_code == -1) host_close(rs->trace_stream);
    rs->trace_stream = 0;
    if (c.log_line != nullptr) {
        EXPECT_NE(log().find(c.log_line), std::string::npos) << log();
    }
    // An exact comparison, so each report must appear as often as its fault occurs and in that
    // order: two failed writes give two lines, followed by the line on what is left of the
    // diskette.
    EXPECT_EQ(dbl::errors(), c.errors);
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultsOfTheTarget, ::testing::ValuesIn(kTargetFaults), RowName());

// A diskette of 4 tracks: 4 cylinders x 1 head x 4 sectors.
struct FourTracks : CreateTest {
    // Tracks start at sectors 0, 4, 8 and 12. Two tracks are too few for the cases below, which
    // need tracks written both before and after a failure.
    const Bpb kFour{512, 1, 1, 2, 16, 16, 0xF0, 1, 4, 1};
    void SetUp() override {
        // The base comes first, as it resets the double and makes the buffers. The images it
        // prepared are then replaced, and the stream is built again to match the new source.
        CreateTest::SetUp();
        source = diskette_image(kFour, 0x10, 0x11223344);
        target = diskette_image(kFour, 0xE0, 0xCAFEBABE);
        stream = stream_of(source);
    }
};

TEST_F(FourTracks, ACopyOfTheBlankPutInBeforeAReadBackIsToldForAnotherDiskette) {
    // Track 1.0 was written to the diskette being created; before it is
    // read back, a copy of the same blank (its volume ID too) is put in.
    dbl::disk_faults().before_transfer = [copy = target](bool is_write, uint32_t start, uint16_t) {
        // The first read that starts at sector 4 is the read-back of track 1.0, so the write has
        // gone to the right diskette and the read finds the copy.
        if (!is_write && start == 4) {
            dbl::load_drive(0, copy);
            dbl::disk_faults().before_transfer = nullptr;
        }
    };
    EXPECT_EQ(run(), 1);
    EXPECT_NE(dbl::output().find(stop_line(MSG_BAD_DISKETTE)), std::string::npos);
    // The diskette put in last must be exactly as it was: the run recognises it before writing
    // anything more.
    EXPECT_EQ(dbl::drive_image(0), target);
    // The count says 2 of 4 because track 1.0 was written in full; only its read-back met the
    // other diskette. The mismatch is reported as a wrong diskette, not as a bad track, because
    // the first track differs as well.
    EXPECT_EQ(dbl::errors(),
              "MKDISK: the diskette in the drive is not the one being created: its first track differs from what was "
              "written to it\n"
              "MKDISK: the diskette is incomplete: written up to track 1.0, 2 of 4 tracks\n");
}

// A diskette swapped for another unseen (no write failed) takes the tracks
// written meanwhile; once it is swapped back, a failed write and its retry
// on the right diskette must not let the run call it created.
struct TracksBeforeARetry : FourTracks, ::testing::WithParamInterface<bool> {
    void SetUp() override {
        FourTracks::SetUp();
        // The parameter is the setting itself: true runs without the read-back after each track.
        rs->verify_disabled = GetParam();
    }
    // Writes of the tracks starting at these sectors fail once, and before
    // the write of swap_out's track the blank's copy takes the drive's
    // place until swap_back's.
    void arrange(uint32_t swap_out, uint32_t swap_back, uint32_t fail_at) {
        // The three sector numbers are captured by value and set to UINT32_MAX once used, so each
        // action happens at most once. No track starts there, which is also how a caller leaves an
        // action out. The variable kept holds the right diskette while the copy is in the drive.
        dbl::disk_faults().before_transfer = [=, this, kept = std::vector<uint8_t>()](bool is_write, uint32_t start,
                                                                                     uint16_t) mutable {
            if (!is_write) return;
            if (start == swap_out) {
                kept = dbl::drive_image(0);
                dbl::load_drive(0, target);
                swap_out = UINT32_MAX;
            }
            // Has to stand before the failure below. When both name the same sector, the right
            // diskette is back before the write fails, so the check at the retry is satisfied and
            // the run goes on.
            if (start == swap_back) {
                dbl::load_drive(0, kept);
                swap_back = UINT32_MAX;
            }
            if (start == fail_at) {
                dbl::disk_faults().fail_writes = 1;
                fail_at = UINT32_MAX;
            }
        };
    }
    int reads_of_track(uint32_t start) {
        int n = 0;
        // Counting only reads of 4 sectors keeps the single-sector reads of the boot sector out of
        // the figure for track 0.0.
        for (const auto& t : dbl::transfers()) n += t.kind == 'R' && t.start == start && t.count == 4;
        return n;
    }
};

TEST_P(TracksBeforeARetry, AreReadAgainAndATrackOnAnotherDisketteStopsTheRun) {
    debug_on();
    // Track 1.0 goes to the copy, and a read-back finds it correct there, since it reads the same
    // copy. At sector 8 the right diskette returns, the write fails once and its retry succeeds.
    // Only reading the earlier tracks again at the end shows that track 1.0 is not on this
    // diskette.
    arrange(4, 8, 8);
    EXPECT_EQ(run(), 1);
    EXPECT_NE(dbl::output().find(stop_line(MSG_DISKETTE_IO_ERROR)), std::string::npos);
    EXPECT_EQ(dbl::output().find(msg(*rs, MSG_DISKETTE_DONE)), std::string::npos);
    EXPECT_EQ(dbl::errors(),
              "MKDISK: drive A: (in-memory diskette): write fault\n"
              "MKDISK: track 1.0 read back differs from what was written\n"
              "MKDISK: the diskette is incomplete: all 4 tracks were written, but track 1.0 does not hold what was "
              "written to it\n");
}

TEST_P(TracksBeforeARetry, OnTheSameDisketteAreReadAgainOnceAndTheRunCompletes) {
    debug_on();
    // No swap at all, just one failed write of track 2.0. The retry alone must bring about the
    // second reading of the earlier tracks.
    arrange(UINT32_MAX, UINT32_MAX, 8);
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));
    EXPECT_NE(dbl::output().find(msg(*rs, MSG_DISKETTE_DONE)), std::string::npos);
    // Tracks 0 and 1: read back after writing unless /n, and once more at
    // the end; track 0 also at the retry, to tell the diskette.
    const int back = rs->verify_disabled ? 0 : 1;
    // With the read-back on, track 0.0 is read 3 times: after its write, at the retry and at the
    // end. With it off, 2 times.
    EXPECT_EQ(reads_of_track(0), back + 2);
    EXPECT_EQ(reads_of_track(4), back + 1);
    // Track 3.0 was written after the retry and is not among the tracks read again, so only its
    // own read-back counts.
    EXPECT_EQ(reads_of_track(12), back);
    host_close(rs->trace_stream);
    rs->trace_stream = 0;
    EXPECT_NE(log().find("2.0 retried.\r\n"), std::string::npos);
    EXPECT_NE(log().find("tracks 0.0 to 1.0 verified again after the retry\r\n"), std::string::npos);
}

TEST_P(TracksBeforeARetry, WithoutARetryAreNotReadAgain) {
    EXPECT_EQ(run(), -1);
    // The extra pass at the end is tied to a retry. With no failed write a track is read once, or
    // not at all when the read-back is off.
    EXPECT_EQ(reads_of_track(0), rs->verify_disabled ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(ReadBack, TracksBeforeARetry, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithoutReadBack" : "WithReadBack"; });

TEST_F(CreateTest, NoAtTheEraseQuestionLeavesTheDisketteUntouched) {
    // Enter answers the prompt for the diskette, N the question about erasing.
    EXPECT_EQ(run("\nN\n"), 1);
    EXPECT_EQ(dbl::drive_image(0), target);
    // Not even the boot sector is read before the answer, so a refusal costs no access to the
    // diskette at all.
    EXPECT_TRUE(dbl::transfers().empty());
    EXPECT_EQ(dbl::output(), prompt(MSG_NEW_DISKETTE) + msg(*rs, MSG_ERASE_CONFIRM));
    EXPECT_EQ(dbl::errors(), "MKDISK: stopped at your answer; nothing was written to the diskette\n");
}

// One way in which the target's parameter block differs from the image's. For an accepted row
// reason is null and is not looked at.
struct OtherFormat {
    const char* name;  // the field that differs
    std::function<void(Bpb&)> change;
    bool accepted;
    const char* reason;  // on standard error, behind the program's name
};
// Each row but the last changes a single field, so a comparison left out of the check fails under
// that field's name. The reserved sector count is the one difference that does not refuse the
// diskette. Two differences are both reported, joined by a semicolon.
const OtherFormat kOtherFormats[] = {
    {"bytes_per_sector", [](Bpb& b) { b.bytes_per_sector = 256; }, false,
     "target has 256 bytes per sector, the set's image 512"},
    {"sectors_per_cluster", [](Bpb& b) { b.sectors_per_cluster = 2; }, false,
     "target has 2 sectors per cluster, the set's image 1"},
    {"reserved_sectors", [](Bpb& b) { b.reserved_sectors = 2; }, true, nullptr},
    {"fat_count", [](Bpb& b) { b.fat_count = 1; }, false, "target has 1 FATs, the set's image 2"},
    {"root_entries", [](Bpb& b) { b.root_entries = 32; }, false,
     "target has 32 root directory entries, the set's image 16"},
    {"total_sectors", [](Bpb& b) { b.total_sectors = 16; }, false,
     "target has 16 sectors in all, the set's image 8"},
    {"media_descriptor", [](Bpb& b) { b.media_descriptor = 0xF9; }, false,
     "target has media descriptor 0xF9, the set's image 0xF0"},
    {"sectors_per_fat", [](Bpb& b) { b.sectors_per_fat = 2; }, false,
     "target has 2 sectors per FAT, the set's image 1"},
    {"sectors_per_track", [](Bpb& b) { b.sectors_per_track = 8; }, false,
     "target has 8 sectors per track, the set's image 4"},
    {"head_count", [](Bpb& b) { b.head_count = 2; }, false, "target has 2 heads, the set's image 1"},
    {"two fields",
     [](Bpb& b) {
         b.sectors_per_track = 8;
         b.head_count = 2;
     },
     false, "target has 8 sectors per track, the set's image 4; target has 2 heads, the set's image 1"},
};

struct TargetOfAnotherFormat : CreateTest, ::testing::WithParamInterface<OtherFormat> {};

TEST_P(TargetOfAnotherFormat, IsRefusedBeforeAnythingIsWritten) {
    const OtherFormat& c = GetParam();
    Bpb other = kTiny;
    c.change(other);
    // Only the parameter block in the target's boot sector changes; the image keeps its 8 sectors.
    // The refusal thus rests on what the boot sector claims, not on the size of the medium.
    bpb_to_bytes(other, target.data() + kBpbOffsetInBootSector);
    int code = run();
    if (c.accepted) {
        EXPECT_EQ(code, -1);
    } else {
        EXPECT_EQ(code, 1);
        EXPECT_NE(dbl::output().find(stop_line(MSG_WRONG_DISKETTE_TYPE)), std::string::npos);
        EXPECT_EQ(writes(), 0);
        EXPECT_EQ(dbl::drive_image(0), target);
        // The exact text also fixes the order of the two numbers: the target's value first, then
        // the image's.
        EXPECT_EQ(dbl::errors(), std::string("MKDISK: ") + c.reason + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Fields, TargetOfAnotherFormat, ::testing::ValuesIn(kOtherFormats), RowName());

// The refusal says what the target is and what to do, where it can: a
// boot sector with no parameter block is no formatted diskette at all, and
// a format known by name is named.
struct TypeWords {
    const char* name;
    Bpb target;
    Bpb image;
    // Decides between the multiplication sign and a plain x in the dimensions; the two 720 KB rows
    // differ in nothing else.
    bool utf8;
    const char* words;
};
constexpr Bpb k720{512, 2, 1, 2, 112, 1440, 0xF9, 3, 9, 2};
constexpr Bpb k1440{512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2};
constexpr Bpb kDmf{512, 4, 1, 2, 16, 3360, 0xF0, 3, 21, 2};
// The 1.44 MB format with 2 sectors per cluster instead of 1. That one field is enough for it not
// to be called by the format's name, although its dimensions are the same.
constexpr Bpb k1440Clusters{512, 2, 1, 2, 224, 2880, 0xF0, 9, 18, 2};
// The wording depends on what is recognised. A named target is described with its size and
// dimensions, such as 1440 / (2 * 9) = 80 cylinders; an unnamed image adds the field that differs;
// an unnamed target is described by its differing fields alone.
const TypeWords kTypeWords[] = {
    {"a boot sector of zeros", Bpb{}, k1440, false,
     "not formatted (no boot sector): make one with diskpack blank SET FILE or format it"},
    {"bytes of no FAT volume", Bpb{0x1234, 7, 0, 0, 0, 0, 0, 0, 0, 0}, k1440, true,
     "not formatted (no boot sector): make one with diskpack blank SET FILE or format it"},
    {"720 KB for 1.44 MB", k720, k1440, true, "a 720 KB diskette (80 \u00D7 2 \u00D7 9); the set needs 1.44 MB"},
    {"720 KB for 1.44 MB without UTF-8", k720, k1440, false, "a 720 KB diskette (80 x 2 x 9); the set needs 1.44 MB"},
    {"1.44 MB for DMF", k1440, kDmf, false, "a 1.44 MB diskette (80 x 2 x 18); the set needs 1.68 MB DMF"},
    {"1.44 MB for a layout of its own", k1440, k1440Clusters, false,
     "a 1.44 MB diskette (80 x 2 x 18); the set needs a diskette of a layout of its own (80 x 2 x 18): target "
     "has 1 sectors per cluster, the set's image 2"},
    {"a layout of its own for 1.44 MB", k1440Clusters, k1440, false,
     "target has 2 sectors per cluster, the set's image 1"},
};

struct TypeInWords : ::testing::TestWithParam<TypeWords> {};

TEST_P(TypeInWords, SaysWhatTheTargetIs) {
    const TypeWords& c = GetParam();
    Reason words;
    EXPECT_GT(diskette_type_differences(c.target, c.image, &words, c.utf8), 0);
    EXPECT_EQ(reason_text(words), c.words);
    // Uses the Reason that still holds the words from the call above. Equal formats must return 0
    // and also empty it, so no old text is left to be printed.
    EXPECT_EQ(diskette_type_differences(c.image, c.image, &words, c.utf8), 0);
    EXPECT_FALSE(reason_given(words));
}

INSTANTIATE_TEST_SUITE_P(Targets, TypeInWords, ::testing::ValuesIn(kTypeWords), RowName());

// The boot sector claims the image's format, the medium ends earlier.
struct TargetSize {
    const char* name;
    size_t size;
    // When false, the double reports no capacity ahead of the writes, so the shortage cannot be
    // noticed early.
    bool capacity_known;
    int exit_code;
    int writes;
};
// The image is 8 * 512 = 4096 bytes, so 4095 is already refused and more than 4096 is accepted. In
// the last row 7 sectors are there: track 0.0 is written, track 1.0 runs past the end and fails,
// and so does its retry, which makes 3 attempts.
const TargetSize kTargetSizes[] = {
    {"one sector short", 7 * 512, true, 1, 0},
    {"a byte short", 8 * 512 - 1, true, 1, 0},
    {"exactly the image", 8 * 512, true, -1, 2},
    {"larger than the image", 9 * 512, true, -1, 2},
    // The floppy driver before it knows the geometry: the track beyond
    // the end is found out when it is written.
    {"capacity not known yet", 7 * 512, false, 1, 3},
};

struct TargetTooSmall : CreateTest, ::testing::WithParamInterface<TargetSize> {};

TEST_P(TargetTooSmall, ForTheImageIsRefusedBeforeAnythingIsWritten) {
    const TargetSize& c = GetParam();
    // Cuts or extends the medium but leaves the boot sector as it is, so it goes on claiming 8
    // sectors.
    target.resize(c.size);
    dbl::set_capacity_unknown(!c.capacity_known);
    EXPECT_EQ(run(), c.exit_code);
    EXPECT_EQ(writes(), c.writes);
    if (c.exit_code == 1 && c.capacity_known) {
        EXPECT_NE(dbl::output().find(stop_line(MSG_WRONG_DISKETTE_TYPE)), std::string::npos);
        EXPECT_EQ(dbl::drive_image(0), target);
        EXPECT_EQ(dbl::errors(), "MKDISK: target holds " + std::to_string(c.size) + " bytes, the set's image 4096\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TargetTooSmall, ::testing::ValuesIn(kTargetSizes), RowName());

// The cylinders are derived, not stored in the boot sector: 8 sectors / (1 head * 4 a track) = 2.
TEST_F(CreateTest, DriveIsGivenTheBootSectorsLayoutBeforeTheFirstWrite) {
    EXPECT_EQ(run(), -1);
    dbl::Geometry g = dbl::drive_geometry(0);
    EXPECT_EQ(g.sectors_per_track, 4);
    EXPECT_EQ(g.heads, 1);
    EXPECT_EQ(g.cylinders, 2);
    EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));
}

// A drive that refuses the layout counts as a wrong diskette type, and the refusal must come
// before the first write, while the old content is still whole.
TEST_F(CreateTest, LayoutTheDriveCannotTakeStopsBeforeAnythingIsWritten) {
    dbl::disk_faults().refuse_geometry = true;
    EXPECT_EQ(run(), 1);
    EXPECT_NE(dbl::output().find(stop_line(MSG_WRONG_DISKETTE_TYPE)), std::string::npos);
    EXPECT_EQ(writes(), 0);
    EXPECT_EQ(dbl::drive_image(0), target);
    EXPECT_NE(dbl::errors().find("MKDISK: drive A: (in-memory diskette): the drive takes no such layout"), std::string::npos)
        << dbl::errors();
}

// Offset in the stream of the record for sector 4, the first of track 1.0. As the rows below use
// it, a record begins with the cylinder, the head and the sector number, one byte each, followed
// by the data.
const size_t kSecondTrack = record_at(4, kTiny.bytes_per_sector);
struct StreamDamage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    // False for damage in the header or the tables behind it, which is read before the user is
    // asked for anything.
    bool prompted;      // the diskette prompt came before the stop
    int writes;         // track writes made before the stop
};
// The number of writes follows from where the damage lies. A fault in the second track leaves the
// first one written, so 1; a wrong head in the very first record leaves 0. Each track is checked
// in full before it is written.
const StreamDamage kStreamDamages[] = {
    {"ends inside the header", [](std::vector<uint8_t>& s) { s.resize(1 + 10); }, false, 0},
    {"ends inside the reserved tables", [](std::vector<uint8_t>& s) { s.resize(1 + kDisketteHeaderSize + 2); },
     false, 0},
    {"ends inside a reserved table entry",
     [](std::vector<uint8_t>& s) {
         s[1 + kDisketteHeaderSize + 1] = 1;  // one entry of 15 bytes that is not there
         // Leaves 10 of the 15 bytes the table entry needs, so the stream ends within the entry
         // and not at its edge.
         s.resize(1 + kDisketteHeaderSize + 2 + 10);
     },
     false, 0},
    {"ends inside a sector address", [](std::vector<uint8_t>& s) { s.resize(kSecondTrack + 2); }, true, 1},
    {"ends inside the data of the last sector", [](std::vector<uint8_t>& s) { s.pop_back(); }, true, 1},
    {"sector 2 before sector 1",
     [](std::vector<uint8_t>& s) {
         // Swaps the numbers of the first two sectors of the track. Each number is valid by
         // itself, so only a check of the order can notice it.
         s[kSecondTrack + 2] = 2;
         s[record_at(5, kTiny.bytes_per_sector) + 2] = 1;
     },
     true, 1},
    {"wrong cylinder", [](std::vector<uint8_t>& s) { s[kSecondTrack] = 0; }, true, 1},
    {"wrong head", [](std::vector<uint8_t>& s) { s[record_at(0, kTiny.bytes_per_sector) + 1] = 1; }, true, 0},
};

struct DamagedImageStream : CreateTest, ::testing::WithParamInterface<StreamDamage> {};

TEST_P(DamagedImageStream, StopsWithAFormatError) {
    const StreamDamage& c = GetParam();
    // Has to come before run(), which takes its pointers and the end of the stream from the
    // damaged vector.
    c.damage(stream);
    EXPECT_EQ(run(), 1);
    std::string out = dbl::output();
    EXPECT_NE(out.find(stop_line(MSG_DATA_FORMAT_ERROR)), std::string::npos);
    EXPECT_EQ(out.find(msg(*rs, MSG_NEW_DISKETTE)) != std::string::npos, c.prompted);
    EXPECT_EQ(writes(), c.writes);
    // The track being assembled is never written.
    std::vector<uint8_t> disk = dbl::drive_image(0);
    // 2048 is the length of track 0.0, so the comparison starts at track 1.0, which must still
    // hold the target's old bytes in every row.
    EXPECT_TRUE(std::equal(disk.begin() + 2048, disk.end(), target.begin() + 2048));
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedImageStream, ::testing::ValuesIn(kStreamDamages), RowName());

struct UnwritableChange {
    const char* name;
    std::function<void(Bpb&)> change;
};
// Where one change would break several rules at once, the other fields are adjusted too. With 256
// heads the total is 512, two full cylinders of 1 * 256 sectors; with 37 sectors a track it is 74.
// 1024 / 4 gives 256 cylinders, 7 sectors leave 3 over after one cylinder, and 2 heads make a
// cylinder of 8 where only 4 sectors exist.
const UnwritableChange kUnwritableChanges[] = {
    {"0 bytes per sector", [](Bpb& b) { b.bytes_per_sector = 0; }},
    {"1024 bytes per sector", [](Bpb& b) { b.bytes_per_sector = 1024; }},
    {"300 bytes per sector", [](Bpb& b) { b.bytes_per_sector = 300; }},
    {"0 sectors per track", [](Bpb& b) { b.sectors_per_track = 0; }},
    {"0 heads", [](Bpb& b) { b.head_count = 0; }},
    {"0 total sectors", [](Bpb& b) { b.total_sectors = 0; }},
    {"track longer than the work buffer", [](Bpb& b) { b.sectors_per_track = 37; b.total_sectors = 74; }},
    {"256 heads", [](Bpb& b) { b.sectors_per_track = 1; b.head_count = 256; b.total_sectors = 512; }},
    {"256 sectors per track",
     [](Bpb& b) { b.bytes_per_sector = 128; b.sectors_per_track = 256; b.total_sectors = 512; }},
    {"256 cylinders", [](Bpb& b) { b.total_sectors = 1024; }},
    {"a partial cylinder", [](Bpb& b) { b.total_sectors = 7; }},
    {"fewer sectors than a cylinder", [](Bpb& b) { b.head_count = 2; b.total_sectors = 4; }},
};

TEST_F(CreateTest, TheTablesFormatIsWritable) {
    // Starts from another message on purpose, so the check below proves that success sets the
    // reason to MSG_COUNT. The refusal test starts from MSG_COUNT and expects it to change.
    MessageId reason = MSG_TITLE;
    EXPECT_EQ(image_bpb_writable(kTiny, &reason), 1);
    EXPECT_EQ(reason, MSG_COUNT);
}

struct UnwritableFormat : CreateTest, ::testing::WithParamInterface<UnwritableChange> {};

TEST_P(UnwritableFormat, IsRefusedBeforeAnyPrompt) {
    const UnwritableChange& c = GetParam();
    Bpb bad = kTiny;
    c.change(bad);
    MessageId reason = MSG_COUNT;
    EXPECT_EQ(image_bpb_writable(bad, &reason), 0);
    EXPECT_NE(reason, MSG_COUNT);
    // The parameter block stands 3 bytes into the header, which itself begins behind the image
    // kind byte. The same bad values are thus tried directly above and through the whole loop
    // here.
    bpb_to_bytes(bad, stream.data() + 1 + 3);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(dbl::output(), stop_line(MSG_DATA_FORMAT_ERROR));
    // No input was read and no sector touched: the format is judged from the stream alone, before
    // a diskette is asked for.
    EXPECT_EQ(dbl::reads(), 0);
    EXPECT_TRUE(dbl::transfers().empty());
}

INSTANTIATE_TEST_SUITE_P(Changes, UnwritableFormat, ::testing::ValuesIn(kUnwritableChanges), RowName());

TEST_F(CreateTest, RefillInMidTrackAsksForTheSourceThenTheTarget) {
    // Program, data and target all in A:; a decode buffer of one block, so
    // that the stream runs out inside the second track.
    const Bpb bpb{512, 1, 1, 2, 16, 36, 0xF0, 1, 18, 1};
    source = diskette_image(bpb, 0x21, 0x5A5A5A5A);
    target = diskette_image(bpb, 0x90, 0x0F0F0F0F);
    stream = stream_of(source);
    SetFixture set;
    ASSERT_NO_FATAL_FAILURE(share_drive_a(&set));
    // Captured by reference, as is the counter below, so both must live as long as the run that
    // uses the policy.
    int granted = 0;
    int work = 0;  // the work buffer, allocated first, and no decode buffer of its size
    // Requests under 17408 bytes pass, as do the first request of the work buffer's size and the
    // first of exactly 17408; anything else is refused. The image's two tracks hold 2 * 9216 =
    // 18432 bytes of data, more than one such block, while the first track fits, so the refill
    // falls in the second.
    dbl::set_alloc_policy([&](uint32_t size) {
        return size < 17408 || (size == kWorkBufferSize && ++work <= 1) || (size == 17408 && ++granted <= 1);
    });
    // Called whenever the program reads standard input, with the output so far. What the output
    // ends in tells a question, answered Y, from a prompt, answered with Enter.
    dbl::on_read([](int, const std::string& out) {
        bool question = out.size() >= 4 && out.compare(out.size() - 4, 4, "/N\x81\x6A") == 0;
        dbl::set_input(question ? "Y\n" : "\n");
    });
    RunResult r = run_in_process({set.program_path, "A:"}, rs.get());
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));

    char program_desc[kSourceDisketteTextSize];
    compose_message(program_desc, sizeof program_desc, msg(*rs, MSG_PROGRAM_DISKETTE), "MKDISK.EXE");
    char program_prompt[kPromptBufferSize];
    compose_message(program_prompt, sizeof program_prompt, msg(*rs, MSG_INSERT_DISKETTE), program_desc,
                    kDriveLabelA);
    const std::string in_order[] = {msg(*rs, MSG_CREATING_DISKETTE), progress("50"), msg(*rs, MSG_READING_DATA),
                                    program_prompt, prompt(MSG_TARGET_DISKETTE), progress("100"),
                                    msg(*rs, MSG_DISKETTE_DONE), "bye\n"};
    size_t at = 0;
    // Each search begins behind the previous find, so the pieces must occur in this order, while
    // other text may stand between them. The first progress line comes before the change of
    // diskettes and the second after it, which places the refill between the two tracks.
    for (const std::string& piece : in_order) {
        size_t found = r.output.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << piece;
        at = found + piece.size();
    }
    remove_set_fixture(set);
}

// Program, data and target all in drive A:, under /debug: each trace line
// asks for the program's diskette and each track write for the target again.
struct SharedDriveRun : CreateTest {
    SetFixture set;
    void SetUp() override {
        CreateTest::SetUp();
        // The whole program runs here and picks its language itself, so the setting must be in
        // place beforehand. The answering hook recognises questions by their English ending.
        dbl::set_env("DISKREGEN_LANG", "en");
        ASSERT_NO_FATAL_FAILURE(share_drive_a(&set));
    }
    void TearDown() override {
        // The set's files are removed before the base takes down the rest.
        remove_set_fixture(set);
        CreateTest::TearDown();
    }
    // Answers Y at the questions and Enter at the prompts; before answering
    // the n-th prompt for the target diskette (from 1), calls swap.
    RunResult run_with(int n, std::function<void()> swap) {
        // The count of target prompts lives in the closure and starts anew with each call. Prompts
        // count from 1, so n = 0 never matches and such a run has no swap.
        dbl::on_read([this, n, swap, seen = 0](int, const std::string& out) mutable {
            bool question = out.size() >= 5 && out.compare(out.size() - 5, 5, "(Y/N)") == 0;
            // Built at each read and not once in advance, because a test may pass in a fresh
            // RunState whose catalogue is filled only by the run itself.
            std::string target_prompt = prompt(MSG_TARGET_DISKETTE);
            // The order of the conditions matters: the size check guards the subtraction, and the
            // counter goes up only when the output really ends in the target prompt. The swap
            // happens before the answer is supplied, so the program finds the new diskette when it
            // continues.
            if (out.size() >= target_prompt.size() &&
                out.compare(out.size() - target_prompt.size(), target_prompt.size(), target_prompt) == 0 &&
                ++seen == n && swap)
                swap();
            dbl::set_input(question ? "Y\n" : "\n");
        });
        return run_in_process({set.program_path, "A:", "/debug"}, rs.get());
    }
};

TEST_F(SharedDriveRun, AnotherDisketteInsertedForTheTargetStopsTheRunUntouched) {
    // At the second prompt for the target (after track 0 was written), the
    // user puts in another formatted diskette: one of another volume ID, or
    // a copy of the same blank, which carries the same.
    const struct {
        std::vector<uint8_t> diskette;
        const char* why;
    } others[] = {{diskette_image(kTiny, 0x55, 0x99999999), "its volume ID differs"},
                  {target, "its first track differs from what was written to it"}};
    for (const auto& other : others) {
        SCOPED_TRACE(other.why);
        // The second round must not see anything of the first, so the environment, the drive and
        // the RunState are all set up again. The program file on disk is kept.
        dbl::reset();
        dbl::set_env("DISKREGEN_SOURCE_DRIVE", "A");
        dbl::set_env("DISKREGEN_LANG", "en");
        dbl::load_drive(0, target);
        rs = std::make_unique<RunState>();
        RunResult r = run_with(2, [&] { dbl::load_drive(0, other.diskette); });
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.output.find(stop_line(MSG_BAD_DISKETTE)), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find(msg(*rs, MSG_DISKETTE_DONE)), std::string::npos);
        // The inserted diskette must come through unchanged. For the copy of the blank this
        // depends on comparing the first track, since its volume ID gives nothing away.
        EXPECT_EQ(dbl::drive_image(0), other.diskette);
        EXPECT_NE(dbl::errors().find(std::string("not the one being created: ") + other.why), std::string::npos)
            << dbl::errors();
    }
}

TEST_F(SharedDriveRun, SameDisketteBackAtEveryPromptCompletes) {
    RunResult r = run_with(0, nullptr);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));
    // Every prompt in drive A: told the host that its diskette may change.
    int prompts = 0;
    // Counts the prompts in the output; moving on by one character is enough to find the next.
    for (size_t at = 0; (at = r.output.find("into drive A", at)) != std::string::npos; ++at) ++prompts;
    EXPECT_GT(prompts, 4);
    // One notice to the host for each prompt, no more and no fewer, and none for the drive that is
    // not in use.
    EXPECT_EQ(dbl::disk_changes(0), prompts);
    EXPECT_EQ(dbl::disk_changes(1), 0);
}

// In a console window made for the run alone, the last thing of a complete
// run, after its EPILOG, is the wait for Enter.
TEST_F(SharedDriveRun, ACompleteRunInItsOwnWindowWaitsForEnterLast) {
    dbl::set_console_own_window(true);
    RunResult r = run_with(0, nullptr);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));
    const std::string last = std::string("bye\n") + "\n" + msg(*rs, MSG_CLOSE_WINDOW);
    // Checked first because the subtraction in the next line would wrap around on a shorter
    // output.
    ASSERT_GE(r.output.size(), last.size());
    EXPECT_EQ(r.output.substr(r.output.size() - last.size()), last);
    EXPECT_EQ(dbl::closing_reads(), 1);
}

TEST_F(SharedDriveRun, FailedWriteAndItsRetryHaveNoPromptBetweenThem) {
    // The reads of standard input made before each write of track 1.0:
    // the failed one and its retry must see the same number.
    std::vector<int> reads_at_write;
    dbl::disk_faults().before_transfer = [&](bool is_write, uint32_t start, uint16_t) {
        if (!is_write || start != 4) return;
        reads_at_write.push_back(dbl::reads());
        // Fails the first attempt only; the retry finds its size at 2 and goes through.
        if (reads_at_write.size() == 1) dbl::disk_faults().fail_writes = 1;
    };
    RunResult r = run_with(0, nullptr);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));
    ASSERT_EQ(reads_at_write.size(), 2u);
    // Equal counts mean that no prompt was answered between the two attempts, so the diskette
    // could not have been exchanged there. The log is on the other diskette of the same drive, so
    // a trace line written in between would have asked for it.
    EXPECT_EQ(reads_at_write[0], reads_at_write[1]);
    std::string log = read_text(set.dir + "/MKDISK.LOG");
    // Both lines must still reach the log, directly one after the other.
    EXPECT_NE(log.find("track write failed, status 20: drive A: (in-memory diskette): write fault\r\n1.0 retried."),
              std::string::npos)
        << log;
}

// The interruption line of the catalogue (Japanese here), as standard error
// and the log carry it.
std::string interrupted(const RunState& rs, const char* signal) {
    // The callers rely on the message ending in a line feed: they append further lines to it, or
    // cut it off to put the log's line ending in its place.
    char line[kMessageBufferSize];
    compose_message(line, sizeof line, msg(rs, MSG_INTERRUPTED), signal);
    return line;
}

struct SignalCase {
    const char* name;
    int sig;
    const char* signal;
    std::function<void()> arrange;
    int writes;          // the interrupted run's track writes
    // When true, the report starts with a line feed, so that it does not continue the line of the
    // question.
    bool behind_prompt;  // the signal came while the cursor stood behind a question
    const char* left;    // the line on what is left of the diskette, or null
};
// Reads of standard input are numbered from 0, so index 1 is the erase question, after the prompt
// for the diskette. A signal raised just before the first track is written does not cancel that
// write: the track is finished and the run ends after it, hence 1 write.
const SignalCase kSignalCases[] = {
    {"at the erase question", SIGINT, "SIGINT",
     [] { dbl::on_read([](int index, const std::string&) { if (index == 1) dbl::interrupt(SIGINT); }); }, 0,
     true, nullptr},
    {"while the first track is written", SIGTERM, "SIGTERM",
     [] {
         dbl::disk_faults().before_transfer = [](bool is_write, uint32_t start, uint16_t) {
             if (is_write && start == 0) dbl::interrupt(SIGTERM);
         };
     },
     1, false, "the diskette is incomplete: written up to track 0.0, 1 of 2 tracks"},
    {"while the boot sector is read", kSignalHangUp, "SIGHUP",
     [] {
         dbl::disk_faults().before_transfer = [](bool is_write, uint32_t, uint16_t) {
             if (!is_write) dbl::interrupt(kSignalHangUp);
         };
     },
     0, false, nullptr},
    // sig 0: no signal but a standard output that fails, with signal the
    // reason; the run ends the same way, with exit code 1.
    {"standard output lost while the first track is written", 0, "Broken pipe",
     [] {
         dbl::disk_faults().before_transfer = [](bool is_write, uint32_t start, uint16_t) {
             if (is_write && start == 0) dbl::fail_output("Broken pipe");
         };
     },
     1, false, "the diskette is incomplete: written up to track 0.0, 1 of 2 tracks"},
    {"standard output lost before the erase question", 0, "No space left on device",
     [] {
         dbl::on_read([](int index, const std::string&) {
             if (index == 1) dbl::fail_output("No space left on device");
         });
     },
     0, false, nullptr},
};

struct SignalBetweenTracks : CreateTest, ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalBetweenTracks, EndsTheRunWithItsLineAndStatus) {
    const std::string closing = "*** Process terminated on 12/20/26 at 03:33:00\r\n";
    const SignalCase& c = GetParam();
    debug_on();
    c.arrange();
    // A signal ends the run with 128 plus its number, so SIGINT, which is 2, gives 130. A lost
    // standard output gives 1.
    EXPECT_EQ(run(), c.sig != 0 ? 128 + c.sig : 1);
    EXPECT_EQ(writes(), c.writes);
    const std::string line =
        c.sig != 0 ? interrupted(*rs, c.signal) : std::string("standard output failed: ") + c.signal + "\n";
    std::string errors = std::string(c.behind_prompt ? "\n" : "") + "MKDISK: " + line;
    // The log ends its lines with carriage return and line feed where standard error has only the
    // line feed, so the last character is dropped and both are added. The program's name appears
    // on standard error only.
    std::string tail = line.substr(0, line.size() - 1) + "\r\n";
    if (c.left != nullptr) {
        errors += std::string("MKDISK: ") + c.left + "\n";
        tail += std::string(c.left) + "\r\n";
    }
    EXPECT_EQ(dbl::errors(), errors);
    std::string text = log();
    tail += closing;
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // The track in flight was written whole; nothing after it.
    std::vector<uint8_t> expected = target;
    const std::vector<uint8_t> complete = regenerated(source, target);
    // One written track covers 1 * 4 * 512 = 2048 bytes of the finished image; the rest stays as
    // the target had it. With 0 writes nothing is copied and the whole target must be unchanged.
    std::copy(complete.begin(), complete.begin() + c.writes * 4 * 512, expected.begin());
    EXPECT_EQ(dbl::drive_image(0), expected);
    EXPECT_EQ(dbl::output().find("MKDISK: "), std::string::npos);  // no catalogue stop
    rs->trace_stream = 0;
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalBetweenTracks, ::testing::ValuesIn(kSignalCases), RowName());

// The interruption line is the catalogue's, in the run's language, and as
// the console shows text: in UTF-8 for a UTF-8 terminal.
TEST_F(CreateTest, TheInterruptionLineSpeaksTheRunsLanguage) {
    struct {
        Language language;
        bool utf8;
        const char* errors;
    } cases[] = {
        {kLanguageEnglish, false, "\nMKDISK: interrupted by SIGINT\n"},
        {kLanguageJapanese, true, "\nMKDISK: シグナル SIGINT を受けたため処理を中断しました\n"},
    };
    for (const auto& c : cases) {
        dbl::reset();  // frees what the run before left, work_buffer included
        rs->work_buffer = static_cast<uint8_t*>(host_far_alloc(kWorkBufferSize));
        fill_message_catalogue(*rs, c.language);
        // The RunState is reused, so the signal noted by the previous round has to be cleared, or
        // the next run would start out as already interrupted.
        rs->interrupted_by = 0;
        rs->console_utf8 = c.utf8;
        dbl::on_read([](int index, const std::string&) {
            if (index == 1) dbl::interrupt(SIGINT);
        });
        EXPECT_EQ(run(), 128 + SIGINT);
        EXPECT_EQ(dbl::errors(), c.errors);
    }
}

// At a terminal, Ctrl-C at a prompt leaves "^C" behind the cursor: the
// line starts on a new one, also after a prompt that ended its line.
TEST_F(SharedDriveRun, CtrlCEchoedAtAPromptPutsTheLineOnANewOne) {
    dbl::set_console_echoes_control(true);
    // The second prompt for the target comes after track 0.0 was written, which is why the report
    // speaks of 1 of 2 tracks.
    RunResult r = run_with(2, [] { dbl::interrupt(SIGINT); });
    EXPECT_EQ(r.exit_code, 130);
    EXPECT_EQ(dbl::errors(), "\nMKDISK: " + interrupted(*rs, "SIGINT") +
                                 "MKDISK: the diskette is incomplete: written up to track 0.0, 1 of 2 tracks\n");
}

TEST_F(SharedDriveRun, SignalAtAPromptInMidWritingEndsTheWaitAtOnce) {
    RunResult r = run_with(2, [] { dbl::interrupt(SIGINT); });
    EXPECT_EQ(r.exit_code, 130);
    // The same run as in the test above but without the echo: the prompt has ended its line, so
    // the report has no line feed in front.
    EXPECT_EQ(dbl::errors(), "MKDISK: " + interrupted(*rs, "SIGINT") +
                                 "MKDISK: the diskette is incomplete: written up to track 0.0, 1 of 2 tracks\n");
    EXPECT_EQ(dbl::catch_calls(), 1);
    std::string log = read_text(set.dir + "/MKDISK.LOG");
    EXPECT_NE(log.find("1 of 2 tracks\r\n*** Process terminated on "), std::string::npos) << log;
    // Nothing more was asked once the signal came.
    const std::string target_prompt = prompt(MSG_TARGET_DISKETTE);
    // The output must end with the very prompt at which the signal came, so neither a further
    // prompt nor a progress line followed it.
    EXPECT_EQ(r.output.substr(r.output.size() - target_prompt.size()), target_prompt);
}

}  // namespace
