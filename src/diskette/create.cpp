// The creation loop.  The target must already carry the image's format; its
// boot sector is checked before anything is written, every track is written
// from the decoded image stream with one retry, and read back unless
// verification is off.  The diskette keeps the volume ID it had.
#include "diskette/create.h"

#include <cmath>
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
#include "payload/crc32.h"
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

    MessageId reason = MSG_COUNT;
    if (!image_bpb_writable(image, &reason)) {
        char why[160];
        entry_in_form(why, sizeof why, reason, TextForm{kLanguageEnglish, false});
        char line[192];
        snprintf(line, sizeof line, "image format not writable: %s\n", why);
        ensure_program_diskette_for_log(rs);
        trace_log_write(rs, line);
        report_fatal(rs, MSG_DATA_FORMAT_ERROR);
    }
    return image;
}

// What the loop knows of the diskette being created, so that it is never
// taken for another: a copy of its blank carries the same volume ID, so
// its first track decides.
struct Target {
    Bpb format;                            // the target's, equal to the image's in the compared fields
    uint16_t track_bytes;
    uint8_t first_boot[kBootBufferSize];   // its boot sector as first read, before anything was written;
                                           // the image's boot sector gets its volume ID (bytes 39-42)
    uint16_t retried_at;                   // the index of the last track written twice, 0 when none was
};

// Fills work_buffer with the sectors of track (cylinder, head) from the
// image stream; the boot sector gets the volume ID kept from the target.
void assemble_track(RunState& rs, const Target& t, uint8_t cylinder, uint8_t head) {
    SectorPlace place{};
    stop_on_image_fault(rs, read_image_track(rs, t.format, cylinder, head, rs.work_buffer, &place));
    if (cylinder == 0 && head == 0)
        memcpy(rs.work_buffer + kVolumeIdOffset, t.first_boot + kVolumeIdOffset, kVolumeIdSize);
}

// The loop reads the diskette back (and checks it) through verify_buffer;
// without one it cannot tell the diskette in the drive, and nothing more
// may be written to it.
void need_read_buffer(RunState& rs) {
    if (rs.verify_buffer != nullptr) return;
    error_entry_line(rs, MSG_NO_MEMORY_TO_CHECK);
    report_fatal(rs, MSG_NO_MEMORY);
}

[[noreturn]] void not_the_diskette(RunState& rs, MessageId why) {
    error_entry_line(rs, MSG_NOT_THE_DISKETTE, {why});
    report_fatal(rs, MSG_BAD_DISKETTE);
}

// Stops the run unless the diskette in the target drive is the one being
// created.  Once its first track is written, that track must read back as
// written; while it is being written, its boot sector must be the one
// first read or the one being written.
void confirm_same_diskette(RunState& rs, const Target& t) {
    const uint16_t sector = t.format.bytes_per_sector;
    uint8_t first_sector[kBootBufferSize];
    const uint8_t* boot = nullptr;
    bool same = false;
    if (rs.tracks_written == 0) {
        stop_on_io_error(rs, read_track(rs, rs.target_drive, 0, 0, 1, first_sector));
        boot = first_sector;
        same = memcmp(boot, t.first_boot, sector) == 0 || memcmp(boot, rs.work_buffer, sector) == 0;
    } else {
        need_read_buffer(rs);
        stop_on_io_error(rs, read_track(rs, rs.target_drive, 0, 0, t.format.sectors_per_track, rs.verify_buffer));
        boot = rs.verify_buffer;
        same = crc32_update(rs.verify_buffer, t.track_bytes, 0) == rs.track_crcs[0];
    }
    if (same) return;
    if (memcmp(boot + kVolumeIdOffset, t.first_boot + kVolumeIdOffset, kVolumeIdSize) != 0)
        not_the_diskette(rs, MSG_DISKETTE_OTHER_VOLUME_ID);
    not_the_diskette(rs, rs.tracks_written == 0 ? MSG_DISKETTE_OTHER_BOOT : MSG_DISKETTE_OTHER_FIRST_TRACK);
}

// Asks for the diskette being created, when another one was asked for in
// its drive meanwhile.  A diskette put in at that prompt may be another one
// (or, for an image file, another file at the drive's path): it is checked
// before anything more is written to it.
void ensure_target(RunState& rs, Target& t) {
    if (ensure_diskette(rs, rs.target_drive, kCodeTarget)) confirm_same_diskette(rs, t);
}

// A write that failed may have changed some of the track's sectors, unless
// the diskette refused it whole (write-protected).
void note_failed_write(RunState& rs, uint8_t status, uint8_t cylinder, uint8_t head) {
    if (status == 0 || status == kDriveWriteProtected) return;
    rs.write_in_doubt = true;
    rs.doubt_cylinder = cylinder;
    rs.doubt_head = head;
}

