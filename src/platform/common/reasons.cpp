// The one table of the reasons that every host shares.
#include "platform/common/reasons.h"

#include <cerrno>
#include <cstring>

namespace {

const struct {
    SharedCause cause;
    int error;  // the errno value of the cause
    const char* text;
} kReasons[] = {
    {SharedCause::kBrokenPipe, EPIPE, "Broken pipe"},
    {SharedCause::kNoSpace, ENOSPC, "No space left on device"},
    {SharedCause::kInUse, 0, "in use by another process"},  // a lock refused: no errno of its own
    {SharedCause::kNotFound, ENOENT, "No such file or directory"},
    {SharedCause::kAccessDenied, EACCES, "Permission denied"},
};

}  // namespace

const char* shared_reason(SharedCause cause) {
    for (const auto& r : kReasons)
        if (r.cause == cause) return r.text;
    return "";
}

SharedCause cause_of_errno(int error) {
    for (const auto& r : kReasons)
        if (r.error != 0 && r.error == error) return r.cause;
    return SharedCause::kNone;
}

const char* errno_reason(int error) {
    const SharedCause cause = cause_of_errno(error);
    return cause != SharedCause::kNone ? shared_reason(cause) : strerror(error);
}
