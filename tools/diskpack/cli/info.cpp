// diskpack info and extract: a set checked as the program checks it, then
// described, or unpacked into a raw diskette image.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "digests.h"
#include "diskpack.h"
#include "fat_walk.h"
#include "formats.h"
#include "json.h"
#include "options.h"
#include "script_display.h"
#include "words.h"
#include "outputs.h"
#include "platform/platform.h"

namespace {

// Both commands parse their options first, pass a salvage request on to run_salvage, and otherwise
// have read_set check and decode the whole set before any of it is shown or written. Describing a
// set then gathers its notes, the fate of its script lines and the facts of its image, and sends
// them out either through print_json or as plain text lines. Both forms draw on the same small
// helpers, so names, parameter fields and PAUSE counts agree between them. Unpacking checks the
// target before it reads the set, then moves the decoded image out to it. A set that fails to read
// ends in fail with the reason.
std::string utc_text(uint32_t seconds) {
    struct tm tm_utc;
    // strftime returns 0 when the text does not fit and leaves the buffer unspecified, so text is
    // used only after both calls succeed.
    char text[64];
    if (!tool_os_utc_time(seconds, &tm_utc) || strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm_utc) == 0)
        return "?";
    return text;
}

// A file of the set named as the user named the set: PROGRAM's own folder
// as given, and the file's name as it is on disk.
std::string shown_name(const std::string& program, const std::string& path) {
    // Only the last separator of each path matters. With PROGRAM given as sets/A.EXE and a file
    // found as sets/a.002, the result is "sets/" plus "a.002"; with PROGRAM given as plain A.EXE
    // it is just "a.002".
    size_t given = program.find_last_of(kToolPathSeparators);
    size_t found = path.find_last_of(kToolPathSeparators);
    std::string name = found == std::string::npos ? path : path.substr(found + 1);
    return given == std::string::npos ? name : program.substr(0, given + 1) + name;
}

// The PAUSE lines of the script, as the program tells them.
unsigned pause_lines(const std::vector<uint8_t>& script) {
    // The script is a run of strings, each ended by a zero byte, so a line starts at offset 0 or
    // right after a zero. "PAUSE", 0, "REM PAUSE", 0 therefore counts 1. The match is on the first
    // five bytes, in capitals.
    unsigned count = 0;
    bool line_start = true;
    for (size_t i = 0; i < script.size(); ++i) {
        // The length test comes before memcmp and keeps it from reading past the end when fewer
        // than five bytes are left.
        if (line_start && script.size() - i >= 5 && memcmp(&script[i], "PAUSE", 5) == 0) ++count;
        line_start = script[i] == 0;
    }
    return count;
}

// The parameter block's fields, in boot sector order, as info names them.
struct Field {
    // The label of the text output. Both strings point at literals, so a Field owns nothing and
    // can be copied freely.
    const char* words;
    // The JSON key. command_info also compares it to pick out media_descriptor and cylinders, so
    // renaming either key means changing those tests too.
    const char* json;
    unsigned value;
};
// Both outputs walk this list, so a field added here appears in both, and its place here is its
// place there.
std::vector<Field> parameter_fields(const Bpb& b) {
    // Cylinders are worked out from the other fields and not stored in the block, which is why
    // they come last and the text output leaves them out.
    unsigned cylinders = bpb_cylinders(b);
    return {{"bytes per sector", "bytes_per_sector", b.bytes_per_sector},
            {"sectors per cluster", "sectors_per_cluster", b.sectors_per_cluster},
            {"reserved sectors", "reserved_sectors", b.reserved_sectors},
            {"FATs", "fat_count", b.fat_count},
            {"root entries", "root_entries", b.root_entries},
            {"total sectors", "total_sectors", b.total_sectors},
            {"media descriptor", "media_descriptor", b.media_descriptor},
            {"sectors per FAT", "sectors_per_fat", b.sectors_per_fat},
            {"sectors per track", "sectors_per_track", b.sectors_per_track},
            {"heads", "head_count", b.head_count},
            {"cylinders", "cylinders", cylinders}};
}

