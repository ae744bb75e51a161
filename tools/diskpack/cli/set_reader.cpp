// diskpack: reading a data set through the program's own readers.  They run
// silent, in English, and stop a run the way the program does; here the
// exit unwinds, and the fault that they recorded says in the program's own
// words what went wrong.  The tool adds the place: the file, the stage.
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
#include "platform/platform.h"
#include "script/script.h"

namespace {

// Too large for the stack; one set is read per process.
RunState g_rs;

enum class Stage { kFiles, kScript, kStream };

// What the stage tells about a fault whose message names no place.
const char* stage_detail(MessageId id, Stage stage) {
    switch (id) {
        case MSG_CRC_ERROR:
            return stage == Stage::kStream ? "in a data block" : "the file is damaged";
        case MSG_FILE_IO_ERROR:
            return stage == Stage::kStream ? "the data stream ends inside a block or cannot be read"
                                           : "the file is truncated or cannot be read";
        case MSG_FILE_INVALID:
            return "it does not belong to this set: wrong file number, file count or set time";
        default:
            return nullptr;
    }
}

// The recorded fault as the program says it in English, behind the file it
// concerns (unless the message names that file itself), with why: the
// cause the program gives on standard error ("PATH: why", which names the
// file it concerns; a block across two files names the one it began in),
// else the stage's detail.  Composed here rather than in message_buffer: a
// long path is not cut.
std::string fault_reason(const RunState& rs, Stage stage, const std::string& file) {
    if (!rs.fault.recorded) return file + ": the program stopped";
    std::string text(strlen(msg(rs, rs.fault.id)) + 4 * strlen(rs.fault.argument) + 1, '\0');
    text.resize(compose_message(text.data(), text.size(), msg(rs, rs.fault.id), rs.fault.argument));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string named = file;
    std::string cause = rs.fault.cause;
    for (int n = 1; n <= rs.file_count || n == 1; ++n) {
        const std::string path = std::string(data_file_path(rs, n)) + ": ";
        if (cause.compare(0, path.size(), path) != 0) continue;
        named = path.substr(0, path.size() - 2);
        cause = cause.substr(path.size());
        break;
    }
    std::string reason = named == rs.fault.argument ? text : named + ": " + text;
    if (!cause.empty())
        reason += " (" + cause + ")";
    else if (const char* detail = stage_detail(rs.fault.id, stage))
        reason += std::string(" (") + detail + ")";
    return reason;
}

struct Failure {
    std::string text;
};

[[noreturn]] void fail_with(const std::string& text) { throw Failure{text}; }

// The reason for the fault just recorded, in the current file.
[[noreturn]] void fail_here(RunState& rs, Stage stage) { fail_with(fault_reason(rs, stage, rs.current_path)); }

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
            if (!host_path_exists(rs.data_file_paths[n - 1])) fail_with(fault_reason(rs, Stage::kFiles, rs.data_file_paths[n - 1]));
        fail_here(rs, Stage::kFiles);
    }
    // Checking the others leaves file 1 current, for the script and the stream.
    for (int n = rs.files_checked + 1; n <= rs.file_count; ++n) {
        const char* path = rs.data_file_paths[n - 1];
        if (check_data_file(rs, path, static_cast<uint8_t>(n), &rs.file_layouts[n - 1]) != 0)
            fail_with(fault_reason(rs, Stage::kFiles, path));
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
    if (fault == ImageFault::kNoImage) fail_with(std::string(rs.program_path) + ": the data stream holds no image");
    if (fault == ImageFault::kNotDiskette)
        fail_with(std::string(rs.program_path) + ": the data stream holds an image of kind " +
                  std::to_string(kind) + ", not a diskette image");
    fault = read_image_header(rs, &out->bpb);
    if (fault == ImageFault::kStream) fail_here(rs, Stage::kStream);
    if (fault != ImageFault::kNone) fail_with(std::string(rs.program_path) + ": the image ends inside its header");
    const char* why = nullptr;
    if (!image_bpb_writable(out->bpb, &why))
        fail_with(std::string(rs.program_path) + ": the diskette format cannot be written: " + (why != nullptr ? why : "?"));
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
            std::string place = std::string(rs.program_path) + ": sector " + std::to_string(index) + " (cylinder " +
                                std::to_string(c) + ", head " + std::to_string(h) + ", sector " +
                                std::to_string(p.sector) + ")";
            if (fault == ImageFault::kSectorMissing) fail_with(place + ": the image ends before it");
            if (fault == ImageFault::kSectorMisplaced)
                fail_with(place + ": its record carries the address " + std::to_string(p.address[0]) + "/" +
                          std::to_string(p.address[1]) + "/" + std::to_string(p.address[2]));
            fail_with(place + ": the image ends inside it");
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

bool read_set(const std::string& program, SetDepth depth, SetContents* out, std::string* reason) {
    RunState& rs = g_rs;
    memset(&rs, 0, sizeof rs);
    fill_message_catalogue(rs, kLanguageEnglish);
    rs.console_silent = true;
    copy_text(rs.program_path, sizeof rs.program_path, program.c_str());
    *out = SetContents{};

    if (!looks_like_a_set(program, reason)) return false;
    host_set_exit_unwinds(true);
    Stage stage = Stage::kFiles;
    bool ok = true;
    try {
        read_checked(rs, program, depth, out, &stage);
    } catch (const Failure& f) {
        *reason = f.text;
        ok = false;
    } catch (const HostExit&) {
        *reason = fault_reason(rs, stage, rs.current_path[0] != '\0' ? rs.current_path : rs.program_path);
        ok = false;
    }
    if (!ok) record_checked_files(rs, out);
    host_set_exit_unwinds(false);
    release_decode_buffers(rs);
    if (rs.script_buffer != nullptr) release_message_section(rs);
    release_data_file_set(rs);
    return ok;
}
