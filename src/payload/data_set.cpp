// The data file set: file 1 is the program itself, files 2 and later are
// companion .DAT files named after it.  Their data sections, in order, are
// one data stream; reading it moves from file to file (and from source
// diskette to source diskette) as each section is used up.  No file stays
// open between two reads, because the drive may hold the target diskette
// in between; so that a read of a few bytes does not cost an open of the
// file, each visit to the file takes up to 64,512 bytes more of its section
// into a read-ahead buffer, and later reads are served from there.
#include "payload/data_set.h"

#include <cstdio>
#include <cstring>

#include "console/catalogue.h"
#include "console/cp932.h"
#include "console/exit.h"
#include "console/fault.h"
#include "console/output.h"
#include "console/prompt.h"
#include "console/trace_log.h"
#include "diskregen/text.h"
#include "payload/data_file.h"
#include "payload/decoder.h"
#include "payload/program_file.h"
#include "platform/common/path_parts.h"
#include "platform/platform.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The part of path behind its last slash or backslash.
const char* file_name_part(const char* path) {
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// Upper-cases the file-name part of path in place, a to z only and never
// the second byte of a CP932 character (upper_host_text).  The directory
// keeps its case: on the host another case would name another directory.
void upper_file_name_part(char* path) {
    upper_host_text(const_cast<char*>(file_name_part(path)));
}

// The length of a file name as DOS counts it: its bytes in CP932, two for
// a Japanese character, as the set's files carry it on a diskette (on the
// host the name may be UTF-8).
size_t dos_name_length(const char* name) {
    char shown[kNameMax];
    return host_text_to_cp932(name, shown, sizeof shown);
}

// dst = head + name + ext, upper-cased behind head; false when it does not
// fit in kPathMax bytes.
bool compose_path(char* dst, const char* head, const char* name, const char* ext) {
    size_t lh = strlen(head), ln = strlen(name), le = strlen(ext);
    if (lh + ln + le >= kPathMax) return false;
    memcpy(dst, head, lh);
    memcpy(dst + lh, name, ln);
    memcpy(dst + lh + ln, ext, le + 1);
    upper_file_name_part(dst);
    return true;
}

// The checked file of layout becomes the one the stream is read from, from
// the start of its data section.
void enter_file(RunState& rs, const DataFileLayout& layout) {
    rs.current_layout = layout;
    rs.data_pos = layout.data_start;
}

// Whether the first length bytes of name end inside a character: inside a
// UTF-8 one of a UTF-8 name, or between the two bytes of a CP932 one of a
// name kept in CP932 (as host_text_to_cp932 takes a text that is not UTF-8).
bool cuts_a_character(const char* name, size_t length) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(name);
    if (is_utf8(name, strlen(name))) return (bytes[length] & 0xC0) == 0x80;
    size_t at = 0;
    while (at < length) at += cp932_is_lead_byte(bytes[at]) && bytes[at + 1] != '\0' ? 2 : 1;
    return at != length;
}

// The name a renamed program came with, into name (kNameMax bytes): the
// first part of its present name (MKDISK of MKDISK_COPY or "MKDISK (1)"),
// longest first, whose file 2 lies beside it and claims to be file 2 of
// this set (its count and time).  False when no such companion is there
// (a set of one file has none to tell).  Every length of the host's name
// is tried, since a UTF-8 one takes three bytes for a Japanese character
// that CP932 takes two for; a part longer than 8 in CP932 names no
// companions (build_data_file_names) and is passed over.
bool name_it_came_with(const RunState& rs, const char* program_path, char* name) {
    if (rs.file_count < 2) return false;
    PathParts parts;
    split_path(program_path, &parts);
    for (size_t length = strlen(parts.name); length > 0; --length) {
        if (cuts_a_character(parts.name, length)) continue;
        char first[kPathMax];
        char second[kPathMax];
        copy_text(first, sizeof first, parts.drive);
        append_text(first, sizeof first, parts.dir);
        const size_t head = strlen(first);
        if (head + length >= sizeof first) return false;
        memcpy(first + head, parts.name, length);
        first[head + length] = '\0';
        char* paths[2] = {first, second};
        if (build_data_file_names(paths, "DAT", 2) != DataFileNaming::kNamed) continue;
        PayloadHeader h{};
        if (!read_payload_header(second, &h) || h.file_number != 2 || h.file_count != rs.file_count ||
            h.set_time != rs.set_time)
            continue;
        copy_text(name, kNameMax, first + head);
        return true;
    }
    return false;
}

