// The seam suite's arrangements on the real hosts: diskettes are image
// files named by DISKREGEN_DRIVE_A and _B, and a dialogue runs in a child
// process, the test program started again with its standard input and
// output redirected.  The environment, the child and the interruption are
// the system's own: POSIX below, then Windows.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#include "platform/platform.h"
#include "seam/seam_glue.h"
#include "support/set_fixture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {

// A child that has not ended by then is taken as hung, and killed.
constexpr std::chrono::seconds kChildLimit{60};

fs::path seam_path(const std::string& text) {
    return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

bool write_whole(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string g_drive_path[2];

const char* drive_variable(int drive) { return drive == 0 ? "DISKREGEN_DRIVE_A" : "DISKREGEN_DRIVE_B"; }

void unset_env(const char* name);

// The files of one child's run, in a directory of their own.
struct RunFiles {
    fs::path dir;
    fs::path in() const { return dir / "in"; }
    fs::path out() const { return dir / "out"; }
    fs::path err() const { return dir / "err"; }
};

// Starts the child on files and waits for its end: false with *why when it
// could not start or was killed as hung.
bool start_and_wait(const char* scenario, const seam::Console& console, const RunFiles& files, int* exit_code,
                    std::string* why);

}  // namespace

namespace seam {

void reset() {
    for (uint8_t drive = 0; drive < 2; ++drive) host_disk_flush(drive);  // whatever it says: the drive is given up
    unset_env("DISKREGEN_DRIVE_A");
    unset_env("DISKREGEN_DRIVE_B");
    host_disk_changed(0);  // the drives are counted again
    host_close_all();
    g_drive_path[0].clear();
    g_drive_path[1].clear();
}

const char* no_image_files() { return nullptr; }

const char* fixed_sector_size() { return nullptr; }

std::string insert_diskette(int drive, const std::string& dir, const std::vector<uint8_t>& image) {
    std::string path = dir + (drive == 0 ? "/diskette-A.img" : "/diskette-B.img");
    if (!write_whole(seam_path(path), image)) return "";
    set_env(drive_variable(drive), path.c_str());
    g_drive_path[drive] = path;
    return path;
}

const char* swap_diskette(int drive, const std::vector<uint8_t>& image) {
    static std::string why;
    const fs::path path = seam_path(g_drive_path[drive]);
    fs::path fresh = path;
    fresh += ".new";
    if (!write_whole(fresh, image)) return "cannot write the new image file";
    std::error_code ec;
    fs::rename(fresh, path, ec);  // POSIX rename, Windows MoveFileEx replacing the file
    if (!ec) return nullptr;
    fs::remove(fresh);
    why = "the system refuses to rename a file over the image file the drive holds open (" + ec.message() + ")";
    return why.c_str();
}

const char* remove_diskette(int drive) {
    static std::string why;
    std::error_code ec;
    fs::remove(seam_path(g_drive_path[drive]), ec);
    if (!ec) return nullptr;
    why = "the system refuses to remove the image file the drive holds open (" + ec.message() + ")";
    return why.c_str();
}

std::vector<uint8_t> medium(int drive) {
    const std::string bytes = read_whole(seam_path(g_drive_path[drive]));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

bool run_console(const char* scenario, const Console& console, ConsoleRun* run, std::string* why) {
    RunFiles files{make_temp_dir()};
    if (files.dir.empty()) {
        *why = "cannot make a temporary directory";
        return false;
    }
    const std::vector<uint8_t> input(console.input.begin(), console.input.end());
    if (!console.input_stays_open && !write_whole(files.in(), input)) {
        *why = "cannot write the child's input";
        remove_temp_dir(files.dir.string());
        return false;
    }
    const bool ended = start_and_wait(scenario, console, files, &run->exit_code, why);
    run->out = read_whole(files.out());
    run->err = console.merge_errors ? "" : read_whole(files.err());
    remove_temp_dir(files.dir.string());
    return ended;
}

}  // namespace seam

#ifndef _WIN32

namespace {

void unset_env(const char* name) { unsetenv(name); }

bool start_and_wait(const char* scenario, const seam::Console& console, const RunFiles& files, int* exit_code,
                    std::string* why) {
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) {
        *why = "cannot find the test program's own file";
        return false;
    }
    self[len] = '\0';

    int in_fd = -1;
    int keep_fd = -1;  // the pipe's writer, held until the child ends
    if (console.input_stays_open) {
        int p[2];
        if (pipe2(p, O_CLOEXEC) == 0) {
            in_fd = p[0];
            keep_fd = p[1];
            // Less than a pipe holds: written whole before the child starts.
            if (write(keep_fd, console.input.data(), console.input.size()) !=
                static_cast<ssize_t>(console.input.size())) {
                close(in_fd);
                in_fd = -1;
            }
        }
    } else {
        in_fd = open(files.in().c_str(), O_RDONLY | O_CLOEXEC);
    }
    const int out_fd = console.output_fails ? open("/dev/full", O_WRONLY | O_CLOEXEC)
                                            : open(files.out().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd = console.merge_errors ? out_fd
                                            : open(files.err().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_fd, STDERR_FILENO);
    // The interruptions as a user's shell leaves them, whatever the test
    // runner had (a background job starts with SIGINT ignored).
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::string scenario_arg = scenario;
    char option[] = "--seam-scenario";
    char* argv[] = {self, option, scenario_arg.data(), nullptr};
    pid_t pid = -1;
    const int spawned = in_fd >= 0 && out_fd >= 0 && err_fd >= 0
                            ? posix_spawn(&pid, self, &actions, &attributes, argv, environ)
                            : -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    for (int fd : {in_fd, out_fd, console.merge_errors ? -1 : err_fd})
        if (fd >= 0) close(fd);
    if (spawned != 0) {
        if (keep_fd >= 0) close(keep_fd);
        *why = "cannot start the child";
        return false;
    }

    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kChildLimit;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ended == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        *why = "the child did not end within the limit and was killed";
    }
    if (keep_fd >= 0) close(keep_fd);
    *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return ended != 0;
}

}  // namespace

namespace seam {

void set_env(const char* name, const char* value) { setenv(name, value, 1); }

void end_unflushed(int code) { _exit(code); }

void interrupt_soon(bool elsewhere) {
    std::thread([elsewhere] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Taken here: the handler runs on this thread, not on the one that
        // waits for input.
        if (elsewhere) {
            pthread_kill(pthread_self(), SIGINT);
            return;
        }
        // Blocked here, the signal goes to the thread that waits for input,
        // as a Ctrl-C typed at the terminal does.
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGINT);
        pthread_sigmask(SIG_BLOCK, &block, nullptr);
        kill(getpid(), SIGINT);
    }).detach();
}

}  // namespace seam