// What a user should know about a sound set: a geometry no drive has, a
// target mformat cannot make.
std::vector<std::string> set_notes(const Bpb& bpb, std::string* mformat) {
    std::vector<std::string> notes;
    std::string why;
    // The reason and the note around it are both worded in kScriptSpeech, so the two halves of the
    // sentence match.
    if (!drive_geometry(bpb, &why, kScriptSpeech))
        notes.push_back(say(MSG_DP_NO_DRIVE_GEOMETRY, {said(why)}, kScriptSpeech));
    if (!mformat_command(bpb, "TARGET", mformat, &why)) {
        // An empty string is the sign for "no command": print_json turns it into null and the text
        // output drops its target line. Clearing it keeps that true whatever the failed call left
        // behind.
        mformat->clear();
        notes.push_back("no mformat command makes a matching target: " + why);
    }
    return notes;
}

// The set time as ISO 8601 in UTC.
std::string iso_utc(uint32_t seconds) {
    struct tm tm_utc;
    char text[32];
    // Failure gives an empty string here, not the question mark of utc_text, so that print_json
    // can write null instead of a date that does not parse.
    if (!tool_os_utc_time(seconds, &tm_utc) || strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm_utc) == 0)
        return "";
    return text;
}

// What the image itself says, beyond the set: its FAT volume and its
// digests, as other tools and preservation lists give them.
struct ImageFacts {
    // While this is false, fat_bits and identity hold only their defaults and must not be shown;
    // both outputs test it first. The digests are filled in either way.
    bool fat = false;
    int fat_bits = 0;
    FatIdentity identity;
    ImageDigests digests;
};

ImageFacts image_facts(const SetContents& set) {
    ImageFacts facts;
    // The digests cover every byte of the image, so they are taken whether or not a FAT volume is
    // found.
    facts.digests = image_digests(set.image.data(), set.image.size());
    FatVolume volume;
    std::string why;
    // One entry for each sector, all marked sound, since read_set has accepted the whole image by
    // now: 1474560 bytes in sectors of 512 give 2880 entries. The division needs a
    // bytes_per_sector other than zero, so this must not be called for a set that failed to read.
    const std::vector<SectorTrust> trust(set.image.size() / set.bpb.bytes_per_sector, SectorTrust::kSound);
    // Finding no FAT volume is a fact to report and not an error, so the reason in why is dropped.
    facts.fat = walk_fat_volume(set.image, set.bpb, trust, &volume, &why);
    if (facts.fat) {
        facts.fat_bits = volume.fat_bits;
        facts.identity = fat_volume_identity(set.image, volume, set.bpb.bytes_per_sector);
    }
    return facts;
}

