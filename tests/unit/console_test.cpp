// The console layer: prompts, the diskette prompt, the trace log, the stop.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>

#include "console/catalogue.h"
#include "console/cp932.h"
#include "console/escape.h"
#include "console/fault.h"
#include "console/output.h"
#include "console/prompt.h"
#include "console/trace_log.h"
#include "diskregen/text.h"
#include "double/host_double.h"
#include "platform/common/exit_unwind.h"
#include "support/program_state.h"
#include "support/rows.h"
#include "support/set_fixture.h"

namespace {

struct ConsoleTest : ::testing::Test {
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();
    void SetUp() override {
        dbl::reset();
        prepare_program_state(*rs);
    }
};

// The expected text of a diskette prompt: 73 blanks and a carriage return wipe the line the cursor
// is on, then the catalogue text starts at its first column. Tests compare whole outputs with it,
// so a change to the wiping must be made here too.
std::string insert_prompt(const RunState& rs, const char* description, const char* label) {
    char text[kPromptBufferSize];
    compose_message(text, sizeof text, rs.catalogue[MSG_INSERT_DISKETTE], description, label);
    return std::string(73, ' ') + "\r" + text;
}

struct AnswerRow {
    const char* name;
    const char* input;
    int answer;
    int prompts;  // how often the whole prompt was shown
};
// The first byte of a line decides, in either case, and leading blanks are not skipped. Thus " Y"
// is no answer: the prompt comes again, meets the end of input and yields 0 after two prompts.
const AnswerRow kAnswerRows[] = {
    {"Y", "Y\n", 1, 1},
    {"lower-case y", "y\n", 1, 1},
    {"yes", "yes\n", 1, 1},
    {"a word beginning with Y", "Yak\n", 1, 1},
    {"N", "N\n", 0, 1},
    {"lower-case n", "n\n", 0, 1},
    {"an empty line asks again", "\nY\n", 1, 2},
    {"a blank before the Y, then end of input", " Y\n", 0, 2},
    {"full-width Y does not count", "\x82\x78\ny\n", 1, 2},
    {"end of input is No", "", 0, 1},
    {"two empty lines, then end of input", "\n\n", 0, 3},
};

struct YesNoAnswer : ConsoleTest, ::testing::WithParamInterface<AnswerRow> {};

TEST_P(YesNoAnswer, DecidesAfterItsPrompts) {
    const AnswerRow& c = GetParam();
    dbl::set_input(c.input);
    int got = ask_yes_no(*rs, msg(*rs, MSG_CONTINUE), "");
    std::string expected;
    // The comparison is exact, so a repeated prompt must follow the one before it with nothing in
    // between.
    for (int i = 0; i < c.prompts; ++i) expected += msg(*rs, MSG_CONTINUE);
    EXPECT_EQ(got, c.answer);
    EXPECT_EQ(dbl::output(), expected);
}

INSTANTIATE_TEST_SUITE_P(Inputs, YesNoAnswer, ::testing::ValuesIn(kAnswerRows), RowName());

TEST_F(ConsoleTest, LongAnswerIsReadInPiecesOf255Bytes) {
    // 300 bytes: a piece of 255, then one of 45 and the line end; each piece
    // is an answer, so the prompt comes three times before "n" decides.
    dbl::set_input(std::string(300, 'x') + "\nn\n");
    EXPECT_EQ(ask_yes_no(*rs, msg(*rs, MSG_CONTINUE), ""), 0);
    EXPECT_EQ(dbl::reads(), 3);
}

// The first read takes the 255 x's and decides nothing. The second starts at "Y" and is judged as
// a new answer, although it belongs to the same typed line.
TEST_F(ConsoleTest, PieceThatBeginsWithYAfterTheCutCountsAsYes) {
    dbl::set_input(std::string(255, 'x') + "Y\n");
    EXPECT_EQ(ask_yes_no(*rs, msg(*rs, MSG_CONTINUE), ""), 1);
    EXPECT_EQ(dbl::reads(), 2);
}

// The argument has to come out literally. If the composed prompt were used as a format again, %n
// would write through an argument that was never passed.
TEST_F(ConsoleTest, PromptArgumentIsNotInterpreted) {
    dbl::set_input("y\n");
    ask_yes_no(*rs, msg(*rs, MSG_COPY_NOTICE), "%s%n%d");
    EXPECT_NE(dbl::output().find("%s%n%d"), std::string::npos);
}

TEST_F(ConsoleTest, EnsureDisketteAsksOnlyWhenTheCodeDiffers) {
    // The description expected for a code that is neither new nor target, the program's code on
    // drive B included.
    copy_text(rs->source_diskette_text, sizeof rs->source_diskette_text, "SRC");
    struct Step {
        int drive;
        uint8_t code;
        bool asks;
        const char* description;  // null: the catalogue text for the code
    } steps[] = {
        {2, kCodeTarget, false, nullptr},  // not a diskette drive: never asked
        {0, kCodeNew, true, nullptr},      // N always asks, and becomes T
        {0, kCodeTarget, false, nullptr},  // T is already there
        {0, '1', true, "SRC"},             // a source diskette
        {0, '1', false, "SRC"},
        {0, kCodeTarget, true, nullptr},   // and the diskette being created again
        {1, kCodeProgram, true, "SRC"},    // drive B has its own code
        {0, kCodeNew, true, nullptr},
    };
    for (const Step& s : steps) {
        // Clears the output of the step before, so that each prompt is compared alone. rs is kept
        // on purpose: the drive codes carry over, and the order of the steps matters. The second
        // step leaves T in drive A, for example, which is why the third asks nothing.
        dbl::reset();
        dbl::set_input("\n");
        ensure_diskette(*rs, s.drive, s.code);
        std::string expected;
        if (s.asks) {
            const char* description = s.description;
            if (description == nullptr)
                description = msg(*rs, s.code == kCodeNew ? MSG_NEW_DISKETTE : MSG_TARGET_DISKETTE);
            expected = insert_prompt(*rs, description, s.drive == 0 ? kDriveLabelA : kDriveLabelB);
        }
        EXPECT_EQ(dbl::output(), expected) << "drive " << s.drive << " code " << s.code;
    }
    // The last step turned drive A's N into T, while drive B still has the code from the step
    // before it: the drives are tracked separately.
    EXPECT_EQ(rs->drive_a_code, kCodeTarget);
    EXPECT_EQ(rs->drive_b_code, kCodeProgram);
}

// The line typed at the prompt has to be read into some other place, so that a message already
// composed survives the wait for a diskette.
TEST_F(ConsoleTest, EnsureDisketteLeavesMessageBufferAlone) {
    copy_text(rs->message_buffer, sizeof rs->message_buffer, "kept");
    dbl::set_input("something typed\n");
    ensure_diskette(*rs, 0, kCodeNew);
    EXPECT_STREQ(rs->message_buffer, "kept");
}

TEST_F(ConsoleTest, ComposeIsBoundedAndTakesArgumentsAsText) {
    char small[8];
    compose_message(small, sizeof small, "ab%scd", "0123456789");
    EXPECT_STREQ(small, "ab01234");
    char out[64];
    compose_message(out, sizeof out, "[%s|%s]", "%d", nullptr);
    EXPECT_STREQ(out, "[%d|]");
    compose_message(out, sizeof out, "%.0f%%", "63");
    EXPECT_STREQ(out, "63%");
    // A name is shown, never obeyed: its control bytes (an escape, a line
    // feed that would forge a line) are escaped, the template's are not.
    compose_message(out, sizeof out, "<%s>\n", "a\x1b[2J\nb\x7f");
    EXPECT_STREQ(out, "<a\\x1B[2J\\x0Ab\\x7F>\n");
    // An escape is never cut in two.
    compose_message(small, sizeof small, "ab%s", "\x01\x02");
    EXPECT_STREQ(small, "ab\\x01");
}

// What is shown of a text that is not the program's own: one line each,
// the text, its rule and what is shown.  The programs' lines escape every
// control; diskpack's reports keep their tabs and line feeds and escape
// every byte that is no UTF-8.
TEST(EscapeText, EachRuleShowsControlsAndReorderingMarksAsEscapes) {
    constexpr EscapeRule kLine{true, false, false, false};
    constexpr EscapeRule kReport{true, true, true, true};
    constexpr EscapeRule kCp932{false, false, false, false};
    struct Case {
        const char* text;
        EscapeRule rule;
        const char* shown;
    } cases[] = {
        {"a\x1b[2J\tb\n", kLine, "a\\x1B[2J\\x09b\\x0A"},
        {"a\x1b[2J\tb\n", kReport, "a\\x1b[2J\tb\n"},
        {"E\u202eTAD.X \u2067M\u2069", kLine, "E\\u202ETAD.X \\u2067M\\u2069"},
        {"E\u202eTAD.X", kReport, "E\\u202eTAD.X"},
        {"\u009b2J \u0085", kLine, "\\x9B2J \\x85"},
        {"テスト Café \u202d", kLine, "テスト Café \\u202D"},
        // A byte that begins no character: a C1 control to an eight-bit
        // terminal is escaped, another stays unless the rule says every one.
        {"\x9b" "2J caf\xe9", kLine, "\\x9B2J caf\xe9"},
        {"\x9b" "2J caf\xe9", kReport, "\\x9b2J caf\\xe9"},
        // CP932: a two-byte character stays, its lead byte no C1 control; a
        // byte 0x80 to 0x9F that leads none is escaped.
        {"\x83\x65\x83\x58\x83\x67 \x9b\x1b", kCp932, "\x83\x65\x83\x58\x83\x67 \\x9B\\x1B"},
        {"\x85", kCp932, "\\x85"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char out[128];
        escape_text(out, sizeof out, c.text, strlen(c.text), c.rule);
        EXPECT_STREQ(out, c.shown);
    }
    // Cut when full, never inside an escape or a character.
    char small[7];
    escape_text(small, sizeof small, "ab\u202e", 5, kLine);
    EXPECT_STREQ(small, "ab");
    escape_text(small, sizeof small, "abcdテ", 8, kLine);
    EXPECT_STREQ(small, "abcd");
    // A host's text is UTF-8, or CP932 when it is no UTF-8 (a name kept as
    // the diskette had it): its two-byte characters stay.
    char out[64];
    escape_host_text(out, sizeof out, "E\u202eT\x1b", 6);
    EXPECT_STREQ(out, "E\\u202ET\\x1B");
    escape_host_text(out, sizeof out, "\x83\x65\x83\x58\x83\x67\x9b" "2J", 9);
    EXPECT_STREQ(out, "\x83\x65\x83\x58\x83\x67\\x9B2J");
}

TEST_F(ConsoleTest, CatalogueTextConvertsToItsUtf8Form) {
    char out[512];
    cp932_to_utf8(msg(*rs, MSG_TITLE), strlen(msg(*rs, MSG_TITLE)), out, sizeof out);
    EXPECT_STREQ(out, "(ディスケット/モジュール再生プログラム　バージョン %s)\n");
    // The label is a full-width letter, two bytes in CP932 and three in UTF-8, so the output can
    // be longer than the input.
    cp932_to_utf8(kDriveLabelA, strlen(kDriveLabelA), out, sizeof out);
    EXPECT_STREQ(out, "Ａ");
    // A lead byte with nothing after it shows as U+FFFD.
    cp932_to_utf8("a\x82", 2, out, sizeof out);
    EXPECT_STREQ(out, "a\xEF\xBF\xBD");
}

TEST_F(ConsoleTest, Utf8ConsoleConvertsWhatItPrints) {
    rs->console_utf8 = 1;
    console_print(*rs, msg(*rs, MSG_WORD_DISKETTE));
    EXPECT_EQ(dbl::output(), "ディスケット");
}

struct TraceTest : ConsoleTest {
    std::string dir;
    std::string log;
    void SetUp() override {
        ConsoleTest::SetUp();
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        log = dir + "/MKDISK.LOG";
        rs->debug_enabled = 1;
        Reason reason;
        rs->trace_stream = host_open_log(log.c_str(), &reason);
        ASSERT_NE(rs->trace_stream, 0);
    }
    void TearDown() override {
        host_close_all();
        ASSERT_TRUE(remove_temp_dir(dir));
    }
    std::string log_text() { return read_text(log); }
};

// The second call continues the line of the first: "two" and " three" join without a break or a
// stamp. Each line feed is converted by itself, so two in a row give two CR LF pairs.
TEST_F(TraceTest, StoresLineFeedsAsCrLfAndAddsNothing) {
    trace_log_write(*rs, "one\ntwo");
    trace_log_write(*rs, " three\n\n");
    EXPECT_EQ(log_text(), "one\r\ntwo three\r\n\r\n");
}

TEST_F(TraceTest, NothingWithoutDebug) {
    // The stream stays open, so the flag alone has to keep the text out.
    rs->debug_enabled = 0;
    trace_log_write(*rs, "x\n");
    EXPECT_EQ(log_text(), "");
}

// The log lies beside the program on A:, where the target is now. The prompt has to come before
// the write, and the new drive code records the change.
TEST_F(TraceTest, ProgramOnADriveAsksForItsDisketteFirst) {
    rs->source_drive = 0;
    rs->drive_a_code = kCodeTarget;
    dbl::set_input("\n");
    ensure_program_diskette_for_log(*rs);
    trace_log_write(*rs, "line\n");
    char description[kSourceDisketteTextSize];
    compose_message(description, sizeof description, msg(*rs, MSG_PROGRAM_DISKETTE), "MKDISK.EXE");
    EXPECT_EQ(dbl::output(), insert_prompt(*rs, description, kDriveLabelA));
    EXPECT_EQ(rs->drive_a_code, kCodeProgram);
    EXPECT_EQ(log_text(), "line\r\n");
}

TEST_F(TraceTest, OnlyTheNamedStepAsksForTheProgramDiskette) {
    rs->source_drive = 0;
    rs->drive_a_code = kCodeTarget;
    // A failure's reason between two transfers of the target: never asks.
    trace_log_write(*rs, "reason\n");
    // A run that a signal is ending asks for nothing more, and a run
    // without /debug never asks for the log's sake.
    rs->interrupted_by = SIGINT;
    // Debug is still on here, so only the pending signal can hold the prompt back.
    ensure_program_diskette_for_log(*rs);
    // The signal is cleared before debug goes off, so that the next call tests the flag alone.
    rs->interrupted_by = 0;
    rs->debug_enabled = 0;
    ensure_program_diskette_for_log(*rs);
    EXPECT_EQ(dbl::output(), "");
    EXPECT_EQ(dbl::reads(), 0);
    EXPECT_EQ(rs->drive_a_code, kCodeTarget);
    EXPECT_EQ(log_text(), "reason\r\n");
}

TEST_F(TraceTest, ReportFatalTracesPrintsAndEndsWithCodeOne) {
    // The program on A:, the target in A:: the stop first asks for the
    // program's diskette, then logs and prints the message.
    rs->source_drive = 0;
    rs->drive_a_code = kCodeTarget;
    dbl::set_input("typed at the prompt\n");
    compose_message(rs->message_buffer, sizeof rs->message_buffer, msg(*rs, MSG_CANNOT_OPEN), "X.DAT");
    std::string message = rs->message_buffer;
    // Stays -1 if report_fatal returns instead of ending the run. The double ends it by throwing
    // HostExit, which lets the test go on and read the code.
    int code = -1;
    try {
        report_fatal(*rs, MSG_CANNOT_OPEN, "X.DAT");
    } catch (const HostExit& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 1);
    std::string out = dbl::output();
    // "MKDISK: " is 8 characters. Without this check a shorter output would make the unsigned
    // subtraction below wrap around.
    ASSERT_GE(out.size(), message.size() + 8);
    // Only the tail is compared, because the diskette prompt comes before it.
    EXPECT_EQ(out.substr(out.size() - message.size() - 8), "MKDISK: " + message);
    // The log gets the message without the program's name, and its final line feed becomes CR LF.
    std::string crlf = message.substr(0, message.size() - 1) + "\r\n";
    EXPECT_EQ(log_text(), crlf + "*** Process terminated on 12/20/26 at 03:33:00\r\n");
}

}  // namespace
