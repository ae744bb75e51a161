// The dialogue of one shared drive: the program, its companions and the
// target all in drive A: (DISKREGEN_SOURCE_DRIVE=A, target a:), without
// /debug, so that only the data stream and the creation loop ask for
// diskettes.  Every read of the stream asks for the current file's diskette
// and every track write for the target's, so the prompts alternate at each
// refill of the decode buffers and name the file the stream is in.  The
// bytes read ahead of the stream change nothing of this: a run whose
// read-ahead buffer was refused must show the same prompts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_encoder.h"
#include "double/host_double.h"
#include "formats.h"
#include "image_writer.h"
#include "payload/data_set.h"
#include "support/rows.h"
#include "support/set_fixture.h"
#include "support/test_data.h"

namespace {

struct SharedDriveRow {
    const char* name;
    const char* format;  // as diskpack names it
    int files;           // files of the set: the stream cut into this many shares
    const char* option;  // a second option ("/n") or null
    // Every diskette prompt in order: "new" and "target" for the target's,
    // a file's name for the diskette that holds it (the program's file,
    // MKDISK, or a companion).
    const char* prompts;
};

const SharedDriveRow kRows[] = {
    {"one file 1440", "1440", 1, nullptr,
     "new MKDISK target MKDISK target MKDISK target MKDISK target MKDISK target MKDISK target"},
    {"one file 1440 without read-back", "1440", 1, "/n",
     "new MKDISK target MKDISK target MKDISK target MKDISK target MKDISK target MKDISK target"},
    {"three files 1440", "1440", 3, nullptr,
     "new MKDISK target MKDISK1.DAT target MKDISK1.DAT target MKDISK1.DAT target MKDISK2.DAT "
     "target MKDISK2.DAT target"},
    {"two files 720", "720", 2, "/n",
     "new MKDISK target MKDISK1.DAT target MKDISK1.DAT target"},
    {"five files 1680", "1680", 5, nullptr,
     "new MKDISK target MKDISK1.DAT target MKDISK2.DAT target MKDISK2.DAT target MKDISK3.DAT "
     "target MKDISK4.DAT target MKDISK4.DAT target"},
    {"ten files 1200", "1200", 10, "/n",
     "new MKDISK1.DAT target MKDISK3.DAT target MKDISK5.DAT target MKDISK7.DAT target "
     "MKDISK9.DAT target"},
    {"one file 360", "360", 1, nullptr,
     "new MKDISK target"},
    {"four files dmf", "dmf", 4, "/n",
     "new MKDISK target MKDISK1.DAT target MKDISK1.DAT target MKDISK2.DAT target MKDISK2.DAT "
     "target MKDISK3.DAT target MKDISK3.DAT target"},
};

// A diskette as sets usually carry one: most of it empty, some sectors of
// data that do not compress, so that a refill of the decode buffers takes
// far less of the stream than the read-ahead buffer holds.
std::vector<uint8_t> mostly_empty_image(const Bpb& b) {
    const size_t sector = b.bytes_per_sector;
    std::vector<uint8_t> image(size_t{b.total_sectors} * sector, 0);
    for (size_t s = 7; s < b.total_sectors; s += 23) {
        std::vector<uint8_t> data = noise(sector, static_cast<uint32_t>(s));
        std::copy(data.begin(), data.end(), image.begin() + static_cast<std::ptrdiff_t>(s * sector));
    }
    stamp_boot_sector(image, b, 0x01020304);
    return image;
}

struct SharedDrive : ::testing::TestWithParam<SharedDriveRow> {
    SetFixture set;
    Bpb format{};
    std::vector<uint8_t> source;
    std::vector<uint8_t> target;

    void SetUp() override {
        dbl::reset();
        const SharedDriveRow& row = GetParam();
        ASSERT_TRUE(named_format(row.format, &format));
        source = mostly_empty_image(format);
        target = mostly_empty_image(format);
        target[kVolumeIdOffset] = 0x77;
        std::vector<uint8_t> stream;
        std::string reason;
        ASSERT_TRUE(image_stream_from_raw(source, &stream, &reason)) << reason;
        std::vector<uint8_t> data = encode_data_stream(stream, 0x1234);
        // Shares such that the stream needs exactly row.files files.
        uint32_t share = row.files == 1 ? 0 : static_cast<uint32_t>(data.size() / row.files + 1);
        ASSERT_TRUE(write_set_fixture("MKDISK", std::vector<uint8_t>(64, 'S'), {}, data, share, 1700000000u, &set,
                                      &reason))
            << reason;
        ASSERT_EQ(set.files.paths.size(), static_cast<size_t>(row.files));
    }
    void TearDown() override { remove_set_fixture(set); }

    // One run, answering Y at each question and Enter at each prompt, in
    // English; the prompts it showed, as the rows write them.
    std::string prompts_of_a_run(bool with_read_ahead, bool debug = false) {
        dbl::reset();
        dbl::set_env("DISKREGEN_LANG", "en");
        dbl::set_env("DISKREGEN_SOURCE_DRIVE", "A");
        dbl::load_drive(0, target);
        if (!with_read_ahead) {
            // The first block of that size is the read-ahead buffer; the
            // decode buffers that follow still get theirs.
            dbl::set_alloc_policy([refused = false](uint32_t size) mutable {
                if (size != kReadAheadSize || refused) return size > 0;
                refused = true;
                return false;
            });
        }
        dbl::on_read([](int, const std::string& out) { dbl::set_input(out.ends_with("(Y/N)") ? "Y\n" : "\n"); });
        std::vector<std::string> args{set.program_path, "a:"};
        if (GetParam().option != nullptr) args.push_back(GetParam().option);
        if (debug) args.push_back("/debug");
        RunResult r = run_in_process(args);
        EXPECT_EQ(r.exit_code, 0) << r.output << dbl::errors();
        EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));
        std::string seen;
        const std::string head = "Insert ";
        const std::string tail = "\ninto drive A and press Enter.\n";
        for (size_t at = r.output.find(head); at != std::string::npos; at = r.output.find(head, at + 1)) {
            size_t end = r.output.find(tail, at);
            if (end == std::string::npos) break;
            std::string what = r.output.substr(at + head.size(), end - at - head.size());
            if (what == "a new formatted diskette") {
                what = "new";
            } else if (what == "the diskette being created") {
                what = "target";
            } else if (what.starts_with("the diskette holding the program (") ||
                       what.starts_with("the diskette holding the file (")) {
                what = what.substr(what.find('(') + 1);
                what.pop_back();
            }
            seen += (seen.empty() ? "" : " ") + what;
        }
        return seen;
    }
};

TEST_P(SharedDrive, AsksForEachDisketteWhereTheStreamAndTheTrackLoopNeedIt) {
    EXPECT_EQ(prompts_of_a_run(true), GetParam().prompts);
    EXPECT_EQ(prompts_of_a_run(false), GetParam().prompts);
    // Under /debug every trace line asks for the program's diskette too:
    // there the read-ahead must change nothing either.
    EXPECT_EQ(prompts_of_a_run(true, true), prompts_of_a_run(false, true));
}

INSTANTIATE_TEST_SUITE_P(Runs, SharedDrive, ::testing::ValuesIn(kRows), RowName());

}  // namespace
