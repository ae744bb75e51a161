// diskpack verify: a diskette, or an image file, checked against a set
// without writing to it, read through the program's own drive host, and a
// report of which sectors differ or cannot be read and which files of the
// diskette they hit.
#include <cstdio>
#include <string>
#include <vector>

#include "diskette/image_stream.h"
#include "diskpack.h"
#include "diskregen/run_state.h"
#include "diskregen/text.h"
#include "formats.h"
#include "json.h"
#include "options.h"
#include "platform/platform.h"
#include "sector_names.h"
#include "test_hooks.h"
#include "tool_os.h"
#include "verify.h"
#include "words.h"

namespace {

// The exit codes told here are the ones command_verify returns, 130 being 128 plus 2, the number
// of SIGINT. A change to either has to be made in both.
const char kVerifyHelp[] =
    "Usage: diskpack verify [--json] PROGRAM TARGET\n"
    "\n"
    "Checks that TARGET holds the diskette of the set whose file 1 is\n"
    "PROGRAM, without writing to it: every sector is read and compared with\n"
    "the set's image, but for the volume ID (bytes 39 to 42 of the boot\n"
    "sector), which a run leaves as the diskette had it.  TARGET is a\n"
    "diskette image file or a drive (/dev/fd0, a USB floppy drive /dev/sdX;\n"
    "on Windows A: or \\\\.\\A:), read as diskregen reads it: a floppy drive\n"
    "is given the set's layout.  A target of another format is refused\n"
    "before anything past its boot sector is read.  A track that cannot be\n"
    "read whole is read again sector by sector, so that each sector that\n"
    "cannot be read is named.\n"
    "\n"
    "The report lists the sectors that differ and those that cannot be read\n"
    "(LBA and cylinder.head.sector) with what each holds on the diskette (the\n"
    "boot sector, a FAT, the root directory, a file), the files they hit,\n"
    "and ends in a one-line verdict.  On a terminal, standard error shows\n"
    "the tracks read; Ctrl-C ends the check with a report of what was\n"
    "checked so far.\n"
    "\n"
    "Exit codes: 0 every sector equal, 1 a sector differs or cannot be read,\n"
    "or the check failed (the reason on standard error), 2 usage error, 130\n"
    "ended by Ctrl-C.\n"
    "\n"
    "Options:\n"
    "  --json       the report as one JSON object (diskpack-verify.schema.json)\n"
    "  -h, --help   show this help\n";

// Too large for the stack; one target is checked per command.
RunState g_rs;

// How a check ended, for the verdict and the JSON's "result".
enum class Result { kEqual, kDiffers, kUnreadable, kInterrupted, kRefused, kFailed };

// kFailed leaves the switch for the last return, so every path gives a word. Scripts read these
// words as the JSON's "result".
const char* result_word(Result r) {
    switch (r) {
        case Result::kEqual: return "equal";
        case Result::kDiffers: return "differs";
        case Result::kUnreadable: return "unreadable";
        case Result::kInterrupted: return "interrupted";
        case Result::kRefused: return "refused";
        case Result::kFailed: break;
    }
    return "failed";
}

// Everything the report says.
struct Report {
    std::string set;
    std::string target;
    // Starts as kFailed because command_verify stops before run_check when the set cannot be read.
    // The report must then say failed with nobody having set it.
    Result result = Result::kFailed;
    SetProblem problem;    // of a refused or failed check, in English (the report's, the JSON's)
    std::string said;      // the same in the user's words, for standard error
    // Set only once read_set has succeeded. Until then set_format is all zeros, and print_json
    // writes null for it.
    bool have_set = false;
    Bpb set_format{};
    // May be true for a refused target too: its format was read and is worth reporting, though no
    // track was compared.
    bool have_target_format = false;
    Bpb target_format{};
    // Its sectors and reasons are both indexed by LBA. Every total in the report is the size of
    // sectors.
    TargetCheck check;
    CheckCounts counts;
    SectorNames names;     // the set's image walked
    // Each hit holds an index into names.volume.entries, so it means something only together with
    // names. Its counts are indexed by kind minus 1.
    std::vector<FileHit> hit;
    std::vector<std::string> notes;
};

// The kinds of the listed sectors: kDiffersKind, or an unreadable
// sector's (kUnreadableKind, or for runs, one per reason).
constexpr uint32_t kDiffersKind = 1;
// Kinds start at 1 because 0 marks a sector that is not listed. This has to stay the highest kind:
// run_kinds numbers further reasons upward from it.
constexpr uint32_t kUnreadableKind = 2;

// Gives one kind per sector, by LBA. Sectors that are equal and sectors never reached both get 0,
// so an interrupted check lists only what it found.
std::vector<uint32_t> hit_kinds(const TargetCheck& c) {
    std::vector<uint32_t> kinds(c.sectors.size(), 0);
    for (size_t i = 0; i < c.sectors.size(); ++i)
        kinds[i] = c.sectors[i] == SectorCheck::kDiffers ? kDiffersKind : c.sectors[i] == SectorCheck::kUnreadable ? kUnreadableKind : 0;
    return kinds;
}

// As hit_kinds, but unreadable sectors of different reasons apart, so that
// each line of the text names its reason.
std::vector<uint32_t> run_kinds(const TargetCheck& c, std::vector<std::string>* reasons) {
    // Reasons are numbered in the order they first turn up. If sector 10 fails for reason A, 11
    // for B and 12 for A again, reasons becomes {A, B} and the kinds are 2, 3 and 2.
    std::vector<uint32_t> kinds = hit_kinds(c);
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] != kUnreadableKind) continue;
        size_t k = 0;
        while (k < reasons->size() && (*reasons)[k] != c.reasons[i]) ++k;
        // k ran past the end, so this reason is new. Pushing it puts it at index k, which the next
        // line relies on.
        if (k == reasons->size()) reasons->push_back(c.reasons[i]);
        kinds[i] = kUnreadableKind + static_cast<uint32_t>(k);
    }
    return kinds;
}