// One object, the same keys whether the set is sound or not (see the
// manual page and diskpack-info.schema.json); on failure every value but
// the files read so far and the problems is null.
void print_json(const std::string& program, bool ok, const SetContents& set, const ScriptDisplay& display,
                const std::vector<SetProblem>& problems, const std::vector<std::string>& notes,
                const std::string& mformat, const ImageFacts& facts) {
    // Swaps a finished value for null when the set is not sound. The argument is still built
    // first, so every expression passed to it has to cope with an empty or half-read set;
    // pause_lines, for one, gives 0 for an empty script.
    auto known = [ok](const std::string& value) { return ok ? value : std::string("null"); };
    std::string j = "{\n  \"schema\": 2,\n  \"ok\": " + std::string(ok ? "true" : "false") +
                    ",\n  \"set\": " + json_string(program) + ",\n  \"files\": [";
    // The files do not go through known, so a set that breaks off part way still lists those read
    // before the failure. Numbers start at 1, as file 1 is PROGRAM.
    for (size_t i = 0; i < set.files.size(); ++i) {
        const SetFile& f = set.files[i];
        j += std::string(i == 0 ? "" : ",") + "\n    {\"number\": " + json_number(i + 1) +
             ", \"name\": " + json_string(shown_name(program, f.path)) + ", \"size\": " + json_number(f.size) +
             ", \"data_size\": " + json_number(f.data_size) + ", \"script_size\": " + json_number(f.message_size) +
             "}";
    }
    // An empty list closes as [] on the same line; otherwise the bracket goes on a line of its own
    // below the last file.
    j += set.files.empty() ? "]" : "\n  ]";
    const std::string iso = iso_utc(set.set_time);
    j += ",\n  \"set_time\": " + known(iso.empty() ? "null" : json_string(iso));
    j += ",\n  \"set_time_seconds\": " + known(json_number(set.set_time));
    j += ",\n  \"key\": " + known(json_number(set.key));
    j += ",\n  \"blocks\": " + known(json_number(set.block_count));
    j += ",\n  \"image_bytes\": " + known(json_number(set.image.size()));
    j += ",\n  \"stored_bytes\": " + known(json_number(set.stream_bytes));
    // A null name means the parameter block matches no named format. The format object below still
    // gives all its fields.
    const char* name = format_key(set.bpb);
    j += ",\n  \"format_name\": " + known(name != nullptr ? json_string(name) : "null");
    std::string format = "{";
    std::vector<Field> fields = parameter_fields(set.bpb);
    // JSON has no hexadecimal numbers, so the media descriptor comes out in decimal here: 240
    // where the text output shows 0xF0.
    for (size_t i = 0; i < fields.size(); ++i)
        format += std::string(i == 0 ? "" : ",") + "\n    \"" + fields[i].json + "\": " + json_number(fields[i].value);
    j += ",\n  \"format\": " + known(format + "\n  }");
    const FatIdentity& id = facts.identity;
    // There are two levels of null: the whole value when the image holds no FAT volume, and label
    // or serial alone when the volume lacks that one.
    j += ",\n  \"fat\": " + known(!facts.fat ? std::string("null")
                                            : "{\"type\": \"FAT" + std::to_string(facts.fat_bits) + "\", \"label\": " +
                                                  (id.label.empty() ? "null" : json_string(id.label)) + ", \"serial\": " +
                                                  (id.has_serial ? json_string(fat_serial_text(id.serial)) : "null") + "}");
    // The digests are put between quotes without escaping, which relies on image_digests returning
    // text free of quotes and backslashes.
    const ImageDigests& d = facts.digests;
    j += ",\n  \"image\": " + known("{\"crc32\": \"" + d.crc32 + "\", \"md5\": \"" + d.md5 + "\", \"sha1\": \"" + d.sha1 +
                                     "\", \"sha256\": \"" + d.sha256 + "\"}");
    // The stored lines are CP932 and must be converted before json_string sees them. Unconverted,
    // the two bytes 82 A0 of one Japanese letter would come out as two U+FFFD marks.
    std::vector<std::string> prolog, epilog;
    for (const std::string& t : display.prolog) prolog.push_back(utf8_from_cp932(t));
    for (const std::string& t : display.epilog) epilog.push_back(utf8_from_cp932(t));
    j += ",\n  \"script\": " + known("{\"bytes\": " + json_number(set.script.size()) + ", \"prolog\": " +
                                     json_string_list(prolog) + ", \"epilog\": " + json_string_list(epilog) +
                                     ", \"pause_lines\": " + json_number(pause_lines(set.script)) + "}");
    j += ",\n  \"mformat\": " + known(mformat.empty() ? std::string("null") : json_string(mformat));
    // Problems and notes also bypass known: on failure the problems are the point of the object,
    // and both lists are written even when empty so that the keys stay the same.
    j += ",\n  \"problems\": [";
    for (size_t i = 0; i < problems.size(); ++i) j += (i == 0 ? "" : ", ") + json_problem(problems[i]);
    j += "],\n  \"notes\": " + json_string_list(notes) + "\n}\n";
    // The object goes out in a single write once it is complete, so nothing above can leave half
    // of one on standard output.
    tool_write(stdout, j);
}

