// diskpack: how the program's own script reader takes a message section:
// which lines its PROLOG and EPILOG displays show, which PAUSE lines they
// wait at, and which lines they never reach.  create uses it to warn about
// lines that would be read otherwise than they look.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class LineFate {
    kShownInProlog,  // a text of the PROLOG display
    kShownInEpilog,  // a text of the EPILOG display
    kPauseInProlog,  // a PAUSE waited at during the PROLOG display
    kPauseInEpilog,  // a PAUSE waited at during the EPILOG display
    kPassedOver,     // a line of another keyword, passed over
    kNeverReached,   // after the point where the EPILOG display ends
};

// How the displays take a section.
struct ScriptDisplay {
    std::vector<LineFate> fates;      // of each line of the section, in order
    std::vector<std::string> prolog;  // the texts shown (CP932, without their line feeds)
    std::vector<std::string> epilog;
};

// Runs the program's reader over section (lines as stored: text, line
// feed, NUL), from memory in the pieces it reads from the program's file,
// silent, so that every PAUSE passes at once: the PROLOG display, then the
// EPILOG display.  False with a reason when the reader stopped (no memory
// for its buffer); then out holds no fates, and the caller must not guess.
bool read_script_display(const std::vector<uint8_t>& section, ScriptDisplay* out, std::string* reason);
