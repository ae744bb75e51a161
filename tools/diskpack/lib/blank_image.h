// Formatted, empty FAT images for a parameter block: what diskpack blank
// writes, and a target that matches a set's diskette.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diskregen/records.h"

// A formatted, empty FAT image for bpb with a fresh volume ID.  False with a
// reason when the Bpb does not describe a consistent FAT volume.
bool make_blank_image(const Bpb& bpb, uint32_t volume_id, std::vector<uint8_t>* image,
                      std::string* reason);
