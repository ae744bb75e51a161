// diskpack: reading a data set through the program's own readers.  They run
// silent, in English, and stop a run the way the program does; here the
// exit unwinds, and the fault that they recorded says in the program's own
// words what went wrong.  The tool adds the place: the file, the stage.
#include <cstring>

#include "console/catalogue.h"
#include "console/text.h"
#include "diskette/create.h"
#include "diskette/image_stream.h"
#include "diskpack.h"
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
// concerns (unless the message names that file itself), with the stage's
// detail.  Composed here rather than in message_buffer: a long path is not
// cut.
std::string fault_reason(const RunState& rs, Stage stage, const std::string& file) {
    if (!rs.fault.recorded) return file + ": the program stopped";
    std::string text(strlen(msg(rs, rs.fault.id)) + strlen(rs.fault.argument) + 1, '\0');
    text.resize(compose_message(text.data(), text.size(), msg(rs, rs.fault.id), rs.fault.argument));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::string reason = file == rs.fault.argument ? text : file + ": " + text;
    if (const char* detail = stage_detail(rs.fault.id, stage)) reason += std::string(" (") + detail + ")";
    return reason;
}

struct Failure {
    std::string text;
};

[[noreturn]] void fail_with(const std::string& text) { throw Failure{text}; }

// The reason for the fault just recorded, in the current file.
[[noreturn]] void fail_here(RunState& rs, Stage stage) { fail_with(fault_reason(rs, stage, rs.current_path)); }

void record_file(RunState& rs, SetContents* out) {
    SetFile f;
    // The name it has on disk, which may differ in case from the rule's.
    char on_disk[kPathMax];
    f.path = host_resolve_path(rs.current_path, on_disk, sizeof on_disk) == 0 ? on_disk : rs.current_path;
    f.size = rs.data_end + kPayloadTrailerSize;
    f.message_size = rs.message_size;
    f.data_size = rs.data_size;
    out->files.push_back(f);
    out->stream_bytes += rs.data_size;
}

// Where the sections of the file checked last lie.
struct FileLayout {
    std::string path;
    uint32_t message_size, data_size, header_start, message_start, message_pos, message_end, data_start,
        data_pos, data_end;
};

FileLayout layout_of(const RunState& rs) {
    return {rs.current_path,  rs.message_size, rs.data_size,  rs.header_start, rs.message_start,
            rs.message_pos,   rs.message_end,  rs.data_start, rs.data_pos,     rs.data_end};
}

void restore_layout(RunState& rs, const FileLayout& l) {
    copy_text(rs.current_path, sizeof rs.current_path, l.path.c_str());
    rs.message_size = l.message_size;
    rs.data_size = l.data_size;
    rs.header_start = l.header_start;
    rs.message_start = l.message_start;
    rs.message_pos = l.message_pos;
    rs.message_end = l.message_end;
    rs.data_start = l.data_start;
    rs.data_pos = l.data_pos;
    rs.data_end = l.data_end;
}