// A drive's text names the target by its path first: within the report,
// which names the target once, the rest says it.
std::string reason_within(const Report& r, const std::string& text) {
    // The colon and the space belong to the prefix, so a longer path that merely begins like the
    // target is not cut. A text shorter than the prefix compares unequal and is returned whole.
    const std::string named = r.target + ": ";
    return text.compare(0, named.size(), named) == 0 ? text.substr(named.size()) : text;
}

std::string plural(uint32_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

// The one-line verdict, the text report's last line and the JSON's
// "verdict".
std::string verdict_text(const Report& r) {
    const CheckCounts& n = r.counts;
    const uint32_t total = static_cast<uint32_t>(r.check.sectors.size());
    // Used only when the set's volume was walked. Without that, an empty hit list means the files
    // are unknown, and "no file hit" would be a false statement.
    const std::string files = r.hit.empty() ? "; no file hit" : "; " + plural(static_cast<uint32_t>(r.hit.size()), "file", "files") + " hit";
    const std::string hit = r.names.walked ? files : "";
    switch (r.result) {
        case Result::kEqual:
            return "equal: all " + std::to_string(total) + " sectors hold the set's image (the volume ID aside)";
        // Sectors that cannot be read are added only when there are some. With 3 differing and 1
        // unreadable of 1440 and one file hit: "differs: 3 of 1440 sectors differ, 1 cannot be
        // read; 1 file hit".
        case Result::kDiffers:
            return "differs: " + std::to_string(n.differing()) + " of " + std::to_string(total) + " sectors " +
                   (n.differing() == 1 ? "differs" : "differ") +
                   (n.unreadable() != 0 ? ", " + std::to_string(n.unreadable()) + " cannot be read" : "") + hit;
        // "The others equal" holds because run_check picks this result only after ruling out
        // unchecked and differing sectors.
        case Result::kUnreadable:
            return "unreadable: " + std::to_string(n.unreadable()) + " of " + std::to_string(total) +
                   " sectors cannot be read, the others equal" + hit;
        // Checked sectors are the total less the unchecked ones. The files hit are left out of
        // this verdict; the report still lists those found so far.
        case Result::kInterrupted:
            return "interrupted after " + std::to_string(r.check.tracks_checked) + " of " +
                   std::to_string(r.check.track_count) + " tracks: " +
                   std::to_string(total - n.unchecked()) + " sectors checked, " + std::to_string(n.differing()) +
                   (n.differing() == 1 ? " differs, " : " differ, ") + std::to_string(n.unreadable()) +
                   " cannot be read";
        case Result::kRefused:
            return "refused: " + r.problem.text;
        case Result::kFailed:
            break;
    }
    return "failed: " + r.problem.text;
}

// "3 of 663 sectors differ, 1 cannot be read"
std::string hit_counts(const Report& r, const FileHit& h) {
    const FatEntry& e = r.names.volume.entries[h.entry];
    // The counts lie at kind minus 1: differing at 0, unreadable at 1. run_check has to fill them
    // from hit_kinds, whose kinds stop at 2.
    const uint32_t differing = h.counts[kDiffersKind - 1], unreadable = h.counts[kUnreadableKind - 1];
    const std::string total = std::to_string(e.sectors.size());
    std::string words;
    if (differing != 0) words = std::to_string(differing) + " of " + total + " sectors " + (differing == 1 ? "differs" : "differ");
    // The file's total is said once. After a differing count only ", 1 cannot be read" follows;
    // alone it reads "1 of 663 sectors cannot be read".
    if (unreadable != 0)
        words += (differing != 0 ? ", " + std::to_string(unreadable) : std::to_string(unreadable) + " of " + total + " sectors") +
                 " cannot be read";
    return words;
}

// The progress of the check on standard error, for a terminal alone.
bool g_progress = false;

// Holds no carriage return, since end_progress measures this text to know how many columns to
// blank.
std::string progress_text(uint32_t done, uint32_t total) {
    return "diskpack: verify: " + escape_name(say(MSG_DP_VERIFY_PROGRESS, {done, total}), tool_speech().utf8);
}

// The columns text takes on a terminal: in CP932 one a byte; in UTF-8 one
// for ASCII and two for any other character (the catalogue's Japanese is
// all full width).
size_t columns(const std::string& text, bool utf8) {
    // CP932 characters of two bytes are also two columns wide, so the byte count is the width.
    if (!utf8) return text.size();
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and add nothing; only its first byte counts.
    // A Japanese character of three bytes thus adds 2 + 0 + 0 columns, where counting bytes would
    // give 3.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) n += c < 0x80 ? 1 : 2;
    return n;
}

void show_progress(uint32_t done, uint32_t total) {
    // g_progress stays false until run_check finds standard error to be a terminal, so a log file
    // gets no progress lines.
    if (!g_progress) return;
    // Ends in a carriage return: the next line writes over it.
    tool_write(stderr, progress_text(done, total) + "\r");
    fflush(stderr);
}

// Called once after the last show_progress. The done count does not pass total, so the line for
// total of total has the most digits. The closing carriage return puts the cursor back at the left
// edge for whatever is printed next.
void end_progress(uint32_t total) {
    if (!g_progress) return;
    // Blanks over the longest progress line.
    tool_write(stderr, std::string(columns(progress_text(total, total), tool_speech().utf8), ' ') + "\r");
    fflush(stderr);
}

// Only for a check that ran: command_verify sends refused and failed ones to stop, so the counts,
// names and set format read here are filled.
void print_text(const Report& r) {
    const bool utf8 = tool_os_text_utf8();
    // Paths and names from the diskette may hold control characters. Escaping them, line feeds and
    // tabs included, keeps each item on its own line and keeps it from steering the terminal.
    auto shown = [utf8](const std::string& text) { return escape_name(text, utf8); };
    const CheckCounts& n = r.counts;
    const uint32_t total = static_cast<uint32_t>(r.check.sectors.size());
    tool_print(stdout, "set:      %s\n", shown(r.set).c_str());
    tool_print(stdout, "target:   %s\n", shown(r.target).c_str());
    tool_print(stdout, "format:   %s\n", format_in_words(r.set_format, utf8).c_str());
    tool_print(stdout, "checked:  %u of %u tracks, %u of %u sectors: %u equal, %u %s, %u cannot be read\n",
               r.check.tracks_checked, r.check.track_count, total - n.unchecked(), total, n.equal(), n.differing(),
               n.differing() == 1 ? "differs" : "differ", n.unreadable());
    std::vector<std::string> reasons;
    // Uses run_kinds, not hit_kinds, so that sectors unreadable for different reasons do not share
    // a line. The call also fills reasons, which the loop below looks up.
    const std::vector<SectorRun> runs = sector_runs(r.names, run_kinds(r.check, &reasons));
    if (!runs.empty()) tool_print(stdout, "differing and unreadable sectors (LBA, c.h.s):\n");
    for (const SectorRun& run : runs) {
        std::string holds = run.holds;
        if (run.kind >= kUnreadableKind) {
            // Turns the kind back into its index: kind 3 is reasons[3 - 2], the second reason
            // found.
            const std::string why = reason_within(r, reasons[run.kind - kUnreadableKind]);
            holds += holds.empty() ? why : " (" + why + ")";
        }
        tool_print(stdout, "  %-10s %-11s %-17s %s\n", run.kind == kDiffersKind ? "differs" : "unreadable",
                   lba_range_text(run.first, run.last).c_str(), chs_range_text(r.set_format, run.first, run.last).c_str(),
                   shown(holds).c_str());
    }
    if (runs.empty()) {
        // Nothing to name.
    } else if (!r.names.walked) {
        tool_print(stdout, "files:    not named: %s\n", shown(r.names.why_not).c_str());
    } else {
        // "none" is possible although sectors are listed, for example when only the boot sector
        // differs.
        tool_print(stdout, "files hit (FAT%d):%s\n", r.names.volume.fat_bits, r.hit.empty() ? " none" : "");
        for (const FileHit& h : r.hit)
            tool_print(stdout, "  %s (%s)\n", shown(entry_path(r.names.volume.entries[h.entry])).c_str(),
                       hit_counts(r, h).c_str());
    }
    for (const std::string& note : r.notes) tool_print(stdout, "note:     %s\n", shown(note).c_str());
    tool_print(stdout, "verdict:  %s\n", shown(verdict_text(r)).c_str());
}

void print_json(const Report& r) {
    // An interrupted check counts as checked: its tracks and sectors are reported as far as it
    // came, and its "problem" is null.
    const bool checked = r.result != Result::kRefused && r.result != Result::kFailed;
    std::string j = "{\n  \"schema\": 2,\n  \"set\": " + json_string(r.set) + ",\n  \"target\": " + json_string(r.target) +
                    ",\n  \"result\": \"" + result_word(r.result) + "\",\n  \"verdict\": " + json_string(verdict_text(r));
    j += ",\n  \"problem\": ";
    if (checked)
        j += "null";
    else
        j += json_problem(r.problem);
    // The two formats are tested apart because a refused target can have one too. They are worded
    // in UTF-8 whatever the terminal takes, as JSON needs.
    j += ",\n  \"format\": {\"set\": " + (r.have_set ? json_string(format_in_words(r.set_format, true)) : "null") +
         ", \"target\": " +
         (r.have_target_format ? json_string(format_in_words(r.target_format, true)) : std::string("null")) + "}";
    // Every key is still written when nothing was compared, with null or an empty list, so a
    // reader finds the same members in each report.
    if (!checked) {
        j += ",\n  \"tracks\": null,\n  \"sectors\": null,\n  \"bad_sectors\": [],\n  \"fat\": null";
    } else {
        const CheckCounts& n = r.counts;
        const uint32_t total = static_cast<uint32_t>(r.check.sectors.size());
        j += ",\n  \"tracks\": {\"total\": " + json_number(r.check.track_count) + ", \"checked\": " +
             json_number(r.check.tracks_checked) + "}";
        j += ",\n  \"sectors\": {\"total\": " + json_number(total) + ", \"checked\": " + json_number(total - n.unchecked()) +
             ", \"equal\": " + json_number(n.equal()) + ", \"differing\": " + json_number(n.differing()) +
             ", \"unreadable\": " + json_number(n.unreadable()) + "}";
        j += ",\n  \"bad_sectors\": [";
        bool first = true;
        // One object per sector, in LBA order; the text report shows ranges instead.
        for (uint32_t s = 0; s < total; ++s) {
            const SectorCheck state = r.check.sectors[s];
            if (state != SectorCheck::kDiffers && state != SectorCheck::kUnreadable) continue;
            BadSectorJson b;
            b.lba = s;
            // The address is worked out with the set's format, which is also the layout the target
            // was checked by.
            sector_address(r.set_format, s, &b.cylinder, &b.head, &b.sector);
            b.state = state == SectorCheck::kDiffers ? "differs" : "unreadable";
            // Stays -1 unless sector_holder names an entry that owns the sector, and in_file
            // follows from that.
            int32_t owner = -1;
            b.holds = sector_holder(r.names, s, &owner);
            b.in_file = owner >= 0;
            j += std::string(first ? "" : ",") + "\n    {" + json_bad_sector_members(b) + ", \"reason\": " +
                 (state == SectorCheck::kUnreadable ? json_string(reason_within(r, r.check.reasons[s])) : "null") + "}";
            first = false;
        }
        // With no bad sectors the list closes at once as "[]"; otherwise the bracket goes on a
        // line of its own.
        j += std::string(first ? "" : "\n  ") + "]";
        j += ",\n  \"fat\": ";
        if (!r.names.walked) {
            j += "null";
        } else {
            j += "{\"type\": \"FAT" + std::to_string(r.names.volume.fat_bits) + "\", \"files_hit\": [";
            for (size_t i = 0; i < r.hit.size(); ++i) {
                const FatEntry& e = r.names.volume.entries[r.hit[i].entry];
                j += std::string(i ? "," : "") + "\n      {\"path\": " + json_string(e.path) + ", \"directory\": " +
                     (e.directory ? "true" : "false") + ", \"sectors\": " + json_number(e.sectors.size()) +
                     ", \"differing\": " + json_number(r.hit[i].counts[kDiffersKind - 1]) + ", \"unreadable\": " +
                     json_number(r.hit[i].counts[kUnreadableKind - 1]) + "}";
            }
            j += std::string(r.hit.empty() ? "" : "\n    ") + "]}";
        }
    }
    j += ",\n  \"notes\": " + json_string_list(r.notes) + "\n}\n";
    // The report is built whole and written in one call, so no part of it goes out before the rest
    // is ready.
    tool_write(stdout, j);
}

// A check that did not run: its reason on standard error, and with --json
// the report too.
int stop(const Report& r, bool json) {
    // The JSON goes to standard output and the reason to standard error, so a script can parse the
    // one while a user reads the other. The exit code is the one fail returns.
    if (json) print_json(r);
    return fail("verify", r.said);
}

// Checks r.target against the set's image, track after track, showing the
// progress; an interruption ends it between two tracks.
void run_check(Report& r, const SetContents& set) {
    RunState& rs = g_rs;
    start_quiet_run(rs);
    copy_text(rs.program_name, sizeof rs.program_name, "diskpack: verify");
    // The target is read only, by the path given, and named by it.
    host_disk_use_path(0, r.target.c_str(), true);
    Reason why;
    const CheckStart start =
        begin_target_check(rs, 0, set.bpb, set.image, tool_os_text_utf8(), &r.check, &why, &r.target_format);
    // A target that failed to open has no format to tell, and a boot sector without a parameter
    // block has none either.
    r.have_target_format = start != CheckStart::kFailed && !no_parameter_block(r.target_format);
    if (start == CheckStart::kRefused) {
        r.result = Result::kRefused;
        // The reason is worded twice: in kScriptSpeech for the report, which stays in English, and
        // in the user's words for standard error.
        r.problem = SetProblem{"wrong_format", 0, 0, say_at(r.target, say(why, kScriptSpeech), kScriptSpeech)};
        r.said = say_at(r.target, say(why));
    } else if (start == CheckStart::kFailed) {
        r.result = Result::kFailed;
        // No say_at here, unlike the refusal above: a drive's own text already begins with the
        // target's path.
        r.problem = SetProblem{"target_failed", 0, 0, say(why, kScriptSpeech)};
        r.said = say(why);
    } else {
        g_progress = tool_os_is_terminal(ToolStream::kError);
        // From here an interruption is only noted and the loop asks for it, so the track in hand
        // is finished and the report can still be printed.
        host_catch_interruptions();
        show_progress(0, r.check.track_count);
        // The interruption is asked for first, so that no further track is read once one has come.
        while (host_interruption() == 0 && check_next_track(rs, &r.check)) {
            show_progress(r.check.tracks_checked, r.check.track_count);
            test_pause("verify-track");
        }
        end_progress(r.check.track_count);
    }
    // Gives the drive's path back before the return below, so that it is undone after a refusal or
    // a failure too.
    host_disk_use_path(0, nullptr, false);
    if (start != CheckStart::kReady) return;
    r.counts = count_checks(r.check);
    // The names come from the set's image, not from the target, so every sector can be taken as
    // sound. Damage to the target's FAT does not change which file a sector is said to belong to.
    const std::vector<SectorTrust> trust(r.check.sectors.size(), SectorTrust::kSound);
    r.names = name_sectors(set.image, set.bpb, trust);
    std::vector<size_t> whole;
    // The 2 is the number of kinds hit_kinds gives. The kinds of run_kinds can go higher and would
    // not fit the two counts hit_counts reads.
    files_hit(r.names, hit_kinds(r.check), 2, LostChain::kBySectors, &r.hit, &whole);
    // A larger target is no fault, only a note. With an image of 1,474,560 bytes and a capacity of
    // 8,000,000, the note names 6,525,440 bytes not compared.
    const uint64_t image_bytes = set.image.size();
    if (r.check.capacity_known && r.check.capacity > image_bytes)
        r.notes.push_back("the target holds " + std::to_string(r.check.capacity) + " bytes, " +
                          std::to_string(r.check.capacity - image_bytes) +
                          " more than the set's image: they are not compared");
    // The order ranks the results. Unchecked sectors come first, since no verdict on the whole is
    // possible; then a difference outweighs a read error, so 2 differing and 5 unreadable give
    // "differs". An interruption that comes after the last track leaves nothing unchecked, and the
    // check keeps its full verdict.
    if (r.counts.unchecked() != 0)
        r.result = Result::kInterrupted;
    else if (r.counts.differing() != 0)
        r.result = Result::kDiffers;
    else if (r.counts.unreadable() != 0)
        r.result = Result::kUnreadable;
    else
        r.result = Result::kEqual;
}

}  // namespace

