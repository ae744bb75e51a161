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
#include "support/test_data.h"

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
        // English runs: their reasons on standard error read as they do in
        // English (the Japanese ones are the catalogue's own test).
        dbl::set_env("DISKREGEN_LANG", "en");
        fill_message_catalogue(*rs, kLanguageEnglish);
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
        return std::string("Syntax: \n   MKDISK  target\n") + usage_target_line(*rs) + usage_module_line(*rs);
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
    // The empty first line is neither yes nor no, so the question is put again and MSG_CONTINUE
    // stands twice in the output; the "n" then stops the run.
    RunResult r = run({"a:", "/debug"}, "\nn\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, up_to_the_questions(true) + text(MSG_CONTINUE) + text(MSG_CONTINUE));
    EXPECT_EQ(dbl::errors(), "MKDISK: stopped at your answer; nothing was written to the diskette\n");
    std::vector<std::string> lines = log_lines();
    ASSERT_GE(lines.size(), 4u);
    // The log ends its lines in CR LF where the console has a bare "\n". log_lines() took both
    // bytes off, so the "\n" is put back to compare with the title.
    EXPECT_EQ(lines[0] + "\n", title());
    EXPECT_EQ(lines[1], "Processed on 12/20/26 at 03:33:00");
    // Every option is followed by a space, hence the one at the end; the program's path is not
    // among them.
    EXPECT_EQ(lines[2], "*** options: a: /debug ");
    EXPECT_EQ(lines.back(), "*** Process terminated on 12/20/26 at 03:33:00");
}

TEST_F(RunSequence, RefusedCopyNoticeIsShownAndLogged) {
    // "y" passes the continue question and the capital "N" refuses the notice, so each question
    // takes one line of the input.
    RunResult r = run({"a:", "/debug"}, "y\nN\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.output, up_to_the_questions(true) + text(MSG_CONTINUE) + "\n" +
                            text(MSG_COPY_NOTICE, rs->catalogue[MSG_WORD_DISKETTE]) +
                            text(MSG_NOTICE_REFUSED));
    EXPECT_EQ(dbl::errors(), "MKDISK: stopped at your answer; nothing was written to the diskette\n");
    std::vector<std::string> lines = log_lines();
    ASSERT_GE(lines.size(), 2u);
    // The refusal is the last line but one, ahead of the line that closes the log.
    EXPECT_EQ(lines[lines.size() - 2] + "\n", text(MSG_NOTICE_REFUSED));
}

TEST_F(RunSequence, EndOfInputAtAQuestionIsNo) {
    // With no input at all the question is shown once and not repeated, and standard error gives a
    // reason of its own, different from that of a typed No.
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
    // B: of a host with one drive is that drive, and so is its path: the
    // warning and the stop name B:, which the run was given, and what it is.
    dbl::reset();
    dbl::set_env("DISKREGEN_LANG", "en");
    dbl::set_drive_count(1);
    dbl::set_drive_unusable(0, "drive A: unusable");
    rs = std::make_unique<RunState>();
    fill_message_catalogue(*rs, kLanguageEnglish);
    run({"b:"}, "n\n");
    EXPECT_EQ(dbl::errors().rfind("MKDISK: drive B: is drive A: here, there being no drive B: (set DISKREGEN_DRIVE_B "
                                  "to give it one): drive A: unusable\n",
                                  0),
              0u)
        << dbl::errors();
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
    // No MSG_READING_DATA here: the file check fails before any data is decoded. The fault is on
    // the console behind the program's name, not on standard error.
    EXPECT_EQ(r.output, kBanner + title() + "MKDISK: " + text(MSG_CRC_ERROR));
}

