// The block decoder: turns the framed, scrambled, run-length coded blocks of
// the data stream back into image bytes in the decode buffers.
#pragma once

#include <cstdint>

#include "diskregen/run_state.h"

// The decoder's buffers and their limits.  Each entry of rs.decode_buffers
// is one allocation, tried from kLargestDecodeBuffer down in steps of
// kDecodeBufferStep until the allocator gives one; an entry that cannot have
// even kSmallestDecodeBuffer bytes is left out.  Of each allocation the last
// kDecodeBufferReserve bytes are held back: the rest is the entry's
// capacity, into which whole blocks are expanded while a block's largest
// expansion still fits.  The decoder never asks for more than these sizes,
// whatever memory the host has.
constexpr uint32_t kLargestDecodeBuffer = 64512;   // the largest entry: 63 KiB
constexpr uint32_t kSmallestDecodeBuffer = 17408;  // one whole block after the reserve
constexpr uint32_t kDecodeBufferStep = 1024;
constexpr uint32_t kDecodeBufferReserve = 1024;
constexpr uint32_t kBlockBufferSize = 16384;  // rs.block_buffer: one block as stored

static_assert(kLargestDecodeBuffer - kDecodeBufferReserve <= UINT16_MAX, "a capacity is a 16-bit count");
static_assert(kSmallestDecodeBuffer - kDecodeBufferReserve >= kMaxBlockExpansion,
              "every entry takes at least one whole block");
static_assert(kBlockBufferSize >= kMaxBlockLength, "the block buffer holds every valid block");

// Decodes whole blocks to dest while room is at least 16,384, counting each
// in rs.blocks_decoded.  Returns the count of image bytes placed, or -1 with the fault MSG_CRC_ERROR,
// MSG_FILE_IO_ERROR or MSG_DATA_FORMAT_ERROR (a block that is not what a
// valid set holds) recorded, its message in rs.message_buffer.
int32_t decode_blocks(RunState& rs, uint8_t* dest, uint16_t room);

// Fills one decode buffer from the stream where the previous fill stopped:
// read_ptr at base, end_ptr behind the bytes decoded (none once the stream
// is exhausted).  0, or -1 with the fault recorded.
int fill_decode_buffer(RunState& rs, DecodeBuffer& buffer);

// Subtracts the key from every 16-bit little-endian word of src (an odd last
// byte: the key's low byte) and stores the result at dst, which may be src.
// Returns length.
uint16_t unscramble_block(uint16_t key, const uint8_t* src, uint8_t* dst, uint16_t length);

// Expands length bytes of run-length code from src to dst, which has room
// bytes.  Returns the count written, or -1 when a run would write past room
// or a run or value byte reaches past the end of the code.
int32_t expand_runs(const uint8_t* src, uint8_t* dst, uint16_t length, uint32_t room);

// Allocates the block buffer and decode buffer 0, reads the two key words
// (rs.unscramble_key, rs.stream_reserved_word) and fills buffer 0.  0, or
// -1 with the fault recorded.
int prepare_decode_buffers(RunState& rs);

// Allocates decode buffers 1 to 4 as memory allows and fills them.  0, or -1
// with the fault recorded.
int add_decode_buffers(RunState& rs);

// Releases the block buffer and every decode buffer.
void release_decode_buffers(RunState& rs);
