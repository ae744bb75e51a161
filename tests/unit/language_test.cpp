// The language of a run: how the environment chooses it, a whole run in
// English, and the console when the host cannot convert Shift-JIS.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "console/catalogue.h"
#include "console/language.h"
#include "console/output.h"
#include "diskregen/text.h"
#include "double/host_double.h"
#include "driver/driver.h"
#include "image_writer.h"
#include "platform/common/reasons.h"
#include "support/languages.h"
#include "support/rows.h"
#include "support/set_fixture.h"
#include "support/test_data.h"

namespace {

TEST(LanguageChoice, EnvironmentNamesDecide) {
    const Language ja = kLanguageJapanese, en = kLanguageEnglish;
    struct Case {
        const char* diskregen_lang;
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        Language expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, ja},             // nothing at all: the program's own
        {"", "", "", "", ja},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", en},      // installed or not: only the name counts
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", en},      // any other language
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", ja},
        {nullptr, nullptr, nullptr, "ja_JP.eucJP", ja},
        {nullptr, nullptr, nullptr, "ja", ja},
        {nullptr, nullptr, nullptr, "C", ja},
        {nullptr, nullptr, nullptr, "POSIX", ja},
        {nullptr, nullptr, nullptr, "C.UTF-8", ja},
        {nullptr, nullptr, nullptr, "C.utf8", ja},
        {nullptr, nullptr, nullptr, "Catalan", en},          // a name that merely begins with C
        {nullptr, "C", nullptr, "en_US.UTF-8", ja},          // LC_ALL first
        {nullptr, "fr_FR.UTF-8", "ja_JP.UTF-8", "ja_JP.UTF-8", en},
        {nullptr, "", "en_GB.UTF-8", "ja_JP.UTF-8", en},     // then LC_MESSAGES
        {nullptr, nullptr, "ja_JP.UTF-8", "en_US.UTF-8", ja},
        {nullptr, nullptr, "", "en_US.UTF-8", en},           // then LANG
        {"en", "ja_JP.UTF-8", nullptr, nullptr, en},         // DISKREGEN_LANG before all
        {"ja", "en_US.UTF-8", nullptr, nullptr, ja},
        {"en_US", nullptr, nullptr, nullptr, en},
        {"", "en_US.UTF-8", nullptr, nullptr, en},           // empty: passed over
        {"xx", nullptr, nullptr, "en_US.UTF-8", en},         // unknown: passed over
        {"xx", nullptr, nullptr, nullptr, ja},
    };
    for (const Case& c : cases) {
        auto show = [](const char* v) { return v == nullptr ? std::string("unset") : "\"" + std::string(v) + "\""; };
        EXPECT_EQ(choose_language(c.diskregen_lang, c.lc_all, c.lc_messages, c.lang), c.expected)
            << "DISKREGEN_LANG=" << show(c.diskregen_lang) << " LC_ALL=" << show(c.lc_all)
            << " LC_MESSAGES=" << show(c.lc_messages) << " LANG=" << show(c.lang);
    }
}

// A host with an interface language of its own (Windows) names the
// language by it, after DISKREGEN_LANG; the locale variables are passed over.
TEST(LanguageChoice, HostInterfaceLanguageDecidesAfterDiskregenLang) {
    const Language ja = kLanguageJapanese, en = kLanguageEnglish;
    struct Case {
        const char* ui;
        const char* diskregen_lang;
        const char* lang;
        Language expected;
    } cases[] = {
        {"ja-JP", nullptr, "en_US.UTF-8", ja},
        {"en-US", nullptr, "ja_JP.UTF-8", en},
        {"de-DE", nullptr, nullptr, en},
        {"ja-JP", "en", nullptr, en},
        {"en-US", "ja", nullptr, ja},
        {"", nullptr, "en_US.UTF-8", en},  // no such setting: the variables decide
    };
    for (const Case& c : cases) {
        dbl::reset();
        dbl::set_ui_language(c.ui);
        if (c.diskregen_lang != nullptr) dbl::set_env("DISKREGEN_LANG", c.diskregen_lang);
        if (c.lang != nullptr) dbl::set_env("LANG", c.lang);
        EXPECT_EQ(language_from_environment(), c.expected) << "interface language \"" << c.ui << "\"";
    }
}

