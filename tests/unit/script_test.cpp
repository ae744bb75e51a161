// The message script: which texts each display hands out, the PAUSE waits,
// the refills of a long section and the program-diskette prompt before them.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "console/catalogue.h"
#include "diskregen/text.h"
#include "double/host_double.h"
#include "platform/common/exit_unwind.h"
#include "script/script.h"
#include "support/program_state.h"
#include "support/rows.h"
#include "support/set_fixture.h"

namespace {

// Lines of a section: each text gets its NUL appended.
std::string lines(std::initializer_list<std::string> texts) {
    // Each NUL is appended as a one-character string, because a "\0" literal would count as empty
    // and add nothing. The text "PROLOG a\n" becomes 10 bytes: 9 characters and the NUL.
    std::string s;
    for (const auto& t : texts) s += t + std::string(1, '\0');
    return s;
}

struct ScriptTest : ::testing::Test {
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();
    std::string dir;
    std::vector<std::string> shown;  // texts and waits, in order
    DataFileLayout program_file{};   // where the section lies in the program file

    void SetUp() override {
        dbl::reset();
        prepare_program_state(*rs);
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        // Waits go into the same vector as the texts, so a test sees where a PAUSE fell between
        // two lines and not just that it happened.
        dbl::on_read([this](int, const std::string&) { shown.push_back("<wait>"); });
    }
    void TearDown() override {
        release_message_section(*rs);
        EXPECT_TRUE(remove_temp_dir(dir));
    }

    // The program file: some leading bytes, then the section.
    void load(const std::string& section) {
        // ASSERT_ can only be used here because load returns void, and a failure leaves load
        // alone, not the test that called it.
        std::string path = dir + "/MKDISK.EXE";
        // The section starts at a nonzero offset and has bytes behind it, so reading from the
        // wrong place shows up. With a 10-byte section the range is 37 to 47. A last line without
        // a NUL, such as "PROLOG tail", would come out as "tailTRAILER" if the end were overrun.
        std::string lead(37, 'L');
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(lead.data(), 1, lead.size(), f);
        fwrite(section.data(), 1, section.size(), f);
        fwrite("TRAILER", 1, 7, f);
        fclose(f);
        copy_text(rs->program_path, sizeof rs->program_path, path.c_str());
        program_file.message_start = static_cast<uint32_t>(lead.size());
        program_file.message_end = static_cast<uint32_t>(lead.size() + section.size());
        ASSERT_EQ(load_message_section(*rs, program_file), 0);
    }

