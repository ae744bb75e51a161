// The decoded image stream from a raw diskette image.
#include "image_writer.h"

#include "diskette/create.h"
#include "diskregen/records.h"

bool image_stream_from_raw(const std::vector<uint8_t>& raw, std::vector<uint8_t>* stream,
                           std::string* reason) {
    if (raw.size() < kBpbOffsetInBootSector + kBpbSize) {
        *reason = "the image is too short to hold a boot sector";
        return false;
    }
    Bpb bpb = bpb_from_bytes(raw.data() + kBpbOffsetInBootSector);
    const char* why = nullptr;
    if (!image_bpb_writable(bpb, &why)) {
        *reason = std::string("the boot sector describes a format that cannot be written: ") + why;
        return false;
    }
    uint64_t expected = uint64_t{bpb.total_sectors} * bpb.bytes_per_sector;
    if (raw.size() != expected) {
        *reason = "the image is " + std::to_string(raw.size()) + " bytes, its boot sector says " +
                  std::to_string(bpb.total_sectors) + " sectors of " +
                  std::to_string(bpb.bytes_per_sector) + " bytes (" + std::to_string(expected) + ")";
        return false;
    }

    uint32_t cylinders = bpb.total_sectors / bpb.sectors_per_track / bpb.head_count;
    std::vector<uint8_t> out;
    out.reserve(1 + kDisketteHeaderSize + 3 + uint64_t{bpb.total_sectors} * (kSectorAddressSize + bpb.bytes_per_sector));
    out.push_back(kImageKindDiskette);
    out.insert(out.end(), {0, 0, 0});  // reserved word and byte
    uint8_t bpb_bytes[kBpbSize];
    bpb_to_bytes(bpb, bpb_bytes);
    out.insert(out.end(), bpb_bytes, bpb_bytes + kBpbSize);
    out.insert(out.end(), {0, 0, 0});  // three empty reserved tables

    const uint8_t* sector_data = raw.data();
    for (uint32_t c = 0; c < cylinders; ++c) {
        for (uint32_t h = 0; h < bpb.head_count; ++h) {
            for (uint32_t s = 1; s <= bpb.sectors_per_track; ++s) {
                out.push_back(static_cast<uint8_t>(c));
                out.push_back(static_cast<uint8_t>(h));
                out.push_back(static_cast<uint8_t>(s));
                out.insert(out.end(), sector_data, sector_data + bpb.bytes_per_sector);
                sector_data += bpb.bytes_per_sector;
            }
        }
    }
    *stream = std::move(out);
    return true;
}
