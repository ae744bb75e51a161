// diskpack: the scan of a command line.
#include "options.h"

#include <cstdio>

#include "diskpack.h"
#include "words.h"

// Wraps one getopt_long scan, whose state lives in getopt's own globals. begin_options must run
// before the loop, option_error reads optind and optopt straight after a '?' or ':', and operands
// takes what lies from optind on once the loop has ended.
int print_help(const char* help) {
    tool_write(stdout, help);
    return kExitOk;
}

void begin_options() {
    optind = 0;  // GNU getopt: 0 starts over, 1 would keep the old state
    opterr = 0;
}

int option_error(const char* command, int result, char** argv) {
    const char* arg = optind > 0 ? argv[optind - 1] : "";
    if (result == ':') return usage_error(command, say(MSG_DP_OPTION_NEEDS_VALUE, {arg}));
    std::string given = arg;
    size_t eq = given.find('=');
    // optopt is 0 for an unknown long name but holds the option's val when one that takes no value
    // got one: --help=x is reported as --help.
    if (optopt != 0 && given.compare(0, 2, "--") == 0 && eq != std::string::npos)
        return usage_error(command, say(MSG_DP_OPTION_TAKES_NO_VALUE, {given.substr(0, eq)}));
    if (optopt != 0 && arg[0] == '-' && arg[1] != '-')
        return usage_error(command, say(MSG_DP_UNKNOWN_SHORT_OPTION, {std::string(1, static_cast<char>(optopt))}));
    return usage_error(command, say(MSG_DP_UNKNOWN_OPTION, {arg}));
}

std::vector<std::string> operands(int argc, char** argv) {
    std::vector<std::string> out;
    for (int i = optind; i < argc; ++i) out.emplace_back(argv[i]);
    return out;
}
