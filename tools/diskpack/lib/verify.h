// Checking a diskette, or an image file, against a set's image without
// writing to it: through the same track access and drive host as the
// program's run, every sector read and compared with the image, the
// volume ID aside (bytes 39 to 42 of the boot sector, which a run leaves
// as the diskette had them).  A track that cannot be read whole is read
// again sector by sector, so that one bad sector hides none of the others
// of its track.  The check runs one track a call, so that its caller can
// show its progress and stop it between two tracks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diskregen/run_state.h"

// What the check found of one sector.
enum class SectorCheck : uint8_t {
    kUnchecked,   // not read yet (an interrupted check)
    kEqual,       // holds what the image holds
    kDiffers,     // read, and holds something else
    kUnreadable,  // cannot be read (or lies beyond the end of the target)
};

struct TargetCheck {
    uint8_t drive = 0;
    Bpb format{};                             // the set's
    const std::vector<uint8_t>* image = nullptr;  // the set's raw image, the caller's
    uint32_t track_count = 0;
    uint32_t tracks_checked = 0;              // from track 0.0 on, in order
    std::vector<SectorCheck> sectors;         // one per sector of the image
    std::vector<std::string> reasons;         // of each unreadable sector, the drive's words in English; else ""
    bool capacity_known = false;              // the target's size, once the drive has the layout
    uint64_t capacity = 0;
    std::vector<uint8_t> track;               // room for one track
};

enum class CheckStart {
    kReady,    // the target has the set's format: check_next_track may run
    kRefused,  // it has another; *why names both formats
    kFailed,   // its boot sector cannot be read, or its drive cannot take the layout; *why says why
};

// Starts checking the target in drive (0 = A:, its path given to the host)
// against image, the raw image of a set of format.  Reads the target's
// boot sector alone, compares its parameter block with format's
// (same_diskette_type) and, when they agree, gives the drive the set's
// layout (a floppy-driver drive reads by it) and learns the target's size.
// Nothing is read past the boot sector before the formats agree.  *why,
// with the multiplication sign when times_sign: the formats as
// diskette_type_differences tells them, or the drive's reason
// (host_disk_last_error).  *target_format gets the target's parameter block
// when its boot sector was read.  rs is the caller's record (console
// silent: failures are the caller's to report).
CheckStart begin_target_check(RunState& rs, uint8_t drive, const Bpb& format, const std::vector<uint8_t>& image,
                              bool times_sign, TargetCheck* check, Reason* why, Bpb* target_format);

// Reads and compares the next track.  A track that fails whole is read
// again sector by sector; sectors beyond the end of a target of known
// size are not read but taken as unreadable.  False, with nothing read,
// once every track has been checked; false too when an interruption
// (host_interruption) came during a track read sector by sector, whose
// sectors not read yet stay unchecked and which does not count as checked.
bool check_next_track(RunState& rs, TargetCheck* check);

// The counts of each state, indexed by SectorCheck.
struct CheckCounts {
    uint32_t of[4] = {0, 0, 0, 0};
    uint32_t unchecked() const { return of[0]; }
    uint32_t equal() const { return of[1]; }
    uint32_t differing() const { return of[2]; }
    uint32_t unreadable() const { return of[3]; }
};
CheckCounts count_checks(const TargetCheck& check);