// The conversions of a template in order: the value each takes and its
// letter, by the catalogue's rule (each "%...letter" the value after the
// one before it, "%N$..." value N).
struct Conversion {
    int value;
    char letter;
};
std::vector<Conversion> conversions_of(const char* t) {
    std::vector<Conversion> found;
    int next = 1;
    for (const char* p = t; *p != '\0'; ++p) {
        if (*p != '%') continue;
        if (p[1] == '%') {
            ++p;
            continue;
        }
        int number = 0;
        const char* q = template_conversion(p, &number);
        found.push_back({number != 0 ? number : next, *q});
        ++next;
        if (*q == '\0') break;
        p = q;
    }
    return found;
}

TEST(EnglishCatalogue, KeepsConversionsAndEndingsOfEachJapaneseText) {
    // The values its conversions take (each "%...letter" the next one, or
    // "%N$..." value N), as a sorted list, and how the text ends: "\n",
    // "\r", "(Y/N)" (full-width in Japanese) or nothing.  A Japanese text
    // may take the values in an order of its own.
    auto shape = [](const char* t) {
        std::vector<std::string> taken;
        for (const Conversion& c : conversions_of(t)) taken.push_back(std::to_string(c.value) + std::string(1, c.letter));
        std::sort(taken.begin(), taken.end());
        std::string s;
        for (const std::string& v : taken) s += v + " ";
        size_t n = strlen(t);
        if (n >= 1 && (t[n - 1] == '\n' || t[n - 1] == '\r')) s += t[n - 1];
        if ((n >= 5 && strcmp(t + n - 5, "(Y/N)") == 0) || (n >= 7 && strcmp(t + n - 7, "\x81iY/N\x81j") == 0))
            s += "?";
        return s;
    };
    auto lines = [](const char* t) { return std::count(t, t + strlen(t), '\n'); };
    for (int id = 0; id < MSG_COUNT; ++id) {
        const char* ja = catalogue_text(kLanguageJapanese, static_cast<MessageId>(id));
        const char* en = catalogue_text(kLanguageEnglish, static_cast<MessageId>(id));
        EXPECT_EQ(shape(en), shape(ja)) << "entry " << id << ": " << en;
        EXPECT_EQ(lines(en), lines(ja)) << "entry " << id << ": " << en;
        for (const char* p = en; *p != '\0'; ++p) EXPECT_LT(static_cast<unsigned char>(*p), 0x80) << en;
    }
}

// An 80-column terminal wraps a line of 80 or more: every English line of
// the console, filled in as a run fills it, must be shorter.  Two companion
// files' names stand for a list, as in a set of three.  The entries after
// the console's (up to MSG_CLOSE_WINDOW) are reasons on standard error, a
// line each, which a terminal wraps as it wraps a long path.
TEST(EnglishCatalogue, EveryConsoleLineFitsAnEightyColumnTerminal) {
    RunState rs{};
    fill_message_catalogue(rs, kLanguageEnglish);
    copy_text(rs.program_name, sizeof rs.program_name, "MKDISK");
    std::vector<std::string> texts;
    char line[4096];
    char description[kSourceDisketteTextSize];
    compose_message(description, sizeof description, msg(rs, MSG_FILE_DISKETTE), "MKDISK1.DAT");
    for (int id = 0; id <= MSG_CLOSE_WINDOW; ++id) {
        const MessageId m = static_cast<MessageId>(id);
        if (m == MSG_INSERT_DISKETTE)
            compose_message(line, sizeof line, msg(rs, m), description, "A");
        else if (m == MSG_FILE_NEEDED || m == MSG_NEED_IN_DIRECTORY)
            compose_message(line, sizeof line, msg(rs, m), " MKDISK1.DAT MKDISK2.DAT");
        else if (m == MSG_COPY_NOTICE)
            compose_message(line, sizeof line, msg(rs, m), msg(rs, MSG_WORD_DISKETTE));
        else
            compose_message(line, sizeof line, msg(rs, m), "MKDISK1.DAT", "12:00:00");
        // A stop's message stands behind the program's name.
        texts.push_back("MKDISK: " + std::string(line));
    }
    texts.push_back(usage_target_line(rs));
    texts.push_back(usage_module_line(rs));
    texts.push_back(kBanner);
    for (const std::string& text : texts) {
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
            EXPECT_LT(i - start, 80u) << text.substr(start, i - start);
            start = i + 1;
        }
    }
}

