// diskpack: reading a data set through the program's own readers.  They run
// silent and stop a run the way the program does; here the exit unwinds,
// and the fault that they recorded says in the program's own words what
// went wrong, composed here in the user's language and, for a script, in
// English.  The tool adds the place: the file, the stage.
#include <cstring>

#include "console/catalogue.h"
#include "diskette/image_reader.h"
#include "diskette/image_stream.h"
#include "diskpack.h"
#include "diskregen/messages.h"
#include "diskregen/run_state.h"
#include "diskregen/text.h"
#include "driver/driver.h"
#include "payload/data_file.h"
#include "payload/data_set.h"
#include "payload/decoder.h"
#include "platform/common/exit_unwind.h"
#include "platform/platform.h"
#include "script/script.h"

namespace {

// Too large for the stack; one set is read per process.
RunState g_rs;

enum class Stage { kFiles, kScript, kStream };

// What the stage tells about a fault whose message names no place.
MessageId stage_detail(MessageId id, Stage stage) {
    switch (id) {
        case MSG_CRC_ERROR:
            return stage == Stage::kStream ? MSG_DP_IN_A_BLOCK : MSG_DP_FILE_DAMAGED;
        case MSG_FILE_IO_ERROR:
            return stage == Stage::kStream ? MSG_DP_STREAM_CUT : MSG_DP_FILE_CUT;
        case MSG_FILE_INVALID:
            return MSG_DP_NOT_OF_THIS_SET;
        default:
            return MSG_COUNT;
    }
}

// The recorded fault as the program says it, in speech, behind the file it
// concerns (unless the message names that file itself), with why: the
// cause the program gives on standard error (in the file it concerns; a
// block across two files names the one it began in), else the stage's
// detail.  Composed here rather than in message_buffer: a long path is not
// cut.
std::string fault_reason(const RunState& rs, Stage stage, const std::string& file, Speech speech) {
    if (!rs.fault.recorded) return say_at(file, say(MSG_DP_STOPPED, {}, speech), speech);
    std::string text = say(rs.fault.id, {rs.fault.argument}, speech);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string named = file;
    const bool caused = reason_given(rs.fault.cause);
    if (caused) {
        for (int n = 1; n <= rs.file_count || n == 1; ++n)
            if (strcmp(rs.fault.cause_path, data_file_path(rs, n)) == 0) named = rs.fault.cause_path;
    }
    std::string reason = named == rs.fault.argument ? text : say_at(named, text, speech);
    if (caused) {
        // The cause behind a path that is none of the set's names it.
        std::string cause = say(rs.fault.cause, speech);
        if (named != rs.fault.cause_path) cause = say_at(rs.fault.cause_path, cause, speech);
        return say(MSG_DP_WITH_CAUSE, {said(reason), said(cause)}, speech);
    }
    const MessageId detail = stage_detail(rs.fault.id, stage);
    if (detail != MSG_COUNT) return say(MSG_DP_WITH_CAUSE, {said(reason), detail}, speech);
    return reason;
}

// A problem found by the reader itself, beyond the program's faults: its
// words for the user and for a script.
struct Failure {
    const char* code;
    std::string text;
    std::string english;
};

// The failure "PATH: " and entry id with words.
[[noreturn]] void fail_with(const char* code, const char* path, MessageId id, std::initializer_list<Word> words = {}) {
    throw Failure{code, say_at(path, say(id, words)), say_at(path, say(id, words, kScriptSpeech), kScriptSpeech)};
}

// The program's fault just recorded, in file (the current file unless
// given), at stage.
struct FaultUnwind {
    Stage stage;
    std::string file;
};
[[noreturn]] void fail_here(RunState& rs, Stage stage) { throw FaultUnwind{stage, rs.current_path}; }
[[noreturn]] void fail_in(RunState&, Stage stage, const char* path) { throw FaultUnwind{stage, path}; }

// The stable code of the program's fault id.
const char* fault_code(MessageId id) {
    switch (id) {
        case MSG_CRC_ERROR: return "crc_error";
        case MSG_FILE_IO_ERROR: return "io_error";
        case MSG_CANNOT_OPEN: return "cannot_open";
        case MSG_FILE_NOT_FOUND: return "not_found";
        case MSG_FILE_INVALID: return "not_of_this_set";
        case MSG_NEED_IN_DIRECTORY: return "missing_file";
        case MSG_NO_MEMORY: return "no_memory";
        case MSG_NO_DATA_SET: return "no_data_set";
        default: return "format_error";
    }
}

// The number of the set's file that a reason names first, 0 for none.
unsigned file_named(const RunState& rs, const std::string& text) {
    unsigned named = 0;
    size_t first = std::string::npos;
    for (int n = 1; n <= (rs.file_count > 0 ? rs.file_count : 1); ++n) {
        const std::string path = data_file_path(rs, n);
        for (const char* behind : {": ", " "}) {
            const size_t at = text.find(path + behind);
            if (at < first) {
                first = at;
                named = static_cast<unsigned>(n);
            }
        }
    }
    return named;
}

// text with the folder of the program's absolute path written as program
// gives it ("dir/" or nothing for a bare name), so that a report names the
// files as the user named the set.
std::string as_given(const RunState& rs, const std::string& program, std::string text) {
    const std::string absolute = rs.program_path;
    const size_t abs_end = absolute.find_last_of(kToolPathSeparators);
    const size_t given_end = program.find_last_of(kToolPathSeparators);
    if (abs_end == std::string::npos) return text;
    const std::string from = absolute.substr(0, abs_end + 1);
    const std::string to = given_end == std::string::npos ? "" : program.substr(0, given_end + 1);
    if (from == to) return text;
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// The files whose check passed, however far the reading got after them.
void record_checked_files(const RunState& rs, SetContents* out) {
    out->files.clear();
    out->stream_bytes = 0;
    for (int n = 1; n <= rs.files_checked; ++n) {
        const DataFileLayout& layout = rs.file_layouts[n - 1];
        const char* path = data_file_path(rs, n);
        SetFile f;
        // The name it has on disk, which may differ in case from the rule's.
        char on_disk[kPathMax];
        f.path = host_resolve_path(path, on_disk, sizeof on_disk) ? on_disk : path;
        f.size = layout.data_end + kPayloadTrailerSize;
        f.message_size = layout.message_size;
        f.data_size = layout.data_size;
        out->files.push_back(f);
        out->stream_bytes += layout.data_size;
    }
}

void read_checked(RunState& rs, const std::string& program, SetDepth depth, SetContents* out, Stage* stage) {
    start_up(rs, program_argument(program).c_str());
    // The set lies in a directory: never a diskette prompt.
    rs.source_drive = 2;
    rs.drive_a_code = kCodeNone;
    rs.drive_b_code = kCodeNone;

    *stage = Stage::kFiles;
    // A whole read checks the set as a run does, every file and block
    // before anything else, so that both name the same fault first.
    if (open_data_file_set(rs, rs.program_path, depth == SetDepth::kWhole) != 0) {
        // Named by the first file missing, as the program's cause names it.
        for (int n = 2; n <= rs.file_count; ++n)
            if (!host_path_exists(rs.data_file_paths[n - 1])) fail_in(rs, Stage::kFiles, rs.data_file_paths[n - 1]);
        fail_here(rs, Stage::kFiles);
    }
    // Checking the others leaves file 1 current, for the script and the stream.
    for (int n = rs.files_checked + 1; n <= rs.file_count; ++n) {
        const char* path = rs.data_file_paths[n - 1];
        if (check_data_file(rs, path, static_cast<uint8_t>(n), &rs.file_layouts[n - 1]) != 0)
            fail_in(rs, Stage::kFiles, path);
        rs.files_checked = static_cast<uint8_t>(n);
    }
    record_checked_files(rs, out);
    out->set_time = rs.set_time;

    *stage = Stage::kScript;
    if (load_message_section(rs, rs.first_file_layout) != 0) fail_here(rs, Stage::kScript);
    out->script.assign(rs.script_next, rs.script_end);
    while (!rs.script_exhausted) {
        uint8_t chunk[kScriptBufferSize];
        int32_t n = read_message_chunk(rs, chunk, sizeof chunk);
        if (n < 0) fail_here(rs, Stage::kScript);
        if (n == 0) break;
        out->script.insert(out->script.end(), chunk, chunk + n);
    }

    *stage = Stage::kStream;
    if (prepare_decode_buffers(rs) != 0) fail_here(rs, Stage::kStream);
    out->key = rs.unscramble_key;
    // The format stands at the start of decode buffer 0; only a whole read
    // needs the others.
    if (depth == SetDepth::kWhole && add_decode_buffers(rs) != 0) fail_here(rs, Stage::kStream);
    uint8_t kind = 0;
    ImageFault fault = read_image_kind(rs, &kind);
    if (fault == ImageFault::kStream) fail_here(rs, Stage::kStream);
    if (fault == ImageFault::kNoImage) fail_with("no_image", rs.program_path, MSG_DP_NO_IMAGE);
    if (fault == ImageFault::kNotDiskette) fail_with("not_a_diskette_image", rs.program_path, MSG_DP_NOT_DISKETTE_KIND, {kind});
    fault = read_image_header(rs, &out->bpb);
    if (fault == ImageFault::kStream) fail_here(rs, Stage::kStream);
    if (fault != ImageFault::kNone) fail_with("image_header_cut", rs.program_path, MSG_DP_HEADER_CUT);
    MessageId why = MSG_COUNT;
    if (!image_bpb_writable(out->bpb, &why))
        fail_with("format_not_writable", rs.program_path, MSG_DP_FORMAT_NOT_WRITABLE, {why});
    if (depth == SetDepth::kFormatOnly) return;

    if (skip_image_tables(rs) != ImageFault::kNone) fail_here(rs, Stage::kStream);
    const Bpb& b = out->bpb;
    uint32_t cylinders = bpb_cylinders(b);
    // Each track is read straight to its place in the image.
    const size_t track_bytes = size_t{b.sectors_per_track} * b.bytes_per_sector;
    out->image.assign(cylinders * b.head_count * track_bytes, 0);
    std::vector<uint8_t> sector(b.bytes_per_sector);
    uint32_t track = 0;
    for (uint32_t c = 0; c < cylinders; ++c) {
        for (uint32_t h = 0; h < b.head_count; ++h, ++track) {
            SectorPlace p{};
            fault = read_image_track(rs, b, static_cast<uint8_t>(c), static_cast<uint8_t>(h),
                                     out->image.data() + track * track_bytes, &p);
            if (fault == ImageFault::kNone) continue;
            if (fault == ImageFault::kStream) fail_here(rs, Stage::kStream);
            const uint32_t index = track * b.sectors_per_track + p.sector - 1;
            if (fault == ImageFault::kSectorMissing)
                fail_with("sector_missing", rs.program_path, MSG_DP_SECTOR_MISSING, {index, c, h, p.sector});
            if (fault == ImageFault::kSectorMisplaced) {
                const std::string address = std::to_string(p.address[0]) + "/" + std::to_string(p.address[1]) + "/" +
                                            std::to_string(p.address[2]);
                fail_with("sector_misplaced", rs.program_path, MSG_DP_SECTOR_MISPLACED, {index, c, h, p.sector, address});
            }
            fail_with("sector_cut", rs.program_path, MSG_DP_SECTOR_CUT, {index, c, h, p.sector});
        }
    }
    // Blocks behind the image are never written to a diskette, but they are
    // part of the set: decode them too, so that every block's CRC is checked
    // and counted.
    int32_t got;
    while ((got = read_image_bytes(rs, sector.data(), b.bytes_per_sector)) > 0) {
    }
    if (got < 0) fail_here(rs, Stage::kStream);
    out->block_count = rs.blocks_decoded;
}

}  // namespace

void start_quiet_run(RunState& rs) {
    memset(static_cast<void*>(&rs), 0, sizeof rs);
    fill_message_catalogue(rs, kLanguageEnglish);
    rs.console_silent = true;
}

bool read_set(const std::string& program, SetDepth depth, SetContents* out, std::string* reason,
              SetProblem* problem) {
    RunState& rs = g_rs;
    start_quiet_run(rs);
    copy_text(rs.program_path, sizeof rs.program_path, program.c_str());
    *out = SetContents{};

    SetProblem found;
    if (!looks_like_a_set(program, reason)) {
        if (problem != nullptr) {
            std::string english;
            SpeechScope script(kScriptSpeech);
            looks_like_a_set(program, &english);
            *problem = SetProblem{"not_a_set", 1, 0, english};
        }
        return false;
    }
    set_exit_unwinds(true);
    Stage stage = Stage::kFiles;
    bool ok = true;
    try {
        read_checked(rs, program, depth, out, &stage);
    } catch (const Failure& f) {
        found = SetProblem{f.code, file_named(rs, f.english), 0, f.english};
        *reason = f.text;
        ok = false;
    } catch (const FaultUnwind& f) {
        found = SetProblem{fault_code(rs.fault.id), 0, rs.fault.block, fault_reason(rs, f.stage, f.file, kScriptSpeech)};
        found.file = file_named(rs, found.text);
        *reason = fault_reason(rs, f.stage, f.file, tool_speech());
        ok = false;
    } catch (const HostExit&) {
        const std::string file = rs.current_path[0] != '\0' ? rs.current_path : rs.program_path;
        const std::string text = fault_reason(rs, stage, file, kScriptSpeech);
        found = SetProblem{rs.fault.recorded ? fault_code(rs.fault.id) : "format_error", file_named(rs, text),
                           rs.fault.block, text};
        *reason = fault_reason(rs, stage, file, tool_speech());
        ok = false;
    }
    if (!ok) {
        record_checked_files(rs, out);
        found.text = as_given(rs, program, found.text);
        *reason = as_given(rs, program, *reason);
        if (problem != nullptr) *problem = found;
    }
    set_exit_unwinds(false);
    release_decode_buffers(rs);
    if (rs.script_buffer != nullptr) release_message_section(rs);
    release_data_file_set(rs);
    return ok;
}
