// The reasons every host gives for the causes they share: the same words
// on each, whatever its C library's own are.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/common/reasons.h"

namespace {

TEST(SharedReasons, AreTheSameWordsOnEveryHost) {
    EXPECT_STREQ(errno_reason(EPIPE), "Broken pipe");
    EXPECT_STREQ(errno_reason(ENOSPC), "No space left on device");
    EXPECT_STREQ(errno_reason(ENOENT), "No such file or directory");
    EXPECT_STREQ(errno_reason(EACCES), "Permission denied");
    EXPECT_STREQ(shared_reason(SharedCause::kInUse), "in use by another process");
    // Others are the C library's own.
    EXPECT_EQ(cause_of_errno(EINVAL), SharedCause::kNone);
    EXPECT_STRNE(errno_reason(EINVAL), "");
}

}  // namespace
