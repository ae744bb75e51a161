// diskpack: recognising images that are not FAT diskettes.
#include "image_kind.h"

#include <cstring>

#include "diskregen/records.h"
#include "fat_layout.h"
#include "words.h"

namespace {

// Compares n raw bytes rather than a C string, so a magic may hold a zero byte, as the xz one
// does. The size test comes first: an image shorter than offset + n gives false instead of a read
// past its end.
bool bytes_at(const std::vector<uint8_t>& raw, size_t offset, const void* magic, size_t n) {
    return raw.size() >= offset + n && memcmp(raw.data() + offset, magic, n) == 0;
}

// A boot sector whose parameter block could be a FAT volume's at all.
bool plausible_bpb(const std::vector<uint8_t>& raw) {
    // This length test also covers foreign_image_kind, which reads a 32-bit field at offset 32
    // once this function has said yes.
    if (raw.size() < 512) return false;
    Bpb b = bpb_from_bytes(raw.data() + kBpbOffsetInBootSector);
    // total_sectors and sectors_per_fat are left out of the test: foreign_image_kind needs a block
    // with either at zero to pass here, so that it can name the volume as too large.
    return b.bytes_per_sector >= 128 && b.bytes_per_sector <= 4096 && power_of_two(b.bytes_per_sector) &&
           power_of_two(b.sectors_per_cluster) && b.reserved_sectors >= 1 && b.fat_count >= 1 &&
           b.fat_count <= 4 && b.media_descriptor >= 0xF0;
}

}  // namespace

bool has_boot_signature(const std::vector<uint8_t>& raw) { return raw.size() >= 512 && raw[510] == 0x55 && raw[511] == 0xAA; }

std::string foreign_image_kind(const std::vector<uint8_t>& raw) {
    struct Magic {
        size_t offset;
        const char* bytes;
        size_t size;
        MessageId kind;
    };
    const Magic magics[] = {
        {0, "\x1F\x8B", 2, MSG_DP_KIND_GZIP},
        {0, "\xFD" "7zXZ\0", 6, MSG_DP_KIND_XZ},
        {0, "PK\x03\x04", 4, MSG_DP_KIND_ZIP},
        {0, "PK\x05\x06", 4, MSG_DP_KIND_ZIP},
        {0, "QFI\xFB", 4, MSG_DP_KIND_QCOW2},
        {0, "BZh", 3, MSG_DP_KIND_BZIP2},
        {0x8001, "CD001", 5, MSG_DP_KIND_ISO},
        {512, "EFI PART", 8, MSG_DP_KIND_GPT},
        {0x202, "HdrS", 4, MSG_DP_KIND_KERNEL},
        {0, "MZ", 2, MSG_DP_KIND_MZ},
        {0, "\x7F" "ELF", 4, MSG_DP_KIND_ELF},
    };
    for (const Magic& m : magics)
        if (bytes_at(raw, m.offset, m.bytes, m.size)) return say(m.kind);
    if (plausible_bpb(raw)) {
        Bpb b = bpb_from_bytes(raw.data() + kBpbOffsetInBootSector);
        // A volume beyond 16-bit sector counts, or FAT32 (no 16-bit FAT
        // length), is a disk or a partition, never a diskette.
        uint32_t large_total = get_u32(raw.data() + 32);
        if (b.total_sectors == 0 || b.sectors_per_fat == 0) {
            uint64_t bytes = uint64_t{b.total_sectors != 0 ? b.total_sectors : large_total} * b.bytes_per_sector;
            return say(MSG_DP_KIND_LARGE_VOLUME, {b.sectors_per_fat == 0 ? "FAT32" : "FAT",
                                                  b.total_sectors != 0 ? uint32_t{b.total_sectors} : large_total,
                                                  bytes / (1024 * 1024)});
        }
    }
    return "";
}

std::string missing_fat_kind(const std::vector<uint8_t>& raw) {
    if (plausible_bpb(raw)) return "";
    if (has_boot_signature(raw)) {
        // Four partition entries at 446: each a status of 0 or 0x80 and,
        // for one at least, a type.
        bool entries_sound = true;
        bool any = false;
        for (int i = 0; i < 4; ++i) {
            const uint8_t* e = raw.data() + 446 + 16 * i;
            if (e[0] != 0 && e[0] != 0x80) entries_sound = false;
            if (e[4] != 0) any = true;
        }
        if (entries_sound && any) return say(MSG_DP_KIND_MBR);
        Bpb b = bpb_from_bytes(raw.data() + kBpbOffsetInBootSector);
        return say(MSG_DP_KIND_OTHER_BOOT, {b.bytes_per_sector});
    }
    return say(MSG_DP_KIND_NO_BOOT);
}
