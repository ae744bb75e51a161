// diskpack: recognising images that are not FAT diskettes.
#include "image_kind.h"

#include <cstring>

#include "diskregen/records.h"
#include "fat_layout.h"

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
        const char* kind;
    };
    // The first match wins, so order matters: a Linux kernel with an EFI stub also starts with MZ,
    // and HdrS has to be tried before it. The split literals end a hex escape, since "\x7FELF"
    // would take the E as a further hex digit. size leaves out the literal's closing zero.
    const Magic magics[] = {
        {0, "\x1F\x8B", 2, "this is a gzip-compressed file"},
        {0, "\xFD" "7zXZ\0", 6, "this is an xz-compressed file"},
        {0, "PK\x03\x04", 4, "this is a zip archive"},
        {0, "PK\x05\x06", 4, "this is a zip archive"},
        {0, "QFI\xFB", 4, "this is a qcow2 disk image"},
        {0, "BZh", 3, "this is a bzip2-compressed file"},
        {0x8001, "CD001", 5, "this is an ISO 9660 image"},
        {512, "EFI PART", 8, "this is a GPT partition table"},
        {0x202, "HdrS", 4, "this is a Linux kernel"},
        {0, "MZ", 2, "this is a DOS or EFI program (an MZ executable)"},
        {0, "\x7F" "ELF", 4, "this is an ELF program"},
    };
    for (const Magic& m : magics)
        if (bytes_at(raw, m.offset, m.bytes, m.size)) return m.kind;
    if (plausible_bpb(raw)) {
        Bpb b = bpb_from_bytes(raw.data() + kBpbOffsetInBootSector);
        // A volume beyond 16-bit sector counts, or FAT32 (no 16-bit FAT
        // length), is a disk or a partition, never a diskette.
        uint32_t large_total = get_u32(raw.data() + 32);
        if (b.total_sectors == 0 || b.sectors_per_fat == 0) {
            // Widened to 64 bits before multiplying, because a 32-bit sector count times the
            // sector size can pass 4 GiB. With total_sectors 0 and 65536 in the large field,
            // 512-byte sectors give 33554432 bytes, shown as 32 MB; the division drops any
            // remainder.
            uint64_t bytes = uint64_t{b.total_sectors != 0 ? b.total_sectors : large_total} * b.bytes_per_sector;
            return std::string("this is a ") + (b.sectors_per_fat == 0 ? "FAT32" : "FAT") + " volume of " +
                   std::to_string(b.total_sectors != 0 ? b.total_sectors : large_total) + " sectors (" +
                   std::to_string(bytes / (1024 * 1024)) + " MB), too large for a diskette";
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
            // The last entry starts at 446 + 48 = 494 and ends at 510, just before the signature,
            // so the 512 bytes has_boot_signature has checked cover all four.
            const uint8_t* e = raw.data() + 446 + 16 * i;
            if (e[0] != 0 && e[0] != 0x80) entries_sound = false;
            if (e[4] != 0) any = true;
        }
        // Both conditions are needed: an area of zeros has only valid status bytes but no type,
        // and falls through to the boot code answer.
        if (entries_sound && any) return "this is an MBR partition table: a whole disk, not a diskette";
        Bpb b = bpb_from_bytes(raw.data() + kBpbOffsetInBootSector);
        return "its first sector ends in the boot-sector signature but holds no FAT parameter block (it gives " +
               std::to_string(b.bytes_per_sector) + " bytes per sector): boot code of another kind";
    }
    return "its first sector has no boot-sector signature (55 AA at bytes 510 and 511) and no FAT parameter block";
}
