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
#include "diskregen/text.h"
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

// The pieces of the stream, as a fault names where it stopped.
const MessageId kPieceWords[] = {MSG_CAUSE_IN_KEY_WORD, MSG_CAUSE_IN_KEY_WORD, MSG_CAUSE_IN_LENGTH, MSG_CAUSE_IN_BLOCK,
                                 MSG_CAUSE_IN_CRC};
constexpr uint8_t kPieceKeyWord1 = 0, kPieceKeyWord2 = 1, kPieceLength = 2, kPieceStored = 3, kPieceCrc = 4;

// The one wording of each fault of the stream's framing, for the decoder
// and the walk alike; each records the fault and returns -1.

// The stream stopped short inside a piece in file: its end, or a piece
// that runs on past the whole next file (the stream goes on after file).
int stream_stops_fault(RunState& rs, uint8_t piece, unsigned number, uint8_t file) {
    record_fault(rs, MSG_FILE_IO_ERROR);
    if (piece >= kPieceLength) rs.fault.block = number;
    const Reason where = reason_of(kPieceWords[piece], {number});
    if (file < rs.file_count) return note_fault_cause(rs, data_file_path(rs, file), MSG_CAUSE_STREAM_BREAKS, {where});
    return note_fault_cause(rs, data_file_path(rs, file), MSG_CAUSE_STREAM_ENDS, {where});
}

int too_long_fault(RunState& rs, unsigned block, uint8_t file, uint32_t end, uint16_t length) {
    record_fault(rs, MSG_DATA_FORMAT_ERROR);
    rs.fault.block = block;
    return note_fault_cause(rs, data_file_path(rs, file), MSG_CAUSE_BLOCK_TOO_LONG,
                            {block, end, length, kMaxBlockLength});
}

// A block that lies in two files is named in both: either may be the
// damaged one, or from another set.
int crc_fault(RunState& rs, unsigned block, uint8_t first_file, uint32_t first_offset, uint8_t file, uint32_t end,
              uint32_t stored, uint32_t computed) {
    record_fault(rs, MSG_CRC_ERROR);
    rs.fault.block = block;
    if (first_file == file)
        return note_fault_cause(rs, data_file_path(rs, file), MSG_CAUSE_BLOCK_CRC,
                                {block, end, ReasonPart::hex32(stored), ReasonPart::hex32(computed)});
    return note_fault_cause(rs, data_file_path(rs, first_file), MSG_CAUSE_BLOCK_CRC_ACROSS,
                            {block, first_offset, data_file_path(rs, file), end, ReasonPart::hex32(stored),
                             ReasonPart::hex32(computed)});
}

// A read of the stream that gave fewer bytes than asked, inside what: the
// reader recorded a failed open, seek or read itself (got < 0); otherwise
// the current file was cut short since its check, or the stream ended.
int stream_short(RunState& rs, int32_t got, uint8_t piece, unsigned number) {
    if (got < 0) return -1;
    record_fault(rs, MSG_FILE_IO_ERROR);
    if (piece >= kPieceLength) rs.fault.block = number;
    if (note_section_cut_short(rs)) return -1;
    return stream_stops_fault(rs, piece, number, rs.current_file);
}

}  // namespace

