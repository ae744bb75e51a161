// Diskette drives of the test double: in-memory diskettes of 512-byte
// sectors, with faults on demand.
#include <cstdio>
#include <cstring>
#include <string>

#include "double/host_double.h"

namespace {

// Simulates two diskette drives in memory: tests set up the state through the dbl functions, and
// the program under test meets that state through the host_disk and host_absolute calls. Both
// sides work on the one DiskState that ds() holds. Reads and writes meet in transfer, which logs
// the request, runs the test's hook, checks medium and range, applies the requested faults and
// only then copies sectors. Failures worded by fail leave their reason for host_disk_last_error.
// State carries over from one test to the next unless reset_drives runs between them.
struct Drive {
    bool loaded = false;
    std::vector<uint8_t> image;
};

struct DiskState {
    int drive_count = 2;
    Drive drives[2];
    dbl::DiskFaults faults;
    // Holds refused and failed requests too, since transfer logs before it checks anything.
    std::vector<dbl::Transfer> transfers;
    Reason last_error;
    dbl::Geometry geometry[2] = {};
    int changes[2] = {0, 0};
    bool capacity_unknown = false;
    std::string unusable[2];
    std::string given_path[2];  // host_disk_use_path's, "" for none
    bool given_read_only[2] = {false, false};
    HostConventions conventions{{"/dev/fd0", "/dev/fd1"}, false, false};
};

DiskState& ds() {
    static DiskState s;
    return s;
}

constexpr uint32_t kSector = 512;

// As the host words it: the drive, a path, what failed (the double's own
// words, as the system's reason).
uint16_t fail(uint8_t drive, const char* what, uint16_t status) {
    // The low bit picks the letter, so 0 gives A and 1 gives B. The status passes through
    // unchanged, which lets a caller record the reason and return in one statement.
    reason_make(&ds().last_error, MSG_DRIVE_FAILED,
                {(drive & 1) == 0 ? "A" : "B", "in-memory diskette", reason_of(MSG_SYSTEM_REASON, {what})});
    return status;
}

uint16_t transfer(bool is_write, uint8_t drive, const TransferPacket* p) {
    DiskState& s = ds();
    s.transfers.push_back({is_write ? 'W' : 'R', drive, p->start_sector, p->sector_count});
    // The hook runs before the drive is looked at, so a diskette it loads or ejects, or a fault it
    // sets, already counts for this transfer.
    if (s.faults.before_transfer) s.faults.before_transfer(is_write, p->start_sector, p->sector_count);
    if (drive > 1 || !s.drives[drive].loaded) return fail(drive, "no diskette", drive_result(kDriveNoMedium));
    Drive& d = s.drives[drive];
    uint64_t offset = uint64_t{p->start_sector} * kSector;
    uint64_t length = uint64_t{p->sector_count} * kSector;
    // Both terms are 64-bit, so a high start sector cannot wrap past the check. Ending exactly at
    // the end is allowed: with a 1474560-byte image, sector 2879 with count 1 passes and with
    // count 2 fails.
    if (offset + length > d.image.size()) {
        return fail(drive, "beyond the end of the medium", drive_result(kDriveSectorNotFound));
    }
    if (is_write) {
        // Tested before the counted faults, so a write refused here uses up none of fail_writes.
        if (s.faults.write_protected || s.given_read_only[drive]) {
            return fail(drive, "write-protected", drive_result(kDriveWriteProtected));
        }
        if (s.faults.fail_writes > 0) {
            --s.faults.fail_writes;
            return fail(drive, "write fault", drive_result(kDriveFault));
        }
        // The copy comes before the fail_writes_after test, so that fault reports failure although
        // the image has changed.
        memcpy(d.image.data() + offset, p->buffer, length);
        if (s.faults.fail_writes_after > 0) {
            --s.faults.fail_writes_after;
            return fail(drive, "write fault", drive_result(kDriveFault));
        }
        return 0;
    }
    // A read starting at sector 0 spends this count first and leaves fail_reads untouched until it
    // is used up.
    if (p->start_sector == 0 && s.faults.fail_boot_reads > 0) {
        --s.faults.fail_boot_reads;
        return fail(drive, "read fault", drive_result(kDriveFault));
    }
    if (s.faults.fail_reads > 0) {
        --s.faults.fail_reads;
        return fail(drive, "read fault", drive_result(kDriveFault));
    }
    // Comparing the difference avoids overflow in start plus count. For start 10 and count 4, bad
    // sector 13 gives 3 and fails the read, while 14 gives 4 and does not.
    for (uint32_t bad : s.faults.bad_sectors)
        if (bad >= p->start_sector && bad - p->start_sector < p->sector_count)
            return fail(drive, ("read fault at sector " + std::to_string(bad)).c_str(), drive_result(kDriveFault));
    memcpy(p->buffer, d.image.data() + offset, length);
    if (p->sector_count > 1 && s.faults.corrupt_readback > 0) {
        --s.faults.corrupt_readback;
        // Only the caller's buffer is altered, so a later read gets the true bytes. For two
        // sectors the changed byte is 512, the first of the second sector.
        p->buffer[length / 2] ^= 0xFF;
    }
    return 0;
}

}  // namespace

