// The creation loop: one diskette per run, written track by track from the
// decoded image stream.
#pragma once

#include "diskregen/run_state.h"

// Largest track and count of cylinders, heads or sectors per track that
// the creation loop can write.
constexpr uint32_t kMaxTrackBytes = kWorkBufferSize;
constexpr uint32_t kMaxTrackAddress = 255;

// 1 when the creation loop can write a diskette of format b: a sector size
// of 128, 256 or 512 bytes, non-zero sectors per track, heads and total
// sectors, a whole number of cylinders (1 to 255), at most 255 heads and
// sectors per track, and a track that fits in the work buffer.  Otherwise 0,
// with *reason (when reason is not null) set to a constant English text
// saying which limit failed.
int image_bpb_writable(const Bpb& b, const char** reason);

// Creates the diskette of the run and returns once it is complete (and read
// back unless verification is off), with everything written flushed to the
// medium.  A No ends the run with exit code 1; a failure stops it through
// report_fatal: MSG_DATA_FORMAT_ERROR for an image stream that ends early,
// holds an unwritable format or a misplaced sector; MSG_DISKETTE_IO_ERROR,
// MSG_WRONG_DISKETTE_TYPE or MSG_BAD_DISKETTE for the target diskette.
void create_diskette(RunState& rs);
