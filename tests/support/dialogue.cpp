// Console dialogues with a program in a child process.
#include "support/dialogue.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

const char kCloseOutput[] = "\x1b[close output]";

DialogueResult run_dialogue(const std::string& dir, const std::string& cmd, const DialogueTurn& turn,
                            int timeout_seconds) {
    DialogueResult result{-1, ""};
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0) return result;
    if (pipe(from_child) != 0) {
        close(to_child[0]);
        close(to_child[1]);
        return result;
    }
    const std::string script = "exec " + cmd;
    const std::string err_path = dir + "/.stderr";
    pid_t pid = fork();
    if (pid == 0) {
        dup2(to_child[0], 0);
        dup2(from_child[1], 1);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) dup2(err, 2);
        close(to_child[1]);
        close(from_child[0]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        // The test runner may ignore these; the program must see them as a user's shell gives them.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGHUP, SIG_DFL);
        execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    if (pid < 0) {
        close(to_child[1]);
        close(from_child[0]);
        return result;
    }
    // A program that ends while an answer is on its way must not end the test.
    signal(SIGPIPE, SIG_IGN);
    bool timed_out = false;
    for (;;) {
        struct pollfd p{from_child[0], POLLIN, 0};
        int ready = poll(&p, 1, timeout_seconds * 1000);
        if (ready == 0) {
            timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        if (ready < 0) continue;
        char chunk[4096];
        ssize_t got = read(from_child[0], chunk, sizeof chunk);
        if (got <= 0) break;
        result.output.append(chunk, static_cast<size_t>(got));
        std::string answer = turn(result.output, pid);
        const bool closing = answer.starts_with(kCloseOutput);
        if (closing) {
            close(from_child[0]);
            from_child[0] = -1;
            answer.erase(0, strlen(kCloseOutput));
        }
        if (!answer.empty() && write(to_child[1], answer.data(), answer.size()) < 0) {
            // The program has gone; its output and status tell the rest.
        }
        if (closing) break;
    }
    close(to_child[1]);
    const bool output_closed = from_child[0] < 0;
    if (!output_closed) close(from_child[0]);
    int status = 0;
    bool reaped = false;
    if (output_closed) {
        // Nothing more to read: the program must end by itself.
        for (int tenths = 0; !reaped; ++tenths) {
            reaped = waitpid(pid, &status, WNOHANG) == pid;
            if (reaped) break;
            if (tenths == timeout_seconds * 10) {
                timed_out = true;
                kill(pid, SIGKILL);
                break;
            }
            usleep(100000);
        }
    }
    if (!reaped) waitpid(pid, &status, 0);
    if (timed_out) {
        result.exit_code = -1;
    } else if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.exit_code = 128 + WTERMSIG(status);
    }
    return result;
}
