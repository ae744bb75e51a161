// Walking a FAT12/FAT16 volume that may have holes.  The FAT is read
// sector by sector from the first copy whose sector is readable; a
// directory's entries are read only from readable sectors; a chain stops at
// an entry that is unknown, out of range, or already visited.
#include "fat_walk.h"

#include "words.h"

#include <cstdio>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "console/cp932.h"
#include "fat_layout.h"

namespace {

// Lists the files of a FAT volume from an image in which some sectors may be missing, and tells
// what lies in a given sector. walk_fat_volume checks the parameter block, has merge_fat build one
// table from the FAT copies, then lets a Walker go down from the root directory, with LongName
// joining long names on the way. The table must be complete before the Walker starts, as its
// chains read nothing else. Damage does not make the walk fail: it becomes notes and entries with
// an incomplete chain. The functions at the end work on the finished FatVolume.
constexpr uint32_t kEntrySize = 32;
constexpr uint8_t kAttrDirectory = 0x10;
constexpr uint8_t kAttrVolume = 0x08;
// Contains the volume bit 0x08, so an entry must be tested for a long name before it is tested for
// a label.
constexpr uint8_t kAttrLongName = 0x0F;
// Bounds the recursion: the root is depth 0, and subdirectories found at depth 32 are listed but
// not entered.
constexpr int kMaxDepth = 32;

// "3", "3-5" or "3-5, 9": sector numbers in ascending order as ranges.
std::string ranges_text(const std::vector<uint32_t>& n) {
    std::string out;
    // Each turn takes one run: for 3, 4, 5, 9 the first has i = 0 and j = 2 and gives "3-5", the
    // second starts at index 3 and gives "9".
    for (size_t i = 0; i < n.size();) {
        size_t j = i;
        while (j + 1 < n.size() && n[j + 1] == n[j] + 1) ++j;
        out += (out.empty() ? "" : ", ") + std::to_string(n[i]) + (j > i ? "-" + std::to_string(n[j]) : "");
        i = j + 1;
    }
    return out;
}

// Code point cp appended to out as UTF-8.
void append_utf8(uint32_t cp, std::string* out) {
    // The smallest form that holds cp is chosen. For example 0x3042 takes three bytes: E3 81 82.
    if (cp < 0x80) {
        *out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out += static_cast<char>(0xC0 | (cp >> 6));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out += static_cast<char>(0xE0 | (cp >> 12));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (cp >> 18));
        *out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string utf16_to_utf8(const std::vector<uint16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        // A high unit followed by a low one makes a single code point: D83D DE00 gives 0x10000 +
        // (0x3D << 10) + 0x200 = 0x1F600. The low unit is then skipped.
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            append_utf8(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00), &out);
            ++i;
        } else if (u >= 0xD800 && u < 0xE000) {
            // Half a pair on its own has no valid UTF-8 form, so the replacement character stands
            // in for it.
            append_utf8(0xFFFD, &out);
        } else {
            append_utf8(u, &out);
        }
    }
    return out;
}

// "NAME.EXT" of a short entry; names are CP932 on these diskettes.
std::string short_name(const uint8_t* e) {
    // At most 8 + 1 + 3 = 12 bytes are used.
    char raw[13];
    size_t n = 0;
    // 0xE5 as first byte marks a deleted entry, so a name that really begins with that byte is
    // stored with 0x05 instead.
    for (int i = 0; i < 8 && e[i] != ' '; ++i) raw[n++] = static_cast<char>(i == 0 && e[0] == 0x05 ? 0xE5 : e[i]);
    if (e[8] != ' ') {
        raw[n++] = '.';
        for (int i = 8; i < 11 && e[i] != ' '; ++i) raw[n++] = static_cast<char>(e[i]);
    }
    char out[13 * 3 + 4];
    size_t m = cp932_to_utf8(raw, n, out, sizeof out);
    return std::string(out, m);
}