// The help in both languages, with a program name of 8 characters (the
// most a set's program may have) and each host's drive paths: every line
// within 79 columns (a CP932 character of two bytes takes two columns, so
// a line's bytes are its columns).
TEST(Help, EveryLineFitsAnEightyColumnTerminal) {
    for (Language language : {kLanguageJapanese, kLanguageEnglish}) {
        RunState rs{};
        fill_message_catalogue(rs, language);
        char line[4096];
        // diskregen's parts, then diskpack's help.
        for (int part = 0; part <= static_cast<int>(HelpPart::kEndByConsole) + 1; ++part) {
            const HelpPart help = static_cast<HelpPart>(part);
            if (help == HelpPart::kOptions)
                compose_message(line, sizeof line, help_part(rs, help), "DISKGEN1");
            else if (help == HelpPart::kDrivesOfDevices)
                compose_message(line, sizeof line, help_part(rs, help), "/dev/fd0", "/dev/fd1");
            else if (part <= static_cast<int>(HelpPart::kEndByConsole))
                compose_message(line, sizeof line, help_part(rs, help), "\\\\.\\A:", "\\\\.\\B:");
            else
                copy_text(line, sizeof line, msg(rs, MSG_DP_HELP));
            const std::string text = line;
            size_t start = 0;
            for (size_t i = 0; i <= text.size(); ++i) {
                if (i < text.size() && text[i] != '\n') continue;
                EXPECT_LT(i - start, 80u) << text.substr(start, i - start);
                start = i + 1;
            }
        }
    }
}

// 2 cylinders x 1 head x 18 sectors: two tracks of 9,216 bytes.
const Bpb kTwoTracks{512, 1, 1, 2, 16, 36, 0xF0, 1, 18, 1};

std::vector<uint8_t> raw_image(uint8_t fill, uint32_t volume_id) {
    return diskette_image(kTwoTracks, fill, volume_id);
}

// A run's images and the set a test writes for them, removed after it.
struct EnglishSet : ::testing::Test {
    SetFixture set;
    std::unique_ptr<RunState> rs = std::make_unique<RunState>();
    std::vector<uint8_t> source = raw_image(0x21, 0x5A5A5A5A);
    std::vector<uint8_t> target = raw_image(0x90, 0x0F0F0F0F);
    void SetUp() override { dbl::reset(); }
    void TearDown() override { remove_set_fixture(set); }
};

struct EnglishRun : EnglishSet {
    void SetUp() override {
        EnglishSet::SetUp();
        std::vector<uint8_t> stream;
        std::string reason;
        ASSERT_TRUE(image_stream_from_raw(source, &stream, &reason)) << reason;
        std::string script("PROLOG hello\n\0PAUSE\n\0EPILOG bye\n\0", 33);
        std::vector<uint8_t> stored = encode_data_stream(stream, 0x1234);
        // Two files: the second holds the last third of the stream.
        ASSERT_TRUE(write_set_fixture("MKDISK.EXE", std::vector<uint8_t>(32, 'S'),
                                      std::vector<uint8_t>(script.begin(), script.end()), stored,
                                      static_cast<uint32_t>(stored.size() * 2 / 3), 1700000000u, &set, &reason))
            << reason;
        ASSERT_EQ(set.files.paths.size(), 2u);
    }
    std::string text(MessageId id, const char* a1 = nullptr, const char* a2 = nullptr) {
        char t[kPromptBufferSize];
        compose_message(t, sizeof t, catalogue_text(kLanguageEnglish, id), a1, a2);
        return t;
    }
    std::string insert(const std::string& description) {
        return std::string(73, ' ') + "\r" + text(MSG_INSERT_DISKETTE, description.c_str(), "A");
    }
};

