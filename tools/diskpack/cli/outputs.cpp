// diskpack: the checks on its outputs.
#include "outputs.h"

#include <strings.h>

#include <cstring>

#include "data_file_writer.h"
#include "diskregen/records.h"
#include "platform/platform.h"
#include "tool_os.h"
#include "words.h"

namespace {

// Answers what lies at a path and whether a command may write or read there, on top of
// tool_os_entry_at. Outputs are looked at without following links, while an output's folder and
// the inputs are looked at through them. companion_files_present searches the program's folder,
// set_files_present puts the program in front of that list, and output_is_input compares an output
// with such a list.
std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of(kToolPathSeparators);
    if (slash == std::string::npos) return ".";
    // A separator at position 0 is the root: "/a.img" gives "/", where the text before the slash
    // would be empty.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.find_last_of(kToolPathSeparators);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string what_is_at(const std::string& path) {
    uint64_t size = 0;
    std::string why;
    switch (tool_os_entry_at(path, false, &size, &why)) {
        case EntryKind::kMissing:
        // An entry that cannot be examined gives "" too, so a caller that must tell it from a free
        // path has to ask for the kind, as output_allowed does first.
        case EntryKind::kUnknown:
            return "";
        case EntryKind::kRegular:
            return say(MSG_DP_IS_REGULAR, {size});
        case EntryKind::kDirectory:
            return say(MSG_DP_IS_DIRECTORY);
        case EntryKind::kDevice:
            return say(MSG_DP_IS_DEVICE);
        case EntryKind::kFifo:
            return say(MSG_DP_IS_FIFO);
        case EntryKind::kSocket:
            return say(MSG_DP_IS_SOCKET);
        case EntryKind::kLink:
            return say(MSG_DP_IS_LINK);
        default:
            return say(MSG_DP_IS_UNKNOWN);
    }
}

bool is_regular_file(const std::string& path) {
    std::string why;
    return tool_os_entry_at(path, false, nullptr, &why) == EntryKind::kRegular;
}

bool output_allowed(const std::string& path, bool force, std::string* reason) {
    std::string why;
    const EntryKind kind = tool_os_entry_at(path, false, nullptr, &why);
    if (kind == EntryKind::kUnknown) {
        *reason = say_at(path, why);
        return false;
    }
    if (kind == EntryKind::kMissing) {
        std::string folder = folder_of(path);
        // Links are followed here, so a link to a directory serves as the folder, although a link
        // at path itself is refused.
        const EntryKind folder_kind = tool_os_entry_at(folder, true, nullptr, &why);
        if (folder_kind == EntryKind::kMissing || folder_kind == EntryKind::kUnknown) {
            *reason = say_at(path, say(MSG_DP_NO_FOLDER, {folder}));
            return false;
        }
        if (folder_kind != EntryKind::kDirectory) {
            *reason = say_at(path, say(MSG_DP_NOT_A_FOLDER, {folder}));
            return false;
        }
        return true;
    }
    std::string there = what_is_at(path);
    // This comes before the look at force, so that force cannot open the way to anything but a
    // regular file.
    if (kind != EntryKind::kRegular) {
        *reason = say_at(path, say(MSG_DP_ONLY_REGULAR_REPLACED, {said(there)}));
        return false;
    }
    if (!force) {
        *reason = say_at(path, say(MSG_DP_EXISTS, {said(there)}));
        return false;
    }
    return true;
}

std::vector<std::string> companion_files_present(const std::string& program) {
    const std::vector<std::string> names = longest_data_set_paths(program);
    std::vector<std::string> present;
    // Entry 0 is skipped by the search below, so fewer than two names leave no companion to look
    // for.
    if (names.size() < 2) return present;
    std::string folder = folder_of(program);
    // The folder as the program's path names it, so that a companion's path
    // compares equal to the one the set's own naming gives.
    const size_t slash = program.find_last_of(kToolPathSeparators);
    // For "SET.EXE" the folder read is "." but the prefix is empty, so a match comes back as
    // "MKDISK1.DAT", not "./MKDISK1.DAT"; for "d/SET.EXE" the prefix is "d/".
    const std::string prefix = slash == std::string::npos ? "" : program.substr(0, slash + 1);
    for (const std::string& entry : tool_os_folder_entries(folder)) {
        for (size_t i = 1; i < names.size(); ++i) {
            // The entry's own spelling is what gets returned, and on a file system that tells case
            // apart two spellings of one name are both listed.
            if (strcasecmp(entry.c_str(), name_of(names[i]).c_str()) == 0) {
                present.push_back(prefix + entry);
                break;
            }
        }
    }
    return present;
}

bool output_is_input(const std::string& output, const std::vector<std::string>& inputs, std::string* reason) {
    if (output == "-") return false;
    for (const std::string& in : inputs) {
        if (in.empty() || in == "-") continue;
        // Identity is compared, not spelling, so another path or a hard link to an input is
        // caught. Where either identity cannot be had, the two count as different.
        if (tool_os_same_file(output, in)) {
            *reason = say_at(output, say(MSG_DP_IS_INPUT));
            return true;
        }
    }
    return false;
}

std::vector<std::string> set_files_present(const std::string& program) {
    std::vector<std::string> files = {program};
    for (const std::string& p : companion_files_present(program)) files.push_back(p);
    return files;
}

std::string input_file_problem(const std::string& path) {
    if (path == "-") return say(MSG_DP_SET_NOT_FROM_STDIN);
    char on_disk[kPathMax];
    // A name that cannot be resolved is looked at as given, so that the reason below comes from
    // the system's answer for that path.
    const std::string found = host_resolve_path(path.c_str(), on_disk, sizeof on_disk) ? on_disk : path;
    std::string why;
    switch (tool_os_entry_at(found, true, nullptr, &why)) {
        case EntryKind::kMissing:
        case EntryKind::kUnknown:
            // tool_os_entry_at fills why for just these two kinds.
            return why;
        case EntryKind::kDirectory:
            return say(MSG_REASON_IS_DIRECTORY);
        case EntryKind::kRegular:
            return "";
        default:
            return say(MSG_REASON_NOT_REGULAR);
    }
}