// --help tells the drives and the ends as the host has them: Linux's block
// devices and signals, Windows' drive letters and console events.
TEST_F(RunSequence, HelpTellsTheHostsDrivesAndEnds) {
    const struct {
        HostConventions host;
        std::vector<std::string> told, not_told;
    } hosts[] = {
        {{{"/dev/fd0", "/dev/fd1"}, false, false},
         {"diskette image file or block device of drive A: or B:\n              (unset: /dev/fd0 and /dev/fd1)\n",
          "   128+n      ended by signal n (SIGINT, SIGTERM, SIGHUP)\n"},
         {"Ctrl-C", "\\\\.\\"}},
        {{{"\\\\.\\A:", "\\\\.\\B:"}, true, true},
         {"diskette image file or drive of drive A: or B: (a drive\n",
          "letter such as E:, or a device such as \\\\.\\E:; unset: the\n              machine's own drives "
          "\\\\.\\A: and \\\\.\\B:)\n",
          "   130        ended by Ctrl-C or Ctrl-Break\n   129        ended by closing the console window\n"},
         {"/dev/fd", "block device", "SIGINT"}},
    };
    for (const auto& h : hosts) {
        dbl::reset();
        rs = std::make_unique<RunState>();
        dbl::set_conventions(h.host);
        dbl::set_env("DISKREGEN_LANG", "en");
        RunResult r = run({"--help"}, "");
        EXPECT_EQ(r.exit_code, 0);
        for (const std::string& text : h.told) EXPECT_NE(r.output.find(text), std::string::npos) << text << r.output;
        for (const std::string& text : h.not_told) EXPECT_EQ(r.output.find(text), std::string::npos) << text << r.output;
        EXPECT_NE(r.output.find("   DISKREGEN_SOURCE_DRIVE\n"), std::string::npos) << r.output;
    }
}

// A console window made for the run alone (a set opened from Explorer)
// closes the moment the run ends: whatever the end, the last thing shown
// asks for Enter, on a line of its own, and the run waits for it.
struct OwnWindowEnd {
    const char* name;
    std::vector<std::string> options;
    std::string input;
    int interrupt_at_read;  // -1: none
    int sig;
    int exit_code;
    bool waits;
};
std::vector<OwnWindowEnd> own_window_rows() {
    return {
        {"usage lines", {}, "\n", -1, 0, 1, true},
        {"help", {"--help"}, "\n", -1, 0, 0, true},
        {"No at a question", {"a:"}, "n\n\n", -1, 0, 1, true},
        {"target refused", {"c:"}, "\n", -1, 0, 1, true},
        {"Ctrl-C at a question", {"a:"}, "\n", 0, kSignalInterrupt, 128 + kSignalInterrupt, true},
        {"window closed", {"a:"}, "\n", 0, kSignalHangUp, 128 + kSignalHangUp, false},
    };
}

struct OwnWindow : RunSequence, ::testing::WithParamInterface<OwnWindowEnd> {};

TEST_P(OwnWindow, EveryEndWaitsForEnter) {
    const OwnWindowEnd& c = GetParam();
    // The same end in a console of its own and in a shell's.
    std::string shared_output;
    for (bool own : {false, true}) {
        dbl::reset();
        rs = std::make_unique<RunState>();
        fill_message_catalogue(*rs);
        dbl::set_console_own_window(own);
        if (c.interrupt_at_read >= 0)
            dbl::on_read([&c](int index, const std::string&) {
                if (index == c.interrupt_at_read) dbl::interrupt(c.sig);
            });
        RunResult r = run(c.options, c.input);
        EXPECT_EQ(r.exit_code, c.exit_code);
        if (!own) {
            shared_output = r.output;
            EXPECT_EQ(dbl::closing_reads(), 0);
            continue;
        }
        if (!c.waits) {
            EXPECT_EQ(r.output, shared_output);
            EXPECT_EQ(dbl::closing_reads(), 0);
            continue;
        }
        // An interruption at a question leaves the cursor behind it.
        const std::string mid_line = c.sig != 0 ? "\n" : "";
        EXPECT_EQ(r.output, shared_output + mid_line + "\n" + text(MSG_CLOSE_WINDOW));
        EXPECT_EQ(dbl::closing_reads(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, OwnWindow, ::testing::ValuesIn(own_window_rows()), RowName());

TEST(OwnWindowText, IsTheCatalogues) {
    // 改行キーを押すとウィンドウが閉じます。 in CP932
    const std::vector<uint8_t> japanese =
        from_hex("89 FC 8D 73 83 4C 81 5B 82 F0 89 9F 82 B7 82 C6 83 45 83 42 83 93 83 68 83 45 82 AA 95 C2 82 B6 82 DC 82 B7 81 42");
    EXPECT_EQ(std::string(catalogue_text(kLanguageJapanese, MSG_CLOSE_WINDOW)),
              std::string(japanese.begin(), japanese.end()));
    EXPECT_STREQ(catalogue_text(kLanguageEnglish, MSG_CLOSE_WINDOW), "Press Enter to close this window.");
}

}  // namespace