// Rotates the sum right by one bit and adds the next byte, modulo 256: sum 0x01 and byte 0x20 give
// 0x80 + 0x20 = 0xA0. It runs over the 11 stored bytes, blanks included and without a dot.
uint8_t short_name_checksum(const uint8_t* e) {
    uint8_t sum = 0;
    for (int i = 0; i < 11; ++i) sum = static_cast<uint8_t>(((sum & 1) << 7) + (sum >> 1) + e[i]);
    return sum;
}

// The long name being gathered from the entries before a short entry.
struct LongName {
    std::vector<uint16_t> units;  // the name's units, as far as gathered
    int expected = 0;             // sequence number of the next entry, 0: none under way
    // Taken from the piece that starts a name; the other pieces and the short entry must agree
    // with it.
    uint8_t checksum = 0;

    void reset() {
        units.clear();
        expected = 0;
    }
    // Pieces stand in descending order before their short entry, the first one flagged 0x40. A
    // name of 20 units comes as 0x42, which fills units 13 to 25, then 0x01, which fills 0 to 12.
    void take(const uint8_t* e) {
        int seq = e[0] & 0x1F;
        if (e[0] & 0x40) {
            // Sized for the whole name at once, because the last part arrives first. A sequence
            // number of 0 leaves it empty and is turned down just below.
            units.assign(static_cast<size_t>(seq) * 13, 0xFFFF);
            expected = seq;
            checksum = e[13];
        }
        // A gap, a repeat or a piece of another name drops all that was gathered, so no name is
        // put together from mixed parts. A further piece after a complete name ends here too, as
        // expected is then -1.
        if (expected == 0 || seq != expected || e[13] != checksum || seq < 1) {
            reset();
            return;
        }
        // The units lie in groups of five, six and two, around the bytes that hold the attribute,
        // the checksum and the cluster field.
        static const int offsets[13] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};
        for (int i = 0; i < 13; ++i) units[static_cast<size_t>(seq - 1) * 13 + i] = get_u16(e + offsets[i]);
        --expected;
        // 0 already means that no name is under way, so a complete one needs a value of its own.
        if (expected == 0) expected = -1;  // complete
    }
    // The long name for short entry e, "" when none belongs to it.
    std::string finish(const uint8_t* e) {
        std::string name;
        // A name with missing pieces, or one whose checksum does not fit e, is not used; the
        // caller then falls back to the short name.
        if (expected == -1 && checksum == short_name_checksum(e)) {
            std::vector<uint16_t> u;
            for (uint16_t c : units) {
                if (c == 0x0000 || c == 0xFFFF) break;
                u.push_back(c);
            }
            name = utf16_to_utf8(u);
        }
        // Done whatever the outcome, so a name can never pass to a later entry.
        reset();
        return name;
    }
};

// One walk over one merged FAT. The visited flags are shared by all chains of the walk, so a
// cluster goes to the first chain that reaches it and a second chain running into it counts as
// broken. That also ends chains that loop.
struct Walker {
    const std::vector<uint8_t>& image;
    const std::vector<SectorTrust>& trust;
    FatVolume* v;
    std::vector<bool> visited;  // clusters already in some chain
    uint32_t bps;
    uint32_t spc;

    // Doubtful sectors count as readable; a number beyond the trust list does not.
    bool sector_readable(uint32_t s) const { return s < trust.size() && trust[s] != SectorTrust::kUnreadable; }

