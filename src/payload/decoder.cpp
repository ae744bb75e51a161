// The block decoder.  A stored block is read into block_buffer, checked,
// unscrambled there in place and expanded straight into a decode buffer, so
// the image never exists in a second copy.  The decoder trusts nothing in a
// block beyond its CRC: every run is bounded by the code it comes from and by
// the room left in the buffer it goes to.
#include "payload/decoder.h"

#include <cstdio>
#include <cstring>

#include "console/catalogue.h"
#include "console/fault.h"
#include "console/output.h"
#include "console/prompt.h"
#include "console/trace_log.h"
#include "payload/crc32.h"
#include "payload/data_set.h"
#include "platform/platform.h"

namespace {

// Takes as much memory as the allocator gives for one entry, largest first.
// base stays null when not even the smallest size can be had.
void allocate_decode_buffer(DecodeBuffer& b) {
    b = DecodeBuffer{};
    for (uint32_t size = kLargestDecodeBuffer; size >= kSmallestDecodeBuffer; size -= kDecodeBufferStep) {
        void* block = host_far_alloc(size);
        if (block != nullptr) {
            b.base = static_cast<uint8_t*>(block);
            b.read_ptr = b.base;
            b.end_ptr = b.base;
            b.capacity = static_cast<uint16_t>(size - kDecodeBufferReserve);
            return;
        }
    }
}

// Console and trace log both, only under /debug.
void debug_line(RunState& rs, const char* text) {
    if (!rs.debug_enabled) return;
    console_print(rs, text);
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, text);
}

}  // namespace

namespace {

// A read of the stream that gave fewer bytes than asked, inside what: the
// reader recorded a failed open, seek or read itself (got < 0); otherwise
// the current file was cut short, or the stream ended.
int stream_short(RunState& rs, int32_t got, const char* what, unsigned block) {
    if (got < 0) return -1;
    record_fault(rs, MSG_FILE_IO_ERROR);
    if (!note_section_cut_short(rs)) note_fault_cause(rs, rs.current_path, "the data stream ends %s %u", what, block);
    return -1;
}

}  // namespace

int32_t decode_blocks(RunState& rs, uint8_t* dest, uint16_t room) {
    int32_t total = 0;
    uint32_t left = room;
    while (left >= kMaxBlockExpansion) {
        const unsigned block = rs.blocks_decoded + 1;
        uint8_t frame[4];
        int32_t got = read_data_stream(rs, frame, 2);
        if (got == 0) return total;
        if (got != 2) return stream_short(rs, got, "inside the length of block", block);
        uint16_t length = get_u16(frame);
        // block_buffer holds no more than a valid block can store.
        if (length > kMaxBlockLength) {
            record_fault(rs, MSG_DATA_FORMAT_ERROR);
            return note_fault_cause(rs, rs.current_path,
                                    "block %u, before offset %u, claims %u bytes, more than a block holds (%u)", block,
                                    static_cast<unsigned>(stream_file_offset(rs)), static_cast<unsigned>(length),
                                    static_cast<unsigned>(kMaxBlockLength));
        }
        uint32_t crc = crc32_update(frame, 2, 0);
        if (length > 0) {
            got = read_data_stream(rs, rs.block_buffer, length);
            if (got != length) return stream_short(rs, got, "inside block", block);
            crc = crc32_update(rs.block_buffer, length, crc);
        }
        got = read_data_stream(rs, frame, 4);
        if (got != 4) return stream_short(rs, got, "inside the CRC-32 of block", block);
        if (get_u32(frame) != crc) {
            record_fault(rs, MSG_CRC_ERROR);
            return note_fault_cause(rs, rs.current_path,
                                    "block %u, before offset %u: its CRC-32 differs (stored 0x%08X, computed 0x%08X)",
                                    block, static_cast<unsigned>(stream_file_offset(rs)),
                                    static_cast<unsigned>(get_u32(frame)), static_cast<unsigned>(crc));
        }
        unscramble_block(rs.unscramble_key, rs.block_buffer, rs.block_buffer, length);
        int32_t n = expand_runs(rs.block_buffer, dest, length, left);
        if (n < 0) {
            record_fault(rs, MSG_DATA_FORMAT_ERROR);
            return note_fault_cause(rs, rs.current_path,
                                    "block %u, before offset %u, does not expand: a run passes its end or the "
                                    "room of the decode buffer",
                                    block, static_cast<unsigned>(stream_file_offset(rs)));
        }
        dest += n;
        left -= static_cast<uint32_t>(n);
        total += n;
        ++rs.blocks_decoded;
    }
    return total;
}

int fill_decode_buffer(RunState& rs, DecodeBuffer& b) {
    int32_t got = decode_blocks(rs, b.base, b.capacity);
    if (got < 0) return -1;
    b.read_ptr = b.base;
    b.end_ptr = b.base + got;
    return 0;
}

