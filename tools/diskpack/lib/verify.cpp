// Checking a target against a set's image; see verify.h.
#include "verify.h"

#include <cstring>

#include "diskette/image_stream.h"
#include "diskette/track_io.h"
#include "platform/platform.h"
#include "words.h"

namespace {

// The target ends before sector lba.
bool beyond_end(const TargetCheck& c, uint32_t lba) {
    // Widened to 64 bits so that the product cannot wrap. A sector must fit whole: with 512-byte
    // sectors and a capacity of 737280, sector 1439 ends exactly at 737280 and fits, sector 1440
    // does not. While the capacity is unknown no sector counts as beyond the end, and the read
    // itself decides.
    return c.capacity_known && (uint64_t{lba} + 1) * c.format.bytes_per_sector > c.capacity;
}

std::string beyond_end_reason(const TargetCheck& c) {
    return "beyond the end of the target, which holds " + std::to_string(c.capacity) + " bytes";
}

// Compares sector lba as read (bytes) with the image's.  The boot
// sector's volume ID is the diskette's own after a run.
SectorCheck compare_sector(const TargetCheck& c, uint32_t lba, const uint8_t* bytes) {
    const uint32_t size = c.format.bytes_per_sector;
    const uint8_t* want = c.image->data() + size_t{lba} * size;
    // Only sector 0 carries the volume ID. A sector too short to hold the whole ID is compared
    // entire, which also keeps size - after below from wrapping around.
    if (lba != 0 || size < kVolumeIdOffset + kVolumeIdSize)
        return memcmp(bytes, want, size) == 0 ? SectorCheck::kEqual : SectorCheck::kDiffers;
    const uint32_t after = kVolumeIdOffset + kVolumeIdSize;
    const bool same = memcmp(bytes, want, kVolumeIdOffset) == 0 && memcmp(bytes + after, want + after, size - after) == 0;
    return same ? SectorCheck::kEqual : SectorCheck::kDiffers;
}

}  // namespace

CheckStart begin_target_check(RunState& rs, uint8_t drive, const Bpb& format, const std::vector<uint8_t>& image,
                              bool times_sign, TargetCheck* check, Reason* why, Bpb* target_format) {
    TargetCheck& c = *check;
    c = TargetCheck{};
    c.drive = drive;
    c.format = format;
    // Only the address is kept, so the caller's image must stay alive and unchanged until the last
    // check_next_track.
    c.image = &image;
    // Both divisions round down and need nonzero divisors: 737280 bytes at 512 a sector and 9
    // sectors a track give 1440 sectors and 160 tracks.
    const uint32_t sectors = static_cast<uint32_t>(image.size() / format.bytes_per_sector);
    c.track_count = sectors / format.sectors_per_track;
    c.sectors.assign(sectors, SectorCheck::kUnchecked);
    c.reasons.assign(sectors, std::string());
    c.track.assign(size_t{format.sectors_per_track} * format.bytes_per_sector, 0);

    uint8_t boot[kBootBufferSize] = {};
    if (read_track(rs, drive, 0, 0, 1, boot) != 0) {
        *why = host_disk_last_error();
        return CheckStart::kFailed;
    }
    // Handed to the caller before the comparison, so that it is there after a refusal too.
    const Bpb target = bpb_from_bytes(boot + kBpbOffsetInBootSector);
    *target_format = target;
    if (diskette_type_differences(target, format, why, times_sign) != 0) return CheckStart::kRefused;
    if (set_track_layout(rs, drive, format) != 0) {
        *why = host_disk_last_error();
        return CheckStart::kFailed;
    }
    uint64_t capacity = 0;
    // An unknown capacity is no failure: capacity_known stays false and every sector is then tried
    // on the drive.
    if (medium_capacity(rs, drive, &capacity) == MediumCapacity::kKnown) {
        c.capacity_known = true;
        c.capacity = capacity;
    }
    return CheckStart::kReady;
}

bool check_next_track(RunState& rs, TargetCheck* check) {
    TargetCheck& c = *check;
    if (c.tracks_checked >= c.track_count) return false;
    const uint16_t per_track = c.format.sectors_per_track;
    const uint32_t size = c.format.bytes_per_sector;
    const uint32_t track = c.tracks_checked;
    // Tracks run through the heads before the cylinders: with two heads, track 5 is cylinder 2,
    // head 1.
    const uint8_t cylinder = static_cast<uint8_t>(track / c.format.head_count);
    const uint8_t head = static_cast<uint8_t>(track % c.format.head_count);
    const uint32_t first = track * per_track;
    uint8_t* bytes = c.track.data();

    // When the track's last sector lies beyond the end, the whole-track read is skipped, and the
    // loop below still reads the sectors that fit.
    if (!beyond_end(c, first + per_track - 1u) && read_track(rs, c.drive, cylinder, head, per_track, bytes) == 0) {
        for (uint16_t s = 0; s < per_track; ++s) c.sectors[first + s] = compare_sector(c, first + s, bytes + s * size);
        ++c.tracks_checked;
        return true;
    }
    // Sector by sector: one that cannot be read hides none of the others.
    for (uint16_t s = 0; s < per_track; ++s) {
        // tracks_checked has not moved, so a further call would start this track over from its
        // first sector.
        if (host_interruption() != 0) return false;
        const uint32_t lba = first + s;
        uint8_t* sector = bytes + s * size;
        if (beyond_end(c, lba)) {
            c.sectors[lba] = SectorCheck::kUnreadable;
            c.reasons[lba] = beyond_end_reason(c);
        } else if (read_sectors(rs, c.drive, cylinder, head, static_cast<uint8_t>(s + 1), 1, sector) != 0) {
            c.sectors[lba] = SectorCheck::kUnreadable;
            // Taken before the next read can replace it, and in English whatever tool_speech() is.
            c.reasons[lba] = say(host_disk_last_error(), kScriptSpeech);
        } else {
            c.sectors[lba] = compare_sector(c, lba, sector);
        }
    }
    ++c.tracks_checked;
    return true;
}

CheckCounts count_checks(const TargetCheck& check) {
    CheckCounts counts;
    for (SectorCheck s : check.sectors) ++counts.of[static_cast<int>(s)];
    return counts;
}