    // Collects one display up to the nullptr that ends it. The reading position lives in the run
    // state and carries over, so display(2) goes on where display(1) stopped and the two must be
    // called in that order.
    std::vector<std::string> display(int section) {
        shown.clear();
        for (const char* t = next_script_text(*rs, section); t != nullptr; t = next_script_text(*rs, section))
            shown.push_back(t);
        return shown;
    }
};

using Texts = std::vector<std::string>;

struct DisplayRow {
    const char* name;
    std::string section;
    Texts prolog, epilog;
};
// Keywords are six characters in upper case, and the one byte after them is dropped whatever it
// is: "PROLOGXabc\n" gives "abc\n", while "EPILOG\n" loses its newline and gives an empty text.
// Lines of other keywords are skipped.
std::vector<DisplayRow> display_rows() {
    // A PAUSE waits once and belongs to the display being read, even when the other keyword
    // follows it. A second PAUSE in a row ends the display without a wait, so the "b\n" behind it
    // is not shown.
    return {
        {"empty section", "", {}, {}},
        {"both sections", lines({"PROLOG a\n", "PROLOG b\n", "EPILOG c\n"}), {"a\n", "b\n"}, {"c\n"}},
        {"keyword alone", lines({"EPILOG\n"}), {}, {""}},
        {"full stop", lines({"PROLOG .\n"}), {".\n"}, {}},
        {"case-sensitive", lines({"Prolog x\n", "PROLOG y\n"}), {"y\n"}, {}},
        {"any separator", lines({"PROLOGXabc\n"}), {"abc\n"}, {}},
        {"other keywords between", lines({"PROLOG a\n", "REM x\n", "COPY y\n", "EPILOG b\n"}), {"a\n"}, {"b\n"}},
        {"pause among epilog lines", lines({"PROLOG a\n", "EPILOG b\n", "PAUSE\n", "EPILOG c\n"}),
         {"a\n"}, {"b\n", "<wait>", "c\n"}},
        {"two pauses end the display", lines({"EPILOG a\n", "PAUSE\n", "PAUSE\n", "EPILOG b\n"}),
         {}, {"a\n", "<wait>"}},
        {"pause at the end", lines({"PROLOG a\n", "PAUSE\n"}), {"a\n", "<wait>"}, {}},
        {"pause after the prolog", lines({"PROLOG a\n", "PAUSE x\n", "EPILOG b\n"}), {"a\n", "<wait>"}, {"b\n"}},
        {"epilog before the prolog", lines({"EPILOG e\n", "PROLOG p\n"}), {}, {"e\n"}},
        {"no separator before the NUL", lines({"PROLOG", "EPILOG z\n"}), {""}, {"z\n"}},
        {"no NUL at the end", lines({"PROLOG a\n"}) + "PROLOG tail", {"a\n", "tail"}, {}},
        {"line over 256 bytes", lines({"PROLOG " + std::string(400, 'w') + "\n", "PROLOG b\n"}),
         {std::string(400, 'w') + "\n", "b\n"}, {}},
    };
}

struct TextsOfEachDisplay : ScriptTest, ::testing::WithParamInterface<DisplayRow> {};

TEST_P(TextsOfEachDisplay, AreThoseOfItsKeyword) {
    const DisplayRow& c = GetParam();
    load(c.section);
    EXPECT_EQ(display(1), c.prolog);
    EXPECT_EQ(display(2), c.epilog);
    // Texts are handed back to the caller, not printed, and these sections bring up no diskette
    // prompt.
    EXPECT_EQ(dbl::output(), "");
}

INSTANTIATE_TEST_SUITE_P(Sections, TextsOfEachDisplay, ::testing::ValuesIn(display_rows()), RowName());

TEST_F(ScriptTest, LongSectionIsShownWholeAndInOrder) {
    Texts prolog, epilog;
    std::string section;
    // The number in each line makes a lost, repeated or swapped line visible after a refill.
    for (int i = 0; i < 150; ++i) {
        prolog.push_back("line " + std::to_string(i) + std::string(90, 'p') + "\n");
        section += lines({"PROLOG " + prolog.back()});
    }
    section += lines({"PAUSE\n"});
    for (int i = 0; i < 150; ++i) {
        epilog.push_back("line " + std::to_string(i) + std::string(70, 'e') + "\n");
        section += lines({"EPILOG " + epilog.back(), "REM other\n"});
    }
    // Guards the test itself: the section is 30537 bytes, and with a buffer of half that or more
    // it would no longer need several refills.
    ASSERT_GT(section.size(), 2u * kScriptBufferSize);
    load(section);
    prolog.push_back("<wait>");
    EXPECT_EQ(display(1), prolog);
    EXPECT_EQ(display(2), epilog);
}

TEST_F(ScriptTest, LineLongerThanTheBufferIsCutAtTheBytesReadIn) {
    // The 7 taken off the buffer size below is the length of "PROLOG ", which fills the start of
    // the buffer but is not part of the text.
    load(lines({"PROLOG " + std::string(10000, 'x') + "\n", "PROLOG z\n"}));
    // The rest of the long line comes in as a line of no keyword.
    EXPECT_EQ(display(1), (Texts{std::string(kScriptBufferSize - 7, 'x'), "z\n"}));
}

struct RefillRow {
    const char* name;
    bool long_section;
};
const RefillRow kRefillRows[] = {{"short section", false}, {"long section", true}};

struct RefillAfterTheCreation : ScriptTest, ::testing::WithParamInterface<RefillRow> {};

TEST_P(RefillAfterTheCreation, AsksForTheProgramDisketteOnlyWhenItReads) {
    const bool long_section = GetParam().long_section;
    char desc[kSourceDisketteTextSize];
    compose_message(desc, sizeof desc, msg(*rs, MSG_PROGRAM_DISKETTE), "MKDISK.EXE");
    rs->source_drive = 0;
    rs->drive_a_code = kCodeProgram;  // the check of the program file asked for it
    std::string section = lines({"PROLOG a\n"});
    // Each EPILOG line takes 107 bytes, so 120 of them make 12840 and outgrow the buffer, while a
    // single one is read in together with the PROLOG line.
    for (int i = 0; i < (long_section ? 120 : 1); ++i) section += lines({"EPILOG " + std::string(98, 'e') + "\n"});
    load(section);
    // Called for its effect only: it moves past the PROLOG line while the program diskette still
    // counts as inserted.
    display(1);
    rs->drive_a_code = kCodeTarget;  // the diskette being made is in A: now
    // The 121 entries are 120 texts and one "<wait>" from the prompt. Later refills add none,
    // because the first prompt sets drive_a_code back to kCodeProgram.
    EXPECT_EQ(display(2).size(), long_section ? 121u : 1u);
    bool asked = dbl::output().find(desc) != std::string::npos;
    EXPECT_EQ(asked, long_section);
    EXPECT_EQ(rs->drive_a_code, long_section ? kCodeProgram : kCodeTarget);
}

INSTANTIATE_TEST_SUITE_P(Sections, RefillAfterTheCreation, ::testing::ValuesIn(kRefillRows), RowName());

// The path names a file that does not exist, so an attempt to open it would stop the run, as the
// next test shows. Equal start and end offsets mean there is nothing to read.
TEST_F(ScriptTest, EmptySectionNeverOpensTheFile) {
    copy_text(rs->program_path, sizeof rs->program_path, (dir + "/NONE.EXE").c_str());
    program_file.message_start = program_file.message_end = 100;
    EXPECT_EQ(load_message_section(*rs, program_file), 0);
    EXPECT_EQ(next_script_text(*rs, 1), nullptr);
}

TEST_F(ScriptTest, MissingProgramFileWithSomethingToReadStopsTheRun) {
    copy_text(rs->program_path, sizeof rs->program_path, (dir + "/NONE.EXE").c_str());
    program_file.message_start = 100;
    program_file.message_end = 200;
    // The program's exit arrives as a HostExit exception, which lets the test look at the exit
    // code and the output afterwards.
    try {
        load_message_section(*rs, program_file);
        ADD_FAILURE() << "run goes on";
    } catch (const HostExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    char expected[kMessageBufferSize];
    compose_message(expected, sizeof expected, msg(*rs, MSG_CANNOT_OPEN), rs->program_path);
    EXPECT_NE(dbl::output().find(expected), std::string::npos);
}

TEST_F(ScriptTest, NoMemoryForTheBufferIsReported) {
    copy_text(rs->program_path, sizeof rs->program_path, (dir + "/NONE.EXE").c_str());
    program_file.message_start = 100;
    program_file.message_end = 200;
    // Refuses just the script buffer's allocation. The file is missing here too, so getting -1
    // instead of a HostExit shows that the memory is requested before the file is opened.
    dbl::set_alloc_policy([](uint32_t size) { return size != kScriptBufferSize + 1; });
    EXPECT_EQ(load_message_section(*rs, program_file), -1);
    // This failure is left to the caller: the text waits in message_buffer and the run is not
    // stopped.
    EXPECT_STREQ(rs->message_buffer, msg(*rs, MSG_NO_MEMORY));
}

// Only the section number is wrong here: the loaded script is well formed, and the stop comes from
// next_script_text, not from loading.
TEST_F(ScriptTest, SectionNumberOtherThanOneOrTwoStopsTheRun) {
    load(lines({"REM x\n", "PROLOG a\n"}));
    try {
        next_script_text(*rs, 3);
        ADD_FAILURE() << "run goes on";
    } catch (const HostExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    EXPECT_NE(dbl::output().find(msg(*rs, MSG_DATA_FORMAT_ERROR)), std::string::npos);
}

}  // namespace