namespace {

// Four 16-bit lanes of w, each less the lane of keys, modulo 65,536: the
// top bit of every lane is set before the subtraction so that no borrow
// crosses into the next lane, and put right after it.
inline uint64_t subtract_lanes(uint64_t w, uint64_t keys) {
    constexpr uint64_t kTop = 0x8000800080008000u;
    return ((w | kTop) - (keys & ~kTop)) ^ ((w ^ ~keys) & kTop);
}

}  // namespace

uint16_t unscramble_block(uint16_t key, const uint8_t* src, uint8_t* dst, uint16_t length) {
    // Four words per step; each word's bytes stay where they were, so src
    // and dst may be the same buffer.
    const uint64_t keys = uint64_t{key} * 0x0001000100010001u;
    uint32_t i = 0;
    for (; i + 16 <= length; i += 16) {
        uint64_t a = load_le64(src + i), b = load_le64(src + i + 8);
        store_le64(dst + i, subtract_lanes(a, keys));
        store_le64(dst + i + 8, subtract_lanes(b, keys));
    }
    for (; i + 1 < length; i += 2) put_u16(dst + i, static_cast<uint16_t>(get_u16(src + i) - key));
    if (i < length) dst[i] = static_cast<uint8_t>(src[i] - (key & 0xFF));
    return length;
}

int32_t expand_runs(const uint8_t* src, uint8_t* dst, uint16_t length, uint32_t room) {
    uint32_t in = 0;
    uint32_t out = 0;
    while (in < length) {
        uint8_t c = src[in++];
        uint32_t count;
        if (c & 0x80) {
            if (in >= length) return -1;
            count = (static_cast<uint32_t>(c & 0x1F) << 8) | src[in++];
        } else {
            count = c & 0x3F;
        }
        if (count > room - out) return -1;
        if (c & 0x40) {
            if (in >= length) return -1;
            uint8_t value = src[in++];
            if (count > 0) memset(dst + out, value, count);
        } else {
            if (count > length - in) return -1;
            if (count > 0) memcpy(dst + out, src + in, count);
            in += count;
        }
        out += count;
    }
    return static_cast<int32_t>(out);
}

int prepare_decode_buffers(RunState& rs) {
    rs.block_buffer = static_cast<uint8_t*>(host_far_alloc(kBlockBufferSize));
    if (rs.block_buffer == nullptr) return record_fault(rs, MSG_NO_MEMORY);
    DecodeBuffer& first = rs.decode_buffers[0];
    allocate_decode_buffer(first);
    if (rs.debug_enabled) {
        snprintf(rs.message_buffer, sizeof rs.message_buffer, "Allocated data buf size : %u \n",
                 static_cast<unsigned>(first.capacity));
        debug_line(rs, rs.message_buffer);
    }
    if (first.base == nullptr) return record_fault(rs, MSG_NO_MEMORY);
    rs.extra_buffer_count = 0;

    uint8_t words[2];
    int32_t got = read_data_stream(rs, words, 2);
    if (got != 2) return stream_short(rs, got, "inside its key word", 1);
    rs.unscramble_key = get_u16(words);
    got = read_data_stream(rs, words, 2);
    if (got != 2) return stream_short(rs, got, "inside its key word", 2);
    rs.stream_reserved_word = get_u16(words);

    console_print(rs, msg(rs, MSG_READING_DATA));
    if (fill_decode_buffer(rs, first) != 0) return -1;
    print_blanking_line(rs);
    rs.current_buffer = 0;
    return 0;
}

int add_decode_buffers(RunState& rs) {
    debug_line(rs, "Additional data buf size : ");
    console_print(rs, msg(rs, MSG_READING_DATA));
    uint16_t count = 0;
    for (int i = 1; i < kDecodeBufferCount; ++i) {
        DecodeBuffer& b = rs.decode_buffers[i];
        allocate_decode_buffer(b);
        if (b.base == nullptr) break;
        ++count;
        if (rs.debug_enabled) {
            snprintf(rs.message_buffer, sizeof rs.message_buffer, "%u ", static_cast<unsigned>(b.capacity));
            debug_line(rs, rs.message_buffer);
        }
    }
    rs.extra_buffer_count = count;
    debug_line(rs, "\n");
    for (uint16_t i = 1; i <= count; ++i)
        if (fill_decode_buffer(rs, rs.decode_buffers[i]) != 0) return -1;
    print_blanking_line(rs);
    return 0;
}

void release_decode_buffers(RunState& rs) {
    host_far_free(rs.block_buffer);
    rs.block_buffer = nullptr;
    for (DecodeBuffer& b : rs.decode_buffers) {
        host_far_free(b.base);
        b = DecodeBuffer{};
    }
    rs.extra_buffer_count = 0;
    rs.current_buffer = 0;
}
