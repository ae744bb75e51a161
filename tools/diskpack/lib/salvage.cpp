// Salvage of a damaged data set.  Three passes, each trusting only what the
// format itself can vouch for:
//   files   -> the data sections, placed by the trailer or by a search for
//              the header (its CRC over the leading bytes, its file number);
//   blocks  -> the decoded image stream, a list of bytes with a suspect flag
//              each and the places where continuity was lost;
//   records -> the sectors, each put where its own address says.
#include "salvage.h"

#include <algorithm>
#include <cstring>

#include "data_file_writer.h"
#include "diskette/image_reader.h"
#include "diskregen/records.h"
#include "diskregen/run_state.h"
#include "formats.h"
#include "payload/crc32.h"
#include "payload/data_file.h"
#include "payload/decoder.h"
#include "platform/platform.h"
#include "words.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- CRC of a range from prefix values ------------------------------------

constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected: bit 31 is x^0

// a * b modulo the polynomial, both in the reflected order.
uint32_t multiply_mod(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 0x80000000u; m != 0; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x^(8n): what n zero bytes do to a running value.  Frames need no more
// than 2 + 16,384 bytes, so those are tabulated once.
constexpr uint32_t kTabulatedShift = 2 + kMaxBlockLength;
uint32_t byte_shift(uint32_t n) {
    static std::vector<uint32_t> table;
    if (table.empty()) {
        table.resize(kTabulatedShift + 1);
        table[0] = 0x80000000u;  // x^0
        for (uint32_t i = 1; i <= kTabulatedShift; ++i) table[i] = multiply_mod(table[i - 1], 0x00800000u);  // * x^8
    }
    if (n <= kTabulatedShift) return table[n];
    uint32_t result = 0x80000000u;
    uint32_t square = table[1];
    for (; n != 0; n >>= 1) {
        if (n & 1) result = multiply_mod(result, square);
        square = multiply_mod(square, square);
    }
    return result;
}

// ---- Files -------------------------------------------------------------------

// A regular file, through the host's reader (which never waits on a FIFO
// and finds the name in any case, as the program does), in bounded pieces.
// A file larger than any file of a set, whatever its size (beyond 4 GiB
// too), is read only as far back from its end as a set's file reaches
// (trailer and sections lie at the end), with a note in *cut.  *size is
// the file's whole size.
bool read_file(const std::string& path, Bytes* bytes, std::string* cut, uint64_t* size) {
    if (!host_find_file(path.c_str(), size)) return false;
    HostFile f = host_open_read(path.c_str());
    if (f == 0) return false;
    uint64_t from = 0;
    if (*size > kLargestSetFileBytes) {
        from = *size - kLargestSetFileBytes;
        *cut = "the file is " + std::to_string(*size) + " bytes, more than a file of a set can hold; only its last " +
               std::to_string(kLargestSetFileBytes) + " bytes were read";
        if (host_seek(f, from) != 0) {
            host_close(f);
            return false;
        }
    }
    constexpr uint32_t kPiece = 1024 * 1024;
    const uint32_t want = static_cast<uint32_t>(*size - from);
    bytes->assign(want, 0);
    uint32_t got = 0;
    while (got < want) {
        int32_t n = host_read(f, bytes->data() + got, std::min(kPiece, want - got));
        if (n <= 0) break;
        got += static_cast<uint32_t>(n);
    }
    host_close(f);
    bytes->resize(got);
    return true;
}

// A frame (length, payload, CRC) agrees at the start of bytes[from..to).
bool frame_at(const Bytes& b, uint32_t from, uint32_t to) {
    if (from + 6 > to || to > b.size()) return false;
    uint32_t length = get_u16(&b[from]);
    if (length > kMaxBlockLength || from + 6 + length > to) return false;
    return crc32_update(&b[from], 2 + length, 0) == get_u32(&b[from + 2 + length]);
}

// Where the payload header of file number n lies: at the place the trailer
// gives when that place holds a header that answers to n, else the first
// place whose CRC field equals the CRC of everything before it.  -1 when
// there is none.
int64_t find_header(const Bytes& b, uint8_t n, SalvageFile* f) {
    const uint32_t size = static_cast<uint32_t>(b.size());
    auto answers = [&](const PayloadHeader& ph) {
        return ph.file_number == n && ph.file_count >= 1 && ph.file_count <= kMaxDataFiles;
    };
    if (size >= kPayloadTrailerSize + kPayloadHeaderSize) {
        DataFileLayout l;
        if (data_file_layout_from_trailer(size, payload_trailer_from_bytes(&b[size - kPayloadTrailerSize]), &l)) {
            const uint32_t h = l.header_start;
            const PayloadHeader ph = payload_header_from_bytes(&b[h]);
            if (answers(ph) || ph.header_crc == crc32_update(b.data(), h, 0)) {
                f->sections_from_trailer = true;
                return h;
            }
        }
    }
    int64_t crc_only = -1;
    uint32_t crc = 0;
    for (uint32_t h = 0; h + kPayloadHeaderSize <= size; ++h) {
        const PayloadHeader ph = payload_header_from_bytes(&b[h]);
        if (ph.header_crc == crc) {
            if (answers(ph)) return h;
            if (crc_only < 0) crc_only = h;
        }
        crc = crc32_update(&b[h], 1, crc);
    }
    return crc_only;
}

// Places file n's sections in b and records every check that fails.
// set_count and set_time are file 1's (0 while file 1 itself is placed).
void place_sections(const Bytes& b, uint8_t n, uint8_t set_count, uint32_t set_time, SalvageFile* f,
                    uint8_t* count_out, uint32_t* time_out) {
    const uint32_t size = static_cast<uint32_t>(b.size());
    // Only a note that the file was cut stands before: b is then not all of it.
    const bool read_whole = f->problems.empty();
    int64_t found = find_header(b, n, f);
    if (found < 0) {
        f->problems.push_back({"no_payload_header", "no payload header found: the file's data cannot be placed"});
        return;
    }
    const uint32_t h = static_cast<uint32_t>(found);
    if (!f->sections_from_trailer) f->problems.push_back({"header_found_by_search", "the trailer's sizes do not fit: the file was cut or extended, and its header was found by search"});
    const PayloadHeader ph = payload_header_from_bytes(&b[h]);
    if (ph.header_crc != crc32_update(b.data(), h, 0)) f->problems.push_back({"leading_crc", "CRC of the leading bytes wrong"});
    if (ph.file_number != n) {
        f->problems.push_back({"file_number", "file number " + std::to_string(ph.file_number) + ", not " + std::to_string(n)});
        f->foreign = true;
    }
    *count_out = ph.file_count;
    *time_out = ph.set_time;
    if (ph.file_count < 1 || ph.file_count > kMaxDataFiles)
        f->problems.push_back({"file_count", "file count " + std::to_string(ph.file_count) + ", not 1 to " +
                                                 std::to_string(kMaxDataFiles)});
    else if (set_count != 0 && ph.file_count != set_count)
    {
        f->problems.push_back({"file_count", "file count " + std::to_string(ph.file_count) + ", not the set's " +
                                                 std::to_string(set_count)});
        f->foreign = true;
    }
    if (set_time != 0 && ph.set_time != set_time) {
        f->problems.push_back({"set_time", "set time differs from file 1's"});
        f->foreign = true;
    }
    // A file of another set has blocks whose CRCs agree and sectors whose
    // addresses read right, and yet not this set's contents.
    if (f->foreign) f->problems.push_back({"other_set", "it may belong to another set: its blocks are taken as suspect"});

    const uint32_t body = h + kPayloadHeaderSize;
    // Each trailer size that fits gives a layout with the trailer in place.
    struct Layout {
        uint32_t data_start;
        uint32_t data_end;
        bool trailer;
    };
    std::vector<Layout> layouts;
    PayloadTrailer t{};
    uint64_t ms = 0, ds = 0;
    // Sizes that agree with each other are the trailer's own: its layout
    // puts the header where it was found.
    bool agree = false;
    if (size >= body + kPayloadTrailerSize) {
        t = payload_trailer_from_bytes(&b[size - kPayloadTrailerSize]);
        ms = t.message_size;
        ds = t.data_size;
        DataFileLayout l;
        agree = data_file_layout_from_trailer(size, t, &l) && l.header_start == h;
        const uint64_t room = l.data_end - body;
        if (agree) layouts.push_back({l.data_start, l.data_end, true});
        if (ms <= room) layouts.push_back({static_cast<uint32_t>(body + ms), l.data_end, true});
        if (ds <= room) layouts.push_back({l.data_start, l.data_end, true});
    }
    Layout chosen{body, size, false};
    // Otherwise one of the sizes is damaged, and file 1's stream start
    // tells which.
    bool have = agree;
    if (have) chosen = layouts.front();
    for (const Layout& l : layouts) {
        if (have) break;
        // File 1's stream opens with the two key words and a whole frame.
        // A companion's message section is empty as a rule.
        bool fits = n != 1 ? l.data_start == body : frame_at(b, l.data_start + 4, l.data_end);
        if (fits) {
            chosen = l;
            have = true;
            break;
        }
    }
    if (!have && n == 1) {
        // No trailer to trust: the stream starts at the first place behind
        // the header where a frame follows the key words.
        for (uint32_t d = body; d + 10 <= size; ++d)
            if (frame_at(b, d + 4, size)) {
                chosen = {d, size, false};
                have = true;
                break;
            }
    }
    if (!have && !layouts.empty()) chosen = layouts.front();
    if (chosen.trailer) {
        if (chosen.data_start != body + ms || chosen.data_end - chosen.data_start != ds)
            f->problems.push_back({"trailer_damaged", "the trailer's sizes are damaged"});
        if (t.file_crc != crc32_update(b.data(), size - kPayloadTrailerSize + kPayloadTrailerCrcOffset, 0))
            f->problems.push_back({"file_crc", "CRC of the whole file wrong"});
    } else {
        f->problems.push_back({"no_trailer", "no trailer: the file is cut short or its trailer is lost; its data taken to its end"});
    }
    f->data_start = chosen.data_start;
    f->data_end = chosen.data_end;
    f->usable = true;
    // Zeros answer every check by chance (their CRC-32 is 0) and fail the
    // rest: the one thing to say is what the program says of them.
    if (read_whole && std::all_of(b.begin(), b.end(), [](uint8_t x) { return x == 0; }))
        f->problems.assign(1, {"only_zero_bytes", say(MSG_CAUSE_ONLY_ZEROS, {}, kScriptSpeech)});
}

// ---- Blocks ------------------------------------------------------------------

struct DecodedStream {
    Bytes bytes;                  // the image stream as decoded
    Bytes suspect;                // 1 for each byte from a block whose CRC failed
    std::vector<uint64_t> breaks; // offsets at which continuity was lost
};

struct BlockReader {
    const Bytes& stream;
    const std::vector<uint64_t>& gaps;  // stream offsets where a missing file stood
    std::vector<uint32_t> prefix;       // CRC of stream[0, i)

    bool gap_inside(uint64_t from, uint64_t to) const {
        for (uint64_t g : gaps)
            if (g > from && g < to) return true;
        return false;
    }
    // A whole frame whose CRC agrees starts at pos.
    bool agrees(uint64_t pos) const {
        if (pos + 6 > stream.size()) return false;
        uint32_t length = get_u16(&stream[pos]);
        if (length > kMaxBlockLength || pos + 6 + length > stream.size() || gap_inside(pos, pos + 6 + length))
            return false;
        uint32_t crc = crc32_of_range(prefix[pos], prefix[pos + 2 + length], 2 + length);
        return crc == get_u32(&stream[pos + 2 + length]);
    }
};

void append_block(const Bytes& stream, uint64_t pos, uint16_t key, bool suspect, DecodedStream* out, bool* ok) {
    uint16_t length = get_u16(&stream[pos]);
    uint8_t code[kMaxBlockLength];
    uint8_t image[kMaxBlockExpansion];
    if (length > 0) memcpy(code, &stream[pos + 2], length);
    unscramble_block(key, code, code, length);
    int32_t n = expand_runs(code, image, length, sizeof image);
    *ok = n >= 0;
    if (n <= 0) return;
    out->bytes.insert(out->bytes.end(), image, image + n);
    out->suspect.insert(out->suspect.end(), static_cast<size_t>(n), suspect ? 1 : 0);
}

// doubtful: stream ranges [first, second) whose blocks are suspect even
// when their CRCs agree.
void decode_stream(const Bytes& stream, const std::vector<uint64_t>& gaps,
                   const std::vector<std::pair<uint64_t, uint64_t>>& doubtful, uint16_t key, SalvageResult* r,
                   DecodedStream* out) {
    BlockReader reader{stream, gaps, {}};
    reader.prefix.resize(stream.size() + 1);
    for (size_t i = 0; i < stream.size(); ++i) reader.prefix[i + 1] = crc32_update(&stream[i], 1, reader.prefix[i]);

    auto lose = [&](uint64_t from, uint64_t to) {
        if (!r->damage.empty() && r->damage.back().lost && r->damage.back().end == from)
            r->damage.back().end = to;
        else
            r->damage.push_back({true, from, to});
        if (out->breaks.empty() || out->breaks.back() != out->bytes.size()) out->breaks.push_back(out->bytes.size());
    };
    uint64_t pos = 4;
    size_t next_gap = 0;
    while (pos < stream.size()) {
        while (next_gap < gaps.size() && gaps[next_gap] < pos) ++next_gap;
        if (next_gap < gaps.size() && gaps[next_gap] == pos &&
            (out->breaks.empty() || out->breaks.back() != out->bytes.size()))
            out->breaks.push_back(out->bytes.size());
        bool unexpandable = false;
        if (reader.agrees(pos)) {
            const uint64_t end = pos + 6 + get_u16(&stream[pos]);
            bool trusted = std::none_of(doubtful.begin(), doubtful.end(),
                                        [&](const auto& d) { return pos < d.second && end > d.first; });
            bool ok = false;
            append_block(stream, pos, key, !trusted, out, &ok);
            if (ok) {
                if (!trusted) {
                    ++r->blocks_suspect;
                    r->damage.push_back({false, pos, end});
                } else if (end > pos + 6) {
                    ++r->blocks_good;
                }
                pos = end;
                continue;
            }
            unexpandable = true;  // a frame that agrees but does not expand: lost below
        }
        uint64_t length = pos + 2 <= stream.size() ? get_u16(&stream[pos]) : 0;
        uint64_t next = pos + 6 + length;
        // The length is believed when the next frame (or the stream's end,
        // or a missing file) stands right behind it; not an empty frame,
        // which zeroed bytes are made of.
        bool framed = !unexpandable && pos + 2 <= stream.size() && length <= kMaxBlockLength && next <= stream.size() &&
                      !reader.gap_inside(pos, next) &&
                      (next == stream.size() || (reader.agrees(next) && get_u16(&stream[next]) > 0) ||
                       std::find(gaps.begin(), gaps.end(), next) != gaps.end());
        if (framed) {
            bool ok = false;
            append_block(stream, pos, key, true, out, &ok);
            if (ok) {
                ++r->blocks_suspect;
                r->damage.push_back({false, pos, next});
                pos = next;
                continue;
            }
        }
        // Out of step: the next frame whose length, payload and CRC agree.
        // An empty frame does not count: zeroed bytes are made of them.
        uint64_t q = pos + 1;
        while (q < stream.size() && !(reader.agrees(q) && get_u16(&stream[q]) > 0)) ++q;
        lose(pos, q);
        pos = q;
    }
}

bool same_block(const Bpb& a, const Bpb& b) {
    uint8_t x[kBpbSize], y[kBpbSize];
    bpb_to_bytes(a, x);
    bpb_to_bytes(b, y);
    return memcmp(x, y, kBpbSize) == 0;
}

// ---- Records -----------------------------------------------------------------

struct Geometry {
    uint32_t record;     // 3 + bytes per sector
    uint32_t sectors;    // on the diskette
    uint32_t heads;
    uint32_t per_track;
    uint32_t cylinders;
};

// The logical sector a record's address names, or -1 when none does.
int64_t address_index(const Geometry& g, const uint8_t* a) {
    if (a[0] >= g.cylinders || a[1] >= g.heads || a[2] < 1 || a[2] > g.per_track) return -1;
    return (static_cast<int64_t>(a[0]) * g.heads + a[1]) * g.per_track + (a[2] - 1);
}

bool address_is(const Geometry& g, const uint8_t* a, uint32_t index) {
    return address_index(g, a) == static_cast<int64_t>(index);
}

struct Placer {
    const DecodedStream& in;
    const Geometry& g;
    SalvageResult* r;

    void place(uint64_t p, uint32_t index, bool address_wrong) {
        bool suspect = address_wrong;
        for (uint64_t i = p; i < p + g.record && !suspect; ++i) suspect = in.suspect[i] != 0;
        SectorState state = suspect ? SectorState::kSuspect : SectorState::kGood;
        SectorState& have = r->sectors[index];
        if (have == SectorState::kGood || (have == SectorState::kSuspect && state == SectorState::kSuspect)) return;
        have = state;
        memcpy(&r->image[static_cast<size_t>(index) * (g.record - 3)], &in.bytes[p + 3], g.record - 3);
    }

    // The first place at or after from (and before to) where a record's
    // address names a sector at or after min_index and the records behind
    // it, as far as they lie before to (two at most), carry the next
    // addresses.
    bool find_step(uint64_t from, uint64_t to, uint32_t min_index, uint64_t* at, uint32_t* index) const {
        for (uint64_t q = from; q + g.record <= to; ++q) {
            if (in.suspect[q] || in.suspect[q + 1] || in.suspect[q + 2]) continue;
            int64_t k = address_index(g, &in.bytes[q]);
            if (k < static_cast<int64_t>(min_index)) continue;
            bool agree = true;
            for (uint32_t j = 1; j <= 2 && agree; ++j) {
                uint64_t p = q + j * g.record;
                if (p + g.record > to || k + j >= g.sectors) break;
                agree = address_is(g, &in.bytes[p], static_cast<uint32_t>(k + j));
            }
            if (agree) {
                *at = q;
                *index = static_cast<uint32_t>(k);
                return true;
            }
        }
        return false;
    }

    // Places the records of in.bytes[from, to), which holds no break, the
    // first (when known) standing at from with sector index.
    void walk(uint64_t from, uint64_t to, bool in_step, uint32_t index, uint32_t* next_min) {
        uint64_t p = from;
        if (!in_step && !find_step(from, to, *next_min, &p, &index)) return;
        while (index < g.sectors && p + g.record <= to) {
            bool right = address_is(g, &in.bytes[p], index);
            bool ahead = p + 2 * g.record <= to && index + 1 < g.sectors &&
                         address_is(g, &in.bytes[p + g.record], index + 1);
            bool last = p + 2 * g.record > to || index + 1 == g.sectors;
            if (right || ahead || (last && !right && in.suspect[p])) {
                place(p, index, !right);
                p += g.record;
                ++index;
                *next_min = index;
                continue;
            }
            if (!find_step(p + 1, to, index, &p, &index)) return;
        }
    }
};

}  // namespace

