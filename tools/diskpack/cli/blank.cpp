// diskpack blank: the command; the image itself comes from make_blank_image.
#include <cstdio>
#include <random>

#include "blank_image.h"
#include "diskpack.h"
#include "formats.h"
#include "options.h"
#include "outputs.h"
#include "platform/platform.h"

namespace {

// Settles one diskette layout, a Bpb, from either the --format name or an existing set, then makes
// the image in memory and sends it out in a single step. The target is checked before the set is
// read, and nothing is written until make_blank_image has succeeded. The first step that fails
// ends the command with its reason. The closing message goes to standard error, so an image sent
// to standard output is not mixed with text.
const char kBlankHelp[] =
    "Usage: diskpack blank [--force] PROGRAM IMAGE\n"
    "       diskpack blank [--force] --format FORMAT IMAGE\n"
    "\n"
    "Writes IMAGE, a formatted, empty diskette image with exactly the\n"
    "parameter block of the set whose file 1 is PROGRAM, or of the named\n"
    "format: boot sector with a fresh volume ID, empty FATs, empty root\n"
    "directory; - writes it to standard output (not to a terminal).\n"
    "Such an image is a target for 'diskregen a:' with\n"
    "DISKREGEN_DRIVE_A=IMAGE.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT   160, 180, 320, 360, 720, 1200, 1440 (KB; a k may follow),\n"
    "                    1680 (mformat's 1.68 MB: 21 sectors a track, 1-sector\n"
    "                    clusters, 224 root entries), dmf (the distribution format:\n"
    "                    the same tracks, 4-sector clusters, 16 root entries),\n"
    "                    1722 (82 cylinders of mformat's 1680), 2880 (2.88 MB ED:\n"
    "                    36 sectors a track); or a size as 720K, 1.2M, 1.44M,\n"
    "                    1.68M, 1.72M, 2.88M\n"
    "  -f, --force       replace IMAGE if it is a regular file already\n"
    "  -h, --help        show this help\n";

}  // namespace

int command_blank(int argc, char** argv) {
    const char* cmd = "blank";
    bool have_format = false;
    bool force = false;
    Bpb bpb{};
    // 'F' is missing from the short option string below, so the format can be given only as
    // --format, while -f and --force both arrive as 'f'.
    const option longopts[] = {{"format", required_argument, nullptr, 'F'},
                               {"force", no_argument, nullptr, 'f'},
                               DISKPACK_HELP_OPTION,
                               {nullptr, 0, nullptr, 0}};
    begin_options();
    // The leading colon makes getopt_long print nothing itself and return ':' for a missing value,
    // '?' for an unknown option; both reach option_error through default.
    for (int c; (c = getopt_long(argc, argv, ":fh", longopts, nullptr)) != -1;) {
        switch (c) {
            case 'h':
                return print_help(kBlankHelp);
            case 'f':
                force = true;
                break;
            case 'F':
                if (!named_format(optarg, &bpb))
                    return usage_error(cmd, say(MSG_DP_UNKNOWN_FORMAT, {optarg, format_names()}));
                have_format = true;
                break;
            default:
                return option_error(cmd, c, argv);
        }
    }
    std::vector<std::string> positional = operands(argc, argv);
    // Past this check positional[0] and back() exist. With --format they are the same operand,
    // IMAGE; without it positional[0] is PROGRAM.
    if (have_format ? positional.size() != 1 : positional.size() != 2)
        return usage_error(cmd, say(have_format ? MSG_DP_GIVE_IMAGE_AFTER_FORMAT : MSG_DP_GIVE_SET_OR_FORMAT));

    std::string target = positional.back();
    std::string reason;
    // Refused before the set is read, so that a refusal costs nothing.
    if (!image_output_allowed(target, force, &reason)) return fail(cmd, reason);
    // --force plays no part here: an image may not replace a file of the set its format is read
    // from.
    if (!have_format && output_is_input(target, set_files_present(positional[0]), &reason))
        return fail(cmd, reason);
    if (!have_format) {
        SetContents set;
        if (!read_set(positional[0], SetDepth::kFormatOnly, &set, &reason)) return fail(cmd, reason);
        bpb = set.bpb;
    }

    std::random_device random;
    // The shifted second draw fills the upper half even if a draw has only 16 random bits: 0x1234
    // and 0xABCD give 0xABCD1234.
    uint32_t volume_id = static_cast<uint32_t>(random()) ^ (static_cast<uint32_t>(random()) << 16);
    std::vector<uint8_t> image;
    if (!make_blank_image(bpb, volume_id, &image, &reason)) return fail(cmd, say_at(target, reason));
    if (!write_image_output(target, std::move(image), force, &reason)) return fail(cmd, reason);
    const Speech speech = tool_speech();
    const std::string wrote =
        say(MSG_DP_BLANK_WROTE, {image_to_stdout(target) ? Word(MSG_DP_STANDARD_OUTPUT) : Word(target),
                                 said(format_in_words(bpb, speech))});
    tool_print(stderr, "diskpack: blank: %s\n", escape_name(wrote, speech.utf8).c_str());
    return kExitOk;
}
