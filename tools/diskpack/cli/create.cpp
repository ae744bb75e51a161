// diskpack create: a data set from a raw diskette image.
#include <iconv.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "block_encoder.h"
#include "data_file_writer.h"
#include "diskpack.h"
#include "image_writer.h"

namespace {

const char kCreateHelp[] =
    "Usage: diskpack create IMAGE PROGRAM [options]\n"
    "\n"
    "Makes a data set from IMAGE, a raw diskette image with a FAT boot sector.\n"
    "PROGRAM becomes file 1: the stub program with the set's payload appended\n"
    "(it keeps the stub's permission bits).  Further files, when the set needs\n"
    "them, are named after PROGRAM: MKDISK gives MKDISK1.DAT, MKDISK2.DAT, ...;\n"
    "a name of 8 characters must end in a digit d (DISKGEN1 gives DISKGEN2.DAT,\n"
    "...).  Files are written under temporary names and renamed at the end.\n"
    "\n"
    "Options:\n"
    "  --split BYTES            largest data section of one file (suffix k or M);\n"
    "                           without it the whole set is one file; at most 10\n"
    "  --script FILE            keyword lines shown by the program: PROLOG text,\n"
    "                           EPILOG text, PAUSE (wait for Enter); empty lines are\n"
    "                           left out; each line at most 254 bytes in CP932\n"
    "  --script-encoding ENC    utf-8 (default, converted to CP932) or cp932\n"
    "  --stub FILE              program to put before the payload (default: the\n"
    "                           diskregen beside diskpack)\n"
    "  --key N                  scrambling key 0..65535 (default: random)\n"
    "  --time SECONDS           set time stamp, seconds since 1970 (default: now)\n";

// The script file as the message section stores it: every line ends in a
// line feed and a NUL.  False with a reason naming the line.
bool script_section(const std::vector<uint8_t>& file, bool utf8, std::vector<uint8_t>* section,
                    std::string* reason) {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    if (utf8) {
        cd = iconv_open("CP932", "UTF-8");
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            *reason = "this system cannot convert UTF-8 to CP932";
            return false;
        }
    }
    bool ok = true;
    size_t pos = 0;
    unsigned number = 0;
    while (ok && pos < file.size()) {
        size_t end = pos;
        while (end < file.size() && file[end] != '\n') ++end;
        ++number;
        std::string line(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(end));
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.find('\0') != std::string::npos) {
            *reason = "line " + std::to_string(number) + " holds a NUL byte";
            ok = false;
            break;
        }
        std::string stored;
        if (utf8) {
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            std::vector<char> out(line.size() * 2 + 16);
            char* in_p = line.data();
            size_t in_left = line.size();
            char* out_p = out.data();
            size_t out_left = out.size();
            if (iconv(cd, &in_p, &in_left, &out_p, &out_left) == static_cast<size_t>(-1)) {
                *reason = "line " + std::to_string(number) +
                          (errno == EILSEQ ? " holds a character that CP932 does not have, or is not UTF-8"
                                           : " cannot be converted to CP932");
                ok = false;
                break;
            }
            stored.assign(out.data(), static_cast<size_t>(out_p - out.data()));
        } else {
            stored = line;
        }
        stored += '\n';
        if (stored.size() + 1 > 256) {
            *reason = "line " + std::to_string(number) + " is " + std::to_string(stored.size() + 1) +
                      " bytes long with its line feed and NUL; at most 256 are allowed";
            ok = false;
            break;
        }
        section->insert(section->end(), stored.begin(), stored.end());
        section->push_back(0);
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return ok;
}

}  // namespace