const char kInfoHelp[] =
    "Usage: diskpack info [--json] [--salvage [--format FORMAT]] PROGRAM\n"
    "\n"
    "Checks the set whose file 1 is PROGRAM the way diskregen does (both\n"
    "CRC values and the header of every file, every block's CRC, every\n"
    "sector address of the decoded image) and describes it: its files, set\n"
    "time, key, block count, diskette format and its whole parameter block,\n"
    "an mformat command that makes a matching target, the compression and\n"
    "the script's lines.  Exit code 1, with the reason, when anything is\n"
    "damaged or missing, or when PROGRAM is not a data set at all.\n"
    "\n"
    "Options:\n"
    "  --json       one JSON object on standard output instead, with the same\n"
    "               keys whether the set is sound or not (null where unknown):\n"
    "               schema (1), ok, set, files (number, name, size, data_size,\n"
    "               script_size), set_time (ISO 8601, UTC), set_time_seconds,\n"
    "               key, blocks, image_bytes, stored_bytes, format_name (as\n"
    "               --format takes it), format (the parameter block and\n"
    "               cylinders), script (bytes, prolog and epilog as shown,\n"
    "               pause_lines), mformat (TARGET standing for the image) and\n"
    "               problems; see diskpack(1)\n"
    "  --salvage    read a damaged set as far as it can be read and report, as\n"
    "               extract --salvage does, which sectors and FAT files were\n"
    "               lost or are suspect; writes nothing\n"
    "  --format FORMAT\n"
    "               with --salvage: the format to lay the sectors out by when\n"
    "               the set's parameter block is lost (as blank takes it)\n"
    "  -h, --help   show this help\n";

const char kExtractHelp[] =
    "Usage: diskpack extract [--force] PROGRAM IMAGE\n"
    "       diskpack extract --salvage [--json] [--format FORMAT] [--fill BYTE]\n"
    "                        [--force] PROGRAM IMAGE\n"
    "\n"
    "Decodes the set whose file 1 is PROGRAM into IMAGE, a raw diskette\n"
    "image, with every check of diskregen and no diskette or prompt.\n"
    "IMAGE is written only when the whole set is sound; - writes the image\n"
    "to standard output (not to a terminal).\n"
    "\n"
    "With --salvage, a damaged set is read as far as it can be read: file\n"
    "checks are reported, not obeyed; a block whose CRC fails is decoded\n"
    "and its sectors marked suspect; the stream is picked up again after a\n"
    "damaged stretch; every sector goes where its own address says.  IMAGE\n"
    "gets every sector found, the lost ones filled.  The report (standard\n"
    "output, or standard error when IMAGE is -) starts with \"salvaged\" and\n"
    "lists each lost or suspect sector (LBA and cylinder.head.sector), the\n"
    "FAT files they belong to and the files that came through whole.  Exit\n"
    "code 0 when every sector came through whole, 1 when any is lost or\n"
    "suspect.\n"
    "\n"
    "Options:\n"
    "  -f, --force  replace IMAGE if it is a regular file already\n"
    "  --salvage    read a damaged set as far as it can be read\n"
    "  --json       with --salvage: the report as one JSON object\n"
    "  --format FORMAT\n"
    "               with --salvage: the format to lay the sectors out by when\n"
    "               the set's parameter block is lost (as blank takes it)\n"
    "  --fill BYTE  with --salvage: the byte of lost sectors (0 to 255 or\n"
    "               0x00 to 0xff; 0 unless given)\n"
    "  -h, --help   show this help\n";

}  // namespace