// The format error of a set whose files cannot be named, with the reason
// on standard error.  A program renamed meets it, so the reason says what
// the name must be: the name it came with, when its companions tell.
[[noreturn]] void refuse_naming(RunState& rs, const char* program_path, DataFileNaming naming, int count) {
    record_fault(rs, MSG_DATA_FORMAT_ERROR);
    PathParts parts;
    split_path(program_path, &parts);
    const unsigned length = static_cast<unsigned>(dos_name_length(parts.name));
    const char* name = parts.name;
    char came_with[kNameMax] = "";
    // The name it came with, when its companions tell; a name too long is
    // told to take it back whether they do or not.
    Reason rename;
    if (name_it_came_with(rs, program_path, came_with))
        reason_make(&rename, MSG_CAUSE_RENAME_TO, {came_with});
    else if (naming == DataFileNaming::kNameTooLong)
        reason_make(&rename, MSG_CAUSE_RENAME);
    const char last[2] = {name[0] != '\0' ? name[strlen(name) - 1] : '\0', '\0'};
    switch (naming) {
        case DataFileNaming::kTooManyFiles:
            note_fault_cause(rs, program_path, MSG_CAUSE_TOO_MANY_FILES, {count, kMaxDataFiles});
            break;
        case DataFileNaming::kNameTooLong:
            note_fault_cause(rs, program_path, MSG_CAUSE_NAME_TOO_LONG, {name, length, rename});
            break;
        case DataFileNaming::kNoFinalDigit:
            note_fault_cause(rs, program_path, MSG_CAUSE_NO_FINAL_DIGIT, {name, rename});
            break;
        case DataFileNaming::kDigitsUsedUp:
            note_fault_cause(rs, program_path, MSG_CAUSE_DIGITS_USED_UP, {name, last, count, rename});
            break;
        case DataFileNaming::kProgramPathTooLong:
        case DataFileNaming::kCompanionPathTooLong:
            note_fault_cause(rs, program_path, MSG_CAUSE_PATH_TOO_LONG);
            break;
        case DataFileNaming::kNamed:
            break;
    }
    report_fault(rs);
}

}  // namespace

DataFileNaming build_data_file_names(char** paths, const char* ext, int count) {
    if (count <= 0) return DataFileNaming::kNamed;
    if (count > kMaxDataFiles) return DataFileNaming::kTooManyFiles;
    if (strlen(paths[0]) >= kPathMax) return DataFileNaming::kProgramPathTooLong;
    PathParts parts;
    split_path(paths[0], &parts);
    const size_t name_len = dos_name_length(parts.name);
    if (name_len > 8) return DataFileNaming::kNameTooLong;
    int first_digit = 1;  // digit of file 2
    if (name_len == 8) {
        // A digit ends the name in either form: no byte of a two-byte CP932
        // character or of a UTF-8 one is a digit.
        const size_t end = strlen(parts.name);
        const char last = parts.name[end - 1];
        if (!is_digit(last)) return DataFileNaming::kNoFinalDigit;
        if ((last - '0') + count > 10) return DataFileNaming::kDigitsUsedUp;
        first_digit = last - '0' + 1;
        parts.name[end - 1] = '\0';
    }
    char head[kPathMax];
    copy_text(head, sizeof head, parts.drive);
    append_text(head, sizeof head, parts.dir);
    char dot_ext[kNameMax];
    copy_text(dot_ext, sizeof dot_ext, ".");
    append_text(dot_ext, sizeof dot_ext, ext);
    for (int n = 2; n <= count; ++n) {
        char name[kNameMax];
        copy_text(name, sizeof name, parts.name);
        char digit[2] = {static_cast<char>('0' + first_digit + n - 2), '\0'};
        append_text(name, sizeof name, digit);
        if (!compose_path(paths[n - 1], head, name, dot_ext)) return DataFileNaming::kCompanionPathTooLong;
    }
    return DataFileNaming::kNamed;
}

