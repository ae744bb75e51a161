// The test double of the host (the diskregen_double library).  Linked in
// place of the real host, it gives the tests scripted standard input,
// captured output, a fixed clock, an environment of its own, an allocator
// that fails on demand, in-memory diskette drives and an exit that unwinds
// to the test.  Files stay real (src/platform/files).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "diskregen/run_state.h"
#include "platform/platform.h"

namespace dbl {

// Forgets input, output, environment, allocations (freeing what a stopped
// run left), clock, drives and faults.
void reset();

// Standard input holds text; reads take it line by line, then end of input.
void set_input(const std::string& text);

// Everything written to standard output since reset.
std::string output();

// Lines written to standard error since reset, each ending in "\n".  Safe
// to call while another thread writes a line (the watch over transfers).
std::string errors();

// Called as each line to standard error begins, before it is kept, on the
// thread that writes it: a test holds a line half written here.
void on_error_line(std::function<void()> hook);

// Number of reads of standard input so far.
int reads();

// Called before each read of standard input, with the read's index (from
// 0) and the output so far; a test changes the world here, as a user
// changing diskettes would.
void on_read(std::function<void(int index, const std::string& output)> hook);

// Whether the console takes UTF-8 (default: no, bytes pass unchanged).
void set_utf8(bool utf8);

// Environment seen through host_getenv (the real environment is not).
void set_env(const std::string& name, const std::string& value);

// The user's interface language as a host with a setting of its own gives
// it (Windows: "ja-JP"); "" (the default) for none, as on POSIX.
void set_ui_language(const std::string& name);

// The clock's fixed reading (default 2026-12-20 03:33:00).
void set_time(const HostTime& t);

// Decides each far allocation: return false to refuse it.  Default allows
// every block but one of 0 bytes.
void set_alloc_policy(std::function<bool(uint32_t size)> allow);

// Far blocks allocated and not yet freed.
size_t live_allocations();

// A signal arrives (kSignalInterrupt, kSignalTerminate, kSignalHangUp): host_interruption reports it
// from now on and every read of standard input ends at once.
void interrupt(int sig);

// Whether standard input echoes control characters, as a terminal does
// (default: no, as a pipe).
void set_console_echoes_control(bool echoes);

// Whether the console is a window made for the program alone
// (host_console_window_is_own; default: no).
void set_console_own_window(bool own);

// Calls of host_console_read_closing_line so far (the wait before the
// program's own window closes).
int closing_reads();

// Calls of host_catch_interruptions so far.
int catch_calls();

// Standard output fails from now on (its reader gone, a full device): what
// is written is lost, host_console_output_failure gives reason, and every
// read of standard input ends at once.
void fail_output(const std::string& reason);

// ---- Diskette drives ----------------------------------------------------

// Number of diskette drives the host has, 0 to 2 (default 2).
void set_drive_count(int count);

// What host_conventions tells (default: Linux's, /dev/fd0 and /dev/fd1,
// block devices, signals).
void set_conventions(const HostConventions& conventions);

// Puts a diskette (an image of sector_size-byte sectors) into drive.
void load_drive(int drive, const std::vector<uint8_t>& image);

// Takes the diskette out: transfers then report no medium.
void eject_drive(int drive);

// The diskette now in drive.
std::vector<uint8_t>& drive_image(int drive);

// Faults of the next transfers.  A count says how many of the matching
// transfers fail; an action runs before the matching transfer.
struct DiskFaults {
    int fail_writes = 0;           // the next n writes fail with kDriveFault
    int fail_writes_after = 0;     // the next n writes reach the medium, then report failure (kDriveFault)
    int fail_reads = 0;            // the next n reads fail with kDriveFault
    int fail_boot_reads = 0;       // the next n reads of sector 0 fail
    bool write_protected = false;  // every write fails with kDriveWriteProtected
    int corrupt_readback = 0;      // the next n reads of more than one sector return one byte changed
    bool fail_flush = false;       // host_disk_flush fails with kDriveFault
    bool replaced = false;         // another diskette took the drive's place behind the run's back (another
                                   // file at an image file's path): host_disk_flush fails with kDiskFileReplaced
    bool refuse_geometry = false;  // host_disk_set_geometry fails with kDriveLayoutRefused
    std::set<uint32_t> bad_sectors;  // every read that takes in one of these sectors fails with kDriveFault
    std::function<void(bool is_write, uint32_t start, uint16_t count)> before_transfer;
};
DiskFaults& disk_faults();

// Every transfer so far: 'R' or 'W', start sector, count.
struct Transfer {
    char kind;
    uint8_t drive;
    uint32_t start;
    uint16_t count;
};
const std::vector<Transfer>& transfers();

// The last layout given by host_disk_set_geometry (sectors per track,
// heads, cylinders), all 0 when none was given since reset_drives.
struct Geometry {
    uint16_t sectors_per_track;
    uint16_t heads;
    uint16_t cylinders;
};
Geometry drive_geometry(int drive);

// Calls of host_disk_changed for drive so far (a prompt for its diskette).
int disk_changes(int drive);

// host_drive_usable answers false with reason for drive (by default every
// drive's path is usable); an empty reason makes it usable again.
void set_drive_unusable(int drive, const std::string& reason);

// The path host_disk_use_path gave drive, "" for none.  The in-memory
// diskettes have no paths: the drive stays the one loaded.
std::string given_path(int drive);

// host_disk_capacity answers "not known yet", as for the floppy driver
// before it knows the medium's geometry.
void set_capacity_unknown(bool unknown);

}  // namespace dbl

// A whole run in process: argv is args (args[0] the program's path), with
// the double as reset by the caller.  Returns the exit code and the output.
struct RunResult {
    int exit_code;
    std::string output;
};
RunResult run_in_process(const std::vector<std::string>& args, RunState* rs = nullptr);
