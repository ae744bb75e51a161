// diskpack: the command line and its dispatch to the commands.
#include <cstdio>
#include <cstring>
#include <string>

#include "diskpack.h"
#include "options.h"
#include "platform/platform.h"
#include "console/language.h"
#include "tool_os.h"
#include "words.h"

namespace {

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
    // The messages speak the user's language, as the program's console does.
    set_tool_speech(Speech{language_from_environment(), tool_os_text_utf8()});
    const std::string help = say(MSG_DP_HELP);
    if (argc < 2) {
        tool_write(stderr, help);
        return kExitUsage;
    }
    const char* command = argv[1];
    if (strcmp(command, "-h") == 0 || strcmp(command, "--help") == 0 || strcmp(command, "--version") == 0) {
        if (strcmp(command, "--version") == 0)
            tool_write(stdout, "diskpack " DISKREGEN_VERSION "\n");
        else
            print_help(help.c_str());
        std::string reason;
        bool reader_gone = false;
        if (close_standard_output(&reason, &reader_gone)) return kExitOk;
        if (reader_gone) return kExitReaderGone;
        tool_print(stderr, "diskpack: %s\n", escape_name(reason, tool_speech().utf8).c_str());
        return kExitFailure;
    }
    // Each command scans its own arguments, its name standing as argument 0.
    int sub_argc = argc - 1;
    char** sub_argv = argv + 1;
    if (!known_command(command)) {
        tool_print(stderr, "diskpack: %s\n%s\n", escape_name(say(MSG_DP_UNKNOWN_COMMAND, {command}), tool_speech().utf8).c_str(),
                   say(MSG_DP_TRY_HELP).c_str());
        return kExitUsage;
    }
    // The program's own run keeps the console as it sets it.
    return run_tool_command(command_procedure(command), sub_argc, sub_argv, strcmp(command, "run") != 0);
}
