// A reader of a FAT12 or FAT16 diskette image that may have lost sectors:
// which sectors are the boot sector, each FAT, the root directory, and each
// file and directory (by walking the directories and the FAT), so that a
// lost sector can be named by what it held.  Every read of the image is
// bounded and every chain is walked at most once; a lost sector of the FAT
// or of a directory is read from the other FAT copy or skipped, and what
// that leaves unknown is said.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diskregen/records.h"

struct FatEntry {
    std::string path;             // "DIR/NAME.EXT", long names where they are present (UTF-8)
    bool directory = false;
    uint32_t size = 0;            // bytes, from the directory entry (0 for a directory)
    uint16_t write_date = 0;      // the entry's last write, as FAT stores it: (year - 1980) << 9 | month << 5 | day
    uint16_t write_time = 0;      // hours << 11 | minutes << 5 | seconds / 2
    std::vector<uint32_t> sectors;  // logical sectors of its clusters, in order
    bool chain_complete = true;   // false when the FAT lost part of its chain
};

struct FatVolume {
    int fat_bits = 0;          // 12 or 16
    uint32_t fat_start = 0;    // first sector of FAT 1
    uint32_t fat_sectors = 0;  // sectors of each FAT
    uint32_t fat_count = 0;
    uint32_t root_start = 0;
    uint32_t root_sectors = 0;
    uint32_t data_start = 0;   // sector of cluster 2
    uint32_t clusters = 0;
    uint32_t sectors_per_cluster = 0;
    std::vector<int32_t> fat;        // entry of each cluster from 0, -1 where both copies are lost
    std::vector<FatEntry> entries;   // every file and directory found
    std::vector<std::string> notes;  // what the lost sectors leave unknown
};

// How far a sector of the image may be trusted, for walk_fat_volume.
enum class SectorTrust : uint8_t { kUnreadable, kDoubtful, kSound };

// Walks image (the raw diskette, sector after sector) with its parameter
// block bpb.  trust has one entry per sector: an unreadable sector is never
// read, and each FAT sector is taken from a sound copy before a doubtful
// one.  False with reason when bpb does not describe a FAT12 or FAT16
// volume that fits image; otherwise true.
bool walk_fat_volume(const std::vector<uint8_t>& image, const Bpb& bpb, const std::vector<SectorTrust>& trust,
                     FatVolume* volume, std::string* reason);

// What sector lba holds in volume: "boot sector", "reserved sectors",
// "FAT 1", "FAT 2" (and so on), "root directory", the path of a file or
// directory, "beyond the volume's clusters", "free space", "data area (its
// FAT entry is lost)" or "data of no file found".  owner receives the
// entry's index for a file or directory, else -1.
std::string fat_sector_owner(const FatVolume& volume, const std::vector<int32_t>& owners, uint32_t lba,
                             int32_t* owner);

// What names a volume: its label (the root directory's volume-label entry,
// else the boot sector's own, in UTF-8; empty when neither gives one or it
// is "NO NAME") and its serial number (boot sector bytes 39 to 42, present
// only behind the extended boot signature 0x29).
struct FatIdentity {
    std::string label;
    bool has_serial = false;
    uint32_t serial = 0;
};
FatIdentity fat_volume_identity(const std::vector<uint8_t>& image, const FatVolume& volume, uint32_t bytes_per_sector);

// The serial as DOS shows it, "1234-ABCD".
std::string fat_serial_text(uint32_t serial);

// The entry's write date and time as "YYYY-MM-DD HH:MM:SS", or "" when its
// date is unset (0) or names no month or day.
std::string fat_written_text(const FatEntry& entry);

// The entry index that owns each sector (-1 for none), for fat_sector_owner.
std::vector<int32_t> fat_sector_owners(const FatVolume& volume, uint32_t sector_count);
