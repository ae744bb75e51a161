// diskpack create: a data set from a raw diskette image.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "block_encoder.h"
#include "data_file_writer.h"
#include "diskpack.h"
#include "formats.h"
#include "image_kind.h"
#include "image_writer.h"
#include "options.h"
#include "outputs.h"
#include "platform/platform.h"
#include "script_file.h"

namespace {

// Builds a whole data set in memory from an image, an optional script and a stub, and touches the
// destination only in the last step. The names and the time are checked first. The image is then
// decoded in place, coded with the key and divided into files by build_data_set. Warnings gather
// in one list on the way and are printed once the last check before writing has passed, so a run
// refused earlier shows only its error. Large buffers are released as soon as the next form of the
// data exists.
const char kCreateHelp[] =
    "Usage: diskpack create [options] IMAGE PROGRAM\n"
    "\n"
    "Makes a data set from IMAGE, a raw diskette image with a FAT boot sector\n"
    "(- reads it from standard input).\n"
    "PROGRAM becomes file 1: the stub program with the set's payload appended\n"
    "(it keeps the stub's permission bits).  Further files, when the set needs\n"
    "them, are named after PROGRAM: MKDISK gives MKDISK1.DAT, MKDISK2.DAT, ...;\n"
    "a name of 8 characters must end in a digit d (DISKGEN1 gives DISKGEN2.DAT,\n"
    "...); a Japanese character counts two, as in CP932 on a diskette.\n"
    "Files are written under temporary names and renamed at the end.\n"
    "Existing files of the set's names are replaced, and companion files left\n"
    "from an earlier set removed, only with --force.\n"
    "\n"
    "Options:\n"
    "  --split BYTES            largest data section of one file (K, KiB, M,\n"
    "                           MiB: 1024-based); without it the whole set is\n"
    "                           one file; at most 10 files, and never a block\n"
    "                           across three of them\n"
    "  --script FILE            keyword lines shown by the program (- reads\n"
    "                           standard input): PROLOG text, EPILOG text,\n"
    "                           PAUSE (wait for Enter); empty lines are left\n"
    "                           out; each line at most 254 bytes in CP932; a\n"
    "                           line the program reads otherwise than it looks\n"
    "                           gets a warning\n"
    "  --script-encoding ENC    utf-8 (default, converted to CP932) or cp932\n"
    "  --stub FILE              program to put before the payload (default: the\n"
    "                           diskregen beside diskpack)\n"
    "  --key N                  scrambling key 0..65535 (default: random)\n"
    "  --time SECONDS           set time stamp, seconds since 1970 (default:\n"
    "                           SOURCE_DATE_EPOCH when set, else now)\n"
    "  -f, --force              replace existing files of the set (regular\n"
    "                           files only) and remove old companion files\n"
    "  -h, --help               show this help\n";

// The set's time stamp when --time is not given: SOURCE_DATE_EPOCH when set
// (reproducible builds), else now.  False with a reason for a value that is
// not a count of seconds that fits.
bool default_set_time(uint32_t* set_time, std::string* reason) {
    const char* epoch = getenv("SOURCE_DATE_EPOCH");
    // A variable that is set but empty counts as not set.
    if (epoch == nullptr || *epoch == '\0') {
        *set_time = static_cast<uint32_t>(time(nullptr));
        return true;
    }
    uint64_t v = 0;
    // The limit is the largest value set_time can hold, so the cast below loses nothing.
    if (!parse_unsigned(epoch, 0xFFFFFFFFu, &v)) {
        *reason = say(MSG_DP_EPOCH_VALUE, {epoch});
        return false;
    }
    *set_time = static_cast<uint32_t>(v);
    return true;
}

// text after the input it is about: path as given, or the words for
// standard input when path is "-".
std::string say_input_at(const std::string& path, const std::string& text) {
    // "-" is no file name a reader would recognize, so the message names standard input instead.
    return path == "-" ? say(MSG_BECAUSE, {said(say(MSG_DP_STANDARD_INPUT)), said(text)}) : say_at(path, text);
}

// The raw image in *bytes made its decoded image stream in place, or a
// reason that says what the file is when it is no FAT diskette image.  path
// is the image's path as given ("-": standard input).
bool image_stream_of(const std::string& path, std::vector<uint8_t>* bytes, std::vector<std::string>* warnings,
                     std::string* reason) {
    // raw is a reference to the caller's buffer, not a copy: once image_stream_in_place succeeds
    // it no longer shows the raw image.
    const std::vector<uint8_t>& raw = *bytes;
    // Asked before the size check, so that a recognized file of another kind is named even when it
    // is shorter than a boot sector.
    std::string kind = foreign_image_kind(raw);
    if (!kind.empty()) {
        *reason = say_input_at(path, say(MSG_DP_FAT_ONLY, {said(kind)}));
        return false;
    }
    // The boot sector's 512 bytes must be there before its parameter block is read below.
    if (raw.size() < 512) {
        *reason = say_input_at(path, say(MSG_DP_NO_BOOT_SECTOR, {raw.size()}));
        return false;
    }
    // The parameter block and the signature are both taken now, because the conversion below
    // overwrites the bytes they are read from.
    Bpb bpb = bpb_from_bytes(raw.data() + kBpbOffsetInBootSector);
    bool signature = has_boot_signature(raw);
    std::string why;
    if (!image_stream_in_place(bytes, &why)) {
        kind = missing_fat_kind(*bytes);  // left untouched on failure
        *reason = say_input_at(path, kind.empty() ? why : say(MSG_DP_FAT_ONLY, {said(kind)}));
        return false;
    }
    // A layout without a drive geometry is packed all the same; it costs a warning, not the set.
    // The same holds for a missing boot signature below.
    if (!drive_geometry(bpb, &why))
        warnings->push_back(
            say_input_at(path, say(MSG_DP_PACKED_ANYWAY, {said(say(MSG_DP_NO_DRIVE_GEOMETRY, {said(why)}))})));
    if (!signature) warnings->push_back(say_input_at(path, say(MSG_DP_NO_SIGNATURE)));
    return true;
}

}  // namespace

