// The sectors a report lists, named as every report names them: by LBA and
// cylinder.head.sector, and by what they hold in the image's FAT volume
// (the boot sector, a FAT, the root directory, a file, free space); runs
// of them as one line; and the files they hit.  The salvage report (which
// sectors of a damaged set were lost or are suspect) and the verification
// (which sectors of a diskette differ from its set's image or cannot be
// read) both name their sectors so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diskregen/records.h"
#include "fat_walk.h"

// The image's FAT volume, walked once for naming its sectors.
struct SectorNames {
    bool walked = false;
    std::string why_not;  // when not walked
    FatVolume volume;
    std::vector<int32_t> owners;  // fat_sector_owners
};

// Walks image (bpb its layout, trust one entry per sector).  The image's
// own boot sector describes its volume when it is sound and names bpb's
// sector size; else bpb does.
SectorNames name_sectors(const std::vector<uint8_t>& image, const Bpb& bpb, const std::vector<SectorTrust>& trust);

// What sector lba holds (fat_sector_owner), "" when the volume could not
// be walked; *owner (when not null) the entry's index or -1.
std::string sector_holder(const SectorNames& names, uint32_t lba, int32_t* owner = nullptr);

// Cylinder, head and sector (from 1) of logical sector lba of bpb's layout.
void sector_address(const Bpb& bpb, uint32_t lba, uint32_t* cylinder, uint32_t* head, uint32_t* sector);

// "C.H.S" of lba in bpb's layout, and "FIRST-LAST" forms of both for a run
// ("LBA" and "C.H.S" alone for one sector).
std::string chs_text(const Bpb& bpb, uint32_t lba);
std::string lba_range_text(uint32_t first, uint32_t last);
std::string chs_range_text(const Bpb& bpb, uint32_t first, uint32_t last);

// Sectors in a row of one kind and one holder: the lines of a report.
// kinds has one entry per sector, 0 for one the report does not list;
// sectors of different kinds (a state, and what else must part two lines)
// never share a run.
struct SectorRun {
    uint32_t first;
    uint32_t last;
    uint32_t kind;
    std::string holds;
};
std::vector<SectorRun> sector_runs(const SectorNames& names, const std::vector<uint32_t>& kinds);

// A file or directory with listed sectors: counts[k - 1] of its sectors
// are of kind k.
struct FileHit {
    size_t entry;  // in names.volume.entries
    std::vector<uint32_t> counts;
};

// What a file whose cluster chain the FAT lost (cut short, cross-linked)
// counts as: hit in a salvage, which cannot give that file back whole; by
// its sectors alone in a verification, where that FAT is the set's own and
// a diskette equal to the set's image holds the file as the set has it.
enum class LostChain { kHit, kBySectors };

// Of every file and directory of the walked volume, those with a sector of
// a kind from 1 to kind_count, or (LostChain::kHit) whose cluster chain the
// FAT lost, in *hit, and the others in *whole (entry indexes), both in the
// volume's order.
void files_hit(const SectorNames& names, const std::vector<uint32_t>& kinds, uint32_t kind_count, LostChain lost,
               std::vector<FileHit>* hit, std::vector<size_t>* whole);

// The entry's path as reports show it, a directory's behind "/".
std::string entry_path(const FatEntry& entry);
