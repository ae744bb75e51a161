// The program with a data set made by the writer: appended to a copy of the
// program and beside it, as a user would receive it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "data_file_writer.h"

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

struct PayloadProgram : ::testing::Test {
    std::string dir;
    DataSetFiles set;
    size_t message_size = 0;
    void SetUp() override {
        char tmpl[] = "/tmp/diskregen-payload-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::ifstream bin(DISKREGEN_BIN, std::ios::binary);
        std::vector<uint8_t> stub((std::istreambuf_iterator<char>(bin)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(stub.empty());
        // An image stream that barely compresses, so that its data stream
        // needs all three shares.
        std::vector<uint8_t> image(60000);
        uint32_t x = 7;
        for (auto& b : image) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
        image[0] = 1;
        std::vector<uint8_t> stream = encode_data_stream(image, 0x2345);
        std::string message = std::string("PROLOG\n") + '\0';
        message_size = message.size();
        std::string reason;
        ASSERT_TRUE(build_data_set(dir + "/MKDISK", stub, std::vector<uint8_t>(message.begin(), message.end()),
                                   stream, static_cast<uint32_t>(stream.size() / 3 + 1), 0x5F000000, &set,
                                   &reason))
            << reason;
        ASSERT_EQ(set.paths.size(), 3u);
        for (size_t i = 0; i < set.paths.size(); ++i) write_file(set.paths[i], set.contents[i]);
        ASSERT_EQ(chmod((dir + "/MKDISK").c_str(), 0755), 0);
    }
    void TearDown() override { ASSERT_EQ(system(("rm -rf " + dir).c_str()), 0); }
    int run(const std::string& args) {
        std::string cmd = "cd " + dir + " && env -u DISKREGEN_SOURCE_DRIVE LC_ALL=C.UTF-8 ./MKDISK " + args +
                          " </dev/null >stdout 2>stderr";
        int status = system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string out() { return read_file(dir + "/stdout"); }
    std::string log() { return read_file(dir + "/MKDISK.LOG"); }
};

TEST_F(PayloadProgram, ChecksFileOneAndListsTheSet) {
    run("a: /debug");
    std::string text = log();
    const std::string opened = "File " + dir + "/MKDISK(1 of 3) opened\r\n";
    size_t at = text.find(opened);
    ASSERT_NE(at, std::string::npos) << text;
    // The layout line follows: data section, message section, time stamp.
    const auto& f1 = set.contents[0];
    uint32_t size = static_cast<uint32_t>(f1.size());
    uint32_t data_size = f1[size - 8] | f1[size - 7] << 8 | f1[size - 6] << 16 | uint32_t{f1[size - 5]} << 24;
    uint32_t data_end = size - 12, data_start = data_end - data_size, msg_size = static_cast<uint32_t>(message_size),
             msg_start = data_start - msg_size;
    std::ostringstream layout;
    layout << "data:" << data_size << "(" << data_start << "-" << data_end << "), msg:" << msg_size << "(" << msg_start << "-"
           << data_start << "), time:" << 0x5F000000u << "\r\n";
    EXPECT_EQ(text.compare(at + opened.size(), layout.str().size(), layout.str()), 0) << text;
    EXPECT_NE(text.find("input files are MKDISK.EXE MKDISK1.DAT MKDISK2.DAT\r\n"), std::string::npos) << text;
}

TEST_F(PayloadProgram, DamagedSetsStopWithTheirMessage) {
    struct Case {
        const char* what;
        void (*damage)(PayloadProgram&);
        std::string message;
    } cases[] = {
        {"the last data byte of the appended payload changed",
         [](PayloadProgram& t) {
             auto bytes = t.set.contents[0];
             bytes[bytes.size() - 13] ^= 0x01;
             write_file(t.dir + "/MKDISK", bytes);
         },
         "MKDISK: ＣＲＣエラーがおきました\n"},
        {"a companion file missing",
         [](PayloadProgram& t) { unlink((t.dir + "/MKDISK2.DAT").c_str()); },
         "MKDISK: このプログラムは同じディレクトリーに MKDISK1.DAT MKDISK2.DATが必要です\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        c.damage(*this);
        EXPECT_EQ(run("a:"), 1);
        std::string o = out();
        ASSERT_GE(o.size(), c.message.size());
        EXPECT_EQ(o.substr(o.size() - c.message.size()), c.message);
    }
}

}  // namespace
