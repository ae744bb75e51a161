// Shell commands run from the tests.
#include "support/shell.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "support/set_fixture.h"

int run_shell(const std::string& cmd) {
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_shell_in(const std::string& dir, const std::string& cmd, const std::string& input) {
    // The temporary stream is destroyed at the end of this statement, so the input is flushed and
    // closed before the shell opens it.
    std::ofstream(dir + "/.input", std::ios::binary) << input;
    // The parentheses put a compound cmd wholly under the redirections, which open their files
    // after the cd. dir must hold no single quote.
    return run_shell("cd '" + dir + "' && (" + cmd + ") <.input >.stdout 2>.stderr");
}

std::string shell_stdout(const std::string& dir) { return read_text(dir + "/.stdout"); }

std::string shell_stderr(const std::string& dir) { return read_text(dir + "/.stderr"); }
