// diskpack: messages, numbers and the tool's own file input and output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diskpack.h"

int fail(const char* command, const std::string& text) {
    fflush(stdout);
    fprintf(stderr, "diskpack: %s: %s\n", command, text.c_str());
    return kExitFailure;
}

int usage_error(const char* command, const std::string& text) {
    fflush(stdout);
    fprintf(stderr, "diskpack: %s: %s\nTry 'diskpack %s --help'.\n", command, text.c_str(), command);
    return kExitUsage;
}

bool is_help(const char* arg) { return strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0; }

int positional_arguments(const char* command, int argc, char** argv, const char* help,
                         std::vector<std::string>* positional) {
    for (int i = 0; i < argc; ++i) {
        if (is_help(argv[i])) {
            fputs(help, stdout);
            return kExitOk;
        }
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            return usage_error(command, std::string("unknown option '") + argv[i] + "'");
        positional->emplace_back(argv[i]);
    }
    return -1;
}

bool parse_unsigned(const char* text, uint64_t max, uint64_t* value) {
    if (text == nullptr || *text == '\0' || *text == '-' || *text == '+') return false;
    int base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
        if (*text == '\0') return false;
    }
    errno = 0;
    char* end = nullptr;
    unsigned long long v = strtoull(text, &end, base);
    if (errno != 0 || end == text || *end != '\0' || v > max) return false;
    *value = v;
    return true;
}

bool parse_byte_count(const char* text, uint32_t* value) {
    std::string digits = text != nullptr ? text : "";
    uint64_t unit = 1;
    if (!digits.empty()) {
        char last = digits.back();
        if (last == 'k' || last == 'K') unit = 1024;
        if (last == 'M') unit = 1024 * 1024;
        if (unit != 1) digits.pop_back();
    }
    uint64_t v = 0;
    if (!parse_unsigned(digits.c_str(), UINT32_MAX, &v)) return false;
    if (v * unit > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(v * unit);
    return true;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason, size_t spare) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *reason = strerror(errno);
        return false;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *reason = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Read straight into room for the whole file (and for what the caller
    // adds), never through a growing copy; a file that grows meanwhile is
    // still read to its end.
    bytes->clear();
    bytes->reserve(static_cast<size_t>(st.st_size) + spare);
    for (;;) {
        const size_t have = bytes->size();
        uint8_t probe[4096];  // past the room: only to learn whether the file goes on
        const bool in_room = bytes->capacity() > have;
        if (in_room) bytes->resize(bytes->capacity());
        uint8_t* into = in_room ? bytes->data() + have : probe;
        ssize_t n = read(fd, into, in_room ? bytes->size() - have : sizeof probe);
        if (in_room) bytes->resize(have + (n > 0 ? static_cast<size_t>(n) : 0));
        else if (n > 0) bytes->insert(bytes->end(), probe, probe + n);
        if (n < 0) {
            if (errno == EINTR) continue;
            *reason = strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
    }
    close(fd);
    return true;
}

unsigned file_mode(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

namespace {

bool write_fd(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool write_files_all_or_nothing(const std::vector<std::string>& paths,
                                const std::vector<std::vector<uint8_t>>& contents,
                                const std::vector<unsigned>& modes, std::string* reason) {
    std::vector<std::string> temps;
    auto discard = [&temps]() {
        for (const std::string& t : temps) unlink(t.c_str());
    };
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string tmpl = paths[i] + ".tmp-XXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd < 0) {
            *reason = paths[i] + ": " + strerror(errno);
            discard();
            return false;
        }
        temps.emplace_back(name.data());
        bool ok = write_fd(fd, contents[i]) && fchmod(fd, modes[i]) == 0 && fsync(fd) == 0;
        int saved = errno;
        if (close(fd) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        if (!ok) {
            *reason = paths[i] + ": " + strerror(saved);
            discard();
            return false;
        }
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        if (rename(temps[i].c_str(), paths[i].c_str()) != 0) {
            // Renames cannot be taken back; the ones not yet done are dropped.
            *reason = paths[i] + ": " + strerror(errno);
            for (size_t j = i; j < temps.size(); ++j) unlink(temps[j].c_str());
            return false;
        }
    }
    return true;
}

std::string program_argument(const std::string& program) {
    return program.find('/') == std::string::npos ? "./" + program : program;
}

std::string default_stub_path() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "diskregen";
    self[n] = '\0';
    std::string dir = self;
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    return dir + "/diskregen";
}
