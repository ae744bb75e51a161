// The drive a letter reaches, alike on every host: with fewer than two
// drives, B: is drive A: (the one drive answers to both letters), as on DOS.
#pragma once

#include <cstdint>

#include "platform/platform.h"

// The drive that letter (0 = A:, 1 = B:) reaches: platform.h's drive calls
// take this, never the letter.
inline uint8_t drive_of_letter(uint8_t letter) { return host_drive_count() < 2 ? 0 : letter; }