int open_data_file_set(RunState& rs, const char* program_path, bool check_whole) {
    if (rs.io_buffer == nullptr) rs.io_buffer = static_cast<uint8_t*>(host_far_alloc(kIoBufferSize));
    if (rs.io_buffer == nullptr) report_fatal(rs, MSG_NO_MEMORY);
    // Without it the stream is read straight from the files, as slowly.
    if (rs.read_ahead == nullptr) rs.read_ahead = static_cast<uint8_t*>(host_far_alloc(kReadAheadSize));
    rs.read_ahead_next = rs.read_ahead_end = 0;

    rs.current_file = 1;
    compose_with_host_text(rs.source_diskette_text, sizeof rs.source_diskette_text, msg(rs, MSG_PROGRAM_DISKETTE),
                           rs.program_file_name);
    rs.disk_code[0] = kCodeProgram;
    copy_text(rs.current_path, sizeof rs.current_path, program_path);
    rs.set_checked = false;
    rs.files_checked = 0;
    // On a fixed disk every file is at hand: each is checked whole now,
    // every block's CRC-32 with it, so that a damaged or missing file
    // stops the run before the first question.  From a diskette each file
    // is checked when the stream reaches it, once its diskette is in.
    const bool on_diskette = rs.source_drive == 0 || rs.source_drive == 1;
    const bool whole = check_whole && !on_diskette;
    BlockWalk walk;
    begin_block_walk(walk);
    DataFileCheck check;
    check.walk = whole ? &walk : nullptr;
    if (check_data_file(rs, program_path, 1, &rs.first_file_layout, &check) != 0) {
        // Nothing behind the executable (the installed program itself) is
        // no damage: say what is missing instead of the check's complaint.
        if (program_carries_nothing(program_path)) report_fatal(rs, MSG_NO_DATA_SET);
        report_fault(rs);
    }
    rs.file_layouts[0] = rs.first_file_layout;
    memcpy(rs.file_marks[0], check.mark, kDataFileMarkSize);
    rs.files_checked = 1;
    enter_file(rs, rs.first_file_layout);

    // Checked before any path string exists: the table has room for ten.
    const int count = rs.file_count;
    if (count > kMaxDataFiles) refuse_naming(rs, program_path, DataFileNaming::kTooManyFiles, count);
    for (int i = 0; i < count; ++i) {
        if (rs.data_file_paths[i] == nullptr)
            rs.data_file_paths[i] = static_cast<char*>(host_far_alloc(kPathMax));
        if (rs.data_file_paths[i] == nullptr) report_fatal(rs, MSG_NO_MEMORY);
        rs.data_file_paths[i][0] = '\0';
    }
    copy_text(rs.data_file_paths[0], kPathMax, program_path);
    const DataFileNaming naming = build_data_file_names(rs.data_file_paths, "DAT", count);
    if (naming != DataFileNaming::kNamed) refuse_naming(rs, program_path, naming, count);

    // Entry 0 names the program for the list only; the program itself is
    // read by its own path.
    {
        char* path = rs.data_file_paths[0];
        char* name = const_cast<char*>(file_name_part(path));
        char* dot = strrchr(name, '.');
        if (dot != nullptr) *dot = '\0';
        append_text(path, kPathMax, ".EXE");
        upper_file_name_part(path);
    }

    char* list = reinterpret_cast<char*>(rs.io_buffer);
    list[0] = '\0';
    for (int i = 0; i < count; ++i) {
        copy_text(rs.data_file_names[i], kNameMax, file_name_part(rs.data_file_paths[i]));
        if (i > 0) {
            append_text(list, kIoBufferSize, " ");
            append_text(list, kIoBufferSize, rs.data_file_names[i]);
        }
    }
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, msg(rs, MSG_INPUT_FILES));
    {
        // The names as the console shows them, like the messages around
        // them, and escaped.  The list holds at most nine names.
        char converted[kMaxDataFiles * kNameMax];
        char shown[kMaxDataFiles * kNameMax * 4];
        host_text_to_cp932(rs.data_file_names[0], converted, sizeof converted);
        copy_escaped(shown, sizeof shown, converted);
        trace_log_write(rs, shown);
        host_text_to_cp932(list, converted, sizeof converted);
        copy_escaped(shown, sizeof shown, converted);
        trace_log_write(rs, shown);
    }
    trace_log_write(rs, "\n");

    // What stands at a companion's name, a directory or a FIFO too, is no
    // missing file: its check says what is wrong with it.
    char missing[kMaxDataFiles * (kNameMax + 1)] = "";
    const char* first_missing = nullptr;
    for (int n = 2; n <= count; ++n) {
        if (host_path_exists(rs.data_file_paths[n - 1])) {
            rs.disk_code[n - 1] = kCodeProgram;
            continue;
        }
        if (!on_diskette) {
            if (first_missing == nullptr) first_missing = rs.data_file_paths[n - 1];
            if (missing[0] != '\0') append_text(missing, sizeof missing, " ");
            append_text(missing, sizeof missing, rs.data_file_names[n - 1]);
            continue;
        }
        compose_with_host_text(rs.message_buffer, sizeof rs.message_buffer, msg(rs, MSG_FILE_NEEDED), list);
        console_print(rs, rs.message_buffer);
        if (!ask_yes_no(rs, msg(rs, MSG_CONTINUE), "")) stop_at_answer(rs);
        break;  // the rest are settled as they are reached
    }
    if (first_missing != nullptr) {
        record_fault(rs, MSG_NEED_IN_DIRECTORY, list);
        note_fault_cause(rs, first_missing, MSG_CAUSE_MISSING, {count, missing});
        return 1;
    }
    if (!whole) return 0;

    // The companions in order, each as the stream would reach it: a fault
    // of the blocks read so far comes before the next file's check.
    for (int n = 2; n <= count; ++n) {
        if (report_block_walk(rs, walk) != 0) report_fault(rs);
        DataFileCheck companion;
        companion.walk = &walk;
        companion.quiet = true;
        if (check_data_file(rs, rs.data_file_paths[n - 1], static_cast<uint8_t>(n), &rs.file_layouts[n - 1],
                            &companion) != 0)
            report_fault(rs);
        memcpy(rs.file_marks[n - 1], companion.mark, kDataFileMarkSize);
        rs.files_checked = static_cast<uint8_t>(n);
    }
    if (report_block_walk(rs, walk) != 0) report_fault(rs);
    rs.set_checked = true;
    return 0;
}

