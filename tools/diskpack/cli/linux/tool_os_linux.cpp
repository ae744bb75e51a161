// diskpack's needs that Linux meets its own way: a rename that refuses a
// taken name in one call (renameat2), and the tool's own path
// (/proc/self/exe).  posix/tool_os_portable.cpp meets them in plain POSIX.
#include "tool_os.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/common/reasons.h"
#include "words.h"

bool tool_os_rename(const std::string& from, const std::string& to, bool replace, std::string* reason) {
    unsigned flags = replace ? 0 : RENAME_NOREPLACE;
    bool ok = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0;
    if (!ok && !replace && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the flag: a hard link is refused just as
        // atomically when the name is taken.
        ok = link(from.c_str(), to.c_str()) == 0;
        if (ok) unlink(from.c_str());
    }
    if (!ok) *reason = say(errno_reason(errno));
    return ok;
}

std::string tool_os_default_stub() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "diskregen";
    self[n] = '\0';
    std::string dir = self;
    size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? "." : dir.substr(0, slash);
    return dir + "/diskregen";
}
