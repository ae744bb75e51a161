// The reasons every host gives for the causes they share: the same words
// on each, whatever its C library's own are.
#include <gtest/gtest.h>

#include <cerrno>

#include <cstring>

#include "platform/common/reasons.h"
#include "support/languages.h"

namespace {

TEST(SharedReasons, AreTheSameWordsOnEveryHost) {
    EXPECT_EQ(reason_text(errno_reason(EPIPE)), "Broken pipe");
    EXPECT_EQ(reason_text(errno_reason(ENOSPC)), "No space left on device");
    EXPECT_EQ(reason_text(errno_reason(ENOENT)), "No such file or directory");
    EXPECT_EQ(reason_text(errno_reason(EACCES)), "Permission denied");
    EXPECT_EQ(reason_text(reason_of(shared_reason(SharedCause::kInUse))), "in use by another process");
    // Others are the C library's own, in a Japanese run too.
    EXPECT_EQ(cause_of_errno(EINVAL), SharedCause::kNone);
    EXPECT_EQ(reason_text(errno_reason(EINVAL)), strerror(EINVAL));
    EXPECT_EQ(reason_text(errno_reason(EINVAL), TextForm{kLanguageJapanese, true}), strerror(EINVAL));
    // The shared ones in the user's language.
    EXPECT_EQ(reason_text(errno_reason(ENOSPC), TextForm{kLanguageJapanese, true}),
              "\u30C7\u30D0\u30A4\u30B9\u306B\u7A7A\u304D\u9818\u57DF\u304C\u3042\u308A\u307E\u305B\u3093");
}

}  // namespace