bool advance_data_file(RunState& rs) {
    if (rs.current_file >= rs.file_count) return false;
    const int n = ++rs.current_file;
    compose_with_host_text(rs.source_diskette_text, sizeof rs.source_diskette_text, msg(rs, MSG_FILE_DISKETTE),
                           rs.data_file_names[n - 1]);
    if (rs.disk_code[n - 1] == kCodeNone) {
        // In the drive now is the diskette of file n - 1; when file n is
        // not on it, it is on the next source diskette.
        if (file_present_on_drive(rs, rs.source_drive, rs.data_file_names[n - 1]))
            rs.disk_code[n - 1] = rs.disk_code[n - 2];
        else
            rs.disk_code[n - 1] = static_cast<uint8_t>(rs.disk_code[n - 2] + 1);
    }
    copy_text(rs.current_path, sizeof rs.current_path, rs.data_file_paths[n - 1]);
    // Checked whole when the set was opened: the file is taken as it was
    // then, unless it is no longer that file.
    const char* path = rs.data_file_paths[n - 1];
    if (rs.set_checked && data_file_unchanged(path, rs.file_layouts[n - 1], rs.file_marks[n - 1])) {
        trace_data_file(rs, path, static_cast<uint8_t>(n), rs.file_layouts[n - 1]);
        enter_file(rs, rs.file_layouts[n - 1]);
        return true;
    }
    DataFileLayout layout;
    if (check_data_file(rs, path, static_cast<uint8_t>(n), &layout) != 0) report_fault(rs);
    enter_file(rs, layout);
    return true;
}

