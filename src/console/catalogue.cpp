// The message catalogue: every message of the program's own, in Japanese as
// the Shift-JIS (code page 932) bytes that the console and the trace log
// carry (each shows its text in UTF-8 above it), and in English.  An English
// text has the same conversions in the same order and ends the same way as
// its Japanese text: a question in "(Y/N)", a progress or waiting line in
// "\r" only.
#include "console/catalogue.h"

#include <cstring>

#include "console/catalogue_table.h"
#include "console/cp932.h"
#include "console/escape.h"
#include "diskregen/text.h"

namespace {

using catalogue_table::kEnglish;
using catalogue_table::kJapanese;

// Every entry of both tables is set.
constexpr bool all_set(const char* const* table) {
    // Runs at build time. The rest of the code hands table entries straight to strlen and
    // put_template without a null test, so a missing text has to stop the build here.
    for (int i = 0; i < MSG_COUNT; ++i)
        if (table[i] == nullptr) return false;
    return true;
}
static_assert(all_set(kJapanese) && all_set(kEnglish), "a catalogue entry has no text");

// The lines of --help after the usage lines, in parts: only what works (no
// directory as the target), the variables that name the drives, and the
// exit codes, the drives and the ends told as the host has them.  Each
// line within 79 columns.
// Options: オプション:
const char kHelpOptionsJapanese[] =
    "\x83I\x83v\x83V\x83\x87\x83\x93:\n"
    "   /n         \x8F\x91\x82\xAB\x8D\x9E\x82\xF1\x82\xBE\x83g\x83\x89\x83""b\x83N\x82\xF0\x93\xC7\x82\xDD\x95\xD4\x82\xB5\x82\xC4\x8Am\x82\xA9\x82\xDF\x82\xC8\x82\xA2\n"
    "   /debug     \x8BL\x98^\x83t\x83@\x83""C\x83\x8B %s.LOG \x82\xF0\x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xCC\x83""f\x83""B\x83\x8C\x83N\x83g\x83\x8A\x81[\x82\xC9\x92\xC7\x8BL\x82\xB7\x82\xE9\n"
    "   --help     \x82\xB1\x82\xCC\x90\xE0\x96\xBE\x82\xF0\x95\\\x8E\xA6\x82\xB5\x82\xC4\x8FI\x97\xB9\x82\xB7\x82\xE9\n"
    "   --version  \x83o\x81[\x83W\x83\x87\x83\x93\x82\xF0\x95\\\x8E\xA6\x82\xB5\x82\xC4\x8FI\x97\xB9\x82\xB7\x82\xE9\n";
// The one %s takes the program name, as in the Japanese text; the caller fills it after help_part
// has picked the language.
const char kHelpOptionsEnglish[] =
    "Options:\n"
    "   /n         do not read the written tracks back to check them\n"
    "   /debug     append a trace log %s.LOG to the program's directory\n"
    "   --help     show this help and exit\n"
    "   --version  show the version and exit\n";

// DrivesOfDevices: 環境変数:
const char kHelpDrivesOfDevicesJapanese[] =
    "\x8A\xC2\x8B\xAB\x95\xCF\x90\x94:\n"
    "   DISKREGEN_DRIVE_A\x81""ADISKREGEN_DRIVE_B\n"
    "              \x83h\x83\x89\x83""C\x83u A:\x81""AB: \x82\xCC\x83""f\x83""B\x83X\x83P\x83""b\x83g\x81""E\x83""C\x83\x81\x81[\x83W\x81""E\x83t\x83@\x83""C\x83\x8B\x82\xA9\n"
    "              \x83u\x83\x8D\x83""b\x83N\x81""E\x83""f\x83o\x83""C\x83X\x81i\x8F\xC8\x97\xAA\x8E\x9E\x82\xCD %s\x81""A%s\x81j\n";
// The two %s take the default paths in order, drive A: first. Swapping them in one language would
// swap the paths shown, since the caller passes the same arguments for both.
const char kHelpDrivesOfDevicesEnglish[] =
    "Environment:\n"
    "   DISKREGEN_DRIVE_A, DISKREGEN_DRIVE_B\n"
    "              the diskette image file or block device of drive A: or B:\n"
    "              (unset: %s and %s)\n";

// DrivesOfLetters: 環境変数:
const char kHelpDrivesOfLettersJapanese[] =
    "\x8A\xC2\x8B\xAB\x95\xCF\x90\x94:\n"
    "   DISKREGEN_DRIVE_A\x81""ADISKREGEN_DRIVE_B\n"
    "              \x83h\x83\x89\x83""C\x83u A:\x81""AB: \x82\xCC\x83""f\x83""B\x83X\x83P\x83""b\x83g\x81""E\x83""C\x83\x81\x81[\x83W\x81""E\x83t\x83@\x83""C\x83\x8B\x82\xA9\x83h\x83\x89\x83""C\x83u\n"
    "              \x81iE: \x82\xCC\x82\xE6\x82\xA4\x82\xC8\x83h\x83\x89\x83""C\x83u\x95\xB6\x8E\x9A\x82\xA9 \\\\.\\E: \x82\xCC\x82\xE6\x82\xA4\x82\xC8\x83""f\x83o\x83""C\x83X\x81""B\x8F\xC8\x97\xAA\x8E\x9E\x82\xCD\n"
    "              \x82\xB1\x82\xCC\x83}\x83V\x83\x93\x82\xCC\x83h\x83\x89\x83""C\x83u %s\x81""A%s\x81j\n";
// Each backslash is doubled for the compiler, so the source \\\\.\\E: is shown as \\.\E:.
// Composing interprets nothing but the % conversions, so the backslashes need no further care.
const char kHelpDrivesOfLettersEnglish[] =
    "Environment:\n"
    "   DISKREGEN_DRIVE_A, DISKREGEN_DRIVE_B\n"
    "              the diskette image file or drive of drive A: or B: (a drive\n"
    "              letter such as E:, or a device such as \\\\.\\E:; unset: the\n"
    "              machine's own drives %s and %s)\n";

// SourceAndLanguage:    DISKREGEN_SOURCE_DRIVE
const char kHelpSourceAndLanguageJapanese[] =
    "   DISKREGEN_SOURCE_DRIVE\n"
    "              \x83v\x83\x8D\x83O\x83\x89\x83\x80\x82\xF0\x8BN\x93\xAE\x82\xB5\x82\xBD\x83h\x83\x89\x83""C\x83u\x81""BA \x82\xA9 B \x82\xC8\x82\xE7\x8D\xEC\x90\xAC\x97p\x83""f\x83""B\x83X\x83P\x83""b\x83g\n"
    "              \x82\xC6\x82\xBB\x82\xCC\x83h\x83\x89\x83""C\x83u\x82\xF0\x8B\xA4\x97p\x82\xB7\x82\xE9\x81i\x8F\xC8\x97\xAA\x8E\x9E\x82\xCD C:\x81""A\x8C\xC5\x92\xE8\x83""f\x83""B\x83X\x83N\x81j\n"
    "   DISKREGEN_LANG\n"
    "              \x83\x81\x83""b\x83Z\x81[\x83W\x82\xCC\x8C\xBE\x8C\xEA\x81""Fen \x82\xDC\x82\xBD\x82\xCD ja\n"
    "\x8FI\x97\xB9\x83R\x81[\x83h:\n"
    "   0          \x83""f\x83""B\x83X\x83P\x83""b\x83g\x82\xCC\x8D\xEC\x90\xAC\x82\xAA\x8FI\x97\xB9\x82\xB5\x82\xBD\n"
    "   1          \x82\xBB\x82\xEA\x88\xC8\x8AO\x82\xCC\x8FI\x97\xB9\x81i\x8Eg\x82\xA2\x95\xFB\x82\xCC\x8C\xEB\x82\xE8\x81""A\x83""f\x81[\x83^\x81""E\x83Z\x83""b\x83g\x82\xCC\x94j\x91\xB9\x81""A\n"
    "              \x83""f\x83""B\x83X\x83P\x83""b\x83g\x82\xCC\x8C\xEB\x82\xE8\x82\xE2\x93\xFC\x8Fo\x97\xCD\x83G\x83\x89\x81[\x81""AN \x82\xCC\x89\xF1\x93\x9A\x81j\n";
// Holds no conversion in either language. A literal percent sign added here would have to be
// written %% if the text goes through compose_message.
const char kHelpSourceAndLanguageEnglish[] =
    "   DISKREGEN_SOURCE_DRIVE\n"
    "              the drive the program was started from: A or B when the\n"
    "              target diskette goes into that drive too (unset: C:)\n"
    "   DISKREGEN_LANG\n"
    "              the language of the messages: en or ja\n"
    "Exit codes:\n"
    "   0          the diskette was created\n"
    "   1          any other end: a usage error, a damaged set, a wrong or\n"
    "              unreadable diskette, an answer No\n";

// EndBySignals:    128+n      シグナル n（SIGINT、SIGTERM、SIGHUP）による中断
const char kHelpEndBySignalsJapanese[] =
    "   128+n      \x83V\x83O\x83i\x83\x8B n\x81iSIGINT\x81""ASIGTERM\x81""ASIGHUP\x81j\x82\xC9\x82\xE6\x82\xE9\x92\x86\x92""f\n";
// With the usual signal numbers this gives 130 for SIGINT (128 + 2), 143 for SIGTERM (128 + 15)
// and 129 for SIGHUP (128 + 1).
const char kHelpEndBySignalsEnglish[] =
    "   128+n      ended by signal n (SIGINT, SIGTERM, SIGHUP)\n";

// EndByConsole:    130        Ctrl-C または Ctrl-Break による中断
const char kHelpEndByConsoleJapanese[] =
    "   130        Ctrl-C \x82\xDC\x82\xBD\x82\xCD Ctrl-Break \x82\xC9\x82\xE6\x82\xE9\x92\x86\x92""f\n"
    "   129        \x83R\x83\x93\x83\\\x81[\x83\x8B\x81""E\x83""E\x83""B\x83\x93\x83h\x83""E\x82\xF0\x95\xC2\x82\xB6\x82\xBD\x82\xB1\x82\xC6\x82\xC9\x82\xE6\x82\xE9\x92\x86\x92""f\n";
// The two codes are the same numbers that SIGINT and SIGHUP give in the 128+n scheme, so a calling
// script can test for them alike on either kind of host.
const char kHelpEndByConsoleEnglish[] =
    "   130        ended by Ctrl-C or Ctrl-Break\n"
    "   129        ended by closing the console window\n";

// Indexed by the HelpPart value, then by language: 0 Japanese, 1 English. The rows must stay in
// the order of the enumerators, because help_part casts the part to a row number and a misplaced
// row would show another part's text.
constexpr const char* kHelpParts[][2] = {
    {kHelpOptionsJapanese, kHelpOptionsEnglish},
    {kHelpDrivesOfDevicesJapanese, kHelpDrivesOfDevicesEnglish},
    {kHelpDrivesOfLettersJapanese, kHelpDrivesOfLettersEnglish},
    {kHelpSourceAndLanguageJapanese, kHelpSourceAndLanguageEnglish},
    {kHelpEndBySignalsJapanese, kHelpEndBySignalsEnglish},
    {kHelpEndByConsoleJapanese, kHelpEndByConsoleEnglish},
};

const char kUsageTargetLineEnglish[] = "For target, give a: or b:.\n";
const char kUsageModuleLineEnglish[] = "To regenerate a module, give a:, b: or a directory.\n";

}  // namespace

