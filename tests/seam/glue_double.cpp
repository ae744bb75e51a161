// The seam suite's arrangements on the test double: its own environment,
// in-memory diskettes, scripted input and captured output in process.
#include "double/host_double.h"
#include "platform/common/exit_unwind.h"
#include "seam/seam_glue.h"

namespace seam {

void reset() { dbl::reset(); }

void set_env(const char* name, const char* value) { dbl::set_env(name, value); }

const char* no_image_files() { return "the double's diskettes are in memory: no image file, path or lock behind them"; }

const char* fixed_sector_size() {
    return "the double's diskettes have 512-byte sectors whatever their boot sector says";
}

// The directory goes unused and the empty result means there is no path to give, not that loading
// failed.
std::string insert_diskette(int drive, const std::string&, const std::vector<uint8_t>& image) {
    dbl::load_drive(drive, image);
    return "";
}

const char* swap_diskette(int drive, const std::vector<uint8_t>& image) {
    dbl::load_drive(drive, image);
    return nullptr;
}

const char* remove_diskette(int drive) {
    dbl::eject_drive(drive);
    return nullptr;
}

std::vector<uint8_t> medium(int drive) { return dbl::drive_image(drive); }

bool run_console(const char* scenario, const Console& console, ConsoleRun* run, std::string* why) {
    // Refused before anything is reset or run, so the caller's run stays as it was and only why is
    // filled.
    if (console.merge_errors) {
        *why = "the double captures standard output and standard error apart: their order is not kept";
        return false;
    }
    dbl::reset();
    dbl::set_input(console.input);
    if (console.output_fails) dbl::fail_output("No space left on device");
    // The scenario runs in this same process, so an exit has to arrive as a HostExit: after
    // end_unflushed(3), the catch records 3 as the exit code.
    try {
        run->exit_code = seam_scenario(scenario);
    } catch (const HostExit& e) {
        run->exit_code = e.code;
    }
    // Collected after the catch, so a scenario that exits early still hands over its output.
    run->out = dbl::output();
    run->err = dbl::errors();
    return true;
}

void end_unflushed(int code) { throw HostExit{code}; }

void interrupt_soon(bool) {
    // The callback keeps its own armed flag: of three reads, the first raises the interrupt and,
    // once that returns, the other two pass untouched.
    dbl::on_read([armed = true](int, const std::string&) mutable {
        if (armed) dbl::interrupt(kSignalInterrupt);
        armed = false;
    });
}

}  // namespace seam
