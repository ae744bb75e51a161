// Shell commands run from the tests: the programs as a user starts them,
// and the FAT tools that make and check diskette images.
#pragma once

#include <string>

// Runs cmd through /bin/sh.  Its exit code; -1 when it did not exit
// normally (killed by a signal).
int run_shell(const std::string& cmd);

// Runs cmd through the shell inside dir with input on its standard input,
// keeping its standard output and error in dir/.stdout and dir/.stderr (the
// input waits in dir/.input).  The names are hidden so that a listing of
// dir sees only what the command made.  Its exit code, as run_shell.
int run_shell_in(const std::string& dir, const std::string& cmd, const std::string& input = "");

// What the last run_shell_in in dir wrote to its standard output, and to
// its standard error ("" before any).
std::string shell_stdout(const std::string& dir);
std::string shell_stderr(const std::string& dir);