// targetには、a: または b: を指定してください。\n
const char kUsageTargetLine[] = "target\x82\xC9\x82\xCD\x81""Aa: \x82\xDC\x82\xBD\x82\xCD"" b: \x82\xF0\x8E""w\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81""B\n";
// モジュールの再生の場合は、a:, b: またはディレクトリーを指定してください。\n
const char kUsageModuleLine[] = "\x83\x82\x83""W\x83\x85\x81""[\x83\x8B\x82\xCC\x8D\xC4\x90\xB6\x82\xCC\x8F\xEA\x8D\x87\x82\xCD\x81""Aa:, b: \x82\xDC\x82\xBD\x82\xCD\x83""f\x83""B\x83\x8C\x83""N\x83""g\x83\x8A\x81""[\x82\xF0\x8E""w\x92\xE8\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81""B\n";
// Ａ and Ｂ: the drive labels of the diskette prompt.
const char kDriveLabelA[] = "\x82""`";
// The literal is split because a hex escape takes in every hex digit after it: unsplit, the letter
// a would become part of the escape instead of the second byte 0x61.
const char kDriveLabelB[] = "\x82""a";

// A language other than English gets the Japanese table. id is used as an index unchecked and must
// be below MSG_COUNT, the value that MessageValue and Reason use to mark "no entry". The text is
// static, so callers neither free nor change it.
const char* catalogue_text(Language language, MessageId id) {
    return (language == kLanguageEnglish ? kEnglish : kJapanese)[id];
}

