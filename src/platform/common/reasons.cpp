// The one table of the reasons that every host shares.
#include "platform/common/reasons.h"

#include <cerrno>
#include <cstring>

namespace {

const struct {
    SharedCause cause;
    int error;  // the errno value of the cause
    MessageId entry;
} kReasons[] = {
    {SharedCause::kBrokenPipe, EPIPE, MSG_REASON_BROKEN_PIPE},
    {SharedCause::kNoSpace, ENOSPC, MSG_REASON_NO_SPACE},
    {SharedCause::kInUse, 0, MSG_REASON_IN_USE},  // a lock refused: no errno of its own
    {SharedCause::kNotFound, ENOENT, MSG_REASON_NOT_FOUND},
    {SharedCause::kAccessDenied, EACCES, MSG_REASON_ACCESS_DENIED},
};

}  // namespace

MessageId shared_reason(SharedCause cause) {
    for (const auto& r : kReasons)
        if (r.cause == cause) return r.entry;
    return MSG_COUNT;
}

SharedCause cause_of_errno(int error) {
    for (const auto& r : kReasons)
        if (r.error != 0 && r.error == error) return r.cause;
    return SharedCause::kNone;
}

Reason errno_reason(int error) {
    Reason r;
    const SharedCause cause = cause_of_errno(error);
    if (cause != SharedCause::kNone)
        reason_make(&r, shared_reason(cause));
    else
        reason_make(&r, MSG_SYSTEM_REASON, {strerror(error)});
    return r;
}
