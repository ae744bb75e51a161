// The walk over the decoded image stream of a diskette: the image kind, the
// DisketteHeader, the three reserved tables, then the sectors track by
// track.  Each step reads on from where the one before it stopped and
// returns what it found wrong in the stream as a value, so that diskregen
// can stop with its message and diskpack can say where the stream is
// damaged; no step prompts or ends the run itself.  The bytes come through
// read_image_bytes: a refill of the decode buffers shows its waiting
// notice, may ask for the diskette that holds the next data file, and stops
// the run when that file fails its check (diskpack, reading a set in a
// directory, is never asked and unwinds such a stop).
#pragma once

#include <cstdint>

#include "diskregen/run_state.h"

// Largest track (the 2.88 MB format's) and count of cylinders, heads or
// sectors per track that the creation loop can write.
constexpr uint32_t kMaxTrackBytes = kWorkBufferSize;
constexpr uint32_t kMaxTrackAddress = 255;

// What a step found wrong.  Every fault but kNone leaves a fault in
// rs.fault: for kStream the decoder's (a block that fails its CRC, a data
// file that cannot be read), for the others MSG_DATA_FORMAT_ERROR.
enum class ImageFault : uint8_t {
    kNone,
    kStream,           // a refill of the decode buffers failed
    kNoImage,          // the stream ends before the image kind
    kNotDiskette,      // the image kind is not kImageKindDiskette
    kHeaderCut,        // the stream ends inside the DisketteHeader
    kTablesCut,        // the stream ends inside the reserved tables
    kSectorMissing,    // the stream ends before a sector's record
    kSectorMisplaced,  // a sector's record carries another address than its place
    kSectorCut,        // the stream ends inside a sector's data
};

// The sector a track fault concerns: where its record should stand, and the
// address the record carries (valid for kSectorMisplaced).
struct SectorPlace {
    uint8_t cylinder;
    uint8_t head;
    uint8_t sector;  // from 1
    uint8_t address[kSectorAddressSize];
};

// Reads the image kind, the stream's first byte, into *kind.  kNone for a
// diskette image; kNoImage for an empty stream; kNotDiskette (with *kind
// set) for any other kind; kStream.
ImageFault read_image_kind(RunState& rs, uint8_t* kind);

// Reads the DisketteHeader after the image kind; *format gets its Bpb,
// which is not checked here (see image_bpb_writable).  kNone, kHeaderCut or
// kStream.
ImageFault read_image_header(RunState& rs, Bpb* format);

// Reads past the three reserved tables after the header.  kNone,
// kTablesCut or kStream.
ImageFault skip_image_tables(RunState& rs);

// Reads the records of the sectors_per_track sectors of track (cylinder,
// head) of format, in order, and their data into dest (sectors_per_track x
// bytes_per_sector bytes), each record's address checked against its place.
// kNone, or kSectorMissing, kSectorMisplaced, kSectorCut or kStream with
// *where naming the sector; dest then holds the sectors before it.
ImageFault read_image_track(RunState& rs, const Bpb& format, uint8_t cylinder, uint8_t head, uint8_t* dest,
                            SectorPlace* where);

// True when the creation loop can write a diskette of format b: a sector
// size of 128, 256 or 512 bytes, non-zero sectors per track, heads and
// total sectors, a whole number of cylinders (1 to 255), at most 255 heads
// and sectors per track, and a track that fits in the work buffer.
// Otherwise false, with *reason (when reason is not null) set to the entry
// that says which limit failed (MSG_FORMAT_...).
bool image_bpb_writable(const Bpb& b, MessageId* reason);