int command_create(int argc, char** argv) {
    const char* cmd = "create";
    std::vector<std::string> positional;
    uint32_t split = 0;
    std::string script_path;
    bool script_utf8 = true;
    std::string stub_path;
    bool have_key = false;
    uint16_t key = 0;
    bool have_time = false;
    uint32_t set_time = 0;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (is_help(argv[i])) {
            fputs(kCreateHelp, stdout);
            return kExitOk;
        }
        bool takes_value = a == "--split" || a == "--script" || a == "--script-encoding" || a == "--stub" ||
                           a == "--key" || a == "--time";
        if (takes_value && i + 1 >= argc) return usage_error(cmd, a + " needs a value");
        if (a == "--split") {
            if (!parse_byte_count(argv[++i], &split) || split == 0)
                return usage_error(cmd, std::string("--split wants a byte count above 0 (k and M allowed), not '") +
                                            argv[i] + "'");
        } else if (a == "--script") {
            script_path = argv[++i];
        } else if (a == "--script-encoding") {
            std::string e = argv[++i];
            if (e == "utf-8" || e == "UTF-8" || e == "utf8") {
                script_utf8 = true;
            } else if (e == "cp932" || e == "CP932") {
                script_utf8 = false;
            } else {
                return usage_error(cmd, "--script-encoding is utf-8 or cp932, not '" + e + "'");
            }
        } else if (a == "--stub") {
            stub_path = argv[++i];
        } else if (a == "--key") {
            uint64_t v = 0;
            if (!parse_unsigned(argv[++i], 0xFFFF, &v))
                return usage_error(cmd, std::string("--key wants a number 0..65535, not '") + argv[i] + "'");
            key = static_cast<uint16_t>(v);
            have_key = true;
        } else if (a == "--time") {
            uint64_t v = 0;
            if (!parse_unsigned(argv[++i], 0xFFFFFFFFu, &v))
                return usage_error(cmd, std::string("--time wants seconds since 1970 (32 bits), not '") + argv[i] + "'");
            set_time = static_cast<uint32_t>(v);
            have_time = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage_error(cmd, "unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return usage_error(cmd, "give IMAGE and PROGRAM");
    const std::string& image_path = positional[0];
    const std::string& program = positional[1];
    std::string reason;

    // The name decides the companion names; refuse it before any work.
    std::vector<std::string> paths;
    if (!data_set_paths(program, 1, &paths, &reason)) return fail(cmd, program + ": " + reason);

    // The image becomes its image stream in the memory it was read into,
    // and is let go once coded: at no time are there more than the image
    // and its coded stream, or the stream and the files made of it.
    std::vector<uint8_t> image_stream;
    struct stat image_st;
    const size_t image_size = stat(image_path.c_str(), &image_st) == 0 ? static_cast<size_t>(image_st.st_size) : 0;
    if (!read_whole_file(image_path, &image_stream, &reason, image_stream_spare(image_size)))
        return fail(cmd, image_path + ": " + reason);
    if (image_stream.size() < 512) return fail(cmd, image_path + ": " + std::to_string(image_stream.size()) +
                                                        " bytes, too small to hold a boot sector");
    if (!image_stream_in_place(&image_stream, &reason)) return fail(cmd, image_path + ": " + reason);

    std::vector<uint8_t> message;
    if (!script_path.empty()) {
        std::vector<uint8_t> text;
        if (!read_whole_file(script_path, &text, &reason)) return fail(cmd, script_path + ": " + reason);
        if (!script_section(text, script_utf8, &message, &reason)) return fail(cmd, script_path + ": " + reason);
    }

    if (stub_path.empty()) stub_path = default_stub_path();
    std::vector<uint8_t> stub;
    if (!read_whole_file(stub_path, &stub, &reason)) return fail(cmd, "stub " + stub_path + ": " + reason);
    unsigned stub_mode = file_mode(stub_path) & 0777;

    if (!have_key) {
        std::random_device random;
        key = static_cast<uint16_t>(random());
    }
    if (!have_time) set_time = static_cast<uint32_t>(time(nullptr));

    std::vector<uint8_t> stream = encode_data_stream(image_stream, key);
    std::vector<uint8_t>().swap(image_stream);
    DataSetFiles set;
    if (!build_data_set(program, stub, message, stream, split, set_time, &set, &reason))
        return fail(cmd, program + ": " + reason);

    std::vector<unsigned> modes(set.paths.size(), 0644);
    modes[0] = stub_mode != 0 ? stub_mode : 0644;
    std::vector<uint8_t>().swap(stream);
    if (!write_files_all_or_nothing(set.paths, set.contents, modes, &reason)) return fail(cmd, reason);

    std::string list;
    for (const std::string& p : set.paths) list += (list.empty() ? "" : ", ") + p;
    fprintf(stderr, "diskpack: create: wrote %zu file%s: %s\n", set.paths.size(), set.paths.size() == 1 ? "" : "s",
            list.c_str());
    return kExitOk;
}