    // The sectors of the chain from cluster start; at most max_clusters
    // clusters (0: no limit).  complete false when the chain ran into an
    // unknown or impossible entry before its end.
    void chain(uint32_t start, uint32_t max_clusters, std::vector<uint32_t>* sectors, bool* complete) {
        *complete = true;
        uint32_t c = start;
        uint32_t taken = 0;
        // A bad-cluster mark, 0xFF7 or 0xFFF7, lies below this value. It also lies beyond the
        // highest cluster number the layout allows for that FAT width, so the range test in the
        // loop stops at it.
        const uint32_t end_mark = v->fat_bits == 12 ? 0xFF8 : 0xFFF8;
        while (true) {
            // Stands before the range test: once enough clusters are taken, a known next entry is
            // no longer judged, even if it points nowhere.
            if (max_clusters != 0 && taken == max_clusters) return;
            if (c < 2 || c >= v->clusters + 2 || visited[c]) {
                *complete = false;
                return;
            }
            visited[c] = true;
            // Clusters count from 2: with data_start 12 and 2 sectors a cluster, cluster 5 is
            // sectors 18 and 19. They are listed whether or not they can be read.
            for (uint32_t i = 0; i < spc; ++i) sectors->push_back(v->data_start + (c - 2) * spc + i);
            ++taken;
            int32_t next = v->fat[c];
            if (next < 0) {
                *complete = false;
                return;
            }
            if (static_cast<uint32_t>(next) >= end_mark) {
                // The chain ended properly but is shorter than the file's size calls for.
                if (max_clusters != 0 && taken < max_clusters) *complete = false;
                return;
            }
            c = static_cast<uint32_t>(next);
        }
    }

    // The entries in the given directory sectors; subdirectories are walked
    // in turn.
    void directory(const std::vector<uint32_t>& sectors, const std::string& prefix, int depth) {
        LongName lfn;
        std::vector<uint32_t> lost;
        // Writes the note on lost sectors from its destructor, so that it is made on each way out
        // of the function, the early return at the end mark included. It refers to lost and so
        // must be declared after it.
        struct Noter {
            FatVolume* v;
            const std::string& prefix;
            std::vector<uint32_t>& lost;
            ~Noter() {
                if (!lost.empty())
                    v->notes.push_back(std::string(lost.size() == 1 ? "sector " : "sectors ") + ranges_text(lost) +
                                       " of " + (prefix.empty() ? std::string("the root directory") : "directory " + prefix) +
                                       (lost.size() == 1 ? " is" : " are") + " lost: files listed there are not named");
            }
        } noter{v, prefix, lost};
        for (uint32_t s : sectors) {
            if (!sector_readable(s)) {
                lost.push_back(s);
                // The lost sector may have held the rest of the name, so pieces from before it
                // must not join entries behind it.
                lfn.reset();
                continue;
            }
            const uint8_t* base = &image[static_cast<size_t>(s) * bps];
            for (uint32_t off = 0; off + kEntrySize <= bps; off += kEntrySize) {
                const uint8_t* e = base + off;
                // Ends the whole directory, not just this sector: later sectors are neither read
                // nor noted as lost.
                if (e[0] == 0x00) return;  // no entries behind this one
                if (e[0] == 0xE5) {
                    lfn.reset();
                    continue;
                }
                uint8_t attr = e[11];
                if ((attr & 0x3F) == kAttrLongName) {
                    lfn.take(e);
                    continue;
                }
                // Called before the label test, so that a volume label also clears any name
                // gathered so far.
                std::string long_name = lfn.finish(e);
                if (attr & kAttrVolume) continue;
                // The entries "." and ".." point back to this directory and its parent, whose
                // clusters are already visited; following them would report broken chains.
                if (e[0] == '.') continue;
                FatEntry entry;
                entry.path = prefix + (long_name.empty() ? short_name(e) : long_name);
                entry.directory = (attr & kAttrDirectory) != 0;
                entry.size = entry.directory ? 0 : get_u32(e + 28);
                entry.write_date = static_cast<uint16_t>(get_u16(e + 24));
                entry.write_time = static_cast<uint16_t>(get_u16(e + 22));
                uint32_t start = get_u16(e + 26);
                uint32_t cluster_bytes = bps * spc;
                // Rounded up: 1025 bytes in clusters of 1024 need 2. For a directory 0 means no
                // limit, since its length is known only from its chain; an empty file has no chain
                // to follow.
                uint32_t need = entry.directory ? 0 : (entry.size + cluster_bytes - 1) / cluster_bytes;
                if (entry.directory || need > 0) chain(start, need, &entry.sectors, &entry.chain_complete);
                size_t index = v->entries.size();
                v->entries.push_back(entry);
                if (!entry.chain_complete)
                    v->notes.push_back("the cluster chain of " + entry.path + " is lost or broken after " +
                                       std::to_string(entry.sectors.size()) + " sectors");
                // A directory with a broken chain is still walked, over the sectors found up to
                // the break.
                if (entry.directory && depth < kMaxDepth)
                    directory(v->entries[index].sectors, v->entries[index].path + "/", depth + 1);
            }
        }
    }
};