TEST_F(EnglishRun, WholeRunSpeaksEnglishAndWritesTheImage) {
    // Program, second source diskette and target all in drive A:, one
    // decode buffer of one block's room: every kind of prompt comes up.
    std::remove(set.files.paths[1].c_str());
    dbl::set_env("DISKREGEN_LANG", "en");
    dbl::set_env("DISKREGEN_SOURCE_DRIVE", "A");
    int granted = 0;
    int work = 0;  // the work buffer, allocated first, and no decode buffer of its size
    dbl::set_alloc_policy([&](uint32_t size) {
        return size < 17408 || (size == kWorkBufferSize && ++work <= 1) || (size == 17408 && ++granted <= 1);
    });
    dbl::load_drive(0, target);
    const std::string file_prompt = text(MSG_FILE_DISKETTE, "MKDISK1.DAT");
    dbl::on_read([&](int, const std::string& out) {
        // The user inserts the diskette asked for: the second source
        // diskette brings its file.
        if (out.size() >= file_prompt.size() && out.find(file_prompt) != std::string::npos)
            write_bytes(set.files.paths[1], set.files.contents[1]);
        bool question = out.size() >= 5 && out.compare(out.size() - 5, 5, "(Y/N)") == 0;
        dbl::set_input(question ? "y\n" : "\n");
    });
    RunResult r = run_in_process({set.program_path, "a:", "/debug"}, rs.get());
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(dbl::drive_image(0), regenerated(source, target));

    EXPECT_EQ(rs->language, kLanguageEnglish);
    for (unsigned char c : r.output) ASSERT_LT(c, 0x80) << r.output;
    const std::string program_desc = text(MSG_PROGRAM_DISKETTE, "MKDISK.EXE");
    const std::string in_order[] = {
        text(MSG_TITLE, "1.00F"),
        text(MSG_FILE_NEEDED, " MKDISK1.DAT"),
        text(MSG_CONTINUE),
        text(MSG_READING_DATA),
        "hello\n",
        text(MSG_CONTINUE),
        text(MSG_COPY_NOTICE, text(MSG_WORD_DISKETTE).c_str()),
        insert(text(MSG_NEW_DISKETTE)),
        text(MSG_ERASE_CONFIRM),
        text(MSG_CREATING_DISKETTE),
        insert(file_prompt),
        insert(text(MSG_TARGET_DISKETTE)),
        text(MSG_PROGRESS, "100"),
        insert(program_desc),
        text(MSG_DISKETTE_DONE),
        "bye\n",
    };
    size_t at = 0;
    for (const std::string& piece : in_order) {
        size_t found = r.output.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << piece << "\n" << r.output;
        at = found + piece.size();
    }

    // The trace log follows the console's language.
    std::string log = read_text(set.dir + "/MKDISK.LOG");
    for (unsigned char c : log) ASSERT_LT(c, 0x80) << log;
    for (MessageId id : {MSG_CREATING_DISKETTE, MSG_DISKETTE_DONE}) {
        std::string line = text(id);
        line.insert(line.size() - 1, "\r");
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    EXPECT_NE(log.find("(diskette/module regeneration program, version 1.00F)\r\n"), std::string::npos);
}

// One stop of a run: where the set or the target is damaged, and the fault
// the console says for it.
struct StopRow {
    const char* name;
    enum class Stream { kWhole, kBadBlock, kCutInTheTables } stream;  // the set's stored stream
    bool two_files;          // and its companion is missing
    bool damage_stub;        // one byte of the program's stub changed
    bool other_target;       // the target is of another format
    MessageId fault;
    const char* line;
};

const StopRow kStopRows[] = {
    {"file check", StopRow::Stream::kWhole, false, true, false, MSG_CRC_ERROR, "MKDISK: a CRC error occurred\n"},
    {"set", StopRow::Stream::kWhole, true, false, false, MSG_NEED_IN_DIRECTORY,
     "MKDISK: this program needs MKDISK1.DAT in the same directory\n"},
    {"decoder", StopRow::Stream::kBadBlock, false, false, false, MSG_CRC_ERROR, "MKDISK: a CRC error occurred\n"},
    {"image stream", StopRow::Stream::kCutInTheTables, false, false, false, MSG_DATA_FORMAT_ERROR,
     "MKDISK: format error in the data file; processing stopped\n"},
    {"creation loop", StopRow::Stream::kWhole, false, false, true, MSG_WRONG_DISKETTE_TYPE,
     "MKDISK: the diskette is of the wrong type; processing stopped\n"},
};

struct EnglishStop : EnglishSet, ::testing::WithParamInterface<StopRow> {};

TEST_P(EnglishStop, SaysItsFaultInEnglish) {
    // Each stop records its fault where it is found, and the console says
    // it in English behind the program's name.
    const StopRow& c = GetParam();
    std::vector<uint8_t> stream;
    std::string reason;
    ASSERT_TRUE(image_stream_from_raw(source, &stream, &reason)) << reason;
    std::vector<uint8_t> stored = encode_data_stream(stream, 0x1234);
    if (c.stream == StopRow::Stream::kBadBlock) {
        stored[4 + 2 + get_u16(stored.data() + 4) + 1] ^= 1;  // the first block's CRC
    } else if (c.stream == StopRow::Stream::kCutInTheTables) {
        std::vector<uint8_t> cut(stream.begin(), stream.begin() + 1 + kDisketteHeaderSize + 1);
        stored = encode_data_stream(cut, 7);
    }
    std::vector<uint8_t> drive = target;
    if (c.other_target) {
        const Bpb other{512, 1, 1, 2, 16, 72, 0xF0, 1, 18, 2};
        drive = raw_image(0x90, 1);
        bpb_to_bytes(other, drive.data() + kBpbOffsetInBootSector);
    }
    std::string script("PROLOG hello\n\0", 14);
    ASSERT_TRUE(write_set_fixture("MKDISK", std::vector<uint8_t>(32, 'S'),
                                  std::vector<uint8_t>(script.begin(), script.end()), stored,
                                  c.two_files ? static_cast<uint32_t>(stored.size() / 2 + 1) : 0, 1700000000u,
                                  &set, &reason))
        << reason;
    if (c.two_files) std::remove(set.files.paths[1].c_str());
    if (c.damage_stub) {
        std::vector<uint8_t> bytes = read_bytes(set.program_path);
        bytes[10] ^= 1;
        ASSERT_TRUE(write_bytes(set.program_path, bytes));
    }
    dbl::set_env("LANG", "en_US.UTF-8");
    dbl::load_drive(0, drive);
    dbl::set_input("y\ny\n\ny\n");
    RunResult r = run_in_process({set.program_path, "a:"}, rs.get());
    EXPECT_EQ(r.exit_code, 1);
    const std::string line = c.line;
    ASSERT_GE(r.output.size(), line.size()) << r.output;
    EXPECT_EQ(r.output.substr(r.output.size() - line.size()), line) << r.output;
    EXPECT_TRUE(rs->fault.recorded);
    EXPECT_EQ(rs->fault.id, c.fault);
}

INSTANTIATE_TEST_SUITE_P(Stops, EnglishStop, ::testing::ValuesIn(kStopRows), RowName());

}  // namespace

