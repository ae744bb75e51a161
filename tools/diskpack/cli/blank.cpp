// diskpack blank: the standard diskette formats and formatted, empty FAT
// images for a Bpb.
#include <cstdio>
#include <cstring>
#include <random>

#include "diskpack.h"
#include "platform/platform.h"

namespace {

struct NamedFormat {
    unsigned kilobytes;
    const char* words;  // the size as users name it
    Bpb bpb;
};

// bytes/sector, sectors/cluster, reserved, FATs, root entries, total
// sectors, media, sectors/FAT, sectors/track, heads: the layouts DOS and
// mtools give these diskettes, so that existing diskettes match.
const NamedFormat kFormats[] = {
    {1440, "1.44 MB", {512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2}},
    {1200, "1.2 MB", {512, 1, 1, 2, 224, 2400, 0xF9, 7, 15, 2}},
    {720, "720 KB", {512, 2, 1, 2, 112, 1440, 0xF9, 3, 9, 2}},
    {360, "360 KB", {512, 2, 1, 2, 112, 720, 0xFD, 2, 9, 2}},
    {1680, "1.68 MB", {512, 1, 1, 2, 224, 3360, 0xF0, 10, 21, 2}},
};

bool power_of_two(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

bool standard_format(unsigned kilobytes, Bpb* bpb) {
    for (const NamedFormat& f : kFormats) {
        if (f.kilobytes == kilobytes) {
            *bpb = f.bpb;
            return true;
        }
    }
    return false;
}

std::string format_in_words(const Bpb& bpb, bool utf8) {
    const char* times = utf8 ? " \xC3\x97 " : " x ";
    uint32_t bytes = static_cast<uint32_t>(bpb.total_sectors) * bpb.bytes_per_sector;
    std::string size;
    for (const NamedFormat& f : kFormats)
        if (static_cast<uint32_t>(f.bpb.total_sectors) * f.bpb.bytes_per_sector == bytes) size = f.words;
    if (size.empty()) size = std::to_string(bytes / 1024) + " KB";
    uint32_t cylinders = 0;
    if (bpb.sectors_per_track != 0 && bpb.head_count != 0)
        cylinders = bpb.total_sectors / bpb.sectors_per_track / bpb.head_count;
    return size + ", " + std::to_string(cylinders) + times + std::to_string(bpb.head_count) + times +
           std::to_string(bpb.sectors_per_track) + times + std::to_string(bpb.bytes_per_sector);
}

bool make_blank_image(const Bpb& b, uint32_t volume_id, std::vector<uint8_t>* image, std::string* reason) {
    if (b.bytes_per_sector < 512 || b.bytes_per_sector > 4096 || !power_of_two(b.bytes_per_sector)) {
        *reason = "sector size " + std::to_string(b.bytes_per_sector) +
                  " cannot hold a FAT boot sector (512 to 4096, a power of two)";
        return false;
    }
    if (!power_of_two(b.sectors_per_cluster) || b.reserved_sectors == 0 || b.fat_count == 0 ||
        b.sectors_per_fat == 0 || b.root_entries == 0) {
        *reason = "the parameter block does not describe a FAT volume";
        return false;
    }
    uint32_t root_sectors = (static_cast<uint32_t>(b.root_entries) * 32 + b.bytes_per_sector - 1) /
                            b.bytes_per_sector;
    uint32_t overhead = b.reserved_sectors + static_cast<uint32_t>(b.fat_count) * b.sectors_per_fat + root_sectors;
    if (b.total_sectors <= overhead) {
        *reason = "the FATs and the root directory leave no room for data";
        return false;
    }
    uint32_t clusters = (b.total_sectors - overhead) / b.sectors_per_cluster;
    bool fat12 = clusters < 4085;
    uint64_t fat_bytes_needed = fat12 ? (static_cast<uint64_t>(clusters) + 2) * 3 / 2 + 1
                                      : (static_cast<uint64_t>(clusters) + 2) * 2;
    if (clusters >= 65525 || fat_bytes_needed > static_cast<uint64_t>(b.sectors_per_fat) * b.bytes_per_sector) {
        *reason = "the FAT is too small for the volume's " + std::to_string(clusters) + " clusters";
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
    boot[510] = 0x55;
    boot[511] = 0xAA;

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

int command_blank(int argc, char** argv) {
    const char* cmd = "blank";
    std::string program;
    std::string target;
    unsigned kilobytes = 0;
    std::vector<std::string> positional;
    for (int i = 0; i < argc; ++i) {
        if (is_help(argv[i])) {
            fputs("Usage: diskpack blank PROGRAM IMAGE\n"
                  "       diskpack blank --format 1440|1200|720|360|1680 IMAGE\n"
                  "\n"
                  "Writes IMAGE, a formatted, empty diskette image with exactly the\n"
                  "parameter block of the set whose file 1 is PROGRAM, or of the named\n"
                  "format (KB): boot sector with a fresh volume ID, empty FATs, empty root\n"
                  "directory.  Such an image is a target for 'diskregen a:' with\n"
                  "DISKREGEN_DRIVE_A=IMAGE.\n",
                  stdout);
            return kExitOk;
        }
        if (strcmp(argv[i], "--format") == 0) {
            uint64_t v = 0;
            Bpb named{};
            if (i + 1 >= argc) return usage_error(cmd, "--format needs a size in KB");
            if (!parse_unsigned(argv[++i], 100000, &v) || !standard_format(static_cast<unsigned>(v), &named))
                return usage_error(cmd, std::string("unknown format '") + argv[i] + "' (1440, 1200, 720, 360 or 1680)");
            kilobytes = static_cast<unsigned>(v);
            continue;
        }
        if (argv[i][0] == '-' && argv[i][1] != '\0') return usage_error(cmd, std::string("unknown option '") + argv[i] + "'");
        positional.emplace_back(argv[i]);
    }
    if (kilobytes != 0 ? positional.size() != 1 : positional.size() != 2)
        return usage_error(cmd, kilobytes != 0 ? "give IMAGE after --format" : "give PROGRAM (or --format) and IMAGE");

    Bpb bpb{};
    if (kilobytes != 0) {
        standard_format(kilobytes, &bpb);
        target = positional[0];
    } else {
        program = positional[0];
        target = positional[1];
        SetContents set;
        std::string reason;
        if (!read_set(program, SetDepth::kFormatOnly, &set, &reason)) return fail(cmd, reason);
        bpb = set.bpb;
    }

    std::random_device random;
    uint32_t volume_id = static_cast<uint32_t>(random()) ^ (static_cast<uint32_t>(random()) << 16);
    std::vector<uint8_t> image;
    std::string reason;
    if (!make_blank_image(bpb, volume_id, &image, &reason)) return fail(cmd, target + ": " + reason);
    std::vector<std::vector<uint8_t>> contents;
    contents.push_back(std::move(image));  // written as it is, not copied
    if (!write_files_all_or_nothing({target}, contents, {0644}, &reason)) return fail(cmd, reason);
    fprintf(stderr, "diskpack: blank: wrote %s (%s)\n", target.c_str(),
            format_in_words(bpb, host_console_is_utf8() != 0).c_str());
    return kExitOk;
}
