// The walk over the decoded image stream.  A stream that ends early or
// carries a sector out of its place is a damaged set; the caller decides
// whether that ends a run or becomes a report.
#include "diskette/image_reader.h"

#include "console/fault.h"
#include "diskette/image_stream.h"

namespace {

// Reads exactly count bytes: kNone, kStream, or short (the stream ended
// first, MSG_DATA_FORMAT_ERROR recorded).
ImageFault read_exact(RunState& rs, uint8_t* dest, uint16_t count, ImageFault short_fault) {
    // A negative result passes through as kStream with no fault recorded here; only a short read
    // records one. short_fault tells the caller which part of the image was cut.
    int32_t got = read_image_bytes(rs, dest, count);
    if (got < 0) return ImageFault::kStream;
    if (got < count) {
        record_fault(rs, MSG_DATA_FORMAT_ERROR);
        return short_fault;
    }
    return ImageFault::kNone;
}

}  // namespace

// The kind byte stays in *kind even when it is refused, so the caller can still look at it; it is
// 0 when the stream had nothing to give.
ImageFault read_image_kind(RunState& rs, uint8_t* kind) {
    *kind = 0;
    ImageFault fault = read_exact(rs, kind, 1, ImageFault::kNoImage);
    if (fault != ImageFault::kNone) return fault;
    if (*kind != kImageKindDiskette) {
        record_fault(rs, MSG_DATA_FORMAT_ERROR);
        return ImageFault::kNotDiskette;
    }
    return ImageFault::kNone;
}

// The stream is read forward only, so the calls must follow its layout: this header, then
// skip_image_tables, then the tracks one after another.
ImageFault read_image_header(RunState& rs, Bpb* format) {
    // One read of the whole header: read_image_bytes refills inside it where
    // it must, at the byte where a read field by field would.
    uint8_t header[kDisketteHeaderSize];
    ImageFault fault = read_exact(rs, header, kDisketteHeaderSize, ImageFault::kHeaderCut);
    if (fault != ImageFault::kNone) return fault;
    *format = bpb_from_bytes(header + kBpbOffsetInDisketteHeader);
    return ImageFault::kNone;
}

ImageFault skip_image_tables(RunState& rs) {
    // Each table is a count byte followed by that many entries of its width, read only to move the
    // stream on. A count of 3 at width 15 takes 1 + 45 bytes; a count of 0 takes just the count
    // byte.
    for (uint32_t width : kReservedTableWidths) {
        uint8_t count = 0;
        ImageFault fault = read_exact(rs, &count, 1, ImageFault::kTablesCut);
        if (fault != ImageFault::kNone) return fault;
        uint8_t entry[16];
        static_assert(sizeof entry >= 15, "an entry of the widest table fits");
        for (uint8_t i = 0; i < count; ++i) {
            fault = read_exact(rs, entry, static_cast<uint16_t>(width), ImageFault::kTablesCut);
            if (fault != ImageFault::kNone) return fault;
        }
    }
    return ImageFault::kNone;
}

// Fills dest with the track's sectors back to back, without their addresses; dest must hold
// sectors_per_track * bytes_per_sector bytes. After a failure dest may be partly overwritten, and
// *where names the sector that was being read.
ImageFault read_image_track(RunState& rs, const Bpb& format, uint8_t cylinder, uint8_t head, uint8_t* dest,
                            SectorPlace* where) {
    uint8_t* position = dest;
    // Sectors count from 1. The counter is wider than a byte because 255 sectors are allowed, and
    // a byte would wrap to 0 and never end the loop.
    for (uint16_t sector = 1; sector <= format.sectors_per_track; ++sector) {
        SectorPlace& place = *where;
        place = SectorPlace{cylinder, head, static_cast<uint8_t>(sector), {}};
        ImageFault fault = read_exact(rs, place.address, kSectorAddressSize, ImageFault::kSectorMissing);
        if (fault != ImageFault::kNone) return fault;
        // The address stored before the data must match the place expected next, so a stream with
        // its sectors in another order is refused before that sector's data is read.
        if (place.address[0] != cylinder || place.address[1] != head || place.address[2] != sector) {
            record_fault(rs, MSG_DATA_FORMAT_ERROR);
            return ImageFault::kSectorMisplaced;
        }
        fault = read_exact(rs, position, format.bytes_per_sector, ImageFault::kSectorCut);
        if (fault != ImageFault::kNone) return fault;
        position += format.bytes_per_sector;
    }
    return ImageFault::kNone;
}

bool image_bpb_writable(const Bpb& b, MessageId* reason) {
    MessageId why = MSG_COUNT;
    if (b.bytes_per_sector != 128 && b.bytes_per_sector != 256 && b.bytes_per_sector != 512) {
        why = MSG_FORMAT_SECTOR_SIZE;
    } else if (b.sectors_per_track == 0 || b.head_count == 0 || b.total_sectors == 0) {
        why = MSG_FORMAT_ZERO;
    } else if (b.sectors_per_track > kMaxTrackAddress || b.head_count > kMaxTrackAddress) {
        why = MSG_FORMAT_BEYOND_255;
    } else if (uint32_t{b.sectors_per_track} * b.bytes_per_sector > kMaxTrackBytes) {
        why = MSG_FORMAT_TRACK_TOO_LONG;
    } else {
        uint32_t cylinders = bpb_cylinders(b);
        if (uint32_t{b.total_sectors} != cylinders * b.head_count * b.sectors_per_track) {
            why = MSG_FORMAT_PART_CYLINDER;
        } else if (cylinders == 0 || cylinders > kMaxTrackAddress) {
            why = MSG_FORMAT_CYLINDERS;
        }
    }
    if (reason != nullptr) *reason = why;
    return why == MSG_COUNT;
}
