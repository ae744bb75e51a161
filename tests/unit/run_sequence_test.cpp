// Whole runs on a real set: the order of what the user sees, the stops at
// the two questions and at the target check, and the trace log of each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_encoder.h"
#include "console/catalogue.h"
#include "double/host_double.h"
#include "driver/driver.h"
#include "support/rows.h"
#include "support/set_fixture.h"

namespace {

struct RunSequence : ::testing::Test {
    SetFixture set;
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();
    void SetUp() override {
        dbl::reset();
        // Image kind 1 and a few bytes: enough to reach the questions.
        std::vector<uint8_t> image(100, 0xE5);
        image[0] = 1;
        std::string script("PROLOG first line\n\0PROLOG .\n\0EPILOG bye\n\0", 40);
        std::string reason;
        ASSERT_TRUE(write_set_fixture("MKDISK", std::vector<uint8_t>(64, 'S'),
                                      std::vector<uint8_t>(script.begin(), script.end()),
                                      encode_data_stream(image, 0x1234), 0, 0x5F000000, &set, &reason))
            << reason;
        fill_message_catalogue(*rs);
    }
    void TearDown() override { remove_set_fixture(set); }

    RunResult run(const std::vector<std::string>& options, const std::string& input) {
        dbl::set_input(input);
        std::vector<std::string> args{set.program_path};
        args.insert(args.end(), options.begin(), options.end());
        return run_in_process(args, rs.get());
    }
    std::string text(MessageId id, const char* arg = nullptr) {
        char t[kPromptBufferSize];
        compose_message(t, sizeof t, rs->catalogue[id], arg);
        return t;
    }
    std::string title() { return text(MSG_TITLE, "1.00F"); }
    std::string blank_line() { return std::string(73, ' ') + "\r"; }
    // Under /debug the size of decode buffer 0 is shown too.
    std::string up_to_the_questions(bool debug = false) {
        return kBanner + title() + (debug ? "Allocated data buf size : 63488 \n" : "") + text(MSG_READING_DATA) +
               blank_line() + "\nfirst line\n.\n\n";
    }
    std::string usage() {
        return std::string("Syntax: \n   MKDISK  target\n") + kUsageTargetLine + kUsageModuleLine;
    }
    std::vector<std::string> log_lines() {
        std::string log = read_text(set.dir + "/MKDISK.LOG");
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t i; (i = log.find("\r\n", start)) != std::string::npos; start = i + 2)
            lines.push_back(log.substr(start, i - start));
        EXPECT_EQ(start, log.size()) << "the log ends in CR LF";
        return lines;
    }
};

TEST_F(RunSequence, NoAtTheContinueQuestionStopsWithNothingMore) {
    RunResult r = run({"a:", "/debug"}, "\nn\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, up_to_the_questions(true) + text(MSG_CONTINUE) + text(MSG_CONTINUE));
    EXPECT_EQ(dbl::errors(), "MKDISK: stopped at your answer; nothing was written to the diskette\n");
    std::vector<std::string> lines = log_lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0] + "\n", title());
    EXPECT_EQ(lines[1], "Processed on 12/20/26 at 03:33:00");
    EXPECT_EQ(lines[2], "*** options: a: /debug ");
    EXPECT_EQ(lines.back(), "*** Process terminated on 12/20/26 at 03:33:00");
}

TEST_F(RunSequence, RefusedCopyNoticeIsShownAndLogged) {
    RunResult r = run({"a:", "/debug"}, "y\nN\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, up_to_the_questions(true) + text(MSG_CONTINUE) + "\n" +
                            text(MSG_COPY_NOTICE, rs->catalogue[MSG_WORD_DISKETTE]) +
                            text(MSG_NOTICE_REFUSED));
    EXPECT_EQ(dbl::errors(), "MKDISK: stopped at your answer; nothing was written to the diskette\n");
    std::vector<std::string> lines = log_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2] + "\n", text(MSG_NOTICE_REFUSED));
}

TEST_F(RunSequence, EndOfInputAtAQuestionIsNo) {
    RunResult r = run({"b:"}, "");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, up_to_the_questions() + text(MSG_CONTINUE));
    EXPECT_EQ(dbl::errors(),
              "MKDISK: stopped: standard input ended at a question, which counts as No; nothing was written to the "
              "diskette\n");
}

// A drive whose path cannot serve is named on standard error before the
// first question; the console is that of any run.
TEST_F(RunSequence, ATargetThatCannotServeIsNamedAtTheStart) {
    dbl::set_drive_unusable(0, "drive A: (x.img): No such file or directory; set DISKREGEN_DRIVE_A");
    dbl::on_read([](int index, const std::string&) {
        if (index == 0) {
            EXPECT_EQ(dbl::errors(), "MKDISK: drive A: (x.img): No such file or directory; set DISKREGEN_DRIVE_A\n");
        }
    });
    RunResult r = run({"a:"}, "n\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, up_to_the_questions() + text(MSG_CONTINUE));
    // B: of a host with one drive is that drive, and so is its path.
    dbl::reset();
    dbl::set_drive_count(1);
    dbl::set_drive_unusable(0, "drive A: unusable");
    rs = std::make_unique<RunState>();
    fill_message_catalogue(*rs);
    run({"b:"}, "n\n");
    EXPECT_EQ(dbl::errors().rfind("MKDISK: drive A: unusable\n", 0), 0u) << dbl::errors();
}

struct LateTargetRow {
    const char* name;
    std::vector<std::string> options;
    const char* named;
    const char* errors;  // standard error
};
std::vector<LateTargetRow> late_target_rows() {
    return {{"fixed disk", {"c:"}, "C:", ""},
            // Only options: what the name would be is not there, so the way to
            // a file or device is said instead.
            {"no target", {"/n"}, "",
             "MKDISK: no target given: to write to a diskette image file or device PATH, set "
             "DISKREGEN_DRIVE_A=PATH and give a:\n"},
            {"root of A", {"a:\\"}, "A:\\", ""}};
}

struct TargetIsChecked : RunSequence, ::testing::WithParamInterface<LateTargetRow> {};

TEST_P(TargetIsChecked, OnlyAfterTheSetUp) {
    const LateTargetRow& c = GetParam();
    RunResult r = run(c.options, "y\ny\n");
    EXPECT_EQ(r.exit_code, 1);
    // The set was opened and the first data decoded before the check.
    EXPECT_EQ(r.output, kBanner + title() + text(MSG_READING_DATA) + blank_line() +
                            text(MSG_INVALID_PARAMETER, c.named) + usage());
    EXPECT_EQ(dbl::errors(), c.errors);
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetIsChecked, ::testing::ValuesIn(late_target_rows()), RowName());

TEST_F(RunSequence, ADamagedProgramFileStopsWithItsMessage) {
    std::vector<uint8_t> bytes = read_bytes(set.program_path);
    bytes[10] ^= 1;  // a byte of the stub: the header CRC fails
    ASSERT_TRUE(write_bytes(set.program_path, bytes));
    RunResult r = run({"a:"}, "y\ny\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, kBanner + title() + "MKDISK: " + text(MSG_CRC_ERROR));
}

}  // namespace
