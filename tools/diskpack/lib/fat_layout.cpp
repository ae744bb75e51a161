// Where a FAT volume's parts lie.
#include "fat_layout.h"

// Lays the volume's parts end to end in sectors: reserved sectors, FAT copies, root directory,
// clusters. Clearing the layout first leaves clusters and fat_bits at 0 on kNoData.
FatLayoutResult fat_layout(const Bpb& bpb, uint32_t volume_sectors, FatLayout* l) {
    *l = FatLayout{};
    const uint32_t bps = bpb.bytes_per_sector;
    l->root_start = bpb.reserved_sectors + static_cast<uint32_t>(bpb.sectors_per_fat) * bpb.fat_count;
    // Rounded up: 20 entries take 640 bytes, so two 512-byte sectors.
    l->root_sectors = (static_cast<uint32_t>(bpb.root_entries) * 32 + bps - 1) / bps;
    l->data_start = l->root_start + l->root_sectors;
    if (l->data_start >= volume_sectors) return FatLayoutResult::kNoData;
    l->clusters = (volume_sectors - l->data_start) / bpb.sectors_per_cluster;
    l->fat_bits = l->clusters < 4085 ? 12 : 16;
    return l->clusters >= 65525 ? FatLayoutResult::kTooLarge : FatLayoutResult::kFits;
}