// Builds v->fat from the FAT sectors: each from a sound copy before a
// doubtful one, copy preferred first among equals.  True when two readable
// copies of a sector differ.
bool merge_fat(const std::vector<uint8_t>& image, uint32_t bps, const std::vector<SectorTrust>& trust,
               uint32_t preferred, FatVolume* v) {
    const uint32_t fat_bytes = v->fat_sectors * bps;
    std::vector<uint8_t> fat(fat_bytes, 0);
    // Tells a byte that was read as 0 from one never read; without it a lost FAT sector would look
    // like free clusters.
    std::vector<bool> known(fat_bytes, false);
    bool copies_differ = false;
    std::vector<uint32_t> lost;
    for (uint32_t i = 0; i < v->fat_sectors; ++i) {
        auto sector_of = [&](uint32_t copy) { return v->fat_start + copy * v->fat_sectors + i; };
        auto readable = [&](uint32_t copy) { return sector_of(copy) < trust.size() ? trust[sector_of(copy)] : SectorTrust::kUnreadable; };
        int chosen = -1;
        // Trust outranks preference: if the preferred copy's sector is doubtful and another copy's
        // is sound, the sound one is taken.
        for (SectorTrust want : {SectorTrust::kSound, SectorTrust::kDoubtful}) {
            if (chosen < 0 && preferred < v->fat_count && readable(preferred) == want) chosen = static_cast<int>(preferred);
            for (uint32_t copy = 0; copy < v->fat_count && chosen < 0; ++copy)
                if (readable(copy) == want) chosen = static_cast<int>(copy);
        }
        if (chosen < 0) {
            // Numbered as in the first copy, which is how the note below names it.
            lost.push_back(v->fat_start + i);
            continue;
        }
        const uint8_t* from = &image[static_cast<size_t>(sector_of(static_cast<uint32_t>(chosen))) * bps];
        memcpy(&fat[i * bps], from, bps);
        for (uint32_t j = 0; j < bps; ++j) known[i * bps + j] = true;
        // Doubtful copies are compared as well; the chosen one simply matches itself.
        for (uint32_t copy = 0; copy < v->fat_count; ++copy)
            if (readable(copy) != SectorTrust::kUnreadable &&
                memcmp(from, &image[static_cast<size_t>(sector_of(copy)) * bps], bps) != 0)
                copies_differ = true;
    }
    if (!lost.empty())
        v->notes.push_back("FAT 1 " + std::string(lost.size() == 1 ? "sector " : "sectors ") + ranges_text(lost) +
                           " and the same in every copy are lost: chains through them are unknown");
    v->fat.assign(v->clusters + 2, -1);
    for (uint32_t c = 0; c < v->clusters + 2; ++c) {
        // A 12-bit entry takes one and a half bytes: cluster 4 starts at byte 6, cluster 5 at byte
        // 7 and shares that byte with it.
        uint32_t at = v->fat_bits == 12 ? c * 3 / 2 : c * 2;
        // An entry can straddle two sectors: with 512-byte sectors cluster 341 uses bytes 511 and
        // 512. Unless both bytes are known, or if the FAT is too short for the cluster, it stays
        // -1.
        if (at + 1 >= fat_bytes || !known[at] || !known[at + 1]) continue;
        uint32_t pair = get_u16(&fat[at]);
        // For 12 bits an odd cluster takes the upper part of the pair, an even one the lower:
        // 0x1234 gives 0x123 or 0x234.
        v->fat[c] = static_cast<int32_t>(v->fat_bits == 16 ? pair : (c & 1) ? pair >> 4 : pair & 0xFFF);
    }
    return copies_differ;
}

}  // namespace

