// The built program with a set appended: the reading notice, the PROLOG
// lines and the two questions, then the further decode buffers logged under
// /debug after two Yes answers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "console/catalogue.h"
#include "data_file_writer.h"
#include "support/set_fixture.h"
#include "support/shell.h"

namespace {

// Packs a synthetic image and a message section into one executable, runs it through the shell
// with two Yes answers, and checks the console text and the trace log. The expected texts come
// from the message catalogue, filled in here as well, so the test follows a change of wording. The
// console pieces must appear in order, though other output may stand between them.
TEST(DecoderProcess, ShowsThePrologAndFillsTheFurtherBuffers) {
    std::string dir = make_temp_dir();
    ASSERT_FALSE(dir.empty());

    // Image kind 1, then enough bytes to need every decode buffer.
    std::vector<uint8_t> image(300000);
    image[0] = 1;
    // The value changes every 700 bytes, giving long runs that differ from their neighbours: 0 up
    // to byte 699, 37 from byte 700, 74 from byte 1400.
    for (size_t i = 1; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i / 700) * 37);
    // The length is passed because zero bytes divide the entries, and a plain C string would end
    // at the first.
    std::string message("PROLOG Hello from the script\n\0PROLOG .\n\0EPILOG bye\n\0", 51);
    std::vector<uint8_t> section(message.begin(), message.end());

    DataSetFiles files;
    std::string reason;
    ASSERT_TRUE(write_data_set(dir + "/MKDISK.EXE", read_bytes(DISKREGEN_BIN), section,
                               encode_data_stream(image, 0x7E31), 0, 1700000000u, &files, &reason))
        << reason;
    ASSERT_EQ(files.paths.size(), 1u);
    ASSERT_TRUE(make_executable(files.paths[0]));

    // Clearing the drive settings and fixing the locale keeps the caller's environment from
    // changing the output.
    std::string cmd = "cd '" + dir + "' && printf 'Y\\nY\\n' | env -u DISKREGEN_DRIVE_A -u DISKREGEN_DRIVE_B -u DISKREGEN_SOURCE_DRIVE LC_ALL=C ./MKDISK.EXE a: /debug > out.txt 2>&1";
    run_shell(cmd);
    std::string out = read_text(dir + "/out.txt");
    std::string log = read_text(dir + "/MKDISK.LOG");

    auto rs = std::make_unique<RunState>();
    fill_message_catalogue(*rs);
    char notice[kMessageBufferSize];
    compose_message(notice, sizeof notice, msg(*rs, MSG_COPY_NOTICE), msg(*rs, MSG_WORD_DISKETTE));
    const std::string expected[] = {
        "Allocated data buf size : 63488 \n",
        msg(*rs, MSG_READING_DATA),
        std::string(73, ' ') + "\r",
        "Hello from the script\n.\n",
        msg(*rs, MSG_CONTINUE),
        notice,
        "Additional data buf size : ",
        "63488 63488 63488 63488 \n",
    };
    // The search resumes behind each piece found. A missing piece leaves the position alone, so
    // the later ones are still looked for.
    size_t at = 0;
    for (const std::string& piece : expected) {
        size_t found = out.find(piece, at);
        EXPECT_NE(found, std::string::npos) << "missing in order: " << piece << "\n" << out;
        if (found != std::string::npos) at = found + piece.size();
    }
    EXPECT_EQ(out.find("bye"), std::string::npos);
    // The log ends its lines with a carriage return and a line feed, the console with a line feed
    // only.
    EXPECT_NE(log.find("Allocated data buf size : 63488 \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Additional data buf size : 63488 63488 63488 63488 \r\n"), std::string::npos) << log;
    EXPECT_TRUE(remove_temp_dir(dir));
}

}  // namespace
