// diskpack: the checks on its outputs.
#include "outputs.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "data_file_writer.h"
#include "diskregen/records.h"
#include "platform/platform.h"

namespace {

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string what_is_at(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return "";
    if (S_ISREG(st.st_mode)) return "a regular file of " + std::to_string(st.st_size) + " bytes";
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device node";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
    return "a file of an unknown kind";
}

bool is_regular_file(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool output_allowed(const std::string& path, bool force, std::string* reason) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            *reason = path + ": " + strerror(errno);
            return false;
        }
        std::string folder = folder_of(path);
        struct stat fst;
        if (stat(folder.c_str(), &fst) != 0) {
            *reason = path + ": the folder " + folder + " does not exist";
            return false;
        }
        if (!S_ISDIR(fst.st_mode)) {
            *reason = path + ": " + folder + " is not a folder";
            return false;
        }
        return true;
    }
    std::string there = what_is_at(path);
    if (!S_ISREG(st.st_mode)) {
        *reason = path + ": " + there + " is there; only a regular file is ever replaced";
        return false;
    }
    if (!force) {
        *reason = path + ": already exists (" + there + "); --force replaces it";
        return false;
    }
    return true;
}

std::vector<std::string> companion_files_present(const std::string& program) {
    const std::vector<std::string> names = longest_data_set_paths(program);
    std::vector<std::string> present;
    if (names.size() < 2) return present;
    std::string folder = folder_of(program);
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return present;
    std::string prefix = program.rfind('/') == std::string::npos ? "" : folder_of(program) + "/";
    if (folder == "/") prefix = "/";
    for (dirent* e = readdir(d); e != nullptr; e = readdir(d)) {
        for (size_t i = 1; i < names.size(); ++i) {
            if (strcasecmp(e->d_name, name_of(names[i]).c_str()) == 0) {
                present.push_back(prefix + e->d_name);
                break;
            }
        }
    }
    closedir(d);
    return present;
}

bool output_is_input(const std::string& output, const std::vector<std::string>& inputs, std::string* reason) {
    struct stat out;
    if (output == "-" || stat(output.c_str(), &out) != 0) return false;
    for (const std::string& in : inputs) {
        struct stat st;
        if (in.empty() || in == "-" || stat(in.c_str(), &st) != 0) continue;
        if (st.st_dev == out.st_dev && st.st_ino == out.st_ino) {
            *reason = output + ": is also the input";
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

std::string set_file_problem(const std::string& path) {
    if (path == "-")
        return "a set is read by its file names (its companion files lie beside file 1), "
               "not from standard input";
    char on_disk[kPathMax];
    const std::string found = host_resolve_path(path.c_str(), on_disk, sizeof on_disk) ? on_disk : path;
    struct stat st;
    if (stat(found.c_str(), &st) != 0) return strerror(errno);
    if (S_ISDIR(st.st_mode)) return "is a directory";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return "";
}
