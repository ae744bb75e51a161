// diskpack: the command line of each command, read with getopt_long: long
// options as --name=value or --name value, options and operands in any
// order, "--" ends the options, and "-" is an operand.
#pragma once

#include <getopt.h>

#include <string>
#include <vector>

// The help option every command takes, for its long option table.
#define DISKPACK_HELP_OPTION {"help", no_argument, nullptr, 'h'}

// What the help option does in every command: the command's help text on
// standard output.  Returns kExitOk, the command's result.
int print_help(const char* help);

// Starts a fresh scan (each command scans its arguments once).  Options are
// reported to the caller, never printed by getopt itself.
void begin_options();

// The usage error for what getopt_long just returned ('?' or ':') while
// scanning argv: the unknown option, or the option that lacks its value.
// Returns kExitUsage.
int option_error(const char* command, int result, char** argv);

// The operands left after the scan (argv[optind] on).
std::vector<std::string> operands(int argc, char** argv);
