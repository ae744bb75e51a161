// The creation loop.  The target must already carry the image's format; its
// boot sector is checked before anything is written, every track is written
// from the decoded image stream with one retry, and read back unless
// verification is off.  The diskette keeps the volume ID it had.
#include "diskette/create.h"

#include <cstdio>
#include <cstring>

#include "console/catalogue.h"
#include "console/exit.h"
#include "console/fault.h"
#include "console/interruption.h"
#include "console/output.h"
#include "console/prompt.h"
#include "console/trace_log.h"
#include "diskette/image_reader.h"
#include "diskette/image_stream.h"
#include "diskette/track_io.h"
#include "diskregen/text.h"
#include "platform/platform.h"

namespace {

// A damaged image stream ends the run: writing on with stale bytes would
// give a corrupt diskette reported as complete.
void stop_on_image_fault(RunState& rs, ImageFault fault) {
    if (fault != ImageFault::kNone) report_fault(rs);
}

void stop_on_io_error(RunState& rs, uint8_t status) {
    if (status != 0) report_fatal(rs, MSG_DISKETTE_IO_ERROR);
}

// Reads the header and the reserved tables; returns the image's format once
// the loop is known to be able to write it.
Bpb take_image_format(RunState& rs) {
    Bpb image{};
    stop_on_image_fault(rs, read_image_header(rs, &image));
    stop_on_image_fault(rs, skip_image_tables(rs));

    const char* reason = nullptr;
    if (!image_bpb_writable(image, &reason)) {
        char line[128];
        snprintf(line, sizeof line, "image format not writable: %s\n", reason);
        ensure_program_diskette_for_log(rs);
        trace_log_write(rs, line);
        report_fatal(rs, MSG_DATA_FORMAT_ERROR);
    }
    return image;
}

// Fills work_buffer with the sectors of track (cylinder, head) from the
// image stream; the boot sector gets the volume ID kept from the target.
void assemble_track(RunState& rs, const Bpb& format, uint8_t cylinder, uint8_t head, const uint8_t* volume_id) {
    SectorPlace place{};
    stop_on_image_fault(rs, read_image_track(rs, format, cylinder, head, rs.work_buffer, &place));
    if (cylinder == 0 && head == 0) memcpy(rs.work_buffer + kVolumeIdOffset, volume_id, kVolumeIdSize);
}

// Stops the run unless the diskette in the target drive is the one being
// created: its boot sector carries the volume ID kept from it (also once
// its first track is written, which keeps that ID).
void confirm_same_diskette(RunState& rs, uint8_t* boot, const uint8_t* volume_id) {
    stop_on_io_error(rs, read_track(rs, rs.target_drive, 0, 0, 1, boot));
    if (memcmp(boot + kVolumeIdOffset, volume_id, kVolumeIdSize) != 0) {
        error_line(rs, "the diskette in the drive is not the one being created: its volume ID differs");
        report_fatal(rs, MSG_BAD_DISKETTE);
    }
}

// Asks for the diskette being created, when another one was asked for in
// its drive meanwhile.  A diskette put in at that prompt may be another one
// (or, for an image file, another file at the drive's path): it is checked
// before anything more is written to it.
void ensure_target(RunState& rs, uint8_t* boot, const uint8_t* volume_id) {
    if (ensure_diskette(rs, rs.target_drive, kCodeTarget)) confirm_same_diskette(rs, boot, volume_id);
}

// Writes the assembled track, once more after a failure provided the
// diskette in the drive is still the one being created.
void write_assembled_track(RunState& rs, uint8_t cylinder, uint8_t head, uint16_t sectors_per_track,
                           uint8_t* boot, const uint8_t* volume_id) {
    uint8_t drive = rs.target_drive;
    if (write_track(rs, drive, cylinder, head, sectors_per_track, rs.work_buffer) == 0) return;
    confirm_same_diskette(rs, boot, volume_id);
    stop_on_io_error(rs, write_track(rs, drive, cylinder, head, sectors_per_track, rs.work_buffer));
    snprintf(rs.message_buffer, sizeof rs.message_buffer, "%d.%d retried.\n", cylinder, head);
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, rs.message_buffer);
}

// A target that cannot hold the whole image would be found out only at the
// track beyond its end, after most of it has been overwritten.
void check_capacity(RunState& rs, const Bpb& image) {
    const uint64_t needed = uint64_t{image.total_sectors} * image.bytes_per_sector;
    uint64_t capacity = 0;
    MediumCapacity known = medium_capacity(rs, rs.target_drive, &capacity);
    if (known == MediumCapacity::kCannotLearn) report_fatal(rs, MSG_DISKETTE_IO_ERROR);
    if (known == MediumCapacity::kNotKnownYet || capacity >= needed) return;
    char line[128];
    snprintf(line, sizeof line, "target holds %llu bytes, the set's image %llu",
             static_cast<unsigned long long>(capacity), static_cast<unsigned long long>(needed));
    error_line(rs, line);
    report_fatal(rs, MSG_WRONG_DISKETTE_TYPE);
}

void show_progress(RunState& rs, float done_percent) {
    char number[32];
    snprintf(number, sizeof number, "%.0f", static_cast<double>(done_percent));
    compose_message(rs.message_buffer, sizeof rs.message_buffer, msg(rs, MSG_PROGRESS), number);
    console_print(rs, rs.message_buffer);
}

}  // namespace

