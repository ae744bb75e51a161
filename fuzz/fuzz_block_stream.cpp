// Framed blocks of any content (the CRCs made right, so the fuzzer reaches
// the unscrambling and the expansion) decode or stop with a message, and
// the image stream reader never hands out bytes from outside its buffers.
#include <cstdint>
#include <vector>

#include "diskette/image_stream.h"
#include "data_file_writer.h"
#include "double/host_double.h"
#include "fuzz_support.h"
#include "payload/crc32.h"
#include "payload/data_set.h"
#include "payload/decoder.h"
#include "platform/common/exit_unwind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // Input: two key words, then pieces of (u16 length, length bytes); each
    // piece is framed as a block with its CRC.
    std::vector<uint8_t> stream(data, data + 4);
    size_t pos = 4;
    while (pos + 2 <= size) {
        size_t length = (data[pos] | (data[pos + 1] << 8)) % 16400;
        pos += 2;
        if (length > size - pos) length = size - pos;
        uint8_t frame[2];
        put_u16(frame, static_cast<uint16_t>(length));
        size_t start = stream.size();
        stream.insert(stream.end(), frame, frame + 2);
        stream.insert(stream.end(), data + pos, data + pos + length);
        uint8_t crc[4];
        put_u32(crc, crc32_update(stream.data() + start, stream.size() - start, 0));
        stream.insert(stream.end(), crc, crc + 4);
        pos += length;
    }
    fuzz_write_program(make_data_file({}, 1, 1, kFuzzSetTime, {}, stream));
    FuzzRound round;
    auto rs = fuzz_run_state();
    // Small decode buffers, so that refills happen.
    dbl::set_alloc_policy([](uint32_t s) { return s <= 17408; });
    try {
        // Half the inputs go through the whole check of the set first, as a
        // run from the fixed disk does; the others reach the decoder as
        // they are.
        if (open_data_file_set(*rs, rs->program_path, (data[0] & 1) != 0) != 0) return 0;
        if (prepare_decode_buffers(*rs) != 0) return 0;
        if (add_decode_buffers(*rs) != 0) return 0;
        uint8_t chunk[515];
        for (;;) {
            int32_t got = read_image_bytes(*rs, chunk, sizeof chunk);
            if (got <= 0 || got < static_cast<int32_t>(sizeof chunk)) break;
        }
    } catch (const HostExit&) {
    }
    return 0;
}