uint32_t crc32_of_range(uint32_t prefix_a, uint32_t prefix_b, uint32_t length) {
    return prefix_b ^ multiply_mod(prefix_a, byte_shift(length));
}

std::string salvage_file_at(const SalvageResult& result, uint64_t pos, uint64_t* offset_in_file) {
    for (const SalvageFile& f : result.files) {
        if (!f.usable) continue;
        uint64_t length = f.data_end - f.data_start;
        if (pos >= f.stream_start && pos < f.stream_start + length) {
            *offset_in_file = f.data_start + (pos - f.stream_start);
            return f.path;
        }
    }
    return "";
}

bool salvage_set(const std::string& program, const SalvageOptions& options, SalvageResult* r, std::string* reason,
                 std::string* english) {
    *r = SalvageResult{};
    // Why nothing can be laid out, for the user and for a script.
    auto nothing = [&](MessageId id) {
        *reason = say_at(program, say(id));
        if (english != nullptr) *english = say_at(program, say(id, {}, kScriptSpeech), kScriptSpeech);
        return false;
    };
    Bytes first;
    std::string first_cut;
    uint64_t first_size = 0;
    if (!read_file(program, &first, &first_cut, &first_size)) return nothing(MSG_DP_CANNOT_BE_READ);

    // Files: file 1 says how many there are.
    SalvageFile f1;
    f1.path = program;
    f1.present = true;
    f1.size = first_size;
    if (!first_cut.empty()) f1.problems.push_back({"read_from_end", first_cut});
    uint8_t count = 0;
    uint32_t set_time = 0;
    place_sections(first, 1, 0, 0, &f1, &count, &set_time);
    if (!f1.usable) return nothing(MSG_DP_SALVAGE_NO_HEADER);
    std::vector<std::string> paths;
    if (count < 1 || count > kMaxDataFiles) {
        // The count itself is damaged: the set is as long as the companion
        // files found by the naming rule say.
        paths = longest_data_set_paths(program);
        count = 1;
        for (int n = 2; n <= static_cast<int>(paths.size()); ++n) {
            uint64_t size = 0;
            if (host_find_file(paths[n - 1].c_str(), &size)) count = static_cast<uint8_t>(n);
        }
        r->notes.push_back("file 1's file count is damaged: the set is taken to have " + std::to_string(count) +
                           " files, as many as are found beside it");
    }
    if (!data_set_paths(program, count, &paths, reason)) {
        *reason = say_at(program, *reason);
        if (english != nullptr) {
            SpeechScope script(kScriptSpeech);
            data_set_paths(program, count, &paths, english);
            *english = say_at(program, *english);
        }
        return false;
    }
    Bytes stream;
    std::vector<uint64_t> gaps;
    std::vector<Bytes> contents(count);
    contents[0] = std::move(first);
    r->files.push_back(f1);
    for (uint8_t n = 2; n <= count; ++n) {
        SalvageFile f;
        f.path = paths[n - 1];
        std::string cut;
        f.present = read_file(f.path, &contents[n - 1], &cut, &f.size);
        if (!cut.empty()) f.problems.push_back({"read_from_end", cut});
        if (!f.present) {
            f.problems.push_back({"missing", "missing"});
        } else {
            uint8_t c = 0;
            uint32_t t = 0;
            place_sections(contents[n - 1], n, count, set_time, &f, &c, &t);
        }
        r->files.push_back(f);
    }
    for (size_t i = 0; i < r->files.size(); ++i) {
        SalvageFile& f = r->files[i];
        f.stream_start = stream.size();
        if (!f.usable) {
            if (gaps.empty() || gaps.back() != stream.size()) gaps.push_back(stream.size());
            continue;
        }
        stream.insert(stream.end(), contents[i].begin() + f.data_start, contents[i].begin() + f.data_end);
    }
    if (r->files[0].data_end - r->files[0].data_start < 4) return nothing(MSG_DP_SALVAGE_NO_KEY);
    r->key = get_u16(stream.data());

    DecodedStream decoded;
    std::vector<std::pair<uint64_t, uint64_t>> doubtful;
    for (const SalvageFile& f : r->files)
        if (f.usable && f.foreign) doubtful.push_back({f.stream_start, f.stream_start + (f.data_end - f.data_start)});
    decode_stream(stream, gaps, doubtful, r->key, r, &decoded);
    // Nothing before the first block: the stream's start is lost.
    bool head_whole = decoded.breaks.empty() || decoded.breaks.front() != 0;

    // The parameter block: from the stream, else --format.
    uint64_t first_record = 0;
    bool have_tables = false;
    const uint32_t head_bytes = 1 + kDisketteHeaderSize;
    bool header_here = head_whole && decoded.bytes.size() >= head_bytes &&
                       (decoded.breaks.empty() || decoded.breaks.front() >= head_bytes) &&
                       decoded.bytes[0] == kImageKindDiskette;
    bool header_suspect = false;
    Bpb stream_bpb{};
    if (header_here) {
        for (uint32_t i = 0; i < head_bytes; ++i) header_suspect |= decoded.suspect[i] != 0;
        stream_bpb = bpb_from_bytes(&decoded.bytes[1 + kBpbOffsetInDisketteHeader]);
        header_here = image_bpb_writable(stream_bpb, nullptr);
    }
    if (header_here && !header_suspect) {
        r->bpb = stream_bpb;
        r->bpb_source = "the stream";
        if (options.have_format && !same_block(options.format, stream_bpb))
            r->notes.push_back("--format differs from the stream's parameter block, which is used");
    } else if (options.have_format) {
        r->bpb = options.format;
        r->bpb_source = "--format";
        r->notes.push_back(header_here ? "the stream's parameter block is suspect: --format used"
                                       : "the stream's parameter block is lost: --format used");
    } else if (header_here) {
        r->bpb = stream_bpb;
        r->bpb_source = "the stream (suspect)";
    } else {
        return nothing(MSG_DP_SALVAGE_NO_FORMAT);
    }
    if (header_here) {
        // The reserved tables, when the stream's start came through.
        uint64_t p = head_bytes;
        uint64_t end = decoded.breaks.empty() ? decoded.bytes.size() : decoded.breaks.front();
        have_tables = true;
        for (uint32_t width : kReservedTableWidths) {
            if (p >= end) {
                have_tables = false;
                break;
            }
            p += 1 + static_cast<uint64_t>(decoded.bytes[p]) * width;
        }
        if (have_tables) first_record = p;
    }

    const Bpb& b = r->bpb;
    Geometry g;
    g.record = kSectorAddressSize + b.bytes_per_sector;
    g.per_track = b.sectors_per_track;
    g.heads = b.head_count;
    g.cylinders = bpb_cylinders(b);
    g.sectors = g.cylinders * g.heads * g.per_track;
    r->image.assign(static_cast<size_t>(g.sectors) * b.bytes_per_sector, options.fill);
    r->sectors.assign(g.sectors, SectorState::kLost);

    Placer placer{decoded, g, r};
    uint32_t next_min = 0;
    uint64_t from = 0;
    std::vector<uint64_t> ends = decoded.breaks;
    ends.push_back(decoded.bytes.size());
    for (size_t i = 0; i < ends.size(); ++i) {
        uint64_t to = ends[i];
        if (from < to) {
            bool known = i == 0 && head_whole && have_tables && first_record + g.record <= to &&
                         address_is(g, &decoded.bytes[first_record], 0);
            placer.walk(known ? first_record : (i == 0 && header_here ? head_bytes : from), to, known, 0, &next_min);
        }
        from = to;
    }
    return true;
}