namespace dbl {

// Assigns defaults into the same object, so a reference from disk_faults stays valid and shows the
// cleared faults.
void reset_drives() { ds() = DiskState{}; }
// Changes only the reported count; transfer still accepts drives 0 and 1 whatever it is.
void set_drive_count(int count) { ds().drive_count = count; }
void set_conventions(const HostConventions& conventions) { ds().conventions = conventions; }
void load_drive(int drive, const std::vector<uint8_t>& image) {
    ds().drives[drive].loaded = true;
    ds().drives[drive].image = image;
}
// The image bytes stay, so drive_image can still inspect them after the ejection.
void eject_drive(int drive) { ds().drives[drive].loaded = false; }
std::vector<uint8_t>& drive_image(int drive) { return ds().drives[drive].image; }
DiskFaults& disk_faults() { return ds().faults; }
const std::vector<Transfer>& transfers() { return ds().transfers; }
Geometry drive_geometry(int drive) { return ds().geometry[drive]; }
int disk_changes(int drive) { return ds().changes[drive]; }
void set_capacity_unknown(bool unknown) { ds().capacity_unknown = unknown; }
void set_drive_unusable(int drive, const std::string& reason) { ds().unusable[drive] = reason; }
std::string given_path(int drive) { return ds().given_path[drive]; }

}  // namespace dbl

const HostConventions& host_conventions() { return ds().conventions; }

int host_drive_count() { return ds().drive_count; }

uint16_t host_absolute_read(uint8_t drive, const TransferPacket* packet) {
    return transfer(false, drive, packet);
}

uint16_t host_absolute_write(uint8_t drive, const TransferPacket* packet) {
    return transfer(true, drive, packet);
}

void host_disk_use_path(uint8_t drive, const char* path, bool read_only) {
    if (drive > 1) return;
    ds().given_path[drive] = path != nullptr ? path : "";
    // A null path also clears the read-only mark, which otherwise makes transfer refuse writes as
    // write-protected.
    ds().given_read_only[drive] = path != nullptr && read_only;
}

uint16_t host_disk_flush(uint8_t drive) {
    if (drive > 1 || !ds().drives[drive].loaded) return drive_result(kDriveNoMedium);
    if (ds().faults.fail_flush) return fail(drive, "flush fault", drive_result(kDriveFault));
    if (ds().faults.replaced) {
        return fail(drive, "the path no longer names the file written: it was replaced or removed during the run",
                    kDiskFileReplaced);
    }
    return 0;
}

uint16_t host_disk_set_geometry(uint8_t drive, uint16_t sectors_per_track, uint16_t heads,
                                uint16_t cylinders) {
    if (drive > 1 || !ds().drives[drive].loaded) return fail(drive, "no diskette", drive_result(kDriveNoMedium));
    if (ds().faults.refuse_geometry) return fail(drive, "the drive takes no such layout", drive_result(kDriveLayoutRefused));
    // Kept only for drive_geometry to report; transfer addresses sectors linearly and ignores it.
    // A refused layout leaves the previous one in place.
    ds().geometry[drive] = dbl::Geometry{sectors_per_track, heads, cylinders};
    return 0;
}

// A success does not clear the reason, so it means something only right after a failure.
const Reason& host_disk_last_error() { return ds().last_error; }

void host_disk_watch(const char*, const char*, const char*) {}

const Reason* host_disk_notice() { return nullptr; }

void host_disk_changed(uint8_t drive) {
    if (drive <= 1) ++ds().changes[drive];
}

int host_disk_capacity(uint8_t drive, uint64_t* bytes) {
    DiskState& s = ds();
    if (drive > 1 || !s.drives[drive].loaded) {
        fail(drive, "no diskette", drive_result(kDriveNoMedium));
        return -1;
    }
    // Returns 1 with *bytes untouched; a missing diskette has already given -1, even when the
    // capacity is set as unknown.
    if (s.capacity_unknown) return 1;
    *bytes = s.drives[drive].image.size();
    return 0;
}

bool host_drive_usable(uint8_t drive, Reason* reason) {
    // The range test comes first because unusable has just two entries. An empty text means
    // usable, and reason is then left alone.
    const std::string why = drive > 1 ? std::string("no such drive") : ds().unusable[drive];
    if (why.empty()) return true;
    reason_make(reason, MSG_SYSTEM_REASON, {why.c_str()});
    return false;
}
