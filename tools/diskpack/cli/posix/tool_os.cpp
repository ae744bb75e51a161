// diskpack's own needs of a POSIX system.
#include "tool_os.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/common/reasons.h"
#include "platform/files/file_identity.h"
#include "platform/platform.h"
#include "words.h"

// Meets the tool's needs with POSIX calls and turns errno into a worded reason where the caller
// asks for one. A new file goes through tool_os_create_temp, tool_os_write and
// tool_os_finish_file, with ToolFile carrying the descriptor between them; finishing closes it, so
// tool_os_close is for a file that was not finished. Standard output has its own pair of write and
// close, which also tell a reader that has gone from other failures.
const char kToolPathSeparators[] = "/";

namespace {

// Writes all n bytes to fd; false with errno set.
bool write_all(int fd, const uint8_t* bytes, size_t n) {
    size_t done = 0;
    while (done < n) {
        const ssize_t put = write(fd, bytes + done, n - done);
        // A signal came before any byte was taken, so the same write is tried again.
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return false;
        // A write may take fewer bytes than asked: if 4 of 10 went out, the next round starts at
        // offset 4 with 6 left.
        done += static_cast<size_t>(put);
    }
    return true;
}

// A write to standard output failed with error (0 when the C library set
// none).
bool output_failed(int error, std::string* reason, bool* reader_gone) {
    *reader_gone = error == EPIPE;
    *reason = say(error != 0 ? errno_reason(error) : reason_of(MSG_REASON_WRITE_ERROR));
    return false;
}

}  // namespace

// size is set only for a regular file and reason only for kMissing or kUnknown. kLink can come
// back only when links are not followed; a followed link whose target is gone is kMissing.
EntryKind tool_os_entry_at(const std::string& path, bool follow_links, uint64_t* size, std::string* reason) {
    struct stat st;
    if ((follow_links ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
        // errno is kept first, since wording the reason may change it before the comparison below.
        const int error = errno;
        *reason = say(errno_reason(error));
        // Other errors, such as a folder that may not be searched, leave open whether something is
        // there, so they must not pass for a free name.
        return error == ENOENT ? EntryKind::kMissing : EntryKind::kUnknown;
    }
    if (S_ISREG(st.st_mode)) {
        if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
        return EntryKind::kRegular;
    }
    if (S_ISDIR(st.st_mode)) return EntryKind::kDirectory;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return EntryKind::kDevice;
    if (S_ISFIFO(st.st_mode)) return EntryKind::kFifo;
    if (S_ISSOCK(st.st_mode)) return EntryKind::kSocket;
    if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
    return EntryKind::kOther;
}

std::vector<std::string> tool_os_folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list, with no reason. Otherwise the names come
    // in the directory's own order, "." and ".." among them.
    if (d == nullptr) return names;
    for (dirent* e = readdir(d); e != nullptr; e = readdir(d)) names.emplace_back(e->d_name);
    closedir(d);
    return names;
}

bool tool_os_same_file(const std::string& a, const std::string& b) {
    DriveIdentity ia{};
    DriveIdentity ib{};
    // File numbers repeat from one volume to the next, so both parts must match.
    return file_identity_at(a.c_str(), &ia) && file_identity_at(b.c_str(), &ib) && ia.volume == ib.volume &&
           ia.file == ib.file;
}

ToolFileMode tool_os_mode_of(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return ToolFileMode{};
    // Only the permission bits are kept: a regular file's 0100644 becomes 0644.
    return ToolFileMode{static_cast<unsigned>(st.st_mode) & 0777};
}

bool tool_os_create_temp(const std::string& path, ToolFile* file, std::string* temp, std::string* reason) {
    // The temporary file lies in path's own folder, so that a rename to path stays within one file
    // system.
    std::string tmpl = path + ".tmp-XXXXXX";
    // mkstemp writes the chosen letters over the X's, so it needs a writable, terminated copy.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        *reason = say(errno_reason(errno));
        return false;
    }
    *temp = name.data();
    file->handle = fd;
    return true;
}

bool tool_os_write(ToolFile file, const uint8_t* bytes, size_t n, std::string* reason) {
    if (write_all(static_cast<int>(file.handle), bytes, n)) return true;
    *reason = say(errno_reason(errno));
    return false;
}

bool tool_os_finish_file(ToolFile file, ToolFileMode mode, std::string* reason) {
    const int fd = static_cast<int>(file.handle);
    // mkstemp creates the file with mode 0600, so the wanted mode is set here. fsync brings out
    // write errors before the file can be given its final name.
    bool ok = fchmod(fd, mode.bits) == 0 && fsync(fd) == 0;
    int saved = errno;
    // The descriptor is closed even after a failure, and the first error is the one reported.
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) *reason = say(errno_reason(saved));
    return ok;
}

void tool_os_close(ToolFile file) {
    if (file.handle >= 0) close(static_cast<int>(file.handle));
}

bool tool_os_remove(const std::string& path, std::string* reason) {
    // A file already gone counts as removed.
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    if (reason != nullptr) *reason = say(errno_reason(errno));
    return false;
}

bool tool_os_is_terminal(ToolStream stream) {
    return isatty(stream == ToolStream::kInput ? 0 : stream == ToolStream::kOutput ? 1 : 2) != 0;
}

bool tool_os_write_output(const uint8_t* bytes, size_t n, std::string* reason, bool* reader_gone) {
    *reader_gone = false;
    // This goes past the C library's buffer: text still held in stdout comes out after these bytes
    // unless it is flushed first.
    if (write_all(STDOUT_FILENO, bytes, n)) return true;
    return output_failed(errno, reason, reader_gone);
}

bool tool_os_close_output(std::string* reason, bool* reader_gone) {
    // A write that failed earlier leaves the stream's error flag; the flush
    // reports what is still unwritten, and a close what the file system
    // kept back (a remote one tells only then).  Each close of the file
    // reports it, so a copy of the descriptor is closed and the stream stays
    // usable for the message that follows.
    *reader_gone = false;
    // If only the error flag of an earlier write is set, errno stays 0 and the general write error
    // is reported instead of an unrelated old errno.
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout) != 0) return output_failed(errno, reason, reader_gone);
    const int copy = dup(STDOUT_FILENO);
    if (copy >= 0 && close(copy) != 0) return output_failed(errno, reason, reader_gone);
    return true;
}

bool tool_os_utc_time(int64_t seconds, struct tm* out) {
    time_t t = static_cast<time_t>(seconds);
    return gmtime_r(&t, out) != nullptr;
}

bool tool_os_text_utf8() { return host_console_is_utf8(); }
