// Seed corpus of the fuzz targets, made by the writer side as diskpack makes
// sets: a data file of each shape, a data stream of framed blocks, a
// message section and run-length codes; and bytes for the CRC-32 paths.  Usage: fuzz_seeds DIR; writes
// DIR/<target>/<name> for every target.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "data_file_writer.h"
#include "diskregen/records.h"
#include "fuzz_support.h"
#include "image_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool write_seed(const std::string& dir, const std::string& target, const std::string& name, const Bytes& bytes) {
    std::string folder = dir + "/" + target;
    mkdir(folder.c_str(), 0755);
    FILE* f = fopen((folder + "/" + name).c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

// A small FAT-like raw diskette: 2 cylinders x 2 heads x 4 sectors.
Bytes raw_diskette(uint8_t fill) {
    const Bpb bpb{512, 1, 1, 2, 16, 16, 0xF0, 1, 4, 2};
    Bytes raw(uint32_t{bpb.total_sectors} * bpb.bytes_per_sector, 0);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i % 509 < 200 ? fill : i * 7);
    raw[0] = 0xEB;
    raw[1] = 0x3C;
    raw[2] = 0x90;
    bpb_to_bytes(bpb, raw.data() + kBpbOffsetInBootSector);
    return raw;
}

const char kScript[] =
    "PROLOG This makes the sample diskette.\n\0PROLOG .\n\0PAUSE\n\0OTHER passed over\n\0"
    "EPILOG The sample diskette is ready.\n\0";

// The framed blocks of a data stream as fuzz_block_stream takes them: the
// two key words, then each block's length and payload; the target frames
// them again with their CRC.
Bytes unframed(const Bytes& stream) {
    Bytes out(stream.begin(), stream.begin() + 4);
    size_t pos = 4;
    while (pos + 2 <= stream.size()) {
        size_t length = get_u16(&stream[pos]);
        if (pos + 2 + length + 4 > stream.size()) break;
        out.insert(out.end(), stream.begin() + static_cast<long>(pos), stream.begin() + static_cast<long>(pos + 2 + length));
        pos += 2 + length + 4;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    mkdir(dir.c_str(), 0755);
    bool ok = true;
    const Bytes message(kScript, kScript + sizeof kScript - 1);
    int n = 0;
    for (uint8_t fill : {0x00, 0xF6, 0x41}) {
        Bytes image_stream;
        std::string reason;
        if (!image_stream_from_raw(raw_diskette(fill), &image_stream, &reason)) {
            fprintf(stderr, "fuzz_seeds: %s\n", reason.c_str());
            return 1;
        }
        const std::string name = "seed" + std::to_string(n++);
        const uint16_t key = static_cast<uint16_t>(0x1234 + fill);
        const Bytes stream = encode_data_stream(image_stream, key);
        ok = ok && write_seed(dir, "fuzz_data_file", name, make_data_file(Bytes(64, 'S'), 1, 1, kFuzzSetTime, message, stream));
        ok = ok && write_seed(dir, "fuzz_data_file", name + "-bare", make_data_file({}, 1, 2, kFuzzSetTime, {}, stream));
        ok = ok && write_seed(dir, "fuzz_block_stream", name, unframed(stream));
        // Key 0 leaves the code unscrambled: the bare run-length code,
        // behind the two bytes that choose the room.
        Bytes block = encode_block(image_stream.data(), image_stream.size() < 16384 ? image_stream.size() : 16384, 0);
        Bytes runs = {0x40, 0x00};
        runs.insert(runs.end(), block.begin() + 2, block.end() - 4);
        ok = ok && write_seed(dir, "fuzz_expand_runs", name, runs);
    }
    ok = ok && write_seed(dir, "fuzz_script", "script", message);
    ok = ok && write_seed(dir, "fuzz_script", "empty", {});
    // The running value and the placing byte, then lengths across the
    // steps of the folds: a tail only, one 256-byte step and its blocks
    // and bytes, many steps.
    for (size_t length : {size_t{15}, size_t{300}, size_t{5000}}) {
        Bytes bytes = {0x78, 0x56, 0x34, 0x12, static_cast<uint8_t>(length * 7)};
        for (size_t i = 0; i < length; ++i) bytes.push_back(static_cast<uint8_t>(i * 131 + (i >> 8)));
        ok = ok && write_seed(dir, "fuzz_crc32", "bytes" + std::to_string(length), bytes);
    }
    if (!ok) {
        fprintf(stderr, "fuzz_seeds: cannot write the seeds into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
