// What the conformance suite of the host seam (seam_test.cpp) must arrange
// on a host and platform.h does not offer: an environment variable set, a
// diskette put into a drive and its bytes read back, a run of the program
// with standard input and output of the test's choosing, an interruption.
// glue_host.cpp arranges it on the real hosts (Linux, Windows), with image
// files and a child process; glue_double.cpp on the test double, with
// in-memory diskettes and the run in process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace seam {

// Forgets what the last test arranged: every drive's use ended (flushed,
// its lock given up), DISKREGEN_DRIVE_A and _B unset, the number of drives
// to be learned again, every file closed.
void reset();

// Sets the environment variable name to value (UTF-8, not empty) in the
// environment that host_getenv reads.
void set_env(const char* name, const char* value);

// ---- Diskettes ------------------------------------------------------------

// Why a host has no image file behind a drive (the double's diskettes are
// in memory), or null when it has: a test of what an image file's path
// and lock must keep skips with this.
const char* no_image_files();

// Why a host's diskettes have 512-byte sectors whatever their boot sector
// says (the double's), or null when the boot sector decides.
const char* fixed_sector_size();

// Puts a diskette holding image into drive (0 = A:, 1 = B:): a new image
// file in dir named by DISKREGEN_DRIVE_A or _B, or an in-memory diskette.
// Returns the file's path ("" for the double).
std::string insert_diskette(int drive, const std::string& dir, const std::vector<uint8_t>& image);

// Another diskette in drive, as a user swaps image files: a new file
// renamed over the drive's path.  Null when done; else why the host's
// system refuses it (Windows renames nothing over a file held open).
const char* swap_diskette(int drive, const std::vector<uint8_t>& image);

// Takes the diskette out of drive: its image file removed, or the
// in-memory diskette ejected.  Null when done, else why not, as above.
const char* remove_diskette(int drive);

// The bytes of the diskette in drive as they stand on the medium, read
// past the drive (the image file itself).
std::vector<uint8_t> medium(int drive);

// ---- The program's own standard input and output ----------------------------

// Runs the suite's scenario name (seam_scenario below) as the program does
// its dialogue.  Real hosts: the test program starts itself again, in a
// child process whose standard input, output and error are files (or a
// pipe), and returns what it wrote.  The double: in process, its standard
// input scripted and its output captured.
struct Console {
    std::string input;
    bool input_stays_open = false;  // a pipe holding input, whose writer stays: a read past it waits
    bool merge_errors = false;      // standard error into the same file as standard output
    bool output_fails = false;      // every write to standard output fails (a full device, a pipe without reader)
};
struct ConsoleRun {
    int exit_code;
    std::string out;  // standard output (standard error too, merged)
    std::string err;  // standard error, when not merged
};
// False with *why when this host cannot run it so (the double keeps its
// two outputs apart).
bool run_console(const char* scenario, const Console& console, ConsoleRun* run, std::string* why);

// Ends the scenario at once with code, without pushing buffered standard
// output out (POSIX _exit), so that only what was flushed is seen.
[[noreturn]] void end_unflushed(int code);

// An interruption (Ctrl-C: SIGINT, or the console's CTRL_C_EVENT) that
// arrives in a moment, while the scenario waits for input (the double: at
// its next read of standard input).  With elsewhere, it is taken by
// another thread of the program than the one waiting (POSIX: the signal
// is sent to a thread that does not block it, as the kernel may choose any
// such thread for a Ctrl-C; Windows' console events always run on a thread
// of their own).
void interrupt_soon(bool elsewhere = false);

}  // namespace seam

// The scenario name's dialogue, defined by the suite: run by run_console
// (in the child, or in process).  Returns the exit code.
int seam_scenario(const char* name);