int32_t decode_blocks(RunState& rs, uint8_t* dest, uint16_t room) {
    int32_t total = 0;
    uint32_t left = room;
    while (left >= kMaxBlockExpansion) {
        const unsigned block = rs.blocks_decoded + 1;
        uint8_t frame[4];
        uint8_t first_file = rs.current_file;
        uint32_t first_offset = stream_file_offset(rs);
        int32_t got = read_data_stream(rs, frame, 2);
        if (got == 0) return total;
        if (got != 2) return stream_short(rs, got, kPieceLength, block);
        // The block began in the file the read moved on to when both of
        // its length bytes came from there.
        if (rs.current_file != first_file && stream_file_offset(rs) - rs.current_layout.data_start >= 2) {
            first_file = rs.current_file;
            first_offset = rs.current_layout.data_start;
        }
        uint16_t length = get_u16(frame);
        // block_buffer holds no more than a valid block can store.
        if (length > kMaxBlockLength) return too_long_fault(rs, block, rs.current_file, stream_file_offset(rs), length);
        uint32_t crc = crc32_update(frame, 2, 0);
        if (length > 0) {
            got = read_data_stream(rs, rs.block_buffer, length);
            if (got != length) return stream_short(rs, got, kPieceStored, block);
            crc = crc32_update(rs.block_buffer, length, crc);
        }
        got = read_data_stream(rs, frame, 4);
        if (got != 4) return stream_short(rs, got, kPieceCrc, block);
        if (get_u32(frame) != crc)
            return crc_fault(rs, block, first_file, first_offset, rs.current_file, stream_file_offset(rs),
                             get_u32(frame), crc);
        unscramble_block(rs.unscramble_key, rs.block_buffer, rs.block_buffer, length);
        int32_t n = expand_runs(rs.block_buffer, dest, length, left);
        if (n < 0) {
            record_fault(rs, MSG_DATA_FORMAT_ERROR);
            rs.fault.block = block;
            return note_fault_cause(rs, rs.current_path, MSG_CAUSE_NO_EXPANSION, {block, stream_file_offset(rs)});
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
    if (got != 2) return stream_short(rs, got, kPieceKeyWord1, 1);
    rs.unscramble_key = get_u16(words);
    got = read_data_stream(rs, words, 2);
    if (got != 2) return stream_short(rs, got, kPieceKeyWord2, 2);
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

namespace {

void start_piece(BlockWalk& w, uint8_t stage, uint32_t need) {
    w.stage = stage;
    w.need = need;
    w.piece_bytes = 0;
    w.borders = 0;
    w.first_border_free = false;
}

void walk_fault(BlockWalk& w, BlockWalkFault fault) {
    w.fault = fault;
    w.fault_file = w.file;
    w.fault_offset = w.offset;
}

// The piece just gathered is whole: what it says, and the next piece.
void piece_done(BlockWalk& w) {
    switch (w.stage) {
        case kPieceKeyWord1:
            start_piece(w, kPieceKeyWord2, 2);
            return;
        case kPieceKeyWord2:
            start_piece(w, kPieceLength, 2);
            return;
        case kPieceLength:
            w.length = get_u16(w.piece);
            if (w.length > kMaxBlockLength) return walk_fault(w, BlockWalkFault::kTooLong);
            start_piece(w, w.length > 0 ? kPieceStored : kPieceCrc, w.length > 0 ? w.length : 4);
            return;
        case kPieceStored:
            start_piece(w, kPieceCrc, 4);
            return;
        default:
            w.stored_crc = get_u32(w.piece);
            if (w.stored_crc != w.crc) return walk_fault(w, BlockWalkFault::kCrcDiffers);
            ++w.blocks;
            start_piece(w, kPieceLength, 2);
            return;
    }
}

}  // namespace

void begin_block_walk(BlockWalk& walk) {
    walk = BlockWalk{};
    start_piece(walk, kPieceKeyWord1, 2);
}

void walk_file_begins(BlockWalk& walk, uint8_t n, uint32_t offset) {
    walk.file = n;
    walk.offset = offset;
}

void walk_stream_bytes(BlockWalk& w, const uint8_t* bytes, uint32_t n) {
    while (n > 0 && w.fault == BlockWalkFault::kNone) {
        if (w.stage == kPieceLength && w.piece_bytes == 0) {
            w.block_file = w.file;
            w.block_offset = w.offset;
            w.crc = 0;
        }
        const uint32_t take = n < w.need ? n : w.need;
        if (w.stage != kPieceStored) memcpy(w.piece + w.piece_bytes, bytes, take);
        if (w.stage == kPieceLength || w.stage == kPieceStored) w.crc = crc32_update(bytes, take, w.crc);
        w.piece_bytes += take;
        w.need -= take;
        w.offset += take;
        bytes += take;
        n -= take;
        if (w.need == 0) piece_done(w);
    }
}

void walk_file_ends(BlockWalk& w, bool last) {
    if (w.fault != BlockWalkFault::kNone) return;
    if (last) {
        // The stream may end between two blocks, and nowhere else.
        if (w.stage == kPieceLength && w.piece_bytes == 0) return;
        static const BlockWalkFault kCut[] = {BlockWalkFault::kKeyWordCut, BlockWalkFault::kKeyWordCut,
                                              BlockWalkFault::kLengthCut, BlockWalkFault::kBlockCut,
                                              BlockWalkFault::kCrcCut};
        return walk_fault(w, kCut[w.stage]);
    }
    // The piece goes on in the next file.  A read whose file had nothing
    // left moves on first and may cross one border more.
    if (w.piece_bytes == 0 && w.borders == 0 && !w.first_border_free) {
        w.first_border_free = true;
        return;
    }
    if (++w.borders > 1) walk_fault(w, BlockWalkFault::kAcrossThree);
}

int report_block_walk(RunState& rs, const BlockWalk& w) {
    const unsigned number = w.stage <= kPieceKeyWord2 ? w.stage + 1u : w.blocks + 1u;
    switch (w.fault) {
        case BlockWalkFault::kNone:
            return 0;
        case BlockWalkFault::kTooLong:
            return too_long_fault(rs, number, w.fault_file, w.fault_offset, w.length);
        case BlockWalkFault::kCrcDiffers:
            return crc_fault(rs, number, w.block_file, w.block_offset, w.fault_file, w.fault_offset, w.stored_crc,
                             w.crc);
        default:
            return stream_stops_fault(rs, w.stage, number, w.fault_file);
    }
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
