// Where a FAT12 or FAT16 volume's parts lie, from its parameter block: the
// one rule that the walker of a diskette and the maker of a blank image
// both follow.
#pragma once

#include <cstdint>

#include "diskregen/records.h"

// True when v is a power of two (sector and cluster sizes must be).
inline bool power_of_two(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

struct FatLayout {
    uint32_t root_start = 0;    // first sector of the root directory, behind every FAT copy
    uint32_t root_sectors = 0;
    uint32_t data_start = 0;    // sector of cluster 2
    uint32_t clusters = 0;      // whole clusters from data_start to the volume's end
    int fat_bits = 0;           // 12 below 4085 clusters, else 16
};

enum class FatLayoutResult {
    kFits,      // every field of the layout holds
    kNoData,    // the FATs and the root directory reach the volume's end: only root_start,
                // root_sectors and data_start hold
    kTooLarge,  // 65525 clusters or more, a FAT32 volume: every field holds
};

// The layout of bpb's FAT volume over its first volume_sectors sectors.
// bpb's bytes_per_sector and sectors_per_cluster must not be 0.  The caller
// words the reason for a result other than kFits.
FatLayoutResult fat_layout(const Bpb& bpb, uint32_t volume_sectors, FatLayout* layout);
