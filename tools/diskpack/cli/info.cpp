// diskpack info and extract: a set checked as the program checks it, then
// described, or unpacked into a raw diskette image.
#include <cstdio>
#include <ctime>

#include "console/console.h"
#include "diskpack.h"
#include "platform/platform.h"

namespace {

std::string utc_text(uint32_t seconds) {
    time_t t = static_cast<time_t>(seconds);
    struct tm tm_utc;
    char text[64];
    if (gmtime_r(&t, &tm_utc) == nullptr || strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm_utc) == 0)
        return "?";
    return text;
}

// A line of the script as the terminal shows it.
std::string terminal_text(const std::string& cp932, bool utf8) {
    if (!utf8) return cp932;
    std::vector<char> out(cp932.size() * 3 + 4);
    size_t n = cp932_to_utf8(cp932.data(), cp932.size(), out.data(), out.size());
    return std::string(out.data(), n);
}

}  // namespace

int command_info(int argc, char** argv) {
    const char* cmd = "info";
    std::vector<std::string> positional;
    int done = positional_arguments(cmd, argc, argv,
                                    "Usage: diskpack info PROGRAM\n"
                                    "\n"
                                    "Checks the set whose file 1 is PROGRAM the way diskregen does (both\n"
                                    "CRC values and the header of every file, every block's CRC, every\n"
                                    "sector address of the decoded image) and describes it: its files, set\n"
                                    "time, key, block count, diskette format, compression and script lines.\n"
                                    "Exit code 1, with the reason, when anything is damaged or missing.\n",
                                    &positional);
    if (done >= 0) return done;
    if (positional.size() != 1) return usage_error(cmd, "give PROGRAM");

    SetContents set;
    std::string reason;
    if (!read_set(positional[0], SetDepth::kWhole, &set, &reason)) return fail(cmd, reason);

    bool utf8 = host_console_is_utf8() != 0;
    printf("set:          %s\n", positional[0].c_str());
    printf("files:        %zu\n", set.files.size());
    for (size_t i = 0; i < set.files.size(); ++i) {
        const SetFile& f = set.files[i];
        printf("  %2zu  %-40s %9u bytes  (data %u, script %u)\n", i + 1, f.path.c_str(), f.size, f.data_size,
               f.message_size);
    }
    printf("set time:     %u (%s)\n", set.set_time, utc_text(set.set_time).c_str());
    printf("key:          0x%04X\n", set.key);
    printf("blocks:       %u\n", set.block_count);
    printf("diskette:     %s\n", format_in_words(set.bpb, utf8).c_str());
    double ratio = set.stream_bytes != 0 ? static_cast<double>(set.image.size()) / static_cast<double>(set.stream_bytes) : 0.0;
    printf("compression:  %zu image bytes stored in %llu bytes (%.2f : 1)\n", set.image.size(),
           static_cast<unsigned long long>(set.stream_bytes), ratio);
    printf("script:       %zu bytes\n", set.script.size());
    size_t pos = 0;
    while (pos < set.script.size()) {
        size_t end = pos;
        while (end < set.script.size() && set.script[end] != 0) ++end;
        std::string line(set.script.begin() + static_cast<long>(pos), set.script.begin() + static_cast<long>(end));
        if (line.empty() || line.back() != '\n') line += '\n';
        std::string shown = "  " + terminal_text(line, utf8);
        fwrite(shown.data(), 1, shown.size(), stdout);
        pos = end + 1;
    }
    return kExitOk;
}

int command_extract(int argc, char** argv) {
    const char* cmd = "extract";
    std::vector<std::string> positional;
    int done = positional_arguments(cmd, argc, argv,
                                    "Usage: diskpack extract PROGRAM IMAGE\n"
                                    "\n"
                                    "Decodes the set whose file 1 is PROGRAM into IMAGE, a raw diskette\n"
                                    "image, with every check of diskregen and no diskette or prompt.\n"
                                    "IMAGE is written only when the whole set is sound.\n",
                                    &positional);
    if (done >= 0) return done;
    if (positional.size() != 2) return usage_error(cmd, "give PROGRAM and IMAGE");

    SetContents set;
    std::string reason;
    if (!read_set(positional[0], SetDepth::kWhole, &set, &reason)) return fail(cmd, reason);
    const size_t image_size = set.image.size();
    std::vector<std::vector<uint8_t>> contents;
    contents.push_back(std::move(set.image));  // written as it is, not copied
    if (!write_files_all_or_nothing({positional[1]}, contents, {0644}, &reason)) return fail(cmd, reason);
    fprintf(stderr, "diskpack: extract: wrote %s (%zu bytes, %s)\n", positional[1].c_str(), image_size,
            format_in_words(set.bpb, host_console_is_utf8() != 0).c_str());
    return kExitOk;
}
