// The write lock that an image-file target holds for a run and that a tool
// takes before replacing such a file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/files/file_lock.h"
#include "platform/platform.h"
#include "support/languages.h"
#include "support/set_fixture.h"

namespace {

// Takes the write lock on a real file in a temporary directory, by descriptor with
// lock_for_writing and by path with host_lock_file, and checks that each keeps the other out. The
// lock belongs to the open file and not to the process, so two opens within one process are enough
// to stage a conflict. Handles still open at the end are closed before the directory is removed.
struct FileLockTest : ::testing::Test {
    std::string dir;
    std::string image;
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        image = dir + "/target.img";
        int fd = open(image.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    void TearDown() override {
        host_close_all();
        ASSERT_TRUE(remove_temp_dir(dir));
    }
};

TEST_F(FileLockTest, SecondOpenOfALockedFileIsRefusedUntilTheFirstCloses) {
    int holder = open(image.c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(lock_for_writing(holder), 0);
    EXPECT_EQ(lock_for_writing(holder), 0);  // held already through this open file

    bool busy = false;
    Reason reason;
    EXPECT_EQ(host_lock_file(image.c_str(), &busy, &reason), 0);
    EXPECT_TRUE(busy);
    EXPECT_EQ(reason_text(reason), "in use by another process");

    close(holder);
    HostFile f = host_lock_file(image.c_str(), &busy, &reason);
    EXPECT_NE(f, 0);
    EXPECT_FALSE(busy);
    int other = open(image.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    EXPECT_EQ(lock_for_writing(other), 1);
    host_close(f);
    EXPECT_EQ(lock_for_writing(other), 0);
    close(other);
}

TEST_F(FileLockTest, WhatCannotBeLockedSaysWhy) {
    struct Row {
        std::string path;
        const char* reason;
    };
    ASSERT_EQ(symlink(image.c_str(), (dir + "/link").c_str()), 0);
    for (const Row& row : {Row{dir + "/missing.img", "No such file or directory"}, Row{dir, "Is a directory"},
                           Row{dir + "/link", "Too many levels of symbolic links"}}) {
        bool busy = true;
        Reason reason;
        EXPECT_EQ(host_lock_file(row.path.c_str(), &busy, &reason), 0) << row.path;
        EXPECT_FALSE(busy) << row.path;
        EXPECT_EQ(reason_text(reason), row.reason) << row.path;
    }
}

}  // namespace