namespace {

uint32_t read_ahead_left(const RunState& rs) { return rs.read_ahead_end - rs.read_ahead_next; }

// A failed open, seek or read of the current file: MSG_FILE_IO_ERROR with
// the file, the place and the host's reason.  Returns -1.
int32_t stream_file_fault(RunState& rs, bool at_offset) {
    const Reason why = host_file_last_error();
    record_fault(rs, MSG_FILE_IO_ERROR);
    if (!at_offset) return note_fault_reason(rs, rs.current_path, why);
    return note_fault_cause(rs, rs.current_path, MSG_CAUSE_AT_OFFSET, {rs.data_pos, why});
}

// Takes up to length bytes of the current file's data section: first what
// was read ahead, then, when more is wanted and the section has more, from
// the file.  A request smaller than the read ahead buffer fills the buffer
// with as much of the section as it holds.  The file's diskette is asked
// for first, wherever the bytes come from: the dialogue of a shared drive
// is that of a run that reads every piece from the file.  Returns the count
// taken (short only at the section's end, or when the file ended early),
// -1 when the open, the seek or the read fails.
int32_t read_current_section(RunState& rs, uint8_t* buf, uint32_t length) {
    ensure_diskette(rs, rs.source_drive, rs.disk_code[rs.current_file - 1]);
    uint32_t done = read_ahead_left(rs);
    if (done > length) done = length;
    if (done > 0) {
        memcpy(buf, rs.read_ahead + rs.read_ahead_next, done);
        rs.read_ahead_next += done;
    }
    if (done == length || rs.data_pos >= rs.current_layout.data_end) return static_cast<int32_t>(done);

    HostFile f = host_open_read(rs.current_path);
    if (f == 0) return stream_file_fault(rs, false);
    if (host_seek(f, rs.data_pos) != 0) {
        host_close(f);
        return stream_file_fault(rs, true);
    }
    const uint32_t section_left = rs.current_layout.data_end - rs.data_pos;
    const uint32_t wanted = length - done;
    int32_t got;
    if (rs.read_ahead == nullptr || wanted >= kReadAheadSize) {
        got = host_read(f, buf + done, wanted < section_left ? wanted : section_left);
        if (got > 0) done += static_cast<uint32_t>(got);
    } else {
        got = host_read(f, rs.read_ahead, section_left < kReadAheadSize ? section_left : kReadAheadSize);
        if (got >= 0) {
            uint32_t take = static_cast<uint32_t>(got) < wanted ? static_cast<uint32_t>(got) : wanted;
            memcpy(buf + done, rs.read_ahead, take);
            rs.read_ahead_next = take;
            rs.read_ahead_end = static_cast<uint32_t>(got);
            done += take;
        }
    }
    host_close(f);
    if (got < 0) return stream_file_fault(rs, true);
    rs.data_pos += static_cast<uint32_t>(got);
    return static_cast<int32_t>(done);
}

// The current file's section is used up: nothing read ahead is left of it
// and the file holds no more of it.
bool section_used_up(const RunState& rs) {
    return read_ahead_left(rs) == 0 && rs.data_pos >= rs.current_layout.data_end;
}

}  // namespace

int32_t read_data_stream(RunState& rs, uint8_t* buf, uint16_t length) {
    if (section_used_up(rs) && !advance_data_file(rs)) return 0;
    int32_t k = read_current_section(rs, buf, length);
    if (k < 0 || k == length) return k;
    // A short read inside the section (the file shrank since its check) is
    // returned as it is: moving on would skip the bytes not read.
    if (!section_used_up(rs)) return k;
    if (!advance_data_file(rs)) return k;
    int32_t m = read_current_section(rs, buf + k, static_cast<uint32_t>(length - k));
    if (m < 0) return -1;
    return k + m;
}

const char* data_file_path(const RunState& rs, int n) {
    if (n <= 1 || n > kMaxDataFiles || rs.data_file_paths[n - 1] == nullptr) return rs.program_path;
    return rs.data_file_paths[n - 1];
}

uint32_t stream_file_offset(const RunState& rs) { return rs.data_pos - read_ahead_left(rs); }

bool note_section_cut_short(RunState& rs) {
    if (section_used_up(rs)) return false;
    note_fault_cause(rs, rs.current_path, MSG_CAUSE_SECTION_CUT, {rs.data_pos, rs.current_layout.data_end});
    return true;
}

bool file_present_on_drive(RunState& rs, int drive, const char* name) {
    // The host has no per-drive current directory; the source drive's is
    // the program's directory, and no other drive holds set files.
    if (drive != rs.source_drive) return false;
    char path[kPathMax];
    copy_text(path, sizeof path, rs.program_dir);
    append_text(path, sizeof path, name);
    uint64_t size = 0;
    return host_find_file(path, &size);
}

void release_data_file_set(RunState& rs) {
    for (auto& p : rs.data_file_paths) {
        host_far_free(p);
        p = nullptr;
    }
    host_far_free(rs.io_buffer);
    rs.io_buffer = nullptr;
    host_far_free(rs.read_ahead);
    rs.read_ahead = nullptr;
    rs.read_ahead_next = rs.read_ahead_end = 0;
}