// Writes the assembled track, once more after a failure provided the
// diskette in the drive is still the one being created.  Until a write
// succeeds, a stop says the track may be partly written (note_failed_write).
void write_assembled_track(RunState& rs, Target& t, uint8_t cylinder, uint8_t head) {
    uint8_t drive = rs.target_drive;
    const uint16_t sectors_per_track = t.format.sectors_per_track;
    uint8_t status = write_track(rs, drive, cylinder, head, sectors_per_track, rs.work_buffer);
    if (status != 0) {
        note_failed_write(rs, status, cylinder, head);
        confirm_same_diskette(rs, t);
        status = write_track(rs, drive, cylinder, head, sectors_per_track, rs.work_buffer);
        note_failed_write(rs, status, cylinder, head);
        stop_on_io_error(rs, status);
        t.retried_at = rs.tracks_written;
        snprintf(rs.message_buffer, sizeof rs.message_buffer, "%d.%d retried.\n", cylinder, head);
        ensure_program_diskette_for_log(rs);
        trace_log_write(rs, rs.message_buffer);
    }
    rs.write_in_doubt = false;
    rs.track_crcs[rs.tracks_written] = crc32_update(rs.work_buffer, t.track_bytes, 0);
    rs.last_cylinder = cylinder;
    rs.last_head = head;
    ++rs.tracks_written;
}

// Reads track (cylinder, head) back into verify_buffer and stops the run
// unless it holds what was written to it (index: its place in the loop).
void read_back(RunState& rs, Target& t, uint16_t index, uint8_t cylinder, uint8_t head) {
    stop_on_io_error(rs, read_track(rs, rs.target_drive, cylinder, head, t.format.sectors_per_track,
                                    rs.verify_buffer));
    // The track just written is still in work_buffer; of the others only
    // their CRC-32 is kept.
    const bool same = index + 1u == rs.tracks_written
                          ? memcmp(rs.work_buffer, rs.verify_buffer, t.track_bytes) == 0
                          : crc32_update(rs.verify_buffer, t.track_bytes, 0) == rs.track_crcs[index];
    if (same) return;
    // A diskette changed between the write and the read-back (no write
    // failed, so no check came) reads back as another diskette: say so.
    if (index > 0) confirm_same_diskette(rs, t);
    const Reason differs = reason_of(MSG_READ_BACK_DIFFERS, {cylinder, head});
    error_reason_line(rs, differs);
    compose_reason(rs.message_buffer, sizeof rs.message_buffer - 1, differs, log_text_form(rs));
    append_text(rs.message_buffer, sizeof rs.message_buffer, "\n");
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, rs.message_buffer);
    if (rs.tracks_written == rs.track_count) {
        rs.track_differs = true;
        rs.differs_cylinder = cylinder;
        rs.differs_head = head;
    }
    report_fatal(rs, MSG_DISKETTE_IO_ERROR);
}

// A write that failed may have gone to another diskette put in and taken
// out again unseen, so after a retry every track written before it is
// read again from the diskette in the drive: only one that holds the whole
// image is reported created.
void check_tracks_before_retry(RunState& rs, Target& t) {
    if (t.retried_at == 0) return;
    ensure_target(rs, t);
    need_read_buffer(rs);
    const uint16_t heads = t.format.head_count;
    for (uint16_t i = 0; i < t.retried_at; ++i) {
        check_interruption(rs);
        read_back(rs, t, i, static_cast<uint8_t>(i / heads), static_cast<uint8_t>(i % heads));
    }
    const unsigned last = t.retried_at - 1u;
    snprintf(rs.message_buffer, sizeof rs.message_buffer, "tracks 0.0 to %u.%u verified again after the retry\n",
             last / heads, last % heads);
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
    error_entry_line(rs, MSG_TARGET_TOO_SMALL, {capacity, needed});
    report_fatal(rs, MSG_WRONG_DISKETTE_TYPE);
}

// The progress line shows done_percent as "%.0f" does, rounded to the
// nearest whole number, ties to even (lrint, in the default rounding mode,
// rounds alike).  It is composed and converted once per number shown, and
// written as it stands for every track: the bytes are those of composing
// it anew.
struct Progress {
    long shown = -1;
    ConsoleText line{};
};

void show_progress(RunState& rs, float done_percent, Progress* p) {
    const long shown = std::lrint(static_cast<double>(done_percent));
    if (shown != p->shown) {
        char number[32];
        snprintf(number, sizeof number, "%ld", shown);
        compose_message(rs.message_buffer, sizeof rs.message_buffer, msg(rs, MSG_PROGRESS), number);
        console_text_prepare(rs, rs.message_buffer, &p->line);
        p->shown = shown;
    }
    console_text_write(rs, p->line);
}

}  // namespace

