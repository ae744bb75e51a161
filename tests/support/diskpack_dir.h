// A fixture for the process tests of diskpack: a temporary directory in
// which shell commands run, with diskpack (DISKPACK_BIN, defined for the
// process tests) in the C locale and told to speak English
// (DISKREGEN_LANG=en; the C locale alone is Japanese, as for the program),
// so that its messages are the English ones whatever the machine's locale.
#pragma once

#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "support/set_fixture.h"
#include "support/shell.h"

// The lines of a command's output, and whether part occurs in it.
inline long line_count(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }
inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct DiskpackDirTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
        setenv("MTOOLS_SKIP_CHECK", "1", 1);
    }
    void TearDown() override { ASSERT_TRUE(remove_temp_dir(dir)); }

    // Runs a shell command in dir with input on standard input; keeps its
    // output in out() and err().  Returns the exit code.
    int sh(const std::string& cmd, const std::string& input = "") { return run_shell_in(dir, cmd, input); }
    int diskpack(const std::string& args, const std::string& input = "") {
        return sh("LC_ALL=C DISKREGEN_LANG=en " DISKPACK_BIN " " + args, input);
    }
    // Runs diskpack with args (a --json command) and checks what it printed
    // against the JSON Schema that ships with the manual, schema ("info" or
    // "salvage"); the document stays in out().  Returns diskpack's exit code.
    int diskpack_json(const std::string& args, const char* schema) {
        const int code = diskpack(args + " > .json");
        const std::string document = read_text(dir + "/.json");
        EXPECT_EQ(sh(std::string("/usr/bin/python3 " DISKREGEN_SOURCE_DIR "/tests/json_schema.py " DISKREGEN_SOURCE_DIR
                                 "/docs/man/diskpack-") +
                     schema + ".schema.json .json"),
                  0)
            << args << ": " << err() << document;
        sh("cat .json");
        return code;
    }
    std::string out() { return shell_stdout(dir); }
    std::string err() { return shell_stderr(dir); }
    bool exists(const std::string& name) { return access((dir + "/" + name).c_str(), F_OK) == 0; }
    // The names in dir, but those beginning with a dot.
    std::set<std::string> listing() {
        std::set<std::string> names;
        DIR* d = opendir(dir.c_str());
        for (dirent* e = readdir(d); e != nullptr; e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
        return names;
    }
};
