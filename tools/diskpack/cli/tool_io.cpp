// diskpack: messages, text, numbers and the tool's own file input and output.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/cp932.h"
#include "diskpack.h"
#include "outputs.h"
#include "tool_os.h"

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

std::string utf8_from_cp932(const std::string& cp932) {
    // Each CP932 byte becomes at most three UTF-8 bytes (U+FFFD), then the NUL.
    std::vector<char> out(cp932.size() * 3 + 4);
    size_t n = cp932_to_utf8(cp932.data(), cp932.size(), out.data(), out.size());
    return std::string(out.data(), n);
}

std::string terminal_text(const std::string& cp932, bool utf8_terminal) {
    return utf8_terminal ? utf8_from_cp932(cp932) : cp932;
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
    // Units of 1,024 and 1,048,576 bytes, as diskette sizes are counted.
    struct Unit {
        const char* suffix;
        uint64_t bytes;
    };
    const Unit units[] = {{"KiB", 1024}, {"MiB", 1024 * 1024}, {"k", 1024}, {"K", 1024}, {"M", 1024 * 1024}};
    uint64_t unit = 1;
    for (const Unit& u : units) {
        size_t n = strlen(u.suffix);
        if (digits.size() > n && digits.compare(digits.size() - n, n, u.suffix) == 0) {
            digits.resize(digits.size() - n);
            unit = u.bytes;
            break;
        }
    }
    uint64_t v = 0;
    if (!parse_unsigned(digits.c_str(), UINT32_MAX, &v)) return false;
    if (v * unit > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(v * unit);
    return true;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason, size_t spare) {
    bool from_stdin = path == "-";
    if (from_stdin && isatty(0)) {
        *reason = "standard input is a terminal; redirect a file to it";
        return false;
    }
    uint64_t size = 0;
    int fd = from_stdin ? 0 : open_input_file(path, &size, reason);
    if (fd < 0) return false;
    // Read straight into room for the whole file (and for what the caller
    // adds), never through a growing copy; a file that grows meanwhile is
    // still read to its end.
    bytes->clear();
    bytes->reserve(static_cast<size_t>(size) + spare);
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
            if (!from_stdin) close(fd);
            return false;
        }
        if (n == 0) break;
    }
    if (!from_stdin) close(fd);
    return true;
}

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

bool write_files_all_or_nothing(const std::vector<std::string>& paths,
                                const std::vector<std::vector<uint8_t>>& contents,
                                const std::vector<unsigned>& modes, bool replace, std::string* reason) {
    for (const std::string& p : paths)
        if (!output_allowed(p, replace, reason)) return false;
    std::vector<std::string> temps;
    auto discard = [&temps]() {
        for (const std::string& t : temps) remove_file(t);
    };
    for (size_t i = 0; i < paths.size(); ++i) {
        std::string temp;
        std::string why;
        int fd = create_temp_beside(paths[i], &temp, &why);
        if (fd < 0) {
            *reason = paths[i] + ": " + why;
            discard();
            return false;
        }
        temps.push_back(temp);
        bool ok = write_fd(fd, contents[i]);
        if (!ok) {
            why = strerror(errno);
            close(fd);
        } else {
            ok = finish_output_file(fd, modes[i], &why);  // closes fd
        }
        if (!ok) {
            *reason = paths[i] + ": " + why;
            discard();
            return false;
        }
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        // Checked again at the last moment: what appeared meanwhile is
        // replaced only under the same rule, and without replace never
        // (the kernel refuses the rename if anything is there).
        bool ok = output_allowed(paths[i], replace, reason);
        if (ok) {
            std::string why;
            ok = put_in_place(temps[i], paths[i], replace, &why);
            if (!ok) *reason = paths[i] + ": " + why;
        }
        if (!ok) {
            // Renames cannot be taken back; the ones not yet done are dropped.
            for (size_t j = i; j < temps.size(); ++j) remove_file(temps[j]);
            return false;
        }
    }
    return true;
}

bool write_image_file(const std::string& path, std::vector<uint8_t> image, bool replace, std::string* reason) {
    std::vector<std::vector<uint8_t>> contents;
    contents.push_back(std::move(image));
    return write_files_all_or_nothing({path}, contents, {0644}, replace, reason);
}

bool image_to_stdout(const std::string& path) { return path == "-"; }

bool image_output_allowed(const std::string& path, bool force, std::string* reason) {
    if (!image_to_stdout(path)) return output_allowed(path, force, reason);
    if (isatty(1)) {
        *reason = "standard output is a terminal; give a file or redirect it";
        return false;
    }
    return true;
}

bool write_image_output(const std::string& path, std::vector<uint8_t> image, bool force, std::string* reason) {
    if (!image_to_stdout(path)) return write_image_file(path, std::move(image), force, reason);
    fflush(stdout);
    if (write_fd(1, image)) return true;
    *reason = std::string("standard output: ") + strerror(errno);
    return false;
}

std::string program_argument(const std::string& program) {
    return program.find_first_of(kPathSeparators) == std::string::npos ? "./" + program : program;
}
