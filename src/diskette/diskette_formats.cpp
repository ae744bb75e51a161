// The table of diskette formats known by name.
#include "diskette/diskette_formats.h"

#include "diskette/image_stream.h"

// bytes/sector, sectors/cluster, reserved, FATs, root entries, total
// sectors, media, sectors/FAT, sectors/track, heads.  DMF is Microsoft's
// distribution format, which packs the same 21-sector tracks as mformat's
// 1680 with large clusters and a small root directory; 2880 the extra-high
// density (ED) format of 3.5" ED drives and of many boot images.
const DisketteFormat kDisketteFormats[kDisketteFormatCount] = {
    {"160", "160K", "160 KB", {512, 1, 1, 2, 64, 320, 0xFE, 1, 8, 1}},
    {"180", "180K", "180 KB", {512, 1, 1, 2, 64, 360, 0xFC, 2, 9, 1}},
    {"320", "320K", "320 KB", {512, 2, 1, 2, 112, 640, 0xFF, 1, 8, 2}},
    {"360", "360K", "360 KB", {512, 2, 1, 2, 112, 720, 0xFD, 2, 9, 2}},
    {"720", "720K", "720 KB", {512, 2, 1, 2, 112, 1440, 0xF9, 3, 9, 2}},
    {"1200", "1.2M", "1.2 MB", {512, 1, 1, 2, 224, 2400, 0xF9, 7, 15, 2}},
    {"1440", "1.44M", "1.44 MB", {512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2}},
    {"1680", "1.68M", "1.68 MB", {512, 1, 1, 2, 224, 3360, 0xF0, 10, 21, 2}},
    {"dmf", nullptr, "1.68 MB DMF", {512, 4, 1, 2, 16, 3360, 0xF0, 3, 21, 2}},
    {"1722", "1.72M", "1.72 MB", {512, 1, 1, 2, 224, 3444, 0xF0, 10, 21, 2}},
    {"2880", "2.88M", "2.88 MB", {512, 2, 1, 2, 240, 5760, 0xF0, 9, 36, 2}},
};

const DisketteFormat* known_diskette_format(const Bpb& bpb) {
    for (const DisketteFormat& f : kDisketteFormats)
        if (same_diskette_type(f.bpb, bpb)) return &f;
    return nullptr;
}