bool walk_fat_volume(const std::vector<uint8_t>& image, const Bpb& bpb, const std::vector<SectorTrust>& trust,
                     FatVolume* v, std::string* reason) {
    *v = FatVolume{};
    const uint32_t bps = bpb.bytes_per_sector;
    // The first two are divisors further on, and fat_layout requires them to be nonzero.
    if (bps == 0 || bpb.sectors_per_cluster == 0 || bpb.fat_count == 0 || bpb.sectors_per_fat == 0 ||
        bpb.reserved_sectors == 0) {
        *reason = say(MSG_DP_NOT_FAT, {}, kScriptSpeech);
        return false;
    }
    const uint32_t total = static_cast<uint32_t>(image.size() / bps);
    FatLayout layout;
    // An image shorter than the parameter block claims limits the volume to the sectors present,
    // so no cluster lies beyond the image.
    switch (fat_layout(bpb, std::min<uint32_t>(bpb.total_sectors, total), &layout)) {
    case FatLayoutResult::kNoData:
        *reason = "the parameter block's FAT and root directory fill the whole diskette";
        return false;
    case FatLayoutResult::kTooLarge:
        *reason = "the volume is FAT32, which diskettes do not carry";
        return false;
    case FatLayoutResult::kFits:
        break;
    }
    v->fat_start = bpb.reserved_sectors;
    v->fat_sectors = bpb.sectors_per_fat;
    v->fat_count = bpb.fat_count;
    v->root_start = layout.root_start;
    v->root_sectors = layout.root_sectors;
    v->data_start = layout.data_start;
    v->clusters = layout.clusters;
    v->sectors_per_cluster = bpb.sectors_per_cluster;
    v->fat_bits = layout.fat_bits;
    // The FAT itself: each byte from the first copy whose sector came through.
    // The copies may disagree (one damaged on the diskette itself): walk
    // with each copy preferred in turn and keep the walk that breaks the
    // fewest chains.
    const FatVolume start = *v;
    FatVolume best;
    // Higher than any real count, so the first walk is always kept.
    size_t best_broken = SIZE_MAX;
    uint32_t best_copy = 0;
    bool copies_differ = false;
    // Only the first two copies get a turn as the preferred one; merge_fat still falls back on any
    // copy for single sectors.
    for (uint32_t preferred = 0; preferred < std::min<uint32_t>(start.fat_count, 2); ++preferred) {
        // Copies that agree wherever they can be read give the same FAT
        // whichever is preferred, and so the same walk: the first stands.
        if (preferred > 0 && !copies_differ) break;
        FatVolume walk = start;
        copies_differ |= merge_fat(image, bps, trust, preferred, &walk);
        // Each walk needs fresh visited flags, or the second would find every cluster of the first
        // already taken. The two extra places are for the unused numbers 0 and 1.
        Walker w{image, trust, &walk, std::vector<bool>(walk.clusters + 2, false), bps, bpb.sectors_per_cluster};
        std::vector<uint32_t> root;
        // The root directory is a fixed run of sectors and has no chain in the FAT.
        for (uint32_t i = 0; i < walk.root_sectors; ++i) root.push_back(walk.root_start + i);
        w.directory(root, "", 0);
        size_t broken = 0;
        for (const FatEntry& e : walk.entries) broken += e.chain_complete ? 0 : 1;
        // On a tie the earlier copy stays.
        if (broken < best_broken) {
            best = std::move(walk);
            best_broken = broken;
            best_copy = preferred;
        }
    }
    *v = std::move(best);
    if (copies_differ)
        v->notes.push_back("the FAT copies differ; FAT " + std::to_string(best_copy + 1) +
                           " is read first, as the copy that breaks the fewest chains");
    return true;
}

namespace {

// The 11 bytes of a label, trailing blanks dropped, in UTF-8.
std::string label_text(const uint8_t* bytes) {
    size_t n = 11;
    while (n > 0 && (bytes[n - 1] == ' ' || bytes[n - 1] == 0)) --n;
    char out[11 * 3 + 4];
    size_t m = cp932_to_utf8(reinterpret_cast<const char*>(bytes), n, out, sizeof out);
    std::string label(out, m);
    // "NO NAME" is what formatting writes when no label was given, so it counts as none.
    return label == "NO NAME" ? "" : label;
}

}  // namespace