int command_verify(int argc, char** argv) {
    const char* cmd = "verify";
    bool json = false;
    const option longopts[] = {{"json", no_argument, nullptr, 'j'}, DISKPACK_HELP_OPTION, {nullptr, 0, nullptr, 0}};
    begin_options();
    // The leading colon makes getopt_long print no messages of its own and return ':' or '?',
    // which option_error then words.
    for (int c; (c = getopt_long(argc, argv, ":h", longopts, nullptr)) != -1;) {
        if (c == 'h') return print_help(kVerifyHelp);
        if (c != 'j') return option_error(cmd, c, argv);
        json = true;
    }
    std::vector<std::string> positional = operands(argc, argv);
    if (positional.size() != 2) return usage_error(cmd, say(MSG_DP_GIVE_PROGRAM_AND_TARGET));

    Report r;
    r.set = positional[0];
    r.target = positional[1];
    SetContents set;
    std::string reason;
    // The whole set is needed because its image is what the sectors are compared with. On failure
    // r.problem holds the reason for the JSON and reason the one for the user.
    if (!read_set(r.set, SetDepth::kWhole, &set, &reason, &r.problem)) {
        r.said = reason;
        return stop(r, json);
    }
    r.have_set = true;
    r.set_format = set.bpb;
    run_check(r, set);
    // Has to come before the printing below, which takes the check as having run.
    if (r.result == Result::kRefused || r.result == Result::kFailed) return stop(r, json);
    if (json)
        print_json(r);
    else
        print_text(r);
    // The report of what was checked is already out by now. The code follows the shell's custom of
    // 128 plus the signal: Ctrl-C, signal 2, gives 130.
    if (r.result == Result::kInterrupted) return 128 + host_interruption();
    return r.result == Result::kEqual ? kExitOk : kExitFailure;
}
