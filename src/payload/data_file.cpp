// Checking one data file.  The payload is found from the file's end, so the
// leading bytes (for file 1 the whole executable) need no format of their
// own; both CRC-32 values are computed in one sequential pass, the header
// range's result being where the whole-file range starts.
#include "payload/data_file.h"

#include <cstdio>
#include <cstring>

#include "console/fault.h"
#include "console/prompt.h"
#include "console/trace_log.h"
#include "diskregen/text.h"
#include "diskregen/records.h"
#include "payload/crc32.h"
#include "payload/decoder.h"
#include "platform/platform.h"

namespace {

// Closes f, records the fault id (its %s filled with arg) and fails.
int fail(RunState& rs, HostFile f, MessageId id, const char* arg = nullptr) {
    host_close(f);
    return record_fault(rs, id, arg);
}

// Reads exactly n bytes at offset; false on a failed seek or a short read.
bool read_at(HostFile f, uint32_t offset, uint8_t* buf, uint32_t n) {
    return host_seek(f, offset) == 0 && host_read(f, buf, n) == static_cast<int32_t>(n);
}

// The I/O error of a read_at that failed, with its cause: the host's
// reason, or the end of the file where the bytes should be.
int fail_read(RunState& rs, HostFile f, const char* path, uint32_t offset, uint32_t n) {
    const Reason why = host_file_last_error();
    fail(rs, f, MSG_FILE_IO_ERROR);
    if (reason_given(why)) return note_fault_cause(rs, path, MSG_CAUSE_CANNOT_READ_AT, {n, offset, why});
    return note_fault_cause(rs, path, MSG_CAUSE_ENDS_BEFORE, {n, offset});
}

bool all_zero(const uint8_t* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

// The two trace lines of a checked file: it was opened, and its layout.
void trace_opened(RunState& rs, const char* path, uint8_t file_number) {
    // A local line: a host path may be longer than message_buffer.
    char line[kPathMax * 4 + 64];
    char shown[kPathMax * 4];
    copy_escaped(shown, sizeof shown, path);
    snprintf(line, sizeof line, "File %s(%u of %u) opened\n", shown, static_cast<unsigned>(file_number),
             static_cast<unsigned>(rs.file_count));
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, line);
}

void trace_layout(RunState& rs, const DataFileLayout& l) {
    if (!rs.debug_enabled) return;
    char line[160];
    snprintf(line, sizeof line, "data:%lu(%lu-%lu), msg:%lu(%lu-%lu), time:%lu\n",
             static_cast<unsigned long>(l.data_size), static_cast<unsigned long>(l.data_start),
             static_cast<unsigned long>(l.data_end), static_cast<unsigned long>(l.message_size),
             static_cast<unsigned long>(l.message_start), static_cast<unsigned long>(l.message_end),
             static_cast<unsigned long>(rs.set_time));
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, line);
}

}  // namespace

void trace_data_file(RunState& rs, const char* path, uint8_t file_number, const DataFileLayout& layout) {
    trace_opened(rs, path, file_number);
    trace_layout(rs, layout);
}

bool data_file_unchanged(const char* path, const DataFileLayout& l, const uint8_t* mark) {
    uint64_t size = 0;
    if (!host_find_file(path, &size) || size != uint64_t{l.data_end} + kPayloadTrailerSize) return false;
    HostFile f = host_open_read(path);
    if (f == 0) return false;
    uint8_t now[kDataFileMarkSize];
    const bool read = read_at(f, l.header_start, now, kPayloadHeaderSize) &&
                      read_at(f, l.data_end, now + kPayloadHeaderSize, kPayloadTrailerSize);
    host_close(f);
    return read && memcmp(now, mark, kDataFileMarkSize) == 0;
}

