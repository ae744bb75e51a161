// diskpack: the diskette formats it knows by name, the words it describes a
// format with, and the mformat command that makes a matching target.
#pragma once

#include <string>

#include "diskregen/records.h"
#include "words.h"

// The format named by text: a size in KB with an optional k or K (160, 180,
// 320, 360, 720, 1200, 1440, 1680, 1722, 2880), "dmf", or a size as users
// write it (160K, 720K, 1.2M, 1.44M, 1.68M, 1.72M, 2.88M; case and a
// trailing B do not matter).  False for any other text.
bool named_format(const char* text, Bpb* bpb);

// The name by which named_format takes a format of the same diskette type
// as bpb ("1440", "dmf", ...), or null when bpb is none of the table's.
const char* format_key(const Bpb& bpb);

// The names named_format takes, for usage texts: each key of the table,
// then each size as users write it.
std::string format_names();

// The format in words, e.g. "1.44 MB, 80 x 2 x 18 x 512" (the
// multiplication sign as "×" when the terminal takes UTF-8).  A format of
// the table is named by its table name (DMF is told apart from mformat's
// 1.68 MB by its whole parameter block); another layout of a table size is
// named "... in a layout of its own".  In English, for the reports.
std::string format_in_words(const Bpb& bpb, bool utf8);

// The same in speech, for diskpack's messages (the sign "×" wherever the
// speech has it: in UTF-8, and in Japanese).
std::string format_in_words(const Bpb& bpb, Speech speech);

// True when some diskette drive formats this geometry: at most 36 sectors
// of 512 bytes a track (the 2.88 MB format's, of 3.5" ED drives), and at
// most 83 cylinders.  Otherwise false with the reason in speech.
bool drive_geometry(const Bpb& bpb, std::string* reason, Speech speech = tool_speech());

// The mformat command line that formats an image with exactly this
// parameter block, with target in the place of the image's path.  False with
// the reason when mformat cannot make it (a root directory that is not a
// whole number of sectors, sectors other than 512 bytes).
bool mformat_command(const Bpb& bpb, const std::string& target, std::string* command,
                     std::string* reason);
