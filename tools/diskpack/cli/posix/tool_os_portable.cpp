// diskpack's needs that Linux meets its own way (linux/tool_os_linux.cpp),
// in plain POSIX, for a system without them (the page's): a rename that
// refuses a taken name through a hard link, which the system refuses as
// atomically when the name is taken; and no path of the tool's own to
// find a stub beside.
#include "tool_os.h"

#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/common/reasons.h"
#include "words.h"

bool tool_os_rename(const std::string& from, const std::string& to, bool replace, std::string* reason) {
    bool ok = replace ? rename(from.c_str(), to.c_str()) == 0 : link(from.c_str(), to.c_str()) == 0;
    if (ok && !replace) unlink(from.c_str());
    if (!ok) *reason = say(errno_reason(errno));
    return ok;
}

std::string tool_os_default_stub() { return "diskregen"; }
