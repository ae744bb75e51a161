// Greedy run-length coding: a repeat of three or more bytes becomes a fill
// run (two bytes in short form, three in long form), everything else goes
// into literal runs.  A fill of three already saves a byte, so shorter
// repeats stay inside the literal around them.
#include "block_encoder.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "diskregen/records.h"
#include "payload/crc32.h"

namespace {

constexpr size_t kShortMax = 63;     // count of a one-byte control
constexpr size_t kLongMax = 8191;    // count of a two-byte control
constexpr size_t kMinFill = 3;
constexpr size_t kBlockImageMax = kMaxBlockExpansion;
constexpr size_t kBlockStoredMax = kMaxBlockLength;

// Length of the repeat of data[i] starting at i, at most kLongMax; eight
// bytes compared at a time while they last.
size_t repeat_length(const uint8_t* data, size_t n, size_t i) {
    const size_t limit = std::min(n - i, kLongMax);
    const uint8_t v = data[i];
    const uint64_t pattern = uint64_t{v} * 0x0101010101010101u;
    size_t r = 1;
    for (uint64_t w; r + 8 <= limit; r += 8) {
        memcpy(&w, data + i + r, sizeof w);
        if (w != pattern) break;
    }
    while (r < limit && data[i + r] == v) ++r;
    return r;
}

// Whether a fill run starts at i: the same as repeat_length >= kMinFill,
// without measuring the whole repeat.
static_assert(kMinFill == 3, "fill_starts looks at three bytes");
bool fill_starts(const uint8_t* data, size_t n, size_t i) {
    return i + 2 < n && data[i + 1] == data[i] && data[i + 2] == data[i];
}

void put_control(std::vector<uint8_t>& out, size_t count, bool fill) {
    uint8_t kind = fill ? 0x40 : 0x00;
    if (count <= kShortMax) {
        out.push_back(static_cast<uint8_t>(kind | count));
    } else {
        out.push_back(static_cast<uint8_t>(0x80 | kind | (count >> 8)));
        out.push_back(static_cast<uint8_t>(count & 0xFF));
    }
}

// Codes data[0, n) into runs, stopping early when the next run would make
// the code longer than budget.  *consumed receives the image bytes coded.
std::vector<uint8_t> code_runs(const uint8_t* data, size_t n, size_t budget, size_t* consumed) {
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < n) {
        size_t r = repeat_length(data, n, i);
        if (r >= kMinFill) {
            size_t cost = r <= kShortMax ? 2 : 3;
            if (out.size() + cost > budget) break;
            put_control(out, r, true);
            out.push_back(data[i]);
            i += r;
            continue;
        }
        size_t j = i;
        while (j < n && j - i < kLongMax && !fill_starts(data, n, j)) ++j;
        size_t len = j - i;
        size_t avail = budget - out.size();
        if (len + (len <= kShortMax ? 1 : 2) > avail) {
            // Cut the literal to what still fits.
            if (avail <= 1) break;
            len = avail - 1 <= kShortMax ? std::min(len, avail - 1) : std::min(len, avail - 2);
        }
        put_control(out, len, false);
        out.insert(out.end(), data + i, data + i + len);
        i += len;
    }
    *consumed = i;
    return out;
}

// Scrambles code with key and frames it.
void append_frame(std::vector<uint8_t>& out, std::vector<uint8_t> code, uint16_t key) {
    size_t k = 0;
    for (; k + 1 < code.size(); k += 2) put_u16(&code[k], static_cast<uint16_t>(get_u16(&code[k]) + key));
    if (k < code.size()) code[k] = static_cast<uint8_t>(code[k] + (key & 0xFF));
    assert(code.size() <= 0xFFFF);
    size_t start = out.size();
    out.resize(start + 2);
    put_u16(&out[start], static_cast<uint16_t>(code.size()));
    out.insert(out.end(), code.begin(), code.end());
    uint32_t crc = crc32_update(&out[start], out.size() - start, 0);
    out.resize(out.size() + 4);
    put_u32(&out[out.size() - 4], crc);
}

}  // namespace

std::vector<uint8_t> encode_block(const uint8_t* data, size_t n, uint16_t key) {
    assert(n <= kBlockImageMax);
    size_t consumed = 0;
    std::vector<uint8_t> code = code_runs(data, n, SIZE_MAX, &consumed);
    std::vector<uint8_t> out;
    append_frame(out, std::move(code), key);
    return out;
}

std::vector<uint8_t> encode_data_stream(const std::vector<uint8_t>& image_stream, uint16_t key,
                                        uint16_t reserved_word) {
    // Room for what even incompressible data stores, so that the stream is
    // never copied as it grows; pages of it left unused are never touched.
    std::vector<uint8_t> out;
    out.reserve(4 + image_stream.size() + image_stream.size() / 64 + 64);
    out.resize(4);
    put_u16(&out[0], key);
    put_u16(&out[2], reserved_word);
    size_t pos = 0;
    while (pos < image_stream.size()) {
        size_t take = std::min(kBlockImageMax, image_stream.size() - pos);
        size_t consumed = 0;
        std::vector<uint8_t> code = code_runs(image_stream.data() + pos, take, kBlockStoredMax, &consumed);
        append_frame(out, std::move(code), key);
        pos += consumed;
    }
    return out;
}
