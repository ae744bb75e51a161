// diskpack: what a file given as a diskette image really is.  People reach
// for the images they have: an ISO, a whole partitioned disk, a VM disk, a
// compressed download.  Each is named for what it is instead of being
// refused for a field of a boot sector it never had.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What raw is when it is certainly no FAT diskette image, as a clause ("this
// is an ISO 9660 image", "this is a GPT partition table", "this is a FAT
// volume of 65536 sectors (32 MB), too large for a diskette", ...); "" when
// it may be one.  Looks at signatures and the first sector only.
std::string foreign_image_kind(const std::vector<uint8_t>& raw);

// For an image whose first sector holds no usable FAT parameter block: what
// it is instead, as a clause (an MBR partition table, boot code of another
// kind, a sector with no boot-sector signature); "" when the parameter block
// looks like a FAT volume's, whose own fault then says more.
std::string missing_fat_kind(const std::vector<uint8_t>& raw);

// True when the first sector ends in the boot-sector signature 55 AA.
bool has_boot_signature(const std::vector<uint8_t>& raw);