void create_diskette(RunState& rs) {
    float done_percent = 0.0f;
    const Bpb image = take_image_format(rs);

    ensure_diskette(rs, rs.target_drive, kCodeNew);
    if (!ask_yes_no(rs, msg(rs, MSG_ERASE_CONFIRM), "")) stop_at_answer(rs);
    ensure_diskette(rs, rs.target_drive, kCodeTarget);

    Target t{};
    stop_on_io_error(rs, read_track(rs, rs.target_drive, 0, 0, 1, t.first_boot));
    t.format = bpb_from_bytes(t.first_boot + kBpbOffsetInBootSector);
    Reason why;
    if (diskette_type_differences(t.format, image, &why, rs.console_utf8 || rs.language == kLanguageJapanese) != 0) {
        error_reason_line(rs, why);
        report_fatal(rs, MSG_WRONG_DISKETTE_TYPE);
    }
    uint8_t layout = set_track_layout(rs, rs.target_drive, t.format);
    if (layout == kDriveLayoutRefused) report_fatal(rs, MSG_WRONG_DISKETTE_TYPE);
    stop_on_io_error(rs, layout);
    // Once the drive knows the layout, its size is the medium's.
    check_capacity(rs, image);

    console_print(rs, msg(rs, MSG_CREATING_DISKETTE));
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, msg(rs, MSG_CREATING_DISKETTE));

    // The geometry is the target's, equal to the image's in these fields.
    const uint16_t total_sectors = t.format.total_sectors;
    const uint16_t sectors_per_track = t.format.sectors_per_track;
    const uint16_t head_count = t.format.head_count;
    uint16_t cylinder_count = static_cast<uint16_t>(bpb_cylinders(t.format));

    float track_percent = static_cast<float>(static_cast<long double>(sectors_per_track) /
                                             static_cast<long double>(total_sectors) * 100.0L);
    // The trace lines are composed only for a log (the loop's own lines
    // below too): a run without one need not print numbers for nobody.
    if (rs.debug_enabled) {
        snprintf(rs.message_buffer, sizeof rs.message_buffer, "1 track is %f %%\n",
                 static_cast<double>(track_percent));
        ensure_program_diskette_for_log(rs);
        trace_log_write(rs, rs.message_buffer);
    }

    t.track_bytes = static_cast<uint16_t>(sectors_per_track * t.format.bytes_per_sector);
    // The read-back buffer also serves the checks that the diskette in the
    // drive is the one being created, so /n has one too (and says nothing
    // of it).
    rs.verify_buffer = static_cast<uint8_t*>(host_far_alloc(t.track_bytes));
    if (!rs.verify_disabled) {
        if (rs.verify_buffer == nullptr) {
            ensure_program_diskette_for_log(rs);
            trace_log_write(rs, "no buf for read verify\n");
            rs.verify_disabled = true;
            error_entry_line(rs, MSG_NO_MEMORY_TO_VERIFY);
        } else {
            snprintf(rs.message_buffer, sizeof rs.message_buffer, "read verify buf(%d) allocated\n",
                     static_cast<int>(t.track_bytes));
            ensure_program_diskette_for_log(rs);
            trace_log_write(rs, rs.message_buffer);
        }
    }

    Progress progress;
    rs.track_count = static_cast<uint16_t>(cylinder_count * head_count);
    rs.tracks_written = 0;
    rs.track_crcs = static_cast<uint32_t*>(host_far_alloc(uint32_t{rs.track_count} * sizeof(uint32_t)));
    if (rs.track_crcs == nullptr) report_fatal(rs, MSG_NO_MEMORY);
    for (uint16_t c = 0; c < cylinder_count; ++c) {
        for (uint16_t h = 0; h < head_count; ++h) {
            uint8_t cylinder = static_cast<uint8_t>(c);
            uint8_t head = static_cast<uint8_t>(h);
            assemble_track(rs, t, cylinder, head);
            ensure_target(rs, t);
            // A signal ends the run between two tracks, never inside a
            // transfer; before the first write the diskette is untouched.
            check_interruption(rs);
            write_assembled_track(rs, t, cylinder, head);

            done_percent = static_cast<float>(done_percent + track_percent);
            show_progress(rs, done_percent, &progress);

            if (!rs.verify_disabled) {
                read_back(rs, t, static_cast<uint16_t>(rs.tracks_written - 1), cylinder, head);
                if (rs.debug_enabled) {
                    snprintf(rs.message_buffer, sizeof rs.message_buffer, "%d.%d verified..", c, h);
                    ensure_program_diskette_for_log(rs);
                    trace_log_write(rs, rs.message_buffer);
                }
            }
        }
    }
    check_tracks_before_retry(rs, t);

    host_far_free(rs.verify_buffer);
    rs.verify_buffer = nullptr;
    host_far_free(rs.track_crcs);
    rs.track_crcs = nullptr;
    stop_on_io_error(rs, flush_drive(rs, rs.target_drive));
    rs.diskette_done = true;
    console_print(rs, msg(rs, MSG_DISKETTE_DONE));
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, msg(rs, MSG_DISKETTE_DONE));
}