// Stores pointers to the static texts, not copies. From here on msg(rs, id) and
// catalogue_text(rs.language, id) give the same text; changing rs.language alone would leave
// rs.catalogue in the old language while the usage lines and labels switched.
void fill_message_catalogue(RunState& rs, Language language) {
    rs.language = language;
    for (int id = 0; id < MSG_COUNT; ++id) rs.catalogue[id] = catalogue_text(language, static_cast<MessageId>(id));
}

const char* usage_target_line(const RunState& rs) {
    return rs.language == kLanguageEnglish ? kUsageTargetLineEnglish : kUsageTargetLine;
}

const char* usage_module_line(const RunState& rs) {
    return rs.language == kLanguageEnglish ? kUsageModuleLineEnglish : kUsageModuleLine;
}

// Returns the template with its %s still in place for kOptions and the two drive parts; the caller
// composes it with the name or paths.
const char* help_part(const RunState& rs, HelpPart part) {
    return kHelpParts[static_cast<int>(part)][rs.language == kLanguageEnglish ? 1 : 0];
}

// Any drive other than 0 gets the label of B.
const char* drive_label(const RunState& rs, int drive) {
    if (rs.language == kLanguageEnglish) return drive == 0 ? "A" : "B";
    return drive == 0 ? kDriveLabelA : kDriveLabelB;
}

