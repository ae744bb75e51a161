// diskpack: telling a file that is no data set from a damaged set.  A data
// file has no magic number; what it has is a trailer whose two sizes fit
// the file and a header, right where those sizes put it, that names file 1
// of a set of 1 to 10 files.  Any other file fails at least one of these
// nearly always, before any CRC would be computed over it.
#include <unistd.h>

#include <cstring>

#include "diskpack.h"
#include "outputs.h"
#include "diskregen/records.h"
#include "diskregen/run_state.h"
#include "payload/program_file.h"
#include "platform/platform.h"
#include "tool_os.h"

bool looks_like_a_set(const std::string& path, std::string* reason) {
    const std::string problem = set_file_problem(path);
    char on_disk[kPathMax];
    if (!problem.empty() || !host_resolve_path(path.c_str(), on_disk, sizeof on_disk)) {
        *reason = path + ": " + (problem.empty() ? "cannot be read" : problem);
        return false;
    }
    // The program as built, nothing behind it: the set reader names that
    // case in the program's own words.
    if (program_carries_nothing(on_disk)) return true;
    std::string why;
    uint64_t size = 0;
    int fd = open_input_file(on_disk, &size, &why);
    if (fd < 0) {
        *reason = path + ": " + why;
        return false;
    }
    uint8_t trailer_bytes[kPayloadTrailerSize];
    uint8_t header_bytes[kPayloadHeaderSize];
    if (size < kPayloadHeaderSize + kPayloadTrailerSize) {
        why = "it is " + std::to_string(size) + " bytes long, too short for a payload header and trailer";
    } else if (!read_at(fd, size - kPayloadTrailerSize, trailer_bytes, sizeof trailer_bytes)) {
        why = "its trailer cannot be read";
    } else {
        DataFileLayout layout;
        if (!data_file_layout_from_trailer(size, payload_trailer_from_bytes(trailer_bytes), &layout)) {
            why = "it has no payload trailer (its last 12 bytes give sections of " +
                  std::to_string(layout.message_size) + " and " + std::to_string(layout.data_size) +
                  " bytes, more than the file's " + std::to_string(size) + " bytes; or a set's first file cut short)";
        } else if (!read_at(fd, layout.header_start, header_bytes, sizeof header_bytes)) {
            why = "its payload header cannot be read";
        } else if (const PayloadHeader header = payload_header_from_bytes(header_bytes);
                   header.file_number != 1 || header.file_count < 1 || header.file_count > kMaxDataFiles) {
            why = "no payload header where its trailer puts it (file " + std::to_string(header.file_number) +
                  " of " + std::to_string(header.file_count) + ", not file 1 of 1 to 10)";
        }
    }
    close(fd);
    if (why.empty()) return true;
    *reason = path + ": not a diskregen data set: " + why;
    return false;
}
