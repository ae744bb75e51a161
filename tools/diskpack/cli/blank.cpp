// diskpack blank: formatted, empty FAT images for a Bpb.
#include <cstdio>
#include <cstring>
#include <random>

#include "diskpack.h"
#include "formats.h"
#include "options.h"
#include "outputs.h"
#include "platform/platform.h"

namespace {

bool power_of_two(unsigned v) { return v != 0 && (v & (v - 1)) == 0; }

const char kBlankHelp[] =
    "Usage: diskpack blank [--force] PROGRAM IMAGE\n"
    "       diskpack blank [--force] --format FORMAT IMAGE\n"
    "\n"
    "Writes IMAGE, a formatted, empty diskette image with exactly the\n"
    "parameter block of the set whose file 1 is PROGRAM, or of the named\n"
    "format: boot sector with a fresh volume ID, empty FATs, empty root\n"
    "directory.  Such an image is a target for 'diskregen a:' with\n"
    "DISKREGEN_DRIVE_A=IMAGE.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT   160, 180, 320, 360, 720, 1200, 1440 (KB; a k may follow),\n"
    "                    1680 (mformat's 1.68 MB: 21 sectors a track, 1-sector\n"
    "                    clusters, 224 root entries), dmf (the distribution format:\n"
    "                    the same tracks, 4-sector clusters, 16 root entries),\n"
    "                    1722 (82 cylinders of mformat's 1680); or a size as\n"
    "                    720K, 1.2M, 1.44M, 1.68M, 1.72M\n"
    "  -f, --force       replace IMAGE if it is a regular file already\n"
    "  -h, --help        show this help\n";

}  // namespace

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
    bool have_format = false;
    bool force = false;
    Bpb bpb{};
    const option longopts[] = {{"format", required_argument, nullptr, 'F'},
                               {"force", no_argument, nullptr, 'f'},
                               DISKPACK_HELP_OPTION,
                               {nullptr, 0, nullptr, 0}};
    begin_options();
    for (int c; (c = getopt_long(argc, argv, ":fh", longopts, nullptr)) != -1;) {
        switch (c) {
            case 'h':
                fputs(kBlankHelp, stdout);
                return kExitOk;
            case 'f':
                force = true;
                break;
            case 'F':
                if (!named_format(optarg, &bpb))
                    return usage_error(cmd, std::string("unknown format '") + optarg + "' (" + kFormatNames + ")");
                have_format = true;
                break;
            default:
                return option_error(cmd, c, argv);
        }
    }
    std::vector<std::string> positional = operands(argc, argv);
    if (have_format ? positional.size() != 1 : positional.size() != 2)
        return usage_error(cmd, have_format ? "give IMAGE after --format" : "give PROGRAM (or --format) and IMAGE");

    std::string target = positional.back();
    std::string reason;
    // Refused before the set is read, so that a refusal costs nothing.
    if (!output_allowed(target, force, &reason)) return fail(cmd, reason);
    if (!have_format) {
        SetContents set;
        if (!read_set(positional[0], SetDepth::kFormatOnly, &set, &reason)) return fail(cmd, reason);
        bpb = set.bpb;
    }

    std::random_device random;
    uint32_t volume_id = static_cast<uint32_t>(random()) ^ (static_cast<uint32_t>(random()) << 16);
    std::vector<uint8_t> image;
    if (!make_blank_image(bpb, volume_id, &image, &reason)) return fail(cmd, target + ": " + reason);
    std::vector<std::vector<uint8_t>> contents;
    contents.push_back(std::move(image));  // written as it is, not copied
    if (!write_files_all_or_nothing({target}, contents, {0644}, force, &reason)) return fail(cmd, reason);
    fprintf(stderr, "diskpack: blank: wrote %s (%s)\n", target.c_str(),
            format_in_words(bpb, host_console_is_utf8() != 0).c_str());
    return kExitOk;
}