namespace {

// The reasons on standard error speak the run's language too.  A stop of
// each kind in a Japanese run, whose lines are given here in UTF-8 (PATH
// standing for the set's file 1): on a UTF-8 terminal they go out so, on
// any other in CP932, the console's bytes.  The English lines of the same
// stops are pinned by the tests of each stop.
struct JapaneseStopRow {
    const char* name;
    enum class Change { kNone, kBadBlock, kFailWrites, kFailSecondTrack, kInterruptAtErase } change;
    const char* input;
    int exit_code;
    std::vector<std::string> lines;  // standard error, each line with its "MKDISK: "
};

const JapaneseStopRow kJapaneseStopRows[] = {
    {"set fault", JapaneseStopRow::Change::kBadBlock, "y\ny\n\ny\n", 1,
     {"MKDISK: PATH: オフセット 16435 の手前のブロック 1 の CRC-32 が合いません（記録値 0x01EF7CB6、計算値 "
      "0x01EF7DB6）"}},
    {"drive failure", JapaneseStopRow::Change::kFailWrites, "y\ny\n\ny\n", 1,
     {"MKDISK: ドライブ A: (in-memory diskette): write fault", "MKDISK: ドライブ A: (in-memory diskette): write fault",
      "MKDISK: ディスケットは未完成です。書き終えたトラックはありません。トラック 0.0 "
      "は一部だけ書き込まれているかもしれません"}},
    {"incomplete diskette", JapaneseStopRow::Change::kFailSecondTrack, "y\ny\n\ny\n", 1,
     {"MKDISK: ドライブ A: (in-memory diskette): write fault", "MKDISK: ドライブ A: (in-memory diskette): write fault",
      "MKDISK: ディスケットは未完成です。トラック 0.0 まで、1 / 2 トラックを書き込みました。トラック 1.0 "
      "は一部だけ書き込まれているかもしれません"}},
    {"interruption", JapaneseStopRow::Change::kInterruptAtErase, "y\ny\n\n", 130,
     {"", "MKDISK: シグナル SIGINT を受けたため処理を中断しました"}},
    {"no at a question", JapaneseStopRow::Change::kNone, "y\nn\n", 1,
     {"MKDISK: 回答により中止しました。ディスケットには何も書き込んでいません"}},
    {"end of input at a question", JapaneseStopRow::Change::kNone, "y\n", 1,
     {"MKDISK: 中止しました。質問に対して標準入力が終わったため N "
      "と見なしました。ディスケットには何も書き込んでいません"}},
};

struct JapaneseStop : EnglishSet, ::testing::WithParamInterface<JapaneseStopRow> {};

TEST_P(JapaneseStop, SaysWhyInJapaneseOnEitherTerminal) {
    const JapaneseStopRow& c = GetParam();
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "UTF-8 terminal" : "CP932 terminal");
        dbl::reset();
        remove_set_fixture(set);
        rs = std::make_unique<RunState>();
        std::vector<uint8_t> stream;
        std::string reason;
        ASSERT_TRUE(image_stream_from_raw(source, &stream, &reason)) << reason;
        std::vector<uint8_t> stored = encode_data_stream(stream, 0x1234);
        if (c.change == JapaneseStopRow::Change::kBadBlock) stored[4 + 2 + get_u16(stored.data() + 4) + 1] ^= 1;
        ASSERT_TRUE(write_set_fixture("MKDISK", std::vector<uint8_t>(32, 'S'), {}, stored, 0, 1700000000u, &set,
                                      &reason))
            << reason;
        dbl::set_utf8(utf8);
        dbl::set_env("DISKREGEN_LANG", "ja");
        dbl::load_drive(0, target);
        if (c.change == JapaneseStopRow::Change::kFailWrites) dbl::disk_faults().fail_writes = 2;
        if (c.change == JapaneseStopRow::Change::kFailSecondTrack)
            dbl::disk_faults().before_transfer = [](bool is_write, uint32_t start, uint16_t) {
                if (is_write && start == 18) dbl::disk_faults().fail_writes = 2;
            };
        if (c.change == JapaneseStopRow::Change::kInterruptAtErase)
            dbl::on_read([](int index, const std::string&) {
                if (index == 3) dbl::interrupt(SIGINT);
            });
        dbl::set_input(c.input);
        RunResult r = run_in_process({set.program_path, "a:"}, rs.get());
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_EQ(rs->language, kLanguageJapanese);
        std::string expected;
        for (const std::string& line : c.lines) expected += line + "\n";
        replace_all(expected, "PATH", set.program_path);
        EXPECT_EQ(dbl::errors(), utf8 ? expected : cp932_of(expected)) << utf8_of(dbl::errors());
    }
}

