// Shared records of diskregen: the pieces of a data file and their layout,
// the decode buffer entry, the BIOS parameter block and the diskette image header.
//
// All multi-byte values in files and records are little-endian; the
// get_/put_ helpers below are the only way the code reads or writes them, so
// the host's byte order never matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The 16- or 32-bit value stored little-endian at p (no alignment needed),
// and the same stored there.
inline uint16_t get_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t get_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void put_u16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// Eight bytes as one value and back, for the kernels that work a word at a
// time: one unaligned load or store, plus a swap on a big-endian host.
inline uint64_t load_le64(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    return v;
}
inline void store_le64(uint8_t* p, uint64_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    v = __builtin_bswap64(v);
#endif
    memcpy(p, &v, sizeof v);
}

// PayloadHeader: 10 bytes, directly before the message section.
//   0 u32 header_crc   CRC-32 of the leading bytes (0 when there are none)
//   4 u8  file_number  number of this file in its set, from 1
//   5 u8  file_count   number of files in the set, 1 to 10
//   6 u32 set_time     seconds since 1970-01-01, equal in all files of a set
constexpr uint32_t kPayloadHeaderSize = 10;
struct PayloadHeader {
    uint32_t header_crc;
    uint8_t file_number;
    uint8_t file_count;
    uint32_t set_time;
};

// The PayloadHeader in the kPayloadHeaderSize bytes at p: every field as stored, none checked.
inline PayloadHeader payload_header_from_bytes(const uint8_t* p) {
    PayloadHeader h{};
    h.header_crc = get_u32(p + 0);
    h.file_number = p[4];
    h.file_count = p[5];
    h.set_time = get_u32(p + 6);
    return h;
}

// Stores h as the kPayloadHeaderSize bytes at p, so that payload_header_from_bytes(p) gives h.
inline void payload_header_to_bytes(const PayloadHeader& h, uint8_t* p) {
    put_u32(p + 0, h.header_crc);
    p[4] = h.file_number;
    p[5] = h.file_count;
    put_u32(p + 6, h.set_time);
}

// PayloadTrailer: the last 12 bytes of every data file.
//   0 u32 message_size  length of the message section
//   4 u32 data_size     length of the data section
//   8 u32 file_crc      CRC-32 of every byte of the file but these four
constexpr uint32_t kPayloadTrailerSize = 12;
struct PayloadTrailer {
    uint32_t message_size;
    uint32_t data_size;
    uint32_t file_crc;
};

// Offset of file_crc in the trailer: the whole-file CRC covers every byte before it.
constexpr uint32_t kPayloadTrailerCrcOffset = 8;

// The PayloadTrailer in the kPayloadTrailerSize bytes at p: every field as stored, none checked.
inline PayloadTrailer payload_trailer_from_bytes(const uint8_t* p) {
    PayloadTrailer t{};
    t.message_size = get_u32(p + 0);
    t.data_size = get_u32(p + 4);
    t.file_crc = get_u32(p + kPayloadTrailerCrcOffset);
    return t;
}

// Stores t as the kPayloadTrailerSize bytes at p, so that payload_trailer_from_bytes(p) gives t.
inline void payload_trailer_to_bytes(const PayloadTrailer& t, uint8_t* p) {
    put_u32(p + 0, t.message_size);
    put_u32(p + 4, t.data_size);
    put_u32(p + kPayloadTrailerCrcOffset, t.file_crc);
}

// DataFileLayout: where the pieces of one data file lie, as its trailer
// gives them; offsets from the file's start.  For a file that passed its
// check: header_start + 10 = message_start, message_start + message_size =
// message_end = data_start, data_start + data_size = data_end, and data_end
// + 12 is the file's size.
struct DataFileLayout {
    uint32_t message_size;   // trailer: length of the message section
    uint32_t data_size;      // trailer: length of the data section
    uint32_t header_start;   // the PayloadHeader
    uint32_t message_start;  // the message section
    uint32_t message_end;
    uint32_t data_start;     // the data section
    uint32_t data_end;       // the trailer
};

// Lays out *l from trailer t of a file of size bytes (at least
// kPayloadTrailerSize): true when the header and both sections fit before
// the trailer; false when they do not (the offsets then wrap and mean
// nothing) or size is beyond the 32-bit offsets of a data file.
inline bool data_file_layout_from_trailer(uint64_t size, const PayloadTrailer& t, DataFileLayout* l) {
    l->message_size = t.message_size;
    l->data_size = t.data_size;
    l->data_end = static_cast<uint32_t>(size - kPayloadTrailerSize);
    l->data_start = l->data_end - l->data_size;
    l->message_end = l->data_start;
    l->message_start = l->data_start - l->message_size;
    l->header_start = l->message_start - kPayloadHeaderSize;
    return size - kPayloadTrailerSize <= UINT32_MAX &&
           uint64_t{kPayloadHeaderSize} + t.message_size + t.data_size <= size - kPayloadTrailerSize;
}

