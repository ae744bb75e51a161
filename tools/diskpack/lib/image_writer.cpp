// The decoded image stream from a raw diskette image.
#include "image_writer.h"
#include "words.h"

#include <cstring>

#include "diskette/image_reader.h"
#include "diskregen/records.h"
#include "formats.h"

namespace {

// image kind, reserved word and byte, Bpb, three empty reserved tables.
constexpr size_t kStreamHeaderSize = 1 + 3 + kBpbSize + 3;

// The Bpb of raw when the program can write its format and raw holds
// exactly its sectors; else false with *reason.
bool writable_bpb(const std::vector<uint8_t>& raw, Bpb* bpb, std::string* reason) {
    if (raw.size() < kBpbOffsetInBootSector + kBpbSize) {
        *reason = say(MSG_DP_IMAGE_TOO_SHORT);
        return false;
    }
    *bpb = bpb_from_bytes(raw.data() + kBpbOffsetInBootSector);
    MessageId why = MSG_COUNT;
    if (!image_bpb_writable(*bpb, &why)) {
        *reason = say(MSG_DP_IMAGE_NOT_WRITABLE, {why});
        return false;
    }
    uint64_t expected = uint64_t{bpb->total_sectors} * bpb->bytes_per_sector;
    if (raw.size() != expected) {
        *reason = say(MSG_DP_IMAGE_SIZE, {raw.size(), bpb->total_sectors, bpb->bytes_per_sector, expected});
        return false;
    }
    return true;
}

}  // namespace

size_t image_stream_spare(size_t raw_size) {
    // The smallest sector the program writes has 128 bytes.
    return kStreamHeaderSize + raw_size / 128 * kSectorAddressSize;
}

bool image_stream_in_place(std::vector<uint8_t>* bytes, std::string* reason) {
    Bpb bpb;
    if (!writable_bpb(*bytes, &bpb, reason)) return false;
    const size_t sector_size = bpb.bytes_per_sector;
    const size_t sectors = bpb.total_sectors;
    const size_t raw_size = bytes->size();
    const size_t stream_size = kStreamHeaderSize + sectors * (kSectorAddressSize + sector_size);

    // The raw sectors move up whole to the end of the stream, then each
    // comes down, the first first, behind the header and its address: no
    // sector is overwritten before it has moved, as the record of sector k
    // ends at or before where sector k + 1 still lies.
    bytes->resize(stream_size);
    uint8_t* p = bytes->data();
    const size_t raw_at = stream_size - raw_size;
    memmove(p + raw_at, p, raw_size);

    size_t out = kStreamHeaderSize;
    size_t index = 0;
    const uint32_t cylinders = bpb_cylinders(bpb);
    for (uint32_t c = 0; c < cylinders; ++c) {
        for (uint32_t h = 0; h < bpb.head_count; ++h) {
            for (uint32_t s = 1; s <= bpb.sectors_per_track; ++s, ++index) {
                memmove(p + out + kSectorAddressSize, p + raw_at + index * sector_size, sector_size);
                p[out] = static_cast<uint8_t>(c);
                p[out + 1] = static_cast<uint8_t>(h);
                p[out + 2] = static_cast<uint8_t>(s);
                out += kSectorAddressSize + sector_size;
            }
        }
    }
    p[0] = kImageKindDiskette;
    p[1] = p[2] = p[3] = 0;  // reserved word and byte
    bpb_to_bytes(bpb, p + 1 + kBpbOffsetInDisketteHeader);
    p[4 + kBpbSize] = p[5 + kBpbSize] = p[6 + kBpbSize] = 0;  // three empty reserved tables
    return true;
}

bool image_stream_from_raw(const std::vector<uint8_t>& raw, std::vector<uint8_t>* stream,
                           std::string* reason) {
    std::vector<uint8_t> bytes;
    bytes.reserve(raw.size() + image_stream_spare(raw.size()));
    bytes = raw;
    if (!image_stream_in_place(&bytes, reason)) return false;
    *stream = std::move(bytes);
    return true;
}
