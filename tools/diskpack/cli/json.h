// diskpack: JSON text for scripts (RFC 8259), written by hand: the tool only
// ever writes small objects of strings, numbers and lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "diskpack.h"

// text as a JSON string, quotes included.  text should be UTF-8; a byte that
// is not part of a valid UTF-8 sequence becomes U+FFFD, so that the result
// is always valid JSON.  Control characters, quote and backslash are
// escaped.  At most max_bytes bytes of text are taken (cut at a character
// boundary), so the result is at most 6 * max_bytes + 2 bytes long.
std::string json_string(const std::string& text, size_t max_bytes = 65536);

// True when text is valid UTF-8 throughout.
bool utf8_valid(const std::string& text);

// A JSON list of strings, each through json_string.
std::string json_string_list(const std::vector<std::string>& items);

// n as a JSON number.
std::string json_number(uint64_t n);

// A set's problem as the reports' JSON gives it: {"code", "file", "block",
// "text"}, a file or block of 0 (none) as null.
std::string json_problem(const SetProblem& p);

// Where a bad sector is, what it holds and its state, as both the salvage
// and the verify reports list it.
struct BadSectorJson {
    uint32_t lba = 0;
    uint32_t cylinder = 0;
    uint32_t head = 0;
    uint32_t sector = 0;
    const char* state = "";  // one of the report's own state words
    std::string holds;       // "" for nothing known (null)
    bool in_file = false;
};

// The members every report's bad sector has, in order, without the braces:
// "lba", "cylinder", "head", "sector", "state", "holds", "in_file".  A
// report adds its own members after them.
std::string json_bad_sector_members(const BadSectorJson& b);
