// Making data files and data sets.  The companion names come from the
// program's own build_data_file_names, so the writer can never name a file
// differently from the reader that looks for it.
#include "data_file_writer.h"
#include "words.h"

#include <algorithm>
#include <cstring>

#include "diskregen/records.h"
#include "diskregen/run_state.h"
#include "payload/crc32.h"
#include "payload/data_set.h"

namespace {

// crc32_update over a range of any length.
uint32_t crc_of(const uint8_t* p, size_t n, uint32_t crc) { return n == 0 ? crc : crc32_update(p, n, crc); }

// The file-name part of path without its extension, as the reader splits
// it: only to name it in a reason.
std::string bare_name(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// Each piece the program reads of stream, in order: f(offset, length,
// block) until f returns true; true when it did.  The walk ends where no
// length word is left; a last block cut short is walked as long as it says.
template <typename F>
bool walk_stream_pieces(const std::vector<uint8_t>& stream, F f) {
    const size_t size = stream.size();
    for (size_t at = 0; at < 4 && at + 2 <= size; at += 2)
        if (f(at, size_t{2}, 0u)) return true;
    unsigned block = 1;
    for (size_t at = 4; at + 2 <= size; ++block) {
        const size_t length = stream[at] | static_cast<size_t>(stream[at + 1]) << 8;
        if (f(at, size_t{2}, block)) return true;
        if (length > 0 && f(at + 2, length, block)) return true;
        if (f(at + 2 + length, size_t{4}, block)) return true;
        at += 2 + length + 4;
    }
    return false;
}

}  // namespace

uint32_t least_sound_share(const std::vector<uint8_t>& stream) {
    size_t longest = 2;
    walk_stream_pieces(stream, [&](size_t, size_t length, unsigned) {
        longest = std::max(longest, length);
        return false;
    });
    return static_cast<uint32_t>(longest - 1);
}

bool piece_across_two_borders(const std::vector<uint8_t>& stream, uint32_t max_share, unsigned* block) {
    const uint64_t count = data_set_file_count(stream.size(), max_share);
    if (count < 3) return false;
    // The borders stand at n * max_share for n = 1 .. count - 1; a piece
    // that ends on a border, or starts on one, does not cross it.
    return walk_stream_pieces(stream, [&](size_t at, size_t length, unsigned b) {
        const uint64_t second = (at / max_share + 2) * max_share;
        if (second > (count - 1) * max_share || second >= at + length) return false;
        *block = b;
        return true;
    });
}

uint32_t least_working_share(const std::vector<uint8_t>& stream) {
    const uint32_t sound = least_sound_share(stream);
    // Below a tenth of the stream a set would need more than ten files.
    uint64_t share = (stream.size() + kMaxDataFiles - 1) / kMaxDataFiles;
    if (share == 0) share = 1;
    unsigned block = 0;
    for (; share < sound; ++share)
        if (!piece_across_two_borders(stream, static_cast<uint32_t>(share), &block)) return static_cast<uint32_t>(share);
    return sound;
}

std::vector<uint8_t> make_data_file(const std::vector<uint8_t>& leading, uint8_t file_number,
                                    uint8_t file_count, uint32_t set_time,
                                    const std::vector<uint8_t>& message, const uint8_t* data,
                                    size_t data_size) {
    std::vector<uint8_t> f;
    f.reserve(leading.size() + kPayloadHeaderSize + message.size() + data_size + kPayloadTrailerSize);
    f = leading;
    const PayloadHeader header{crc_of(leading.data(), leading.size(), 0), file_number, file_count, set_time};
    f.resize(f.size() + kPayloadHeaderSize);
    payload_header_to_bytes(header, f.data() + leading.size());
    f.insert(f.end(), message.begin(), message.end());
    f.insert(f.end(), data, data + data_size);
    // file_crc covers the trailer's two sizes, so they stand in the file
    // before it is computed.
    PayloadTrailer trailer{static_cast<uint32_t>(message.size()), static_cast<uint32_t>(data_size), 0};
    const size_t trailer_at = f.size();
    f.resize(trailer_at + kPayloadTrailerSize);
    payload_trailer_to_bytes(trailer, f.data() + trailer_at);
    trailer.file_crc = crc_of(f.data(), trailer_at + kPayloadTrailerCrcOffset, 0);
    payload_trailer_to_bytes(trailer, f.data() + trailer_at);
    return f;
}

std::vector<uint8_t> make_data_file(const std::vector<uint8_t>& leading, uint8_t file_number,
                                    uint8_t file_count, uint32_t set_time,
                                    const std::vector<uint8_t>& message,
                                    const std::vector<uint8_t>& data) {
    return make_data_file(leading, file_number, file_count, set_time, message, data.data(), data.size());
}

bool data_set_paths(const std::string& program_path, int file_count, std::vector<std::string>* paths,
                    std::string* reason) {
    // A set has file 1 at least; the rule itself only limits the count from above.
    if (file_count < 1) {
        *reason = say(MSG_DP_SET_COUNT, {file_count});
        return false;
    }
    // Entry 0 is only read: it holds the whole path, however long.
    std::vector<char> program(program_path.c_str(), program_path.c_str() + program_path.size() + 1);
    std::vector<std::vector<char>> store(static_cast<size_t>(file_count), std::vector<char>(kPathMax, '\0'));
    std::vector<char*> table;
    for (auto& s : store) table.push_back(s.data());
    table[0] = program.data();
    const std::string name = bare_name(program_path);
    // Counted as DOS counts them, which a name beyond ASCII needs said.
    const bool beyond_ascii = std::any_of(name.begin(), name.end(), [](char c) { return (c & 0x80) != 0; });
    const std::string counted = beyond_ascii ? say(MSG_DP_COUNTED_TWICE) : "";
    switch (build_data_file_names(table.data(), "DAT", file_count)) {
        case DataFileNaming::kNamed:
            break;
        case DataFileNaming::kTooManyFiles:
            *reason = say(MSG_DP_SET_COUNT, {file_count});
            return false;
        case DataFileNaming::kProgramPathTooLong:
            *reason = say(MSG_DP_PROGRAM_PATH_TOO_LONG);
            return false;
        case DataFileNaming::kNameTooLong:
            *reason = say(MSG_DP_NAME_TOO_LONG, {name, said(counted)});
            return false;
        case DataFileNaming::kNoFinalDigit:
            *reason = say(MSG_DP_NAME_NO_DIGIT, {name, said(counted)});
            return false;
        case DataFileNaming::kDigitsUsedUp:
            *reason = say(MSG_DP_NAME_DIGITS_USED_UP, {name, std::string(1, name.back()), file_count});
            return false;
        case DataFileNaming::kCompanionPathTooLong:
            *reason = say(MSG_DP_COMPANION_PATH_TOO_LONG);
            return false;
    }
    paths->assign(1, program_path);
    for (int i = 1; i < file_count; ++i) paths->push_back(table[static_cast<size_t>(i)]);
    return true;
}

std::vector<std::string> longest_data_set_paths(const std::string& program_path) {
    std::vector<std::string> paths;
    std::string ignored;
    for (int count = kMaxDataFiles; count >= 2; --count)
        if (data_set_paths(program_path, count, &paths, &ignored)) return paths;
    return {program_path};
}

uint32_t data_set_file_count(uint64_t stream_size, uint32_t max_share) {
    if (max_share == 0 || stream_size == 0) return 1;
    uint64_t n = (stream_size + max_share - 1) / max_share;
    return n > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(n);
}

bool build_data_set(const std::string& program_path, const std::vector<uint8_t>& stub,
                    const std::vector<uint8_t>& message, const std::vector<uint8_t>& stream,
                    uint32_t max_share, uint32_t set_time, DataSetFiles* out, std::string* reason) {
    uint32_t count = data_set_file_count(stream.size(), max_share);
    if (count > static_cast<uint32_t>(kMaxDataFiles)) {
        *reason = say(MSG_DP_STREAM_NEEDS_FILES, {stream.size(), count, max_share});
        return false;
    }
    DataSetFiles set;
    if (!data_set_paths(program_path, static_cast<int>(count), &set.paths, reason)) return false;
    const size_t share = max_share == 0 ? stream.size() : max_share;
    for (uint32_t n = 1; n <= count; ++n) {
        size_t from = std::min(stream.size(), (n - 1) * share);
        size_t to = n == count ? stream.size() : std::min(stream.size(), from + share);
        // Each share straight from the stream: no copy of it besides the file's.
        const uint8_t* data = stream.data() + from;
        set.contents.push_back(n == 1 ? make_data_file(stub, 1, static_cast<uint8_t>(count), set_time, message,
                                                       data, to - from)
                                      : make_data_file({}, static_cast<uint8_t>(n), static_cast<uint8_t>(count),
                                                       set_time, {}, data, to - from));
    }
    *out = std::move(set);
    return true;
}