namespace {

// One composition under way: the values, and the room left in dst.
struct Composition {
    // The caller's buffer; the appending functions write at dst + out, over the NUL left by the
    // one before.
    char* dst;
    // Size of dst with the NUL counted in, so at most cap - 1 bytes of text fit.
    size_t cap;
    // Length of the text so far without its NUL. Every append has to leave it at cap - 1 or less,
    // or the closing dst[out] = NUL would fall outside the buffer.
    size_t out;
    TextForm form;
    // Flat list, borrowed from the caller: an entry is followed directly by the values it takes,
    // and those may be entries in turn.
    const MessageValue* values;
    int count;
};

// Only the Japanese table is in CP932; English text goes out byte for byte in either form.
bool converts_to_utf8(TextForm form) { return form.utf8 && form.language == kLanguageJapanese; }

// Appends n bytes of template text: as they are, or their UTF-8.
void put_literal(Composition& c, const char* text, size_t n, bool to_utf8) {
    // With one byte left there is room for the NUL alone, which is already there.
    if (n == 0 || c.out + 1 >= c.cap) return;
    if (to_utf8) {
        // The conversion is given the room left including the NUL, stops before a character that
        // does not fit whole, and returns the length without the NUL.
        c.out += cp932_to_utf8(text, n, c.dst + c.out, c.cap - c.out);
        return;
    }
    // Never cut between the two bytes of a CP932 character.
    size_t take = 0;
    while (take < n) {
        // A lead byte is taken together with the byte after it; a lead byte that ends the piece
        // counts as one. Example: for 82 A0 with two bytes of room left, 2 + 1 for the NUL exceeds
        // 2, so neither byte is taken; with three bytes left both are.
        const size_t step = cp932_is_lead_byte(static_cast<unsigned char>(text[take])) && take + 1 < n ? 2 : 1;
        if (c.out + take + step + 1 > c.cap) break;
        take += step;
    }
    memcpy(c.dst + c.out, text, take);
    c.out += take;
    c.dst[c.out] = '\0';
}

// Appends a value's text with its control bytes escaped (unless the form
// keeps them).
void put_escaped(Composition& c, const char* text) {
    if (c.out + 1 >= c.cap) return;
    if (!c.form.keep_controls) {
        c.out += copy_escaped(c.dst + c.out, c.cap - c.out, text);
        return;
    }
    // The length is measured afterwards because the copy may have been cut.
    copy_text(c.dst + c.out, c.cap - c.out, text);
    c.out += strlen(c.dst + c.out);
}

// Appends a text of the host's escaped as such (escape_host_text) unless
// the form keeps its controls: beside C0 and DEL, the C1 controls and the
// marks that would reorder the line around them.
void put_host_escaped(Composition& c, const char* text) {
    if (c.form.keep_controls) {
        put_escaped(c, text);
        return;
    }
    if (c.out + 1 >= c.cap) return;
    const char* t = text != nullptr ? text : "";
    c.out += escape_host_text(c.dst + c.out, c.cap - c.out, t, strlen(t));
}

// The index after value i and the values it takes.
int value_end(const Composition& c, int i) {
    // pending is the number of values still to be passed: one at first, plus the takes of each
    // entry met. Example: for an entry taking 2, an entry taking 1 and three texts, pending goes
    // 1, 2, 2, 1, 0 and the result from index 0 is 4, the last text. The result stops at count if
    // an entry claims more values than there are.
    int pending = 1;
    while (pending > 0 && i < c.count) {
        --pending;
        if (c.values[i].kind == MessageValue::Kind::kEntry) pending += c.values[i].takes;
        ++i;
    }
    return i;
}

// Declared ahead because put_value and put_template call each other: an entry among the values is
// itself a template. The nesting ends because each level starts at a higher index of the same
// list.
void put_template(Composition& c, const char* tmpl, bool to_utf8, int first, int own);

void put_value(Composition& c, int i) {
    const MessageValue& v = c.values[i];
    switch (v.kind) {
        case MessageValue::Kind::kShown:
            put_escaped(c, v.text);
            break;
        case MessageValue::Kind::kHostText:
            // CP932 output is the one case where a host text must change its encoding. It is
            // converted first and escaped second, so the escaping sees the bytes that go out. The
            // local buffer cuts the text at kPathMax - 1 bytes.
            if (c.form.language == kLanguageJapanese && !c.form.utf8) {
                char shown[kPathMax];
                host_text_to_cp932(v.text != nullptr ? v.text : "", shown, sizeof shown);
                put_escaped(c, shown);
            } else {
                put_host_escaped(c, v.text);
            }
            break;
        case MessageValue::Kind::kEntry:
            // The entry's own values begin right behind it, so its %s are filled from there and
            // not from the values of the template around it.
            put_template(c, catalogue_text(c.form.language, v.entry), converts_to_utf8(c.form), i + 1, v.takes);
            break;
    }
}

// Appends tmpl with its conversions filled from its own values: the own
// values that begin at index first.
void put_template(Composition& c, const char* tmpl, bool to_utf8, int first, int own) {
    int next = 1;  // the value an unnumbered conversion takes
    const char* piece = tmpl;
    // Looking for the percent sign byte by byte is sound in CP932 too: second bytes start at 0x40,
    // above 0x25, so a match is never half of a character.
    for (const char* p = tmpl; *p != '\0'; ++p) {
        if (*p != '%') continue;
        put_literal(c, piece, static_cast<size_t>(p - piece), to_utf8);
        if (p[1] == '%') {
            put_literal(c, "%", 1, false);
            // Leaves p on the second percent sign, which the loop then steps over, and starts the
            // next piece behind it: "5%% left" gives "5% left".
            piece = ++p + 1;
            continue;
        }
        int number = 0;
        // q ends up on the last character of the conversion, or on the NUL when the template stops
        // inside it; number stays 0 for a conversion without "n$".
        const char* q = template_conversion(p, &number);
        const int wanted = number != 0 ? number : next;
        // Counts numbered conversions as well, so next is the place of the conversion in the
        // template: in "%2$s %s" the second one takes value 2.
        ++next;
        // A conversion beyond the template's own values gives the empty text. Without this test a
        // nested entry would take values that belong to the template around it.
        if (wanted <= own) {
            int i = first;
            // Walks from value to value, passing an entry with all it takes in one step. Example:
            // with an entry taking one text at index 0 and another text at index 2, "%2$s" goes
            // from 0 to 2.
            for (int k = 1; k < wanted && i < c.count; ++k) i = value_end(c, i);
            if (i < c.count) put_value(c, i);
        }
        // The template ended inside a conversion; going on would let the loop step past the NUL.
        if (*q == '\0') return;
        p = q;
        piece = q + 1;
    }
    // The text behind the last conversion, or the whole template when it has none.
    put_literal(c, piece, strlen(piece), to_utf8);
}

}  // namespace