// Parses the options, then takes one of three ways: salvage, which run_salvage handles entirely;
// JSON, where a failure still prints an object before fail gives the exit code; or plain text,
// which prints nothing to standard output until every check has passed.
int command_info(int argc, char** argv) {
    const char* cmd = "info";
    bool json = false;
    SalvageRequest salvage;
    // The macros supply the entries shared with other commands. getopt_long finds the end of the
    // table by the all-zero entry, so that one must stay last.
    const option longopts[] = {{"json", no_argument, nullptr, 'j'}, DISKPACK_SALVAGE_OPTIONS, DISKPACK_HELP_OPTION,
                               {nullptr, 0, nullptr, 0}};
    begin_options();
    // The leading colon makes getopt_long keep quiet and return ':' for a missing argument and '?'
    // for an unknown option, which leaves the wording to option_error.
    for (int c; (c = getopt_long(argc, argv, ":h", longopts, nullptr)) != -1;) {
        if (c == 'h') return print_help(kInfoHelp);
        // Above zero is an exit code to return at once, zero means the option was a salvage one
        // and has been dealt with, and below zero means it belongs to this command.
        int taken = salvage_option(cmd, c, optarg, &salvage);
        if (taken > 0) return taken;
        if (taken == 0) continue;
        if (c != 'j') return option_error(cmd, c, argv);
        json = true;
    }
    std::vector<std::string> positional = operands(argc, argv);
    if (positional.size() != 1) return usage_error(cmd, say(MSG_DP_GIVE_PROGRAM));
    // Checked after the loop, so --format may stand before --salvage. Alone it is refused, since a
    // sound set brings its own format.
    if (salvage.have_format && !salvage.requested) return usage_error(cmd, say(MSG_DP_FORMAT_WITH_SALVAGE));
    // Has to branch off before read_set, which would turn away the damaged sets that salvage is
    // for.
    if (salvage.requested) {
        salvage.program = positional[0];
        salvage.json = json;
        return run_salvage(cmd, salvage);
    }

    SetContents set;
    std::string reason;
    SetProblem problem;
    // On failure set may be partly filled, and print_json uses its files. The JSON object goes out
    // first and fail then reports the reason, so a caller gets both the object and a failing exit
    // code.
    if (!read_set(positional[0], SetDepth::kWhole, &set, &reason, &problem)) {
        if (json) print_json(positional[0], false, set, ScriptDisplay{}, {problem}, {}, "", ImageFacts{});
        return fail(cmd, reason);
    }
    std::string mformat;
    std::vector<std::string> notes = set_notes(set.bpb, &mformat);
    // Which lines the program shows: without the reader's answer nothing
    // true could be said of them.
    ScriptDisplay display;
    if (!read_script_display(set.script, &display, &reason)) {
        if (json) {
            // The second reading is only for its reason, kept in a string of its own while the
            // kScriptSpeech scope is alive. The scope ends with this block, so fail below still
            // reports the first reason.
            std::string english;
            SpeechScope script(kScriptSpeech);
            read_script_display(set.script, &display, &english);
            // The set itself was read, but passing false turns its values to null all the same: ok
            // covers the script as well. The files are still listed.
            print_json(positional[0], false, set, ScriptDisplay{}, {SetProblem{"script_unreadable", 1, 0, english}},
                       {}, "", ImageFacts{});
        }
        return fail(cmd, reason);
    }
    // Left until the script has been read, so that no digests are computed for a set that is going
    // to be refused.
    const ImageFacts facts = image_facts(set);
    if (json) {
        print_json(positional[0], true, set, display, {}, notes, mformat, facts);
        // Returns before the text output, so standard output carries the JSON object and nothing
        // else.
        return kExitOk;
    }

    bool utf8 = tool_os_text_utf8();
    tool_print(stdout, "set:          %s\n", escape_name(positional[0], utf8).c_str());
    tool_print(stdout, "files:        %zu\n", set.files.size());
    for (size_t i = 0; i < set.files.size(); ++i) {
        const SetFile& f = set.files[i];
        tool_print(stdout, "  %2zu  %-40s %9u bytes  (data %u, script %u)\n", i + 1, escape_name(shown_name(positional[0], f.path), utf8).c_str(), f.size, f.data_size,
               f.message_size);
    }
    tool_print(stdout, "set time:     %u (%s)\n", set.set_time, utc_text(set.set_time).c_str());
    tool_print(stdout, "key:          0x%04X\n", set.key);
    tool_print(stdout, "blocks:       %u\n", set.block_count);
    tool_print(stdout, "diskette:     %s\n", format_in_words(set.bpb, utf8).c_str());
    if (facts.fat) {
        // A label is shown in quotes and a missing one as bare none, so a volume labelled none can
        // be told from one without a label. The temporary strings behind the c_str() calls last
        // until tool_print returns.
        const FatIdentity& id = facts.identity;
        tool_print(stdout, "volume:       FAT%d, label %s, serial %s\n", facts.fat_bits,
               id.label.empty() ? "none" : ("\"" + escape_name(id.label, utf8) + "\"").c_str(),
               id.has_serial ? fat_serial_text(id.serial).c_str() : "none");
    } else {
        tool_print(stdout, "volume:       no FAT12 or FAT16 volume\n");
    }
    tool_print(stdout, "image crc32:  %s\n", facts.digests.crc32.c_str());
    tool_print(stdout, "image md5:    %s\n", facts.digests.md5.c_str());
    tool_print(stdout, "image sha1:   %s\n", facts.digests.sha1.c_str());
    tool_print(stdout, "image sha256: %s\n", facts.digests.sha256.c_str());
    tool_print(stdout, "parameter block (a target must match every field but the reserved sectors):\n");
    for (const Field& f : parameter_fields(set.bpb)) {
        // The media descriptor is shown in hexadecimal, the way it is usually quoted. Cylinders
        // are passed over because this list is of fields a target must match, and they are not
        // stored in the block.
        if (strcmp(f.json, "media_descriptor") == 0)
            tool_print(stdout, "  %-20s 0x%02X\n", f.words, f.value);
        else if (strcmp(f.json, "cylinders") != 0)
            tool_print(stdout, "  %-20s %u\n", f.words, f.value);
    }
    // With no command to show, the reason is among the notes printed next.
    if (!mformat.empty()) tool_print(stdout, "target:       %s\n", mformat.c_str());
    for (const std::string& n : notes) tool_print(stdout, "note:         %s\n", n.c_str());
    // Guards against dividing by zero when nothing was stored. An image of 1474560 bytes held in
    // 737280 gives 2.00 : 1.
    double ratio = set.stream_bytes != 0 ? static_cast<double>(set.image.size()) / static_cast<double>(set.stream_bytes) : 0.0;
    tool_print(stdout, "compression:  %zu image bytes stored in %llu bytes (%.2f : 1)\n", set.image.size(),
                       static_cast<unsigned long long>(set.stream_bytes), ratio);
    const unsigned pauses = pause_lines(set.script);
    tool_print(stdout, "script:       %zu bytes, %u PAUSE line%s\n", set.script.size(), pauses, pauses == 1 ? "" : "s");
    // Each line as stored, and where the program never shows it, why.
    size_t pos = 0;
    // index counts the stored strings, empty ones included, to stay in step with display.fates.
    // For the bytes "A", newline, 0, "B", 0 the first pass takes offsets 0 to 2 and the second
    // starts at 3; pos then reaches 5, the size, and no empty line is added at the end.
    for (size_t index = 0; pos < set.script.size(); ++index) {
        size_t end = pos;
        while (end < set.script.size() && set.script[end] != 0) ++end;
        std::string line(set.script.begin() + static_cast<long>(pos), set.script.begin() + static_cast<long>(end));
        // A single trailing newline is dropped, since one is added back after the note.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        // A line beyond the end of fates is treated as shown and so gets no note.
        LineFate fate = index < display.fates.size() ? display.fates[index] : LineFate::kShownInProlog;
        const char* note = fate == LineFate::kPassedOver     ? "    (never shown: no keyword of the program)"
                           : fate == LineFate::kNeverReached ? "    (never shown: the displays end before it)"
                                                             : "";
        std::string shown = "  " + terminal_text(line, utf8) + note + "\n";
        tool_write(stdout, shown);
        // Steps over the zero byte. When the last string has none, pos ends one past the size,
        // which still stops the loop.
        pos = end + 1;
    }
    return kExitOk;
}

