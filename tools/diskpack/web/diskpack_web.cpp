// diskpack's read side for a web page: each call is a diskpack command (or,
// for what the command line does not print, the same procedures it calls)
// with standard output and standard error kept in memory by the page's host
// (platform/web/host_web.h).
#include "diskpack_web.h"

#include <emscripten/emscripten.h>

#include <cstdio>
#include <string>
#include <vector>

#include "data_file_writer.h"
#include "diskpack.h"
#include "diskette/image_stream.h"
#include "diskregen/run_state.h"
#include "fat_walk.h"
#include "formats.h"
#include "json.h"
#include "payload/data_file.h"
#include "payload/program_file.h"
#include "platform/web/host_web.h"
#include "script_display.h"
#include "tool_os.h"

namespace {

// Runs a command's procedure on the words of its command line, the
// command's name first, as main runs it (run_tool_command), its output
// held until the end.
int run_command(int (*command)(int, char**), std::vector<std::string> words) {
    web_output_clear();
    // The pointers lead into words, this function's own copy, so the command gets writable
    // arguments that last until it returns. The closing null pointer follows the convention of
    // main's argv and is not counted in the number of words passed.
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return run_tool_command(command, static_cast<int>(words.size()), argv.data(), true);
}

std::string hex_of(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Read as unsigned char: where char is signed, a byte from 0x80 up would shift to a negative
    // index. 0x8A gives "8a".
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

std::string hex_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    // Hexadecimal digits need no JSON escaping, so the quotes are simply put round them. Two texts
    // "A" and "B" give ["41", "42"], and no texts give [].
    for (size_t i = 0; i < texts.size(); ++i) out += (i == 0 ? "\"" : ", \"") + hex_of(texts[i]) + "\"";
    return out + "]";
}

// Returns members without the braces round them, for diskpack_web_contents to place in its own
// object. A failed walk is told in the members "fat" and "fat_problem", not as an error of the
// call.
std::string fat_json(const std::vector<uint8_t>& image, const Bpb& set_bpb) {
    // The image's own boot sector describes its volume when it has one;
    // the set's parameter block otherwise.
    Bpb bpb = set_bpb;
    if (image.size() >= kBpbOffsetInBootSector + kBpbSize) {
        Bpb own = bpb_from_bytes(&image[kBpbOffsetInBootSector]);
        // The image's own block is taken only when its sector size agrees with the set's, because
        // the sector count below is worked out from the set's.
        if (own.bytes_per_sector == set_bpb.bytes_per_sector) bpb = own;
    }
    // A sector size of 0 would divide by zero; it gives an empty trust list instead.
    uint32_t sectors = set_bpb.bytes_per_sector == 0 ? 0 : static_cast<uint32_t>(image.size() / set_bpb.bytes_per_sector);
    // The walk wants a trust for each sector. Nothing here tells damaged sectors apart, so all are
    // entered as sound, even in a salvaged image.
    std::vector<SectorTrust> trust(sectors, SectorTrust::kSound);
    FatVolume volume;
    std::string why;
    if (!walk_fat_volume(image, bpb, trust, &volume, &why)) return "\"fat\": null, \"fat_problem\": " + json_string(why);
    std::string j = "\"fat\": {\"type\": \"FAT" + std::to_string(volume.fat_bits) + "\", \"entries\": [";
    for (size_t i = 0; i < volume.entries.size(); ++i) {
        const FatEntry& e = volume.entries[i];
        std::string written = fat_written_text(e);
        // An empty written text means there is none to show, and becomes null rather than an empty
        // string.
        j += std::string(i == 0 ? "" : ",") + "\n    {\"path\": " + json_string(e.path) + ", \"directory\": " +
             (e.directory ? "true" : "false") + ", \"size\": " + std::to_string(e.size) + ", \"written\": " +
             (written.empty() ? std::string("null") : json_string(written)) + "}";
    }
    // The first bracket and brace close "entries" and "fat", so "fat_notes" stands beside "fat",
    // not within it.
    return j + "]}, \"fat_notes\": " + json_string_list(volume.notes);
}

std::string base_name(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void diskpack_web_set_language(const char* language) {
    // Only the first two letters count, so "ja-JP" is Japanese too, while "JA" and null give
    // English. The tests stop at the end of a shorter string.
    const bool japanese = language != nullptr && language[0] == 'j' && language[1] == 'a';
    set_tool_speech(Speech{japanese ? kLanguageJapanese : kLanguageEnglish, true});
}

EMSCRIPTEN_KEEPALIVE uint32_t diskpack_web_largest_set_file() { return kLargestSetFileBytes; }

EMSCRIPTEN_KEEPALIVE const char* diskpack_web_escape(const char* text) {
    // Static, so that the pointer outlives the call; the next call overwrites the text.
    static std::string shown;
    shown = escape_controls(text, true);
    return shown.c_str();
}

EMSCRIPTEN_KEEPALIVE int diskpack_web_header(const char* path) {
    web_output_clear();
    PayloadHeader h{};
    // Bytes where a header would be that no set's file carries are none.
    const bool ok = read_payload_header(path, &h) && h.file_number >= 1 && h.file_number <= h.file_count &&
                    h.file_count <= kMaxDataFiles;
    if (ok)
        tool_print(stdout, "{\"number\": %u, \"count\": %u, \"set_time\": %u}\n", static_cast<unsigned>(h.file_number),
                   static_cast<unsigned>(h.file_count), static_cast<unsigned>(h.set_time));
    return ok ? kExitOk : kExitFailure;
}

EMSCRIPTEN_KEEPALIVE int diskpack_web_set_names(const char* program, int count) {
    web_output_clear();
    std::vector<std::string> paths;
    std::string reason;
    bool ok = true;
    // Without a count there is no rule to fail: ok stays true and the longest set's names are
    // written.
    if (count <= 0)
        paths = longest_data_set_paths(program);
    else
        ok = data_set_paths(program, count, &paths, &reason);
    if (ok) {
        std::vector<std::string> names;
        for (const std::string& p : paths) names.push_back(base_name(p));
        std::string j = json_string_list(names) + "\n";
        tool_write(stdout, j);
    } else {
        tool_write(stderr, reason);
    }
    return ok ? kExitOk : kExitFailure;
}

EMSCRIPTEN_KEEPALIVE int diskpack_web_probe(const char* program) {
    web_output_clear();
    std::string reason;
    bool ok = looks_like_a_set(program, &reason);
    // The program as built passes the probe so that the set reader can say
    // in the program's own words that it carries nothing; for the page it
    // is no set either.
    if (ok && program_carries_nothing(program)) {
        // Here read_set is called for its verdict and its reason; the contents it fills are
        // dropped.
        SetContents none;
        ok = read_set(program, SetDepth::kFormatOnly, &none, &reason);
    }
    if (!ok) tool_write(stderr, reason);
    return ok ? kExitOk : kExitFailure;
}

EMSCRIPTEN_KEEPALIVE int diskpack_web_info(const char* program) {
    // The "--" ends the options, so that a path beginning with a dash is still taken as a path.
    return run_command(command_info, {"info", "--json", "--", program});
}

EMSCRIPTEN_KEEPALIVE int diskpack_web_extract(const char* program, const char* image) {
    return run_command(command_extract, {"extract", "--force", "--", program, image});
}

EMSCRIPTEN_KEEPALIVE int diskpack_web_salvage(const char* program, const char* image) {
    return run_command(command_extract, {"extract", "--salvage", "--json", "--force", "--", program, image});
}

EMSCRIPTEN_KEEPALIVE int diskpack_web_salvage_report(const char* program) {
    return run_command(command_info, {"info", "--salvage", "--", program});
}

EMSCRIPTEN_KEEPALIVE int diskpack_web_is_image(const char* path) {
    web_output_clear();
    uint64_t size = 0;
    std::string why;
    // Room up to the end of the parameter block, not for a whole sector: nothing behind it is
    // looked at.
    uint8_t boot[kBpbOffsetInBootSector + kBpbSize];
    HostFile f = open_input(path, &size, &why);
    // The order matters: boot holds nothing until read_exactly_at has succeeded, and the && chain
    // keeps the parameter block from being judged before that.
    const bool ok = f != 0 && size >= sizeof boot && read_exactly_at(f, 0, boot, sizeof boot) &&
                    !no_parameter_block(bpb_from_bytes(boot + kBpbOffsetInBootSector));
    host_close(f);
    return ok ? kExitOk : kExitFailure;
}

EMSCRIPTEN_KEEPALIVE int diskpack_web_verify(const char* program, const char* image) {
    return run_command(command_verify, {"verify", "--json", "--", program, image});
}

EMSCRIPTEN_KEEPALIVE int diskpack_web_verify_report(const char* program, const char* image) {
    return run_command(command_verify, {"verify", "--", program, image});
}

EMSCRIPTEN_KEEPALIVE int diskpack_web_contents(const char* program, const char* image) {
    web_output_clear();
    std::string reason;
    SetContents set;
    std::vector<uint8_t> bytes;
    // A null program counts like an empty one: no set, and the format comes from the image.
    const bool from_set = program != nullptr && program[0] != '\0';
    // The set is read before the image, and a failure there skips the image, so reason tells of
    // the first thing that went wrong.
    bool ok = (!from_set || read_set(program, SetDepth::kFormatOnly, &set, &reason)) &&
              read_whole_file(image, &bytes, &reason, kLargestImageBytes) == WholeFile::kRead;
    if (ok && !from_set) {
        // The size is tested before the block is indexed. Once set.bpb is filled from the image,
        // the code below serves both cases alike.
        if (bytes.size() < kBpbOffsetInBootSector + kBpbSize) {
            reason = say_at(image, say(MSG_DP_NO_BOOT_SECTOR, {bytes.size()}));
            ok = false;
        } else {
            set.bpb = bpb_from_bytes(&bytes[kBpbOffsetInBootSector]);
        }
    }
    if (ok) {
        ScriptDisplay display;
        std::string j = "{\n  \"format\": " + json_string(format_in_words(set.bpb, tool_speech()));
        // Null says that there was no set to ask; the empty lists further down say that there was
        // one but its script could not be read.
        if (!from_set)
            j += ",\n  \"prolog\": null,\n  \"epilog\": null";
        else if (read_script_display(set.script, &display, &reason))
            j += ",\n  \"prolog\": " + hex_list(display.prolog) + ",\n  \"epilog\": " + hex_list(display.epilog);
        else
            j += ",\n  \"prolog\": [],\n  \"epilog\": [],\n  \"script_problem\": " + json_string(reason);
        j += ",\n  " + fat_json(bytes, set.bpb) + "\n}\n";
        tool_write(stdout, j);
    } else {
        tool_write(stderr, reason);
    }
    return ok ? kExitOk : kExitFailure;
}

EMSCRIPTEN_KEEPALIVE const char* diskpack_web_output() { return web_output().c_str(); }

EMSCRIPTEN_KEEPALIVE const char* diskpack_web_errors() { return web_errors().c_str(); }

EMSCRIPTEN_KEEPALIVE const char* diskpack_web_utf8_of_cp932(const char* hex) {
    static std::string text;
    std::string bytes;
    // Setting bit 0x20 turns a capital into its small letter, so "8A" and "8a" both give 8 and 10,
    // joined below as 0x8A. Nothing checks the characters: hex must hold hexadecimal digits only.
    auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // Takes whole pairs, so a lone last digit is dropped. The first test keeps the second from
    // reading past the terminator.
    for (size_t i = 0; hex[i] != '\0' && hex[i + 1] != '\0'; i += 2)
        bytes += static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1]));
    text = utf8_from_cp932(bytes);
    return text.c_str();
}

}  // extern "C"
