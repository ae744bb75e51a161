// diskpack info --salvage and extract --salvage: a damaged set read as far
// as it can be read, and a report of what came through.  The report's first
// line says "salvaged" whatever was found, so that a salvaged image is never
// taken for a clean one.
#include <cstdio>
#include <cstring>

#include "diskpack.h"
#include "fat_walk.h"
#include "formats.h"
#include "json.h"
#include "outputs.h"
#include "platform/platform.h"
#include "salvage.h"
#include "sector_names.h"

namespace {

// Reads a damaged set as far as it goes and reports the state of each sector. salvage_option
// gathers the options in a SalvageRequest; run_salvage checks the paths, lets salvage_set fill a
// SalvageResult, walks the image's FAT, writes the image if one is wanted, and prints the report
// as text or JSON. Both reports draw on the sector states, indexed by LBA, and on the FatReport
// that ties them to files. The walk needs the image, so it has to come before the image is moved
// out for writing.
const char* state_word(SectorState s) {
    return s == SectorState::kLost ? "lost" : s == SectorState::kSuspect ? "suspect" : "good";
}

// The sectors the report lists, by kind: 0 good, else kLostKind or kSuspectKind.
constexpr uint32_t kLostKind = 1;
// lost_of and suspect_of find a kind's count at the kind less 1, so lost is counts[0] and suspect
// counts[1]; renumbering the kinds moves those places.
constexpr uint32_t kSuspectKind = 2;

// The result has one kind for each sector, at the same index, in the numbers that files_hit and
// sector_runs take.
std::vector<uint32_t> sector_kinds(const SalvageResult& r) {
    std::vector<uint32_t> kinds(r.sectors.size(), 0);
    for (size_t i = 0; i < r.sectors.size(); ++i)
        kinds[i] = r.sectors[i] == SectorState::kLost ? kLostKind : r.sectors[i] == SectorState::kSuspect ? kSuspectKind : 0;
    return kinds;
}

// What the FAT walk says of the image, for the report.
struct FatReport {
    SectorNames names;
    std::vector<FileHit> hit;
    // These are indices into names.volume.entries, as FileHit::entry is, so hit and whole mean
    // nothing without the names beside them.
    std::vector<size_t> whole;
};

FatReport walk_salvaged_image(const SalvageResult& r) {
    FatReport f;
    std::vector<SectorTrust> trust(r.sectors.size());
    for (size_t i = 0; i < r.sectors.size(); ++i)
        trust[i] = r.sectors[i] == SectorState::kGood      ? SectorTrust::kSound
                   : r.sectors[i] == SectorState::kSuspect ? SectorTrust::kDoubtful
                                                           : SectorTrust::kUnreadable;
    // The directories and the FAT may lie in bad sectors themselves, so the walk is given each
    // sector's trust along with the bytes.
    f.names = name_sectors(r.image, r.bpb, trust);
    files_hit(f.names, sector_kinds(r), 2, LostChain::kHit, &f.hit, &f.whole);
    return f;
}

uint32_t lost_of(const FileHit& h) { return h.counts[kLostKind - 1]; }
uint32_t suspect_of(const FileHit& h) { return h.counts[kSuspectKind - 1]; }

// A file of 12 sectors with 2 lost and 1 suspect gives "PATH (2 of 12 sectors lost, 1 of 12
// suspect)".
std::string hit_words(const FatReport& f, const FileHit& h) {
    const FatEntry& e = f.names.volume.entries[h.entry];
    std::string words = entry_path(e) + " (";
    std::string total = std::to_string(e.sectors.size());
    const uint32_t lost = lost_of(h), suspect = suspect_of(h);
    if (lost != 0) words += std::to_string(lost) + " of " + total + " sectors lost";
    if (suspect != 0) words += std::string(lost != 0 ? ", " : "") + std::to_string(suspect) + " of " + total + " suspect";
    // An entry can be hit by a broken chain alone, with both counts 0; then no comma is wanted
    // before these words.
    if (!e.chain_complete) words += std::string(lost + suspect != 0 ? ", " : "") + "its cluster chain lost";
    return words + ")";
}

// Lost outranks suspect. A chain that breaks off counts as lost even when none of the sectors
// found is, because the rest of the file cannot be located.
const char* hit_state(const FatReport& f, const FileHit& h) {
    return lost_of(h) != 0 || !f.names.volume.entries[h.entry].chain_complete ? "lost" : "suspect";
}

void print_text(FILE* out, const SalvageRequest& q, const SalvageResult& r, const FatReport& f) {
    // Indexed by the value of SectorState: the lines below rely on lost being 0, suspect 1 and
    // good 2, so the enum's order must not change alone.
    uint32_t counts[3] = {0, 0, 0};
    for (SectorState s : r.sectors) ++counts[static_cast<int>(s)];
    bool utf8 = tool_os_text_utf8();
    // Names from the set and from the image's directories, as the terminal may show them.
    auto shown = [utf8](const std::string& text) { return escape_name(text, utf8); };
    tool_print(out, "salvaged: %s: %u of %zu sectors good, %u lost, %u suspect\n", shown(q.program).c_str(), counts[2],
               r.sectors.size(), counts[0], counts[1]);
    tool_print(out, "set files:\n");
    for (size_t i = 0; i < r.files.size(); ++i) {
        const SalvageFile& sf = r.files[i];
        // A missing file gets this line only, with no size and no verdict.
        if (!sf.present) {
            tool_print(out, "  %2zu  %s: missing\n", i + 1, shown(sf.path).c_str());
            continue;
        }
        tool_print(out, "  %2zu  %s: %llu bytes, %s\n", i + 1, shown(sf.path).c_str(), static_cast<unsigned long long>(sf.size),
                   sf.problems.empty() ? "sound" : "damaged");
        for (const SalvageProblem& p : sf.problems) tool_print(out, "        %s\n", shown(p.text).c_str());
    }
    uint64_t lost_bytes = 0;
    size_t lost_stretches = 0;
    // Only lost stretches are added up here. Suspect ones were decoded, so their bytes are in the
    // image and they are counted by block instead.
    for (const StreamDamage& d : r.damage)
        if (d.lost) {
            lost_bytes += d.end - d.start;
            ++lost_stretches;
        }
    tool_print(out, "data stream: %u blocks good, %u suspect (CRC wrong, decoded), %zu stretch%s lost (%llu bytes)\n",
               r.blocks_good, r.blocks_suspect, lost_stretches, lost_stretches == 1 ? "" : "es",
               static_cast<unsigned long long>(lost_bytes));
    for (const StreamDamage& d : r.damage) {
        uint64_t off = 0;
        // Only the start is looked up, so a stretch that runs on into the next file is shown under
        // the file it begins in.
        std::string file = salvage_file_at(r, d.start, &off);
        // end is one past the last byte, so the text shows end - 1: a stretch from 1024 to 1536
        // prints as 1024-1535.
        tool_print(out, "  %-8s stream bytes %llu-%llu (%s at %llu)\n", d.lost ? "lost" : "suspect",
                   static_cast<unsigned long long>(d.start), static_cast<unsigned long long>(d.end - 1),
                   file.empty() ? "?" : shown(file).c_str(), static_cast<unsigned long long>(off));
    }
    tool_print(out, "parameter block: from %s: %s\n", r.bpb_source.c_str(), format_in_words(r.bpb, utf8).c_str());
    // The text gathers bad sectors into runs to stay short, while the JSON lists them one by one.
    const std::vector<SectorRun> runs = sector_runs(f.names, sector_kinds(r));
    if (!runs.empty()) tool_print(out, "lost and suspect sectors (LBA, c.h.s):\n");
    for (const SectorRun& run : runs) {
        tool_print(out, "  %-8s %-11s %-17s %s\n", run.kind == kLostKind ? "lost" : "suspect",
                   lba_range_text(run.first, run.last).c_str(), chs_range_text(r.bpb, run.first, run.last).c_str(),
                   shown(run.holds).c_str());
    }
    // Without a walk the hit and whole lists say nothing, so the reason is printed instead of
    // "none", which would read as a finding.
    if (f.names.walked) {
        tool_print(out, "files hit (FAT%d):%s\n", f.names.volume.fat_bits, f.hit.empty() ? " none" : "");
        for (const FileHit& h : f.hit) tool_print(out, "  %-8s %s\n", hit_state(f, h), shown(hit_words(f, h)).c_str());
        tool_print(out, "files whole:%s\n", f.whole.empty() ? " none" : "");
        for (size_t i : f.whole) tool_print(out, "  %s\n", shown(entry_path(f.names.volume.entries[i])).c_str());
        for (const std::string& n : f.names.volume.notes) tool_print(out, "note: %s\n", shown(n).c_str());
    } else {
        tool_print(out, "files: not named: %s\n", shown(f.names.why_not).c_str());
    }
    // These notes come from the salvage itself; those above come from the FAT walk and appear only
    // if it was made.
    for (const std::string& n : r.notes) tool_print(out, "note: %s\n", shown(n).c_str());
}

void print_json(FILE* out, const SalvageRequest& q, const SalvageResult& r, const FatReport& f) {
    // The same order of SectorState as in print_text is relied on here.
    uint32_t counts[3] = {0, 0, 0};
    for (SectorState s : r.sectors) ++counts[static_cast<int>(s)];
    // The object is put together in one string and written at the end. Names and other text from
    // outside go through json_string rather than escape_name, since they need JSON's escapes and
    // not the terminal's.
    std::string j = "{\n  \"schema\": 2,\n  \"salvaged\": true,\n  \"program\": " + json_string(q.program) +
                    ",\n  \"image\": " +
                    (q.image.empty() ? std::string("null") : json_string(q.image)) + ",\n  \"sectors\": {\"total\": " +
                    std::to_string(r.sectors.size()) + ", \"good\": " + std::to_string(counts[2]) + ", \"lost\": " +
                    std::to_string(counts[0]) + ", \"suspect\": " + std::to_string(counts[1]) + "},\n  \"set_files\": [";
    for (size_t i = 0; i < r.files.size(); ++i) {
        const SalvageFile& sf = r.files[i];
        // The comma goes before each element but the first, because JSON allows none after the
        // last. Numbers start at 1, so index 0 is file 1.
        j += std::string(i ? "," : "") + "\n    {\"number\": " + std::to_string(i + 1) + ", \"name\": " + json_string(sf.path) +
             ", \"present\": " + (sf.present ? "true" : "false") + ", \"size\": " + std::to_string(sf.size) +
             ", \"problems\": [";
        for (size_t k = 0; k < sf.problems.size(); ++k)
            j += std::string(k ? ", " : "") + "{\"code\": " + json_string(sf.problems[k].code) +
                 ", \"file\": " + std::to_string(i + 1) + ", \"text\": " + json_string(sf.problems[k].text) + "}";
        j += "]}";
    }
    j += "\n  ],\n  \"blocks\": {\"good\": " + std::to_string(r.blocks_good) + ", \"suspect\": " +
         std::to_string(r.blocks_suspect) + "},\n  \"stream_damage\": [";
    for (size_t i = 0; i < r.damage.size(); ++i) {
        const StreamDamage& d = r.damage[i];
        uint64_t off = 0;
        std::string file = salvage_file_at(r, d.start, &off);
        // Here end is given as it is, one past the last byte, unlike in the text: end less start
        // is the length.
        j += std::string(i ? "," : "") + "\n    {\"state\": \"" + (d.lost ? "lost" : "suspect") + "\", \"start\": " +
             std::to_string(d.start) + ", \"end\": " + std::to_string(d.end) + ", \"file\": " +
             (file.empty() ? std::string("null") : json_string(file)) + ", \"offset\": " + std::to_string(off) + "}";
    }
    // The line break is added only after elements, so an empty list closes as "[]". The format's
    // words are asked for in UTF-8 whatever the terminal shows, because JSON is UTF-8.
    j += std::string(r.damage.empty() ? "" : "\n  ") + "],\n  \"format\": {\"source\": " + json_string(r.bpb_source) +
         ", \"words\": " + json_string(format_in_words(r.bpb, true)) + "},\n  \"bad_sectors\": [";
    // Good sectors are skipped, so the index cannot tell which element is the first.
    bool first = true;
    for (uint32_t s = 0; s < r.sectors.size(); ++s) {
        if (r.sectors[s] == SectorState::kGood) continue;
        BadSectorJson b;
        b.lba = s;
        sector_address(r.bpb, s, &b.cylinder, &b.head, &b.sector);
        b.state = state_word(r.sectors[s]);
        // Index 0 is a valid owner, so "none" is negative and the test below is for 0 or more.
        int32_t owner = -1;
        b.holds = sector_holder(f.names, s, &owner);
        b.in_file = owner >= 0;
        j += std::string(first ? "" : ",") + "\n    {" + json_bad_sector_members(b) + "}";
        first = false;
    }
    j += std::string(first ? "" : "\n  ") + "],\n  \"fat\": ";
    if (!f.names.walked) {
        // null tells a script that no walk was made, which two empty lists would not.
        j += "null";
    } else {
        const FatVolume& v = f.names.volume;
        j += "{\"type\": \"FAT" + std::to_string(v.fat_bits) + "\", \"files_hit\": [";
        for (size_t i = 0; i < f.hit.size(); ++i) {
            const FatEntry& e = v.entries[f.hit[i].entry];
            // Here the path stands alone with its own "directory" member; files_whole below is a
            // plain list of strings, made by entry_path.
            j += std::string(i ? "," : "") + "\n      {\"path\": " + json_string(e.path) + ", \"directory\": " +
                 (e.directory ? "true" : "false") + ", \"state\": \"" + hit_state(f, f.hit[i]) + "\", \"sectors\": " +
                 std::to_string(e.sectors.size()) + ", \"lost\": " + std::to_string(lost_of(f.hit[i])) +
                 ", \"suspect\": " + std::to_string(suspect_of(f.hit[i])) + ", \"chain_complete\": " +
                 (e.chain_complete ? "true" : "false") + "}";
        }
        std::vector<std::string> whole;
        for (size_t i : f.whole) whole.push_back(entry_path(v.entries[i]));
        j += std::string(f.hit.empty() ? "" : "\n    ") + "], \"files_whole\": " + json_string_list(whole) +
             ", \"notes\": " + json_string_list(v.notes) + "}";
    }
    j += ",\n  \"notes\": " + json_string_list(r.notes) + "\n}\n";
    tool_write(out, j);
}

}  // namespace

