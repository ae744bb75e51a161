// The run driver: the sequence of one run from the first output to the exit.
#pragma once

#include "diskregen/run_state.h"

// The first line of every run, before the title; the same in both
// languages.
extern const char kBanner[];

// Runs diskregen with its command line on the zero-filled rs, in the
// language that the environment chooses.  --help and --version anywhere on
// the command line are answered alone, with exit code 0.  Never returns:
// every run ends in terminate_run.
[[noreturn]] void run_diskregen(RunState& rs, int argc, char** argv);

// Sets debug_enabled when one of arguments 1.. equals "/debug" exactly.
void scan_debug_option(RunState& rs, int argc, char** argv);

// Fills the program fields (program_path, program_dir, program_name,
// program_file_name, source_drive, version_text) and the drive codes from
// argument 0.  Prints nothing.
void fill_program_fields(RunState& rs, const char* argv0);

// fill_program_fields, then opens the trace log under /debug and prints the
// banner and the title.
void start_up(RunState& rs, const char* argv0);

// Reads arguments 1.. into target_arg, target_drive and the option flags;
// an invalid argument shows MSG_INVALID_PARAMETER and the usage lines.
void parse_options(RunState& rs, int argc, char** argv);

// Allocates work_buffer and sets up the data side; stops the run on failure.
void set_up_run(RunState& rs);

// Accepts only A: and B: (after upper-casing target_arg in place).
void check_target(RunState& rs);

// Prints the usage lines and ends the run with exit code 1.
[[noreturn]] void show_usage(RunState& rs);

// Releases the data side's memory after a complete run.
void release_run(RunState& rs);
