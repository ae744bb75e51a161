// diskpack: telling a file that is no data set from a damaged set.  A data
// file has no magic number; what it has is a trailer whose two sizes fit
// the file and a header, right where those sizes put it, that names file 1
// of a set of 1 to 10 files.  Any other file fails at least one of these
// nearly always, before any CRC would be computed over it.
#include <cstring>
#include <vector>

#include "diskpack.h"
#include "outputs.h"
#include "diskregen/records.h"
#include "diskregen/run_state.h"
#include "payload/program_file.h"
#include "platform/platform.h"
#include "tool_os.h"

namespace {

// The file 1 of the set whose companion number n is the file at path: by
// the naming rule, MKDISK1.DAT (n 2) is MKDISK's and DISKGEN3.DAT (n 3)
// DISKGEN2's when the companion count runs on from a digit of the name.
// The first candidate that is there (as it is, or with .EXE), else the
// first candidate, beside path.
std::string file_one_of(const std::string& path, unsigned n) {
    const size_t slash = path.find_last_of(kToolPathSeparators);
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string stem = path.substr(folder.size());
    const size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.resize(dot);
    std::vector<std::string> candidates;
    if (!stem.empty() && stem.back() >= '0' && stem.back() <= '9') {
        const unsigned digit = static_cast<unsigned>(stem.back() - '0');
        if (digit == n - 1) candidates.push_back(stem.substr(0, stem.size() - 1));
        if (stem.size() == 8 && digit >= n - 1)
            candidates.push_back(stem.substr(0, 7) + static_cast<char>('0' + digit - (n - 1)));
    }
    for (const std::string& c : candidates)
        for (const char* ext : {"", ".EXE"}) {
            char on_disk[kPathMax];
            uint64_t size = 0;
            if (host_find_file((folder + c + ext).c_str(), &size) &&
                host_resolve_path((folder + c + ext).c_str(), on_disk, sizeof on_disk))
                return folder + std::string(on_disk).substr(std::string(on_disk).find_last_of(kToolPathSeparators) + 1);
        }
    return candidates.empty() ? "" : folder + candidates.front();
}

}  // namespace

bool looks_like_a_set(const std::string& path, std::string* reason) {
    const std::string problem = input_file_problem(path);
    char on_disk[kPathMax];
    if (!problem.empty() || !host_resolve_path(path.c_str(), on_disk, sizeof on_disk)) {
        *reason = say_at(path, problem.empty() ? say(MSG_DP_CANNOT_BE_READ) : problem);
        return false;
    }
    // The program as built, nothing behind it: the set reader names that
    // case in the program's own words.
    if (program_carries_nothing(on_disk)) return true;
    std::string why;
    uint64_t size = 0;
    HostFile f = open_input(on_disk, &size, &why);
    if (f == 0) {
        *reason = say_at(path, why);
        return false;
    }
    uint8_t trailer_bytes[kPayloadTrailerSize];
    uint8_t header_bytes[kPayloadHeaderSize];
    if (size < kPayloadHeaderSize + kPayloadTrailerSize) {
        why = say(MSG_DP_PROBE_TOO_SHORT, {size});
    } else if (!read_exactly_at(f, size - kPayloadTrailerSize, trailer_bytes, sizeof trailer_bytes)) {
        why = say(MSG_DP_PROBE_NO_TRAILER_READ);
    } else {
        DataFileLayout layout;
        if (!data_file_layout_from_trailer(size, payload_trailer_from_bytes(trailer_bytes), &layout)) {
            why = say(MSG_DP_PROBE_NO_TRAILER, {layout.message_size, layout.data_size, size});
        } else if (!read_exactly_at(f, layout.header_start, header_bytes, sizeof header_bytes)) {
            why = say(MSG_DP_PROBE_NO_HEADER_READ);
        } else if (const PayloadHeader header = payload_header_from_bytes(header_bytes);
                   header.file_number >= 2 && header.file_number <= header.file_count &&
                   header.file_count <= kMaxDataFiles) {
            // A companion given for the set: which file 1 it belongs to.
            host_close(f);
            const std::string first = file_one_of(path, header.file_number);
            *reason = say_at(path, say(MSG_DP_PROBE_COMPANION,
                                       {header.file_number, header.file_count,
                                        first.empty() ? Word(MSG_DP_GIVE_FILE_1)
                                                      : said(say(MSG_DP_GIVE_FILE_1_NAMED, {first}))}));
            return false;
        } else if (header.file_number != 1 || header.file_count < 1 || header.file_count > kMaxDataFiles) {
            why = say(MSG_DP_PROBE_NO_HEADER, {header.file_number, header.file_count});
        }
    }
    host_close(f);
    if (why.empty()) return true;
    *reason = say_at(path, say(MSG_DP_NOT_A_SET, {said(why)}));
    return false;
}
