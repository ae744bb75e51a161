// A program run as a user at its console would run it: its output read as
// it comes, each answer typed only once the program has asked, and signals
// sent at a chosen moment.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

// What the user does once more output has come: the output so far (the
// whole of it) and the program's process id.  Returns the text to type
// ("" to wait for more output); the user may also signal pid.
using DialogueTurn = std::function<std::string(const std::string& output, pid_t pid)>;

struct DialogueResult {
    int exit_code;       // the exit code; 128 + n when killed by signal n; -1 on a timeout
    std::string output;  // everything written to standard output
};

// An answer that begins with this closes the reading end of the program's
// standard output first, as `| head` does once it has read enough; the
// rest is typed, and nothing more is read: the dialogue waits for the end.
extern const char kCloseOutput[];

// Runs cmd through /bin/sh inside dir (the shell execs it, so pid is the
// program's own), standard input and output through pipes, standard error
// into dir/.stderr (shell_stderr).  turn is called after every piece of
// output.  A program that neither writes nor ends for timeout_seconds is
// killed.
DialogueResult run_dialogue(const std::string& dir, const std::string& cmd, const DialogueTurn& turn,
                            int timeout_seconds = 30);
