// diskpack: the script file of create, turned into the message section the
// program reads: keyword lines (PROLOG text, EPILOG text, PAUSE), each
// stored with a line feed and a NUL, in CP932.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Converts the file (UTF-8, converted to CP932, or CP932 as it is; a UTF-8
// byte-order mark at the start is skipped) into section.  Empty lines are
// left out.  Each line that the program would read otherwise than it looks
// gets a warning naming its line number: an unknown keyword (with what the
// program shows for it), text after PAUSE, and, as the program's own reader
// takes the stored lines, a PAUSE before the EPILOG and every line after
// the point where its displays end (a second PAUSE in a row, a PROLOG line
// after an EPILOG line).  False with a
// reason naming the line when a line holds a NUL, cannot be converted (the
// reason then names --script-encoding) or is longer than the program reads,
// and without a line when the program's reader cannot take the lines.
bool script_section(const std::vector<uint8_t>& file, bool utf8, std::vector<uint8_t>* section,
                    std::vector<std::string>* warnings, std::string* reason);
