// Whole-track transfers.  A track address becomes a logical sector number
// through the geometry of the first boot sector read in the run, and the
// track moves in one absolute read or write.  A tool's reader may also
// read part of a track, from any of its sectors.
#include "diskette/track_io.h"

#include <cstdio>
#include <cstring>

#include "console/catalogue.h"
#include "console/output.h"
#include "console/trace_log.h"
#include "platform/common/drive_letter.h"
#include "platform/platform.h"

namespace {

// The status byte of a transfer: the device status in the high byte of the
// result, and never 0 for a result that reports a failure.
uint8_t status_of(uint16_t result) {
    if (result == 0) return 0;
    uint8_t status = static_cast<uint8_t>(result >> 8);
    return status != 0 ? status : static_cast<uint8_t>(kDriveFault);
}

// A notice of the drive's (a file used without its lock) is shown once,
// on standard error, after the transfer that gave rise to it.
void show_drive_notice(RunState& rs) {
    const Reason* notice = host_disk_notice();
    if (notice != nullptr && !rs.console_silent) error_reason_line(rs, *notice);
}

// Loads the geometry from the medium in drive unless it is known already.
// Returns the status of the boot-sector read (0 when nothing was needed).
uint8_t load_geometry(RunState& rs, uint8_t drive) {
    if (bpb_from_bytes(rs.geometry_sector + kBpbOffsetInBootSector).bytes_per_sector != 0) return 0;
    TransferPacket packet{0, 1, rs.geometry_sector};
    uint8_t status = status_of(host_absolute_read(drive, &packet));
    show_drive_notice(rs);
    // A read that failed half way must not pass for a loaded geometry.
    if (status != 0) memset(rs.geometry_sector, 0, sizeof rs.geometry_sector);
    return status;
}

// The transfer of count sectors from sector first (1 = the track's first)
// of track (cylinder, head).
TransferPacket track_packet(const RunState& rs, uint8_t cylinder, uint8_t head, uint8_t first, uint16_t count,
                            uint8_t* buffer) {
    const Bpb geometry = bpb_from_bytes(rs.geometry_sector + kBpbOffsetInBootSector);
    uint16_t sectors_per_track = geometry.sectors_per_track;
    uint16_t head_count = geometry.head_count;
    uint16_t start = static_cast<uint16_t>(
        static_cast<uint16_t>(static_cast<uint16_t>(cylinder * head_count) + head) * sectors_per_track);
    return TransferPacket{static_cast<uint16_t>(start + first - 1u), count, buffer};
}

// A failed transfer says why on standard error, always, and in the trace
// log, so that a missing drive can be told from a write-protected one; it
// names the drive the run was given (letter), also where that letter is
// another drive.  The trace line never prompts: it falls between a failed
// write and its retry, where the diskette being created must stay in the
// drive.
void trace_failure(RunState& rs, uint8_t letter, const char* what, uint8_t status) {
    Reason why;
    letter_failure(letter, host_disk_last_error(), &why);
    // A tool calling these as a library reports the failure itself.
    if (!rs.console_silent) error_reason_line(rs, why);
    if (!rs.debug_enabled) return;
    char text[kReasonTextSize * 2];
    compose_reason(text, sizeof text, why, log_text_form(rs));
    char line[sizeof text + 128];
    snprintf(line, sizeof line, "%s failed, status %02X: %s\n", what, status, text);
    trace_log_write(rs, line);
}

}  // namespace

void letter_failure(uint8_t letter, const Reason& host_reason, Reason* out) {
    if (drive_of_letter(letter) == letter) {
        if (&host_reason != out) *out = host_reason;
        return;
    }
    reason_make(out, MSG_DRIVE_B_IS_A, {host_reason});
}

uint8_t read_track(RunState& rs, uint8_t letter, uint8_t cylinder, uint8_t head, uint16_t count,
                   uint8_t* buffer) {
    return read_sectors(rs, letter, cylinder, head, 1, count, buffer);
}

uint8_t read_sectors(RunState& rs, uint8_t letter, uint8_t cylinder, uint8_t head, uint8_t first, uint16_t count,
                     uint8_t* buffer) {
    const uint8_t drive = drive_of_letter(letter);
    // The first transfer of the run: a drive that does not answer is told
    // on standard error, in the program's name.
    if (bpb_from_bytes(rs.geometry_sector + kBpbOffsetInBootSector).bytes_per_sector == 0) {
        char no_answer[384];
        char no_answer_by_path[384];
        entry_in_form(no_answer, sizeof no_answer, MSG_DRIVE_NO_ANSWER, run_text_form(rs));
        entry_in_form(no_answer_by_path, sizeof no_answer_by_path, MSG_PATH_NO_ANSWER, run_text_form(rs));
        host_disk_watch(rs.program_name, no_answer, no_answer_by_path);
    }
    uint8_t status = load_geometry(rs, drive);
    if (status != 0) {
        trace_failure(rs, letter, "boot sector read", status);
        return status;
    }
    TransferPacket packet = track_packet(rs, cylinder, head, first, count, buffer);
    status = status_of(host_absolute_read(drive, &packet));
    show_drive_notice(rs);
    if (status != 0) trace_failure(rs, letter, "track read", status);
    return status;
}

uint8_t write_track(RunState& rs, uint8_t letter, uint8_t cylinder, uint8_t head, uint16_t count,
                    uint8_t* buffer) {
    TransferPacket packet = track_packet(rs, cylinder, head, 1, count, buffer);
    uint8_t status = status_of(host_absolute_write(drive_of_letter(letter), &packet));
    show_drive_notice(rs);
    if (status != 0) trace_failure(rs, letter, "track write", status);
    return status;
}

uint8_t set_track_layout(RunState& rs, uint8_t letter, const Bpb& format) {
    uint16_t cylinders = static_cast<uint16_t>(bpb_cylinders(format));
    uint8_t status = status_of(
        host_disk_set_geometry(drive_of_letter(letter), format.sectors_per_track, format.head_count, cylinders));
    if (status != 0) trace_failure(rs, letter, "layout", status);
    return status;
}

MediumCapacity medium_capacity(RunState& rs, uint8_t letter, uint64_t* bytes) {
    int result = host_disk_capacity(drive_of_letter(letter), bytes);
    if (result < 0) {
        trace_failure(rs, letter, "size check", kDriveNoMedium);
        return MediumCapacity::kCannotLearn;
    }
    return result == 0 ? MediumCapacity::kKnown : MediumCapacity::kNotKnownYet;
}

uint8_t flush_drive(RunState& rs, uint8_t letter) {
    const uint16_t result = host_disk_flush(drive_of_letter(letter));
    if (result == kDiskFileReplaced) rs.diskette_replaced = true;
    uint8_t status = status_of(result);
    if (status != 0) trace_failure(rs, letter, "flush", status);
    return status;
}
