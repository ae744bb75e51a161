// Formatted, empty FAT images: the blank targets diskpack writes.
#include "blank_image.h"

#include <cstring>

#include "fat_layout.h"
#include "words.h"

bool make_blank_image(const Bpb& b, uint32_t volume_id, std::vector<uint8_t>* image, std::string* reason) {
    // 128 bytes hold every field of the boot sector up to its code; the
    // program writes sets of 128-, 256- and 512-byte sectors.
    if (b.bytes_per_sector < 128 || b.bytes_per_sector > 4096 || !power_of_two(b.bytes_per_sector)) {
        *reason = say(MSG_DP_BLANK_SECTOR_SIZE, {b.bytes_per_sector});
        return false;
    }
    if (!power_of_two(b.sectors_per_cluster) || b.reserved_sectors == 0 || b.fat_count == 0 ||
        b.sectors_per_fat == 0 || b.root_entries == 0) {
        *reason = say(MSG_DP_NOT_FAT);
        return false;
    }
    FatLayout layout;
    const FatLayoutResult fits = fat_layout(b, b.total_sectors, &layout);
    if (fits == FatLayoutResult::kNoData) {
        *reason = say(MSG_DP_NO_ROOM_FOR_DATA);
        return false;
    }
    const uint32_t clusters = layout.clusters;
    const bool fat12 = layout.fat_bits == 12;
    uint64_t fat_bytes_needed = fat12 ? (static_cast<uint64_t>(clusters) + 2) * 3 / 2 + 1
                                      : (static_cast<uint64_t>(clusters) + 2) * 2;
    if (fits == FatLayoutResult::kTooLarge ||
        fat_bytes_needed > static_cast<uint64_t>(b.sectors_per_fat) * b.bytes_per_sector) {
        *reason = say(MSG_DP_FAT_TOO_SMALL, {clusters});
        return false;
    }

    image->assign(static_cast<size_t>(b.total_sectors) * b.bytes_per_sector, 0);
    uint8_t* boot = image->data();
    // A short jump over the parameter block to code that just halts: the
    // diskette is not bootable, and must not pretend to be.
    const uint8_t jump[3] = {0xEB, 0x3C, 0x90};
    memcpy(boot, jump, sizeof jump);
    memcpy(boot + 3, "DISKPACK", 8);
    bpb_to_bytes(b, boot + kBpbOffsetInBootSector);
    boot[36] = 0x00;  // drive number
    boot[38] = 0x29;  // the extended fields below are present
    put_u32(boot + kVolumeIdOffset, volume_id);
    memcpy(boot + 43, "NO NAME    ", 11);
    memcpy(boot + 54, fat12 ? "FAT12   " : "FAT16   ", 8);
    const uint8_t halt[4] = {0xFA, 0xF4, 0xEB, 0xFD};  // cli; hlt; jmp hlt
    memcpy(boot + 62, halt, sizeof halt);
    // The signature's place lies beyond a shorter sector (in the FAT).
    if (b.bytes_per_sector >= 512) {
        boot[510] = 0x55;
        boot[511] = 0xAA;
    }

    for (uint32_t f = 0; f < b.fat_count; ++f) {
        uint8_t* fat = boot + (b.reserved_sectors + f * b.sectors_per_fat) * static_cast<size_t>(b.bytes_per_sector);
        // Entries 0 and 1: the media byte, then all ones.
        fat[0] = b.media_descriptor;
        fat[1] = 0xFF;
        fat[2] = 0xFF;
        if (!fat12) fat[3] = 0xFF;
    }
    return true;
}