void create_diskette(RunState& rs) {
    float done_percent = 0.0f;
    Bpb image = take_image_format(rs);

    ensure_diskette(rs, rs.target_drive, kCodeNew);
    if (!ask_yes_no(rs, msg(rs, MSG_ERASE_CONFIRM), "")) stop_at_answer(rs);
    ensure_diskette(rs, rs.target_drive, kCodeTarget);

    uint8_t boot[kBootBufferSize] = {};
    stop_on_io_error(rs, read_track(rs, rs.target_drive, 0, 0, 1, boot));
    const Bpb target = bpb_from_bytes(boot + kBpbOffsetInBootSector);
    char why[512];
    if (diskette_type_differences(target, image, why, sizeof why, rs.console_utf8) != 0) {
        error_line(rs, why);
        report_fatal(rs, MSG_WRONG_DISKETTE_TYPE);
    }
    uint8_t layout = set_track_layout(rs, rs.target_drive, target);
    if (layout == kStatusLayoutRefused) report_fatal(rs, MSG_WRONG_DISKETTE_TYPE);
    stop_on_io_error(rs, layout);
    // Once the drive knows the layout, its size is the medium's.
    check_capacity(rs, image);
    uint8_t volume_id[kVolumeIdSize];
    memcpy(volume_id, boot + kVolumeIdOffset, kVolumeIdSize);

    console_print(rs, msg(rs, MSG_CREATING_DISKETTE));
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, msg(rs, MSG_CREATING_DISKETTE));

    // The geometry is the target's, equal to the image's in these fields.
    const uint16_t bytes_per_sector = target.bytes_per_sector;
    const uint16_t total_sectors = target.total_sectors;
    const uint16_t sectors_per_track = target.sectors_per_track;
    const uint16_t head_count = target.head_count;
    uint16_t cylinder_count = static_cast<uint16_t>(bpb_cylinders(target));

    float track_percent = static_cast<float>(static_cast<long double>(sectors_per_track) /
                                             static_cast<long double>(total_sectors) * 100.0L);
    snprintf(rs.message_buffer, sizeof rs.message_buffer, "1 track is %f %%\n",
             static_cast<double>(track_percent));
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, rs.message_buffer);

    uint16_t track_bytes = static_cast<uint16_t>(sectors_per_track * bytes_per_sector);
    if (!rs.verify_disabled) {
        rs.verify_buffer = static_cast<uint8_t*>(host_far_alloc(track_bytes));
        if (rs.verify_buffer == nullptr) {
            ensure_program_diskette_for_log(rs);
            trace_log_write(rs, "no buf for read verify\n");
            rs.verify_disabled = true;
            error_line(rs, "no memory for the read-back buffer: writing without reading back");
        } else {
            snprintf(rs.message_buffer, sizeof rs.message_buffer, "read verify buf(%d) allocated\n",
                     static_cast<int>(track_bytes));
            ensure_program_diskette_for_log(rs);
            trace_log_write(rs, rs.message_buffer);
        }
    }

    rs.track_count = static_cast<uint16_t>(cylinder_count * head_count);
    rs.tracks_written = 0;
    for (uint16_t c = 0; c < cylinder_count; ++c) {
        for (uint16_t h = 0; h < head_count; ++h) {
            uint8_t cylinder = static_cast<uint8_t>(c);
            uint8_t head = static_cast<uint8_t>(h);
            assemble_track(rs, target, cylinder, head, volume_id);
            ensure_target(rs, boot, volume_id);
            // A signal ends the run between two tracks, never inside a
            // transfer; before the first write the diskette is untouched.
            check_interruption(rs);
            write_assembled_track(rs, cylinder, head, sectors_per_track, boot, volume_id);
            rs.last_cylinder = cylinder;
            rs.last_head = head;
            ++rs.tracks_written;

            done_percent = static_cast<float>(done_percent + track_percent);
            show_progress(rs, done_percent);

            if (!rs.verify_disabled) {
                stop_on_io_error(rs, read_track(rs, rs.target_drive, cylinder, head, sectors_per_track,
                                                rs.verify_buffer));
                if (memcmp(rs.work_buffer, rs.verify_buffer, track_bytes) != 0) {
                    snprintf(rs.message_buffer, sizeof rs.message_buffer,
                             "track %d.%d read back differs from what was written", c, h);
                    error_line(rs, rs.message_buffer);
                    append_text(rs.message_buffer, sizeof rs.message_buffer, "\n");
                    ensure_program_diskette_for_log(rs);
                    trace_log_write(rs, rs.message_buffer);
                    report_fatal(rs, MSG_DISKETTE_IO_ERROR);
                }
                snprintf(rs.message_buffer, sizeof rs.message_buffer, "%d.%d verified..", c, h);
                ensure_program_diskette_for_log(rs);
                trace_log_write(rs, rs.message_buffer);
            }
        }
    }

    if (rs.verify_buffer != nullptr) {
        host_far_free(rs.verify_buffer);
        rs.verify_buffer = nullptr;
    }
    stop_on_io_error(rs, flush_drive(rs, rs.target_drive));
    rs.diskette_done = true;
    console_print(rs, msg(rs, MSG_DISKETTE_DONE));
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, msg(rs, MSG_DISKETTE_DONE));
}