// Returns 0 when the option was taken, -1 when c is none of salvage's options and the caller must
// deal with it, and otherwise the usage error's exit code, which ends the command.
int salvage_option(const char* command, int c, const char* arg, SalvageRequest* q) {
    uint64_t value = 0;
    switch (c) {
        case 'S':
            q->requested = true;
            return 0;
        case 'F':
            // have_format is set only after the name was found, so a format is not used unless it
            // was filled in.
            if (!named_format(arg, &q->format))
                return usage_error(command, say(MSG_DP_UNKNOWN_FORMAT, {arg, format_names()}));
            q->have_format = true;
            return 0;
        case 'b':
            // The limit of 255 is what makes the cast to one byte below lossless.
            if (!parse_unsigned(arg, 255, &value))
                return usage_error(command, say(MSG_DP_FILL_BYTE, {arg}));
            q->fill = static_cast<uint8_t>(value);
            // Kept apart from the value, so that a fill given explicitly can be told from the
            // default even when the two are equal.
            q->fill_given = true;
            return 0;
        default:
            return -1;
    }
}

int run_salvage(const char* command, const SalvageRequest& q) {
    const bool to_stdout = image_to_stdout(q.image);
    std::string reason;
    // The output is checked before the set is read, so a refusal comes before any long work. An
    // empty image means that only the report is wanted.
    if (!q.image.empty() && !image_output_allowed(q.image, q.force, &reason)) return fail(command, reason);
    // Checked whatever q.force says: the image may not replace the program or a companion file it
    // is made from.
    if (!q.image.empty() && output_is_input(q.image, set_files_present(q.program), &reason))
        return fail(command, reason);
    SalvageOptions options;
    options.have_format = q.have_format;
    options.format = q.format;
    options.fill = q.fill;
    SalvageResult r;
    // When the image itself goes to standard output, the report moves to standard error so that
    // the two do not mix.
    FILE* out = to_stdout ? stderr : stdout;
    const std::string problem = input_file_problem(q.program);
    std::string english;
    if (!problem.empty()) {
        reason = say_at(q.program, problem);
        SpeechScope script(kScriptSpeech);
        // problem is already worded in the user's language, so the question is put again under
        // kScriptSpeech to get the wording for the JSON.
        english = say_at(q.program, input_file_problem(q.program));
    }
    // salvage_set runs only if the input file is usable; otherwise reason and english have been
    // filled above.
    if (!problem.empty() || !salvage_set(q.program, options, &r, &reason, &english)) {
        // A script gets an object even on failure, with "salvaged" false and the script wording,
        // while fail below gives the user's wording.
        if (q.json) {
            std::string j = "{\n  \"schema\": 2,\n  \"salvaged\": false,\n  \"program\": " +
                            json_string(q.program) + ",\n  \"reason\": " + json_string(english) +
                            ",\n  \"problems\": [{\"code\": \"" + (problem.empty() ? "nothing_laid_out" : "not_a_file") +
                            "\", \"file\": 1, \"text\": " + json_string(english) + "}]\n}\n";
            tool_write(out, j);
        }
        return fail(command, reason);
    }
    // This has to stay ahead of the write below, which moves r.image away.
    FatReport f = walk_salvaged_image(r);
    bool all_good = true;
    for (SectorState s : r.sectors) all_good &= s == SectorState::kGood;
    // The image is not read again: the report works from r.sectors and f.
    if (!q.image.empty() && !write_image_output(q.image, std::move(r.image), q.force, &reason))
        return fail(command, reason);
    // The image is written first, so a failed write ends the command without a report that would
    // speak of an image not there.
    if (q.json)
        print_json(out, q, r, f);
    else
        print_text(out, q, r, f);
    // The exit code follows the sectors alone: trouble in a set file that cost no sector still
    // ends in kExitOk, while a single suspect sector gives kExitFailure.
    return all_good ? kExitOk : kExitFailure;
}