// Everything that can be refused cheaply is refused first: the usage, then the target, then a
// clash with the set's own files. Only then is the set read, and IMAGE is written only if that
// succeeds.
int command_extract(int argc, char** argv) {
    const char* cmd = "extract";
    bool force = false;
    SalvageRequest salvage;
    const option longopts[] = {{"force", no_argument, nullptr, 'f'}, {"json", no_argument, nullptr, 'j'},
                               DISKPACK_SALVAGE_OPTIONS, DISKPACK_FILL_OPTION, DISKPACK_HELP_OPTION,
                               {nullptr, 0, nullptr, 0}};
    begin_options();
    // Only -f and -h have short forms; 'j' can come from --json alone, as it is not in the option
    // string.
    for (int c; (c = getopt_long(argc, argv, ":fh", longopts, nullptr)) != -1;) {
        if (c == 'h') return print_help(kExtractHelp);
        int taken = salvage_option(cmd, c, optarg, &salvage);
        if (taken > 0) return taken;
        if (taken == 0) continue;
        if (c == 'j') {
            salvage.json = true;
            continue;
        }
        if (c != 'f') return option_error(cmd, c, argv);
        force = true;
    }
    std::vector<std::string> positional = operands(argc, argv);
    if (positional.size() != 2) return usage_error(cmd, say(MSG_DP_GIVE_PROGRAM_AND_IMAGE));
    // These options mean nothing to a plain extract, so they are refused instead of ignored.
    // Testing after the loop lets them come in any order.
    if ((salvage.json || salvage.have_format || salvage.fill_given) && !salvage.requested)
        return usage_error(cmd, say(MSG_DP_SALVAGE_OPTIONS));
    if (salvage.requested) {
        salvage.program = positional[0];
        salvage.image = positional[1];
        salvage.force = force;
        return run_salvage(cmd, salvage);
    }
    const std::string& target = positional[1];
    const bool to_stdout = image_to_stdout(target);
    std::string reason;
    if (!image_output_allowed(target, force, &reason)) return fail(cmd, reason);
    // Writing over a file of the set would destroy the input. force is not passed here, so --force
    // does not lift this refusal.
    if (output_is_input(target, set_files_present(positional[0]), &reason)) return fail(cmd, reason);
    SetContents set;
    if (!read_set(positional[0], SetDepth::kWhole, &set, &reason)) return fail(cmd, reason);
    // Taken before the image is moved away below, because the size of a moved-from vector cannot
    // be relied on.
    const size_t image_size = set.image.size();
    if (!write_image_output(target, std::move(set.image), force, &reason)) return fail(cmd, reason);
    const Speech speech = tool_speech();
    const std::string wrote =
        say(MSG_DP_IMAGE_WROTE, {to_stdout ? Word(MSG_DP_STANDARD_OUTPUT) : Word(target), image_size,
                                 said(format_in_words(set.bpb, speech))});
    // Goes to standard error because standard output may be carrying the image itself. The whole
    // sentence is escaped, as it contains the target name the user typed.
    tool_print(stderr, "diskpack: extract: %s\n", escape_name(wrote, speech.utf8).c_str());
    return kExitOk;
}