INSTANTIATE_TEST_SUITE_P(Stops, JapaneseStop, ::testing::ValuesIn(kJapaneseStopRows), RowName());

// Every entry of the catalogue, in both languages: a text, in the code
// page of its language (the Japanese one CP932 throughout), that takes
// each of its values where it names it and nothing else.
TEST(Catalogue, EveryEntryHasBothLanguagesAndFillsItsValues) {
    for (int id = 0; id < MSG_COUNT; ++id) {
        for (Language language : {kLanguageJapanese, kLanguageEnglish}) {
            const char* text = catalogue_text(language, static_cast<MessageId>(id));
            SCOPED_TRACE(std::string(language == kLanguageEnglish ? "en " : "ja ") + std::to_string(id) + ": " +
                         utf8_of(text));
            ASSERT_NE(text, nullptr);
            EXPECT_GT(strlen(text), 0u);
            EXPECT_EQ(utf8_of(text).find("\xEF\xBF\xBD"), std::string::npos);  // no byte that is no CP932
            // The values it names, each filled with a text of its own.
            std::vector<int> taken;
            for (const Conversion& c : conversions_of(text)) taken.push_back(c.value);
            std::vector<std::string> texts;
            std::vector<MessageValue> values;
            for (int v = 1; v <= 9; ++v) texts.push_back("<" + std::to_string(v) + ">");
            for (const std::string& t : texts) values.push_back({MessageValue::Kind::kHostText, t.c_str(), MSG_COUNT, 0});
            char out[8192];
            compose_values(out, sizeof out, static_cast<MessageId>(id), values.data(), 9,
                           TextForm{language, true});
            const std::string composed = out;
            for (int v = 1; v <= 9; ++v) {
                size_t times = 0;
                for (size_t at = 0; (at = composed.find(texts[v - 1], at)) != std::string::npos; ++at) ++times;
                EXPECT_EQ(times, static_cast<size_t>(std::count(taken.begin(), taken.end(), v))) << composed;
            }
            // Nothing of a conversion is left behind ("%%" gives one "%").
            EXPECT_EQ(composed.find("%s"), std::string::npos) << composed;
        }
    }
}