bool read_payload_header(const char* path, PayloadHeader* header) {
    uint64_t size = 0;
    // A trailer beyond what a 32-bit offset reaches places no header
    // (data_file_layout_from_trailer).
    if (!host_find_file(path, &size) || size < kPayloadTrailerSize + kPayloadHeaderSize ||
        size - kPayloadTrailerSize > UINT32_MAX)
        return false;
    HostFile f = host_open_read(path);
    if (f == 0) return false;
    uint8_t bytes[kPayloadTrailerSize];
    DataFileLayout l;
    bool ok = read_at(f, static_cast<uint32_t>(size - kPayloadTrailerSize), bytes, kPayloadTrailerSize) &&
              data_file_layout_from_trailer(size, payload_trailer_from_bytes(bytes), &l) &&
              read_at(f, l.header_start, bytes, kPayloadHeaderSize);
    host_close(f);
    if (ok) *header = payload_header_from_bytes(bytes);
    return ok;
}

int check_data_file(RunState& rs, const char* path, uint8_t file_number, DataFileLayout* layout,
                    DataFileCheck* extra) {
    DataFileLayout& l = *layout;
    BlockWalk* walk = extra != nullptr ? extra->walk : nullptr;
    uint8_t code = (file_number >= 1 && file_number <= kMaxDataFiles) ? rs.disk_code[file_number - 1] : kCodeNone;
    if (code != kCodeNone) ensure_diskette(rs, rs.source_drive, code);
    if (rs.io_buffer == nullptr) return fail(rs, 0, MSG_NO_MEMORY);

    HostFile f = host_open_read(path);
    if (f == 0) {
        const Reason why = host_file_last_error();
        fail(rs, 0, MSG_CANNOT_OPEN, path);
        return note_fault_reason(rs, path, why);
    }
    uint64_t size = 0;
    if (!host_find_file(path, &size)) {
        fail(rs, f, MSG_FILE_NOT_FOUND, path);
        return note_fault_cause(rs, path, MSG_CAUSE_VANISHED);
    }
    // Offsets in a data file are 32-bit: such a file cannot be one.
    if (size > UINT32_MAX) {
        fail(rs, f, MSG_FILE_INVALID, path);
        return note_fault_cause(rs, path, MSG_CAUSE_BEYOND_4_GIB, {size});
    }

    uint8_t* buf = rs.io_buffer;
    if (size < kPayloadTrailerSize) {
        fail(rs, f, MSG_FILE_IO_ERROR);
        return note_fault_cause(rs, path, MSG_CAUSE_TOO_SHORT, {size, kPayloadTrailerSize});
    }
    if (!read_at(f, static_cast<uint32_t>(size - kPayloadTrailerSize), buf, kPayloadTrailerSize))
        return fail_read(rs, f, path, static_cast<uint32_t>(size - kPayloadTrailerSize), kPayloadTrailerSize);
    const PayloadTrailer trailer = payload_trailer_from_bytes(buf);
    if (extra != nullptr) memcpy(extra->mark + kPayloadHeaderSize, buf, kPayloadTrailerSize);
    // Sizes that do not fit between the file's start and its trailer would
    // wrap the offsets around; such a header cannot be read, which is the
    // I/O error, whatever position the wrap happens to give.
    // The last 12 bytes are then no trailer: the file was cut short or
    // has bytes after its end (a sum of sizes from such bytes means
    // nothing to the user).
    if (!data_file_layout_from_trailer(size, trailer, &l)) {
        fail(rs, f, MSG_FILE_IO_ERROR);
        return note_fault_cause(rs, path, MSG_CAUSE_CUT_OR_EXTENDED, {size});
    }

    uint8_t stored_header[kPayloadHeaderSize];
    if (!read_at(f, l.header_start, stored_header, kPayloadHeaderSize))
        return fail_read(rs, f, path, l.header_start, kPayloadHeaderSize);
    if (host_seek(f, 0) != 0) return fail_read(rs, f, path, 0, kIoBufferSize);
    const PayloadHeader header = payload_header_from_bytes(stored_header);
    if (extra != nullptr) memcpy(extra->mark, stored_header, kPayloadHeaderSize);
    if (walk != nullptr) walk_file_begins(*walk, file_number, l.data_start);

    // One pass: fold up to header_start and compare, then go on from the
    // same value up to the trailer's CRC field.  On the way, whether any
    // byte is not zero: a file of zeros passes both checks (the CRC of
    // zeros from 0 is 0) and would be taken for a file of another set.
    const uint32_t whole_end = l.data_end + kPayloadTrailerCrcOffset;
    uint32_t crc = 0;
    uint32_t pos = 0;
    uint32_t have = 0;  // bytes in buf from the last read
    uint32_t used = 0;  // of those, already folded
    bool header_checked = false;
    bool zeros_only = true;
    for (;;) {
        if (!header_checked && pos == l.header_start) {
            if (crc != header.header_crc) {
                fail(rs, f, MSG_CRC_ERROR);
                return note_fault_cause(rs, path, MSG_CAUSE_LEADING_CRC,
                                        {l.header_start, ReasonPart::hex32(header.header_crc), ReasonPart::hex32(crc)});
            }
            header_checked = true;
        }
        if (header_checked && pos == whole_end) break;
        if (used == have) {
            int32_t n = host_read(f, buf, kIoBufferSize);
            if (n <= 0) return fail_read(rs, f, path, pos, whole_end - pos);
            have = static_cast<uint32_t>(n);
            used = 0;
        }
        uint32_t limit = header_checked ? whole_end : l.header_start;
        uint32_t take = have - used;
        if (take > limit - pos) take = limit - pos;
        crc = crc32_update(buf + used, take, crc);
        if (zeros_only) zeros_only = all_zero(buf + used, take);
        // The data section's share of the chunk, to the walk of its blocks.
        if (walk != nullptr && pos + take > l.data_start && pos < l.data_end) {
            const uint32_t from = pos > l.data_start ? pos : l.data_start;
            const uint32_t to = pos + take < l.data_end ? pos + take : l.data_end;
            walk_stream_bytes(*walk, buf + used + (from - pos), to - from);
        }
        used += take;
        pos += take;
    }
    if (crc != trailer.file_crc) {
        fail(rs, f, MSG_CRC_ERROR);
        return note_fault_cause(rs, path, MSG_CAUSE_FILE_CRC,
                                {ReasonPart::hex32(trailer.file_crc), ReasonPart::hex32(crc)});
    }
    zeros_only = zeros_only && trailer.file_crc == 0;

    if (header.file_number != file_number) {
        fail(rs, f, MSG_FILE_INVALID, path);
        if (zeros_only) return note_fault_cause(rs, path, MSG_CAUSE_ONLY_ZEROS);
        return note_fault_cause(rs, path, MSG_CAUSE_WRONG_NUMBER, {header.file_number, header.file_count, file_number});
    }
    // A count of 0 names a set without files, which this file itself
    // contradicts.
    if (header.file_count == 0) {
        fail(rs, f, MSG_FILE_INVALID, path);
        return note_fault_cause(rs, path, MSG_CAUSE_NO_FILES);
    }
    if (rs.file_count != 0 && header.file_count != rs.file_count) {
        fail(rs, f, MSG_FILE_INVALID, path);
        return note_fault_cause(rs, path, MSG_CAUSE_OTHER_COUNT, {header.file_count, rs.file_count});
    }
    if (rs.file_count == 0) rs.file_count = header.file_count;

    const bool traced = extra == nullptr || !extra->quiet;
    if (traced) trace_opened(rs, path, file_number);

    if (rs.set_time == 0) {
        rs.set_time = header.set_time;
    } else if (header.set_time != rs.set_time) {
        fail(rs, f, MSG_FILE_INVALID, path);
        return note_fault_cause(rs, path, MSG_CAUSE_OTHER_TIME, {header.set_time, rs.set_time});
    }

    if (traced) trace_layout(rs, l);
    host_close(f);
    if (walk != nullptr) walk_file_ends(*walk, file_number >= rs.file_count);
    return 0;
}
