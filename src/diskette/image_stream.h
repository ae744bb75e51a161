// The decoded image stream: image_kind, DisketteHeader, three reserved
// tables, then one SectorRecord per sector in track order.
#pragma once

#include <cstddef>
#include <cstdint>

#include "diskregen/run_state.h"

// Delivers the next count bytes of the decoded image stream to dest,
// refilling all decode buffers under one waiting notice when they run out.
// Returns the count delivered (short only at the end of the stream), or -1
// when a refill failed, with the decoder's fault recorded.
int32_t read_image_bytes(RunState& rs, uint8_t* dest, uint16_t count);

// True when a and b describe the same diskette type (every field but
// reserved_sectors equal).
bool same_diskette_type(const Bpb& a, const Bpb& b);

// True when b, read from a boot sector, is no parameter block at all:
// zeros, or bytes of no FAT volume (a sector size that is no power of two
// from 128 to 4096, no FAT, no sectors a track or no heads).
bool no_parameter_block(const Bpb& b);

// How the target's parameter block differs from the image's, as the
// reason (may be null) that says what the target is and what to do: for a
// boot sector with no parameter block, "not formatted (no boot sector):
// make one with diskpack blank SET FILE or format it"; for a target of a
// format known by name, "a 720 KB diskette (80 x 2 x 9); the set needs
// 1.44 MB" (with the multiplication sign "×" when times_sign: for a text
// in UTF-8 or in Japanese, which both have it); otherwise the fields that
// differ, e.g. "target has 2 sectors per cluster, the set's image 1",
// joined by "; ".  Returns the number of fields that differ: 0 for the
// same type.
int diskette_type_differences(const Bpb& target, const Bpb& image, Reason* why, bool times_sign = false);
