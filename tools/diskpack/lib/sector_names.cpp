// Naming the sectors a report lists; see sector_names.h.
#include "sector_names.h"

SectorNames name_sectors(const std::vector<uint8_t>& image, const Bpb& bpb, const std::vector<SectorTrust>& trust) {
    SectorNames names;
    Bpb layout = bpb;
    // The trust check comes first, so an empty list or an unsound boot sector leaves bpb in force,
    // and the size test keeps the read of the parameter block inside the image.
    if (!trust.empty() && trust[0] == SectorTrust::kSound && image.size() >= kBpbOffsetInBootSector + kBpbSize) {
        const Bpb own = bpb_from_bytes(&image[kBpbOffsetInBootSector]);
        // Trust is indexed by sector, so a block with another sector size would make the same
        // index mean other bytes. The other fields may differ, and then the image's own win.
        if (own.bytes_per_sector == bpb.bytes_per_sector) layout = own;
    }
    names.walked = walk_fat_volume(image, layout, trust, &names.volume, &names.why_not);
    if (names.walked) names.owners = fat_sector_owners(names.volume, static_cast<uint32_t>(trust.size()));
    return names;
}

std::string sector_holder(const SectorNames& names, uint32_t lba, int32_t* owner) {
    int32_t found = -1;
    std::string holds = names.walked ? fat_sector_owner(names.volume, names.owners, lba, &found) : "";
    // Stays -1 when the volume was not walked.
    if (owner != nullptr) *owner = found;
    return holds;
}

// Sectors per track and head count must not be zero, as both divide. With 18 sectors and 2 heads,
// lba 37 gives sector 2, head 0, cylinder 1.
void sector_address(const Bpb& bpb, uint32_t lba, uint32_t* cylinder, uint32_t* head, uint32_t* sector) {
    uint32_t spt = bpb.sectors_per_track, heads = bpb.head_count;
    *sector = lba % spt + 1;
    *head = (lba / spt) % heads;
    *cylinder = lba / spt / heads;
}

std::string chs_text(const Bpb& bpb, uint32_t lba) {
    uint32_t c, h, s;
    sector_address(bpb, lba, &c, &h, &s);
    return std::to_string(c) + "." + std::to_string(h) + "." + std::to_string(s);
}

std::string lba_range_text(uint32_t first, uint32_t last) {
    return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

std::string chs_range_text(const Bpb& bpb, uint32_t first, uint32_t last) {
    return first == last ? chs_text(bpb, first) : chs_text(bpb, first) + "-" + chs_text(bpb, last);
}

std::vector<SectorRun> sector_runs(const SectorNames& names, const std::vector<uint32_t>& kinds) {
    std::vector<SectorRun> runs;
    for (uint32_t s = 0; s < kinds.size(); ++s) {
        if (kinds[s] == 0) continue;
        std::string holds = sector_holder(names, s);
        // A skipped sector breaks the run too, since last + 1 no longer reaches s: kinds 1, 1, 0,
        // 1 under one holder give 0-1 and 3-3.
        if (!runs.empty() && runs.back().last + 1 == s && runs.back().kind == kinds[s] && runs.back().holds == holds)
            runs.back().last = s;
        else
            runs.push_back({s, s, kinds[s], holds});
    }
    return runs;
}

void files_hit(const SectorNames& names, const std::vector<uint32_t>& kinds, uint32_t kind_count, LostChain lost,
               std::vector<FileHit>* hit, std::vector<size_t>* whole) {
    hit->clear();
    whole->clear();
    // Both lists are then empty, so an empty hit list alone does not mean that no file was hit.
    if (!names.walked) return;
    for (size_t i = 0; i < names.volume.entries.size(); ++i) {
        const FatEntry& e = names.volume.entries[i];
        FileHit h{i, std::vector<uint32_t>(kind_count, 0)};
        bool any = false;
        for (uint32_t s : e.sectors) {
            // Keeps kinds[s] - 1 within counts; kind 0 would wrap around.
            if (s >= kinds.size() || kinds[s] == 0 || kinds[s] > kind_count) continue;
            ++h.counts[kinds[s] - 1];
            any = true;
        }
        // A file hit only through its broken chain has all its counts at zero.
        if (any || (lost == LostChain::kHit && !e.chain_complete))
            hit->push_back(h);
        else
            whole->push_back(i);
    }
}

std::string entry_path(const FatEntry& entry) { return entry.path + (entry.directory ? "/" : ""); }