// Takes serial and label from the boot sector if it has the extended fields, then lets a label
// entry in the root directory replace that label. Without such an entry the boot sector's label
// stands.
FatIdentity fat_volume_identity(const std::vector<uint8_t>& image, const FatVolume& v, uint32_t bps) {
    FatIdentity id;
    constexpr uint32_t kSignature = 38, kLabel = 43;
    const bool extended = image.size() > kLabel + 11 && image[kSignature] == 0x29;
    if (extended) {
        id.has_serial = true;
        id.serial = get_u32(&image[kVolumeIdOffset]);
        id.label = label_text(&image[kLabel]);
    }
    // The root directory's entry is the label DOS shows.
    for (uint32_t s = 0; s < v.root_sectors; ++s) {
        const uint64_t start = uint64_t{v.root_start + s} * bps;
        // An image that ends inside the root directory stops the search and keeps what was found
        // so far.
        if (start + bps > image.size()) break;
        for (uint32_t at = 0; at + 32 <= bps; at += 32) {
            const uint8_t* e = &image[start + at];
            if (e[0] == 0) return id;
            if (e[0] == 0xE5 || (e[11] & 0x3F) == kAttrLongName || (e[11] & kAttrVolume) == 0) continue;
            id.label = label_text(e);
            return id;
        }
    }
    return id;
}

// 0x1234ABCD gives "1234-ABCD", the form in which DOS shows it.
std::string fat_serial_text(uint32_t serial) {
    char text[16];
    snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16), static_cast<unsigned>(serial & 0xFFFF));
    return text;
}

// Each element is an index into v.entries or -1, so the result is valid only together with the
// same v. If two entries held a sector, the earlier would keep it.
std::vector<int32_t> fat_sector_owners(const FatVolume& v, uint32_t sector_count) {
    std::vector<int32_t> owners(sector_count, -1);
    for (size_t i = 0; i < v.entries.size(); ++i)
        for (uint32_t s : v.entries[i].sectors)
            if (s < sector_count && owners[s] < 0) owners[s] = static_cast<int32_t>(i);
    return owners;
}

// A file's or directory's path comes first; otherwise the areas are tested in their order on the
// volume, each test relying on those before it. With the FAT at sector 1 and 9 sectors a copy,
// sector 10 gives (10 - 1) / 9 + 1, so "FAT 2".
std::string fat_sector_owner(const FatVolume& v, const std::vector<int32_t>& owners, uint32_t lba, int32_t* owner) {
    *owner = lba < owners.size() ? owners[lba] : -1;
    if (*owner >= 0) return v.entries[static_cast<size_t>(*owner)].path;
    if (lba < v.fat_start) return lba == 0 ? "boot sector" : "reserved sectors";
    if (lba < v.root_start) return "FAT " + std::to_string((lba - v.fat_start) / v.fat_sectors + 1);
    if (lba < v.data_start) return "root directory";
    uint32_t c = (lba - v.data_start) / v.sectors_per_cluster + 2;
    if (c >= v.clusters + 2) return "beyond the volume's clusters";
    if (v.fat[c] == 0) return "free space";
    if (v.fat[c] < 0) return "data area (its FAT entry is lost)";
    // The FAT marks the cluster as used, yet no chain of the walk reached it.
    return "data of no file found";
}

// Unpacks the DOS fields: date 0x1ECF and time 0x63C5 give "1995-06-15 12:30:10". Seconds are
// stored halved, so they come out even. A date that is unset or has an impossible day or month
// gives an empty text.
std::string fat_written_text(const FatEntry& entry) {
    const unsigned date = entry.write_date, time = entry.write_time;
    const unsigned day = date & 31u, month = (date >> 5) & 15u, year = 1980u + (date >> 9);
    if (date == 0 || day == 0 || month == 0 || month > 12) return "";
    char text[32];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, month, day, time >> 11, (time >> 5) & 63u,
             (time & 31u) * 2u);
    return text;
}
