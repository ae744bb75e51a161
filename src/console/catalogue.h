// The message catalogue: its two tables, the texts of the console that
// stand outside it, and the composing of a message from its template.
// Never prompts, never ends the run.
#pragma once

#include <cstddef>

#include "diskregen/reason.h"
#include "diskregen/run_state.h"

// Sets rs.language and every entry of rs.catalogue to its text in that
// language (Japanese: the Shift-JIS bytes).  First step of a run.
void fill_message_catalogue(RunState& rs, Language language = kLanguageJapanese);

// The catalogue text of id in the run's language.
inline const char* msg(const RunState& rs, MessageId id) { return rs.catalogue[id]; }

// Composes tmpl into dst (cap bytes, always NUL-terminated, cut when full):
// each conversion ("%s", "%.0f", any "%" up to its letter) takes the next of
// a1, a2 as text, or with a number ("%2$s") that one; an absent argument
// gives the empty text, an argument's control bytes are escaped
// (copy_escaped: a path's escape or line feed is shown as \x1B or \x0A).
// Nothing else of tmpl or of the arguments is interpreted.  Returns the
// length composed.
size_t compose_message(char* dst, size_t cap, const char* tmpl,
                       const char* a1 = nullptr, const char* a2 = nullptr);

// compose_message with one argument that is a text of the host (a name, a
// path, an argument of the command line), put in as the console shows it:
// in CP932 (host_text_to_cp932), like the catalogue's own texts.
size_t compose_with_host_text(char* dst, size_t cap, const char* tmpl, const char* host_text);

// How a composed text goes out: in language, and in UTF-8 (a UTF-8
// terminal; Japanese texts converted from CP932) or not (the catalogue's
// bytes as they are: Japanese in CP932, the host's texts converted to
// CP932 with them, as the console shows them; English as it is).
struct TextForm {
    Language language;
    bool utf8;
    bool keep_controls = false;  // values go in with their control bytes, for a caller that escapes
                                 // the whole text as it shows it (diskpack's escape_name)
};

// The form of the run's console and standard error.
inline TextForm run_text_form(const RunState& rs) { return TextForm{rs.language, rs.console_utf8}; }

// The form of the trace log, a CP932 file, in the run's language.
inline TextForm log_text_form(const RunState& rs) { return TextForm{rs.language, false}; }

// One value of a composition.
struct MessageValue {
    enum class Kind : uint8_t {
        kHostText,  // a text of the host's, UTF-8: put in as form says
        kShown,     // a text already in the form of the composition (composed before)
        kEntry,     // the text of entry, composed with the takes values after it
    };
    Kind kind;
    const char* text;
    MessageId entry;
    uint8_t takes;
};

// Composes entry id in form into dst (cap bytes, always NUL-terminated, cut
// when full, never inside a character or an escape) with values: as
// compose_message does, its conversions take the values in order or by
// number, an entry among them taking the values after it as its own.
// Returns the length composed.
size_t compose_values(char* dst, size_t cap, MessageId id, const MessageValue* values, int count, TextForm form);

// Composes reason (diskregen/reason.h) in form into dst, as
// compose_values does; the empty text when it holds no reason.
size_t compose_reason(char* dst, size_t cap, const Reason& reason, TextForm form);

// reason as one value of another composition: its entry and the values
// within it, into out (room for kReasonValues + 1); returns their count, 0
// for no reason (which stands for no value).
int reason_as_values(const Reason& reason, MessageValue* out);

// The text of entry id in form, without its conversions filled: the
// catalogue's bytes, or their UTF-8 (Japanese with form.utf8), into dst.
size_t entry_in_form(char* dst, size_t cap, MessageId id, TextForm form);

// The Japanese (Shift-JIS) forms.
extern const char kUsageTargetLine[];  // "give a: or b: as the target"
extern const char kUsageModuleLine[];  // "for a module, give a:, b: or a directory"
extern const char kDriveLabelA[];      // full-width A (0x82 0x60)
extern const char kDriveLabelB[];      // full-width B (0x82 0x61)

// The catalogue text of id in language, whatever the run's language is.
const char* catalogue_text(Language language, MessageId id);

// The two usage lines after "Syntax:" and the program's line, in the run's
// language.
const char* usage_target_line(const RunState& rs);
const char* usage_module_line(const RunState& rs);

// The parts of --help behind the usage line of the target, in the order
// shown; of the drives and of the ends, the one that the host's
// conventions name (host_conventions).
enum class HelpPart {
    kOptions,            // %s = program name
    kDrivesOfDevices,    // the drive variables: image files or block devices; %s, %s = the default paths
    kDrivesOfLetters,    // the drive variables: image files or drives (E:, \\.\E:); %s, %s = the default paths
    kSourceAndLanguage,  // DISKREGEN_SOURCE_DRIVE, DISKREGEN_LANG, exit codes 0 and 1
    kEndBySignals,       // exit code 128 + n, signal n
    kEndByConsole,       // exit codes 130 (Ctrl-C, Ctrl-Break) and 129 (the console window closed)
};

// The text of a part of --help in the run's language.
const char* help_part(const RunState& rs, HelpPart part);

// The label of drive 0 (A) or 1 (B) in the diskette prompt, in the run's
// language: the full-width letter in Japanese, the plain one in English.
const char* drive_label(const RunState& rs, int drive);