// The order of the steps matters: options and operands, then names and overwriting, then the
// inputs, then coding, and the writing last. Everything before write_files_all_or_nothing can
// return without having changed a file of the set.
int command_create(int argc, char** argv) {
    const char* cmd = "create";
    uint32_t split = 0;
    std::string script_path;
    bool script_utf8 = true;
    std::string stub_path;
    bool have_key = false;
    uint16_t key = 0;
    bool have_time = false;
    uint32_t set_time = 0;
    bool force = false;
    // Starting at 256 keeps these values clear of every character getopt_long can return, such as
    // 'f', 'h', ':' and '?'.
    enum { kSplit = 256, kScript, kEncoding, kStub, kKey, kTime };
    const option longopts[] = {{"split", required_argument, nullptr, kSplit},
                               {"script", required_argument, nullptr, kScript},
                               {"script-encoding", required_argument, nullptr, kEncoding},
                               {"stub", required_argument, nullptr, kStub},
                               {"key", required_argument, nullptr, kKey},
                               {"time", required_argument, nullptr, kTime},
                               {"force", no_argument, nullptr, 'f'},
                               DISKPACK_HELP_OPTION,
                               {nullptr, 0, nullptr, 0}};
    begin_options();
    for (int c; (c = getopt_long(argc, argv, ":fh", longopts, nullptr)) != -1;) {
        // optarg is null for an option without a value, and a std::string must not be made from a
        // null pointer.
        std::string value = optarg != nullptr ? optarg : "";
        switch (c) {
            case 'h':
                return print_help(kCreateHelp);
            case 'f':
                force = true;
                break;
            case kSplit:
                // Zero is refused because split keeps 0 for "not given", which means one file for
                // the whole set.
                if (!parse_byte_count(optarg, &split) || split == 0)
                    return usage_error(cmd, say(MSG_DP_SPLIT_VALUE, {value}));
                break;
            case kScript:
                script_path = value;
                break;
            case kEncoding:
                if (value == "utf-8" || value == "UTF-8" || value == "utf8") {
                    script_utf8 = true;
                } else if (value == "cp932" || value == "CP932") {
                    script_utf8 = false;
                } else {
                    return usage_error(cmd, say(MSG_DP_ENCODING_VALUE, {value}));
                }
                break;
            case kStub:
                stub_path = value;
                break;
            case kKey: {
                uint64_t v = 0;
                if (!parse_unsigned(optarg, 0xFFFF, &v))
                    return usage_error(cmd, say(MSG_DP_KEY_VALUE, {value}));
                key = static_cast<uint16_t>(v);
                // A flag of its own is needed because 0 is a valid key; have_time does the same
                // for a time of 0.
                have_key = true;
                break;
            }
            case kTime: {
                uint64_t v = 0;
                if (!parse_unsigned(optarg, 0xFFFFFFFFu, &v))
                    return usage_error(cmd, say(MSG_DP_TIME_VALUE, {value}));
                set_time = static_cast<uint32_t>(v);
                have_time = true;
                break;
            }
            default:
                return option_error(cmd, c, argv);
        }
    }
    std::vector<std::string> positional = operands(argc, argv);
    if (positional.size() != 2) return usage_error(cmd, say(MSG_DP_GIVE_IMAGE_AND_PROGRAM));
    std::vector<std::string> warnings;
    // The format names a file's set by its time, number and count alone.
    if (have_time && have_key)
        warnings.push_back(say(MSG_DP_TIME_AND_KEY));
    const std::string& image_path = positional[0];
    const std::string& program = positional[1];
    // Standard input can be read to its end only once, so it cannot supply both the image and the
    // script.
    if (image_path == "-" && script_path == "-")
        return usage_error(cmd, say(MSG_DP_BOTH_STANDARD_INPUT));
    if (program == "-") return usage_error(cmd, say(MSG_DP_PROGRAM_NOT_STDOUT));
    std::string reason;

    // The name decides the companion names; refuse it before any work.
    std::vector<std::string> paths;
    // Only the naming rule is tested here, with a count of 1; the real number of files is known
    // after coding, and the final names come from set.paths.
    if (!data_set_paths(program, 1, &paths, &reason)) return fail(cmd, say_at(program, reason));
    if (!output_allowed(program, force, &reason)) return fail(cmd, reason);
    // Not even --force lets a set's file replace what it is made from.
    std::vector<std::string> inputs = {image_path, script_path, stub_path.empty() ? tool_os_default_stub() : stub_path};
    // The number of files is still unknown, so the longest possible list of names is compared with
    // the inputs. Old companions are added because they may be removed at the end.
    std::vector<std::string> outputs = longest_data_set_paths(program);
    for (const std::string& p : companion_files_present(program)) outputs.push_back(p);
    for (const std::string& out : outputs)
        if (output_is_input(out, inputs, &reason)) return fail(cmd, reason);
    // SOURCE_DATE_EPOCH is consulted only without --time, so a bad value in it does not stop a run
    // that gives its own time.
    if (!have_time && !default_set_time(&set_time, &reason)) return fail(cmd, reason);

    // The image becomes its image stream in the memory it was read into,
    // and is let go once coded: at no time are there more than the image
    // and its coded stream, or the stream and the files made of it.
    std::vector<uint8_t> image_stream;
    uint64_t image_bytes = 0;
    std::string unknown;
    // The size is wanted before reading, so that the buffer gets the spare room the conversion in
    // place needs. Standard input and anything but a regular file count as 0 here.
    const size_t image_size = image_path != "-" && tool_os_entry_at(image_path, true, &image_bytes, &unknown) == EntryKind::kRegular
                                  ? static_cast<size_t>(image_bytes)
                                  : 0;
    if (const WholeFile got = read_whole_file(image_path, &image_stream, &reason, kLargestImageBytes,
                                               image_stream_spare(image_size));
        got != WholeFile::kRead) {
        // Too large for any diskette: said what it is when its first part
        // tells (an ISO, a disk), else that it is too large.
        const std::string kind = image_stream.empty() ? "" : foreign_image_kind(image_stream);
        // The kind of file tells the user more than its size, so it is reported first when the
        // part that was read reveals it.
        if (!kind.empty()) return fail(cmd, say_input_at(image_path, say(MSG_DP_FAT_ONLY, {said(kind)})));
        if (got == WholeFile::kTooLarge)
            reason = say(MSG_DP_NOT_A_DISKETTE_IMAGE, {said(reason)});
        return fail(cmd, say_input_at(image_path, reason));
    }
    // From here on image_stream holds the decoded stream, no longer the raw image.
    if (!image_stream_of(image_path, &image_stream, &warnings, &reason)) return fail(cmd, reason);

    std::vector<uint8_t> message;
    // Without --script, message stays empty and goes to build_data_set that way.
    if (!script_path.empty()) {
        std::vector<uint8_t> text;
        std::vector<std::string> script_warnings;
        if (read_whole_file(script_path, &text, &reason, kLargestSetFileBytes) != WholeFile::kRead)
            return fail(cmd, say_input_at(script_path, reason));
        if (!script_section(text, script_utf8, &message, &script_warnings, &reason))
            return fail(cmd, say_input_at(script_path, reason));
        // Kept for later with the image's warnings, each marked with the script it concerns.
        for (const std::string& w : script_warnings) warnings.push_back(say_input_at(script_path, w));
    }

    if (stub_path.empty()) stub_path = tool_os_default_stub();
    std::vector<uint8_t> stub;
    if (read_whole_file(stub_path, &stub, &reason, kLargestSetFileBytes) != WholeFile::kRead)
        return fail(cmd, say(MSG_DP_STUB, {stub_path, said(reason)}));
    const ToolFileMode stub_mode = tool_os_mode_of(stub_path);

    if (!have_key) {
        std::random_device random;
        // The cast keeps the low 16 bits of the draw, the same range 0 to 65535 that --key
        // accepts.
        key = static_cast<uint16_t>(random());
    }

    std::vector<uint8_t> stream = encode_data_stream(image_stream, key);
    // Swapping with an empty temporary gives the memory back at once; clear() would keep the
    // capacity allocated.
    std::vector<uint8_t>().swap(image_stream);
    DataSetFiles set;
    if (!build_data_set(program, stub, message, stream, split, set_time, &set, &reason))
        return fail(cmd, say_at(program, reason));
    unsigned across = 0;
    // A block must not touch three files. With a split of 1000, for example, a block lying from
    // byte 900 to byte 2100 of the stream would cross the borders at 1000 and 2000.
    if (piece_across_two_borders(stream, split, &across))
        return fail(cmd, say(MSG_DP_SPLIT_ACROSS_THREE,
                             {split, across, least_working_share(stream), least_sound_share(stream)}));

    // Files of the set's naming rule that are not this set's would be taken
    // for part of it, or stay behind to confuse whoever copies the set on.
    std::vector<std::string> leftovers;
    for (const std::string& p : companion_files_present(program)) {
        // A companion the new set also uses is simply replaced. If the new set is MKDISK and
        // MKDISK1.DAT and an old one left MKDISK1.DAT to MKDISK3.DAT, the leftovers are
        // MKDISK2.DAT and MKDISK3.DAT.
        if (std::find(set.paths.begin(), set.paths.end(), p) != set.paths.end()) continue;
        // Even --force removes regular files only; anything else at such a name stops the command.
        if (!force || !is_regular_file(p))
            return fail(cmd, say_at(p, say(MSG_DP_COMPANION_THERE,
                                           {said(what_is_at(p)),
                                            force ? MSG_DP_ONLY_REGULAR_REMOVED : MSG_DP_FORCE_REMOVES})));
        // Only noted here. The removal is left to write_files_all_or_nothing, which does it before
        // file 1 is put in place.
        leftovers.push_back(p);
    }
    for (const std::string& w : warnings)
        tool_print(stderr, "diskpack: create: %s\n", escape_name(say(MSG_DP_WARNING, {said(w)}), tool_speech().utf8).c_str());

    // File 1 is a program, as its stub is; the companions are plain files.
    std::vector<ToolFileMode> modes(set.paths.size());
    modes[0] = stub_mode;
    // set.contents already holds the files made from the stream, so the stream need not stay in
    // memory during the writing.
    std::vector<uint8_t>().swap(stream);
    if (!write_files_all_or_nothing(set.paths, set.contents, modes, force, &reason, leftovers))
        return fail(cmd, reason);

    std::vector<std::string> names;
    for (const std::string& p : set.paths) names.push_back(say(MSG_SYSTEM_REASON, {p}));
    const std::string list = say_list(names);
    std::string wrote = set.paths.size() == 1 ? say(MSG_DP_CREATE_WROTE_ONE, {said(list)})
                                              : say(MSG_DP_CREATE_WROTE, {set.paths.size(), said(list)});
    // With no leftovers neither line applies, and the message ends after the list of files
    // written.
    if (leftovers.size() == 1) wrote += say(MSG_DP_REMOVED_ONE_OLD);
    if (leftovers.size() > 1) wrote += say(MSG_DP_REMOVED_OLD, {leftovers.size()});
    tool_print(stderr, "diskpack: create: %s\n", escape_name(wrote, tool_speech().utf8).c_str());
    return kExitOk;
}