// A reason is composed where it is shown: a value of the host's in the
// text's own encoding, a reason within it in the same language, the
// values in the order the Japanese text names them, and a value's control
// bytes escaped.
TEST(Catalogue, ComposesAReasonInTheLanguageAndFormItIsShownIn) {
    const Reason host = reason_of(MSG_BECAUSE, {MSG_WHAT_READ, errno_reason(ENOSPC)});
    const Reason r = reason_of(MSG_CAUSE_CANNOT_READ_AT, {12u, 0x400u, host});
    EXPECT_EQ(reason_text(r), "cannot read 12 bytes at offset 1024: read: No space left on device");
    EXPECT_EQ(reason_text(r, TextForm{kLanguageJapanese, true}),
              "オフセット 1024 からの 12 バイトを読めません: 読み込みに失敗しました: デバイスに空き領域がありません");
    EXPECT_EQ(reason_text(r, TextForm{kLanguageJapanese, false}),
              cp932_of("オフセット 1024 からの 12 バイトを読めません: 読み込みに失敗しました: デバイスに空き領域がありません"));
    // A path of the host's: in CP932 beside a Japanese text that stays
    // CP932, as it is beside English; its escape never reaches a terminal.
    const Reason path = reason_of(MSG_DP_NO_FOLDER, {"/tmp/テスト\x1b[2J"});
    EXPECT_EQ(reason_text(path), "the folder /tmp/テスト\\x1B[2J does not exist");
    EXPECT_EQ(reason_text(path, TextForm{kLanguageJapanese, false}),
              cp932_of("フォルダー /tmp/テスト\\x1B[2J がありません"));
    EXPECT_EQ(reason_text(path, TextForm{kLanguageJapanese, false, true}),
              cp932_of("フォルダー /tmp/テスト\x1b[2J がありません"));
    // The marks that reorder a line and the C1 controls of a host's path
    // are escaped where the path stays UTF-8, and shown as CP932 lacks them
    // where it is converted.
    const Reason marks = reason_of(MSG_DP_NO_FOLDER, {"/tmp/E\u202eTAD.X\u009b2J"});
    EXPECT_EQ(reason_text(marks), "the folder /tmp/E\\u202ETAD.X\\x9B2J does not exist");
    EXPECT_EQ(reason_text(marks, TextForm{kLanguageJapanese, true}), "フォルダー /tmp/E\\u202ETAD.X\\x9B2J がありません");
    EXPECT_EQ(reason_text(marks, TextForm{kLanguageJapanese, false}), cp932_of("フォルダー /tmp/E?TAD.X?2J がありません"));
    // No reason, nothing composed.
    EXPECT_EQ(reason_text(Reason{}), "");
}

}  // namespace