size_t compose_values(char* dst, size_t cap, MessageId id, const MessageValue* values, int count, TextForm form) {
    if (cap == 0) return 0;
    dst[0] = '\0';
    Composition c{dst, cap, 0, form, values, count};
    int own = 0;
    // Counts the values of the outermost template only; those taken by entries are passed over.
    // With count 0 the values pointer is not read, so it may be null.
    for (int i = 0; i < count; i = value_end(c, i)) ++own;
    put_template(c, catalogue_text(form.language, id), converts_to_utf8(form), 0, own);
    dst[c.out] = '\0';
    return c.out;
}

// The result points into reason.texts and copies no text, so reason must outlive the use of out.
// Example: a reason holding an entry that takes 1, its text and one more text fills out[0] with
// takes 2 and returns 4.
int reason_as_values(const Reason& reason, MessageValue* out) {
    if (!reason_given(reason)) return 0;
    uint8_t own = 0;
    for (int i = 0; i < reason.count; i = reason_value_end(reason, i)) ++own;
    out[0] = MessageValue{MessageValue::Kind::kEntry, nullptr, reason.id, own};
    for (int i = 0; i < reason.count; ++i) {
        // An entry field of MSG_COUNT marks a host text, whose v.text is its offset in
        // reason.texts; any other value names a catalogue entry.
        const ReasonValue& v = reason.values[i];
        out[i + 1] = v.entry != MSG_COUNT
                         ? MessageValue{MessageValue::Kind::kEntry, nullptr, static_cast<MessageId>(v.entry), v.takes}
                         : MessageValue{MessageValue::Kind::kHostText, reason.texts + v.text, MSG_COUNT, 0};
    }
    return reason.count + 1;
}

