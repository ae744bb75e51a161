// diskpack run: the program's own run for a set whose file 1 cannot be
// started on this host (a DOS executable, say): PROGRAM takes the place of
// argument 0, so the run reads that set, with the same console, prompts,
// trace log and exit codes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diskpack.h"
#include "driver/driver.h"

int command_run(int argc, char** argv) {
    if (argc >= 1 && is_help(argv[0])) {
        fputs("Usage: diskpack run PROGRAM TARGET [options]\n"
              "\n"
              "Regenerates the diskette of the set whose file 1 is PROGRAM exactly as\n"
              "if PROGRAM itself had been started with TARGET and the options: the\n"
              "same console, prompts, trace log and exit codes (see diskregen(1)).\n"
              "PROGRAM need not be a program of this host; a set made on DOS works.\n",
              stdout);
        return kExitOk;
    }
    if (argc < 1) return usage_error("run", "give PROGRAM and TARGET");
    // Whatever follows PROGRAM is the program's own command line, checked by
    // the program itself (no target gives its usage lines).
    std::string program = program_argument(argv[0]);
    std::vector<char*> args(argv, argv + argc);
    args[0] = program.data();
    args.push_back(nullptr);
    static RunState rs{};
    run_diskregen(rs, argc, args.data());
}
