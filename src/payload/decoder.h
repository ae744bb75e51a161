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

// ---- The block framing, walked before anything is decoded ------------------
// When the set's files lie on a fixed disk, every block's length and CRC-32
// are checked once, file by file, as each file's own check reads it
// (check_data_file feeds its data section here), so that a damaged block
// stops the run before the first question.  The walk meets the stream as
// decode_blocks meets it, piece by piece (each key word; each block's
// length, stored bytes and CRC-32), and a piece that the stream's reader
// could not take in one read (one that runs on past the whole next file)
// is a fault too; so the walk finds what a run would find, and says it in
// the same words.

// A fault the walk found, kept until the check of the file in which it
// was found has passed: the run meets a file's check before the blocks in it.
enum class BlockWalkFault : uint8_t {
    kNone,
    kKeyWordCut,      // the stream ends inside a key word
    kLengthCut,       // ... inside a block's length
    kBlockCut,        // ... inside a block's stored bytes
    kCrcCut,          // ... inside a block's CRC-32
    kTooLong,         // a length above kMaxBlockLength
    kCrcDiffers,      // a block's stored CRC-32 is not that of its bytes
    kAcrossThree,     // a piece runs on past the whole next file
};

struct BlockWalk {
    uint8_t stage;           // the piece being gathered: 0, 1 key words, 2 length, 3 stored bytes, 4 CRC-32
    uint32_t need;           // bytes that piece still needs
    uint32_t piece_bytes;    // bytes it has had
    uint8_t borders;         // file borders it has run across after its first byte, or across a file it had
                             // none of (the reader's one crossing a read)
    bool first_border_free;  // it began where its file's section ended: the reader moves on to the next
                             // file before it reads, and may cross one border more
    uint8_t piece[4];        // a length or a CRC-32, as it comes
    uint16_t length;         // of the block being walked
    uint32_t crc;            // running over its length and stored bytes
    uint32_t blocks;         // blocks whose CRC-32 agreed
    uint8_t file;            // the file being fed, from 1
    uint32_t offset;         // its file offset after the last byte fed
    uint8_t block_file;      // where the block being walked began
    uint32_t block_offset;
    BlockWalkFault fault;    // the first fault; the walk takes no more bytes once it has one
    uint8_t fault_file;      // the file and offset of the piece's last byte at the fault
    uint32_t fault_offset;
    uint32_t stored_crc;     // for kCrcDiffers
};

// A walk from the start of the stream.
void begin_block_walk(BlockWalk& walk);

// The data section of file n begins at offset (its data_start).
void walk_file_begins(BlockWalk& walk, uint8_t n, uint32_t offset);

// Feeds n bytes of the current file's data section, in stream order.
void walk_stream_bytes(BlockWalk& walk, const uint8_t* bytes, uint32_t n);

// The current file's data section has been fed whole; last is true when
// it was the set's last file, so the stream ends here.
void walk_file_ends(BlockWalk& walk, bool last);

// Records the walk's fault in rs.fault as the run would record it (the
// decoder's message and cause: the file, the block, the place, both CRC
// values) and returns -1; 0 when the walk has none.  The files are named
// by their paths in rs (data_file_path).
int report_block_walk(RunState& rs, const BlockWalk& walk);

// Allocates the block buffer and decode buffer 0, reads the two key words
// (rs.unscramble_key, rs.stream_reserved_word) and fills buffer 0.  0, or
// -1 with the fault recorded.
int prepare_decode_buffers(RunState& rs);

// Allocates decode buffers 1 to 4 as memory allows and fills them.  0, or -1
// with the fault recorded.
int add_decode_buffers(RunState& rs);

// Releases the block buffer and every decode buffer.
void release_decode_buffers(RunState& rs);
