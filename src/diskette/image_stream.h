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

// The fields in which the target's parameter block differs from the
// image's, as English text into out (cap bytes, cut when full, may be
// null), e.g. "target has 2 sectors per cluster, the set's image 1", the
// differences joined by "; ".  Returns their number: 0 for the same type.
int diskette_type_differences(const Bpb& target, const Bpb& image, char* out, size_t cap);
