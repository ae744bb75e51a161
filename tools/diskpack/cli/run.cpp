// diskpack run: the program's own run for a set whose file 1 cannot be
// started on this host (a DOS executable, say): PROGRAM takes the place of
// argument 0, so the run reads that set, with the same console, prompts,
// trace log and exit codes.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diskpack.h"
#include "diskregen/run_state.h"
#include "driver/driver.h"
#include "options.h"
#include "platform/common/console_line.h"
#include "platform/platform.h"

namespace {

const char kRunHelp[] =
    "Usage: diskpack run [--yes] PROGRAM TARGET [options]\n"
    "\n"
    "Regenerates the diskette of the set whose file 1 is PROGRAM exactly as\n"
    "if PROGRAM itself had been started with TARGET and the options: the\n"
    "same console, prompts, trace log and exit codes (see diskregen(1)).\n"
    "PROGRAM need not be a program of this host; a set made on DOS works.\n"
    "\n"
    "Before the program starts, the whole set is checked as info checks it\n"
    "(every file present, both CRC values of each, every block), so that a\n"
    "damaged set never touches the target; a file that is no set is refused.\n"
    "\n"
    "Options (before PROGRAM; what follows PROGRAM is the program's own,\n"
    "but for --yes and --no-check):\n"
    "  -y, --yes    answer Y to every question and Enter to every prompt and\n"
    "               PAUSE, for a run with no one at the terminal; each answer\n"
    "               is shown after its prompt\n"
    "  --no-check   start the program without checking the set first (it\n"
    "               still checks each file as it reads it)\n"
    "  -h, --help   show this help\n";

}  // namespace

int command_run(int argc, char** argv) {
    bool yes = false;
    bool check = true;
    enum { kNoCheck = 256 };
    const option longopts[] = {{"yes", no_argument, nullptr, 'y'}, {"no-check", no_argument, nullptr, kNoCheck},
                               DISKPACK_HELP_OPTION, {nullptr, 0, nullptr, 0}};
    begin_options();
    // "+": the scan stops at PROGRAM, so the program's own options pass on.
    for (int c; (c = getopt_long(argc, argv, "+:yh", longopts, nullptr)) != -1;) {
        if (c == 'h') return print_help(kRunHelp);
        if (c == kNoCheck) {
            check = false;
            continue;
        }
        if (c != 'y') return option_error("run", c, argv);
        yes = true;
    }
    if (optind >= argc) return usage_error("run", say(MSG_DP_GIVE_PROGRAM_AND_TARGET));
    // Whatever follows PROGRAM is the program's own command line, checked by
    // the program itself (no target gives its usage lines).
    std::string program = program_argument(argv[optind]);
    std::vector<char*> args;
    args.push_back(program.data());
    for (int i = optind + 1; i < argc; ++i) {
        // The program has no option of this name (it would refuse it as an
        // invalid parameter), so --yes after PROGRAM is taken as diskpack's.
        if (strcmp(argv[i], "--yes") == 0) {
            yes = true;
            continue;
        }
        if (strcmp(argv[i], "--no-check") == 0) {
            check = false;
            continue;
        }
        args.push_back(argv[i]);
    }
    args.push_back(nullptr);
    // What is no set is refused as info refuses it, even unchecked; a
    // damaged set is found before the program has touched the target.
    std::string reason;
    if (!looks_like_a_set(argv[optind], &reason)) return fail("run", reason);
    if (check) {
        SetContents set;
        if (!read_set(argv[optind], SetDepth::kWhole, &set, &reason)) return fail("run", reason);
    }
    // Everything the check printed is out before the program's own output.
    fflush(stdout);
    // Every answer "y": a Y at a question, and at a prompt or a PAUSE a line
    // that the program takes as Enter.
    if (yes) console_answer_all("y\n");
    static RunState rs{};
    run_diskregen(rs, static_cast<int>(args.size() - 1), args.data());
}
