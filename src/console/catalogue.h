// The texts of the console that stand outside the message catalogue, and
// the catalogue's two tables.
#pragma once

#include "diskregen/run_state.h"

// The Japanese (Shift-JIS) forms.
extern const char kUsageTargetLine[];  // "give a: or b: as the target"
extern const char kUsageModuleLine[];  // "for a module, give a:, b: or a directory"
extern const char kDriveLabelA[];      // full-width A (0x82 0x60)
extern const char kDriveLabelB[];      // full-width B (0x82 0x61)

// The catalogue text of id in language, whatever the run's language is.
const char* catalogue_text(Language language, MessageId id);

// The two usage lines after "Syntax:" and the program's line, in the run's
// language.
const char* usage_target_line(const RunState& rs);
const char* usage_module_line(const RunState& rs);

// The option lines of --help, in the run's language; %s = program name.
const char* help_option_lines(const RunState& rs);

// The label of drive 0 (A) or 1 (B) in the diskette prompt, in the run's
// language: the full-width letter in Japanese, the plain one in English.
const char* drive_label(const RunState& rs, int drive);
