// diskpack: the command line and its dispatch to the commands.
#include <cstdio>
#include <cstring>
#include <string>

#include "diskpack.h"
#include "options.h"
#include "platform/platform.h"
#include "tool_os.h"

namespace {

const char kHelp[] =
    "Usage: diskpack COMMAND [ARGUMENTS]\n"
    "\n"
    "Makes, inspects and unpacks the data sets that diskregen regenerates\n"
    "diskettes from, and makes blank target images.\n"
    "\n"
    "Commands:\n"
    "  create IMAGE PROGRAM [options]   make a set from a raw diskette image\n"
    "  info [--json] PROGRAM            check a set and describe it\n"
    "  extract PROGRAM IMAGE            unpack a set into a raw diskette image\n"
    "  blank (PROGRAM | --format FORMAT) IMAGE\n"
    "                                   write a formatted, empty target image\n"
    "  run [--yes] PROGRAM TARGET [options]\n"
    "                                   regenerate the set's diskette, as if\n"
    "                                   PROGRAM itself had been started\n"
    "  verify [--json] PROGRAM TARGET   check a diskette or an image against\n"
    "                                   the set, without writing to it\n"
    "\n"
    "create, extract and blank replace an existing file only with --force.\n"
    "'diskpack COMMAND --help' describes one command.\n"
    "Exit codes: 0 success, 1 failure, 2 usage error.\n";

bool known_command(const char* c) {
    for (const char* name : {"create", "info", "extract", "blank", "run", "verify"})
        if (strcmp(c, name) == 0) return true;
    return false;
}

// The procedure of a known command.
int (*command_procedure(const char* command))(int, char**) {
    if (strcmp(command, "create") == 0) return command_create;
    if (strcmp(command, "info") == 0) return command_info;
    if (strcmp(command, "extract") == 0) return command_extract;
    if (strcmp(command, "blank") == 0) return command_blank;
    if (strcmp(command, "verify") == 0) return command_verify;
    return command_run;
}

}  // namespace

int main(int argc, char** argv) {
    host_guard_standard_descriptors();
    host_arguments(&argc, &argv);
    if (argc < 2) {
        tool_write(stderr, kHelp);
        return kExitUsage;
    }
    const char* command = argv[1];
    if (strcmp(command, "-h") == 0 || strcmp(command, "--help") == 0 || strcmp(command, "--version") == 0) {
        if (strcmp(command, "--version") == 0)
            tool_write(stdout, "diskpack " DISKREGEN_VERSION "\n");
        else
            print_help(kHelp);
        std::string reason;
        bool reader_gone = false;
        if (close_standard_output(&reason, &reader_gone)) return kExitOk;
        if (reader_gone) return kExitReaderGone;
        tool_print(stderr, "diskpack: %s\n", reason.c_str());
        return kExitFailure;
    }
    // Each command scans its own arguments, its name standing as argument 0.
    int sub_argc = argc - 1;
    char** sub_argv = argv + 1;
    if (!known_command(command)) {
        tool_print(stderr, "diskpack: unknown command '%s'\nTry 'diskpack --help'.\n",
                   escape_name(command, text_output_utf8()).c_str());
        return kExitUsage;
    }
    // The program's own run keeps the console as it sets it.
    return run_tool_command(command_procedure(command), sub_argc, sub_argv, strcmp(command, "run") != 0);
}