// DataBlock framing in the data stream: u16 length (0 to 16,384), the stored
// payload, u32 CRC-32 of the two length bytes and the payload as stored.
constexpr uint32_t kMaxBlockLength = 16384;
constexpr uint32_t kMaxBlockExpansion = 16384;

// One entry of the decode buffer table.  The bytes from read_ptr to end_ptr
// are decoded and not yet handed out; base is null while not allocated.
struct DecodeBuffer {
    uint8_t* base;      // start of the allocation, null while not allocated
    uint8_t* read_ptr;  // next image byte to hand out
    uint8_t* end_ptr;   // one past the last decoded byte
    uint16_t capacity;  // bytes that may be decoded into it: allocation less 1,024
};

// Bpb: the BIOS parameter block as it stands at bytes 11 to 27 of a FAT boot
// sector (17 bytes), decoded into host integers.
constexpr uint32_t kBpbSize = 17;
constexpr uint32_t kBpbOffsetInBootSector = 11;
struct Bpb {
    uint16_t bytes_per_sector;    // boot sector offset 11
    uint8_t sectors_per_cluster;  // 13
    uint16_t reserved_sectors;    // 14 (not part of the diskette type)
    uint8_t fat_count;            // 16
    uint16_t root_entries;        // 17
    uint16_t total_sectors;       // 19
    uint8_t media_descriptor;     // 21
    uint16_t sectors_per_fat;     // 22
    uint16_t sectors_per_track;   // 24
    uint16_t head_count;          // 26
};

// The Bpb of the kBpbSize bytes at p: a boot sector plus
// kBpbOffsetInBootSector, or a DisketteHeader plus
// kBpbOffsetInDisketteHeader.  Every field as stored, none checked.
inline Bpb bpb_from_bytes(const uint8_t* p) {
    Bpb b{};
    b.bytes_per_sector = get_u16(p + 0);
    b.sectors_per_cluster = p[2];
    b.reserved_sectors = get_u16(p + 3);
    b.fat_count = p[5];
    b.root_entries = get_u16(p + 6);
    b.total_sectors = get_u16(p + 8);
    b.media_descriptor = p[10];
    b.sectors_per_fat = get_u16(p + 11);
    b.sectors_per_track = get_u16(p + 13);
    b.head_count = get_u16(p + 15);
    return b;
}

// Stores b as the kBpbSize bytes at p, so that bpb_from_bytes(p) gives b
// back; the bytes around them are left as they are.
inline void bpb_to_bytes(const Bpb& b, uint8_t* p) {
    put_u16(p + 0, b.bytes_per_sector);
    p[2] = b.sectors_per_cluster;
    put_u16(p + 3, b.reserved_sectors);
    p[5] = b.fat_count;
    put_u16(p + 6, b.root_entries);
    put_u16(p + 8, b.total_sectors);
    p[10] = b.media_descriptor;
    put_u16(p + 11, b.sectors_per_fat);
    put_u16(p + 13, b.sectors_per_track);
    put_u16(p + 15, b.head_count);
}

// Cylinders of b's layout: total sectors over sectors a track and heads,
// 0 when either of those is 0.
inline uint32_t bpb_cylinders(const Bpb& b) {
    if (b.sectors_per_track == 0 || b.head_count == 0) return 0;
    return b.total_sectors / b.sectors_per_track / b.head_count;
}

// DisketteHeader: 20 bytes right after image_kind in the decoded image stream.
//   0 u16 reserved_word, 2 u8 reserved_byte, 3 Bpb (17 bytes)
constexpr uint32_t kDisketteHeaderSize = 20;
constexpr uint32_t kBpbOffsetInDisketteHeader = 3;
struct DisketteHeader {
    uint16_t reserved_word;
    uint8_t reserved_byte;
    Bpb bpb;
};

// image_kind 1: the decoded stream holds a diskette image.
constexpr uint8_t kImageKindDiskette = 1;

// Widths of the entries of the three reserved tables after the header.
constexpr uint32_t kReservedTableWidths[3] = {7, 15, 11};

// SectorRecord: u8 cylinder, u8 head, u8 sector (from 1), then the data.
constexpr uint32_t kSectorAddressSize = 3;

// Boot sector bytes 39 to 42: the volume ID that a diskette keeps.
constexpr uint32_t kVolumeIdOffset = 39;
constexpr uint32_t kVolumeIdSize = 4;

// TransferPacket: what the absolute disk read and write take.  On DOS the
// buffer is a segment:offset pair; on a flat host it is a plain pointer.
struct TransferPacket {
    uint32_t start_sector;  // logical sector of the first sector, from 0
    uint16_t sector_count;  // sectors to transfer
    uint8_t* buffer;        // sector_count sectors of room
};