size_t compose_reason(char* dst, size_t cap, const Reason& reason, TextForm form) {
    if (cap == 0) return 0;
    dst[0] = '\0';
    MessageValue values[kReasonValues + 1];
    const int count = reason_as_values(reason, values);
    if (count == 0) return 0;
    // The leading entry is dropped because reason.id is itself the template here; what follows it
    // are that template's values.
    return compose_values(dst, cap, reason.id, values + 1, count - 1, form);
}

size_t entry_in_form(char* dst, size_t cap, MessageId id, TextForm form) {
    if (cap == 0) return 0;
    const char* text = catalogue_text(form.language, id);
    // The %s and other conversions are ASCII and come through unchanged, so the result can still
    // serve as a template.
    if (converts_to_utf8(form)) return cp932_to_utf8(text, strlen(text), dst, cap);
    copy_text(dst, cap, text);
    return strlen(dst);
}

size_t compose_message(char* dst, size_t cap, const char* tmpl, const char* a1, const char* a2) {
    if (cap == 0) return 0;
    dst[0] = '\0';
    // Both arguments count as given, an absent one as the empty text, so a third conversion also
    // comes out empty.
    const MessageValue values[2] = {{MessageValue::Kind::kShown, a1 != nullptr ? a1 : "", MSG_COUNT, 0},
                                    {MessageValue::Kind::kShown, a2 != nullptr ? a2 : "", MSG_COUNT, 0}};
    // The form is chosen for having no conversion: tmpl and the arguments keep their bytes,
    // whatever language they are in. Nothing looks up the catalogue, since neither value is an
    // entry.
    Composition c{dst, cap, 0, TextForm{kLanguageEnglish, false}, values, 2};
    put_template(c, tmpl, false, 0, 2);
    dst[c.out] = '\0';
    return c.out;
}

// Host text is cut at kPathMax - 1 bytes by the conversion; compose_message then escapes its
// control bytes, and a second conversion in tmpl gives the empty text.
size_t compose_with_host_text(char* dst, size_t cap, const char* tmpl, const char* host_text) {
    char shown[kPathMax];
    host_text_to_cp932(host_text != nullptr ? host_text : "", shown, sizeof shown);
    return compose_message(dst, cap, tmpl, shown);
}