void read_checked(RunState& rs, const std::string& program, SetDepth depth, SetContents* out, Stage* stage) {
    start_up(rs, program_argument(program).c_str());
    // The set lies in a directory: never a diskette prompt.
    rs.source_drive = 2;
    rs.drive_a_code = kCodeNone;
    rs.drive_b_code = kCodeNone;

    *stage = Stage::kFiles;
    if (open_data_file_set(rs, rs.program_path) != 0) {
        std::string missing;
        for (int n = 2; n <= rs.file_count; ++n) {
            uint32_t size = 0;
            if (host_find_file(rs.data_file_paths[n - 1], &size) != 0) {
                if (!missing.empty()) missing += ", ";
                missing += rs.data_file_paths[n - 1];
            }
        }
        fail_with(fault_reason(rs, Stage::kFiles, rs.program_path) + " (missing companion file " + missing +
                  "; the set has " + std::to_string(rs.file_count) + " files)");
    }
    record_file(rs, out);
    // File 1's layout is where the script and the stream start: kept while
    // the others are checked, rather than checked a second time.
    const FileLayout first = layout_of(rs);
    for (int n = 2; n <= rs.file_count; ++n) {
        rs.current_file = static_cast<uint8_t>(n);
        if (check_data_file(rs, rs.data_file_paths[n - 1]) != 0) fail_here(rs, Stage::kFiles);
        record_file(rs, out);
    }
    out->set_time = rs.set_time;
    rs.current_file = 1;
    restore_layout(rs, first);

    *stage = Stage::kScript;
    if (load_message_section(rs) != 0) fail_here(rs, Stage::kScript);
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
    int32_t got = read_image_bytes(rs, &kind, 1);
    if (got < 0) fail_here(rs, Stage::kStream);
    if (got == 0) fail_with(std::string(rs.program_path) + ": the data stream holds no image");
    if (kind != kImageKindDiskette)
        fail_with(std::string(rs.program_path) + ": the data stream holds an image of kind " +
                  std::to_string(kind) + ", not a diskette image");
    uint8_t header[kDisketteHeaderSize];
    got = read_image_bytes(rs, header, sizeof header);
    if (got < 0) fail_here(rs, Stage::kStream);
    if (got != static_cast<int32_t>(sizeof header)) fail_with(std::string(rs.program_path) + ": the image ends inside its header");
    out->bpb = bpb_from_bytes(header + 3);
    const char* why = nullptr;
    if (!image_bpb_writable(out->bpb, &why))
        fail_with(std::string(rs.program_path) + ": the diskette format cannot be written: " + (why != nullptr ? why : "?"));
    if (depth == SetDepth::kFormatOnly) return;

    if (skip_reserved_tables(rs) != 0) fail_here(rs, Stage::kStream);
    const Bpb& b = out->bpb;
    uint32_t cylinders = b.total_sectors / b.sectors_per_track / b.head_count;
    // Each sector is read straight to its place in the image.
    out->image.assign(static_cast<size_t>(cylinders) * b.head_count * b.sectors_per_track * b.bytes_per_sector, 0);
    std::vector<uint8_t> sector(b.bytes_per_sector);
    uint32_t index = 0;
    for (uint32_t c = 0; c < cylinders; ++c) {
        for (uint32_t h = 0; h < b.head_count; ++h) {
            for (uint32_t s = 1; s <= b.sectors_per_track; ++s, ++index) {
                uint8_t address[kSectorAddressSize];
                // Composed only for a sector that fails.
                auto place = [&] {
                    return std::string(rs.program_path) + ": sector " + std::to_string(index) + " (cylinder " +
                           std::to_string(c) + ", head " + std::to_string(h) + ", sector " + std::to_string(s) +
                           ")";
                };
                got = read_image_bytes(rs, address, sizeof address);
                if (got < 0) fail_here(rs, Stage::kStream);
                if (got != static_cast<int32_t>(sizeof address)) fail_with(place() + ": the image ends before it");
                if (address[0] != c || address[1] != h || address[2] != s)
                    fail_with(place() + ": its record carries the address " + std::to_string(address[0]) + "/" +
                              std::to_string(address[1]) + "/" + std::to_string(address[2]));
                got = read_image_bytes(rs, out->image.data() + size_t{index} * b.bytes_per_sector,
                                       b.bytes_per_sector);
                if (got < 0) fail_here(rs, Stage::kStream);
                if (got != b.bytes_per_sector) fail_with(place() + ": the image ends inside it");
            }
        }
    }
    // Blocks behind the image are never written to a diskette, but they are
    // part of the set: decode them too, so that every block's CRC is checked
    // and counted.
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
    rs.console_silent = 1;
    copy_text(rs.program_path, sizeof rs.program_path, program.c_str());
    *out = SetContents{};

    uint32_t size = 0;
    if (host_find_file(program.c_str(), &size) != 0) {
        *reason = program + ": no such file";
        return false;
    }
    if (!looks_like_a_set(program, reason)) return false;
    host_set_exit_unwinds(1);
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
    host_set_exit_unwinds(0);
    release_decode_buffers(rs);
    if (rs.script_buffer != nullptr) release_message_section(rs);
    release_data_file_set(rs);
    return ok;
}
