// Shift-JIS texts of the console that stand outside the message catalogue.
#pragma once

extern const char kUsageTargetLine[];  // "give a: or b: as the target"
extern const char kUsageModuleLine[];  // "for a module, give a:, b: or a directory"
extern const char kDriveLabelA[];      // full-width A (0x82 0x60)
extern const char kDriveLabelB[];      // full-width B (0x82 0x61)
