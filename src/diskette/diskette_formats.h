// The diskette formats known by name: the layouts DOS and mformat give
// them, so that existing diskettes match.  The program names a refused
// diskette by them, and diskpack takes and shows them.
#pragma once

#include <cstddef>

#include "diskregen/records.h"

struct DisketteFormat {
    const char* key;    // as diskpack's --format takes it: KB, or a word ("1440", "dmf")
    const char* size;   // as users write the size ("1.44M"); null when none is its own
    const char* words;  // as reports name it ("1.44 MB", "1.68 MB DMF")
    Bpb bpb;
};

// The table, in order of size.
constexpr size_t kDisketteFormatCount = 11;
extern const DisketteFormat kDisketteFormats[kDisketteFormatCount];

// The entry of the same diskette type as bpb (same_diskette_type), or null
// when bpb is none of the table's.
const DisketteFormat* known_diskette_format(const Bpb& bpb);