#else  // _WIN32

namespace {

std::wstring wide(const char* utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(n > 0 ? static_cast<size_t>(n) : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), n);
    text.resize(text.size() - 1);
    return text;
}

// Setting a variable empty removes it.
void unset_env(const char* name) { _wputenv_s(wide(name).c_str(), L""); }

HANDLE open_for_child(const fs::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherited,
                       disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool start_and_wait(const char* scenario, const seam::Console& console, const RunFiles& files, int* exit_code,
                    std::string* why) {
    wchar_t self[32768];
    const DWORD len = GetModuleFileNameW(nullptr, self, 32768);
    if (len == 0 || len >= 32768) {
        *why = "cannot find the test program's own file";
        return false;
    }
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE keep = nullptr;  // the input pipe's writer, held until the child ends
    if (console.input_stays_open) {
        if (!CreatePipe(&in, &keep, &inherited, 0)) in = INVALID_HANDLE_VALUE;
        if (keep != nullptr) {
            SetHandleInformation(keep, HANDLE_FLAG_INHERIT, 0);
            DWORD put = 0;
            WriteFile(keep, console.input.data(), static_cast<DWORD>(console.input.size()), &put, nullptr);
        }
    } else {
        in = open_for_child(files.in(), GENERIC_READ, OPEN_EXISTING);
    }
    HANDLE out = INVALID_HANDLE_VALUE;
    if (console.output_fails) {
        // A pipe whose reader has gone.
        HANDLE reader = nullptr;
        if (CreatePipe(&reader, &out, &inherited, 0))
            CloseHandle(reader);
        else
            out = INVALID_HANDLE_VALUE;
    } else {
        out = open_for_child(files.out(), GENERIC_WRITE, CREATE_ALWAYS);
    }
    HANDLE err = console.merge_errors ? out : open_for_child(files.err(), GENERIC_WRITE, CREATE_ALWAYS);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring command = L"\"" + std::wstring(self) + L"\" --seam-scenario " + wide(scenario);
    PROCESS_INFORMATION child{};
    // A console of its own without a window, as a program started from a
    // console has one: its Ctrl-C goes to the child alone.
    const bool started = in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &child);
    for (HANDLE h : {in, out, console.merge_errors ? INVALID_HANDLE_VALUE : err})
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    if (!started) {
        if (keep != nullptr) CloseHandle(keep);
        *why = "cannot start the child";
        return false;
    }
    CloseHandle(child.hThread);
    const DWORD limit_ms = static_cast<DWORD>(std::chrono::milliseconds(kChildLimit).count());
    const bool ended = WaitForSingleObject(child.hProcess, limit_ms) == WAIT_OBJECT_0;
    if (!ended) {
        TerminateProcess(child.hProcess, 255);
        WaitForSingleObject(child.hProcess, INFINITE);
        *why = "the child did not end within the limit and was killed";
    }
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hProcess);
    if (keep != nullptr) CloseHandle(keep);
    *exit_code = static_cast<int>(code);
    return ended;
}

}  // namespace

namespace seam {

void set_env(const char* name, const char* value) { _wputenv_s(wide(name).c_str(), wide(value).c_str()); }

// The C library's _exit still pushes its streams out; the process ended
// from outside them does not.
void end_unflushed(int code) {
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    for (;;) {
    }
}

void interrupt_soon(bool) {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    }).detach();
}

}  // namespace seam

#endif
