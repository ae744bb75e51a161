// Files and data sets on disk for the tests.
#include "support/set_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "diskregen/records.h"

// Puts test files and whole data sets on disk, reads them back and clears them away. A set is
// built in layers: write_set_fixture makes a fresh directory, write_data_set has build_data_set
// compose the files in memory and then writes them one by one, and remove_set_fixture deletes the
// directory. The out parameter is filled only after the last step has succeeded, so a caller never
// sees half a set there.
std::string make_temp_dir() {
    // A name of its own under the system's temporary folder: made, not
    // found, so that two tests never share one.
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) return std::string();
    static std::random_device seed;
    static std::mt19937_64 names(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char leaf[40];
        // The mask keeps 48 bits, which is what twelve hex digits can show, so the name has a
        // fixed length that fits leaf.
        snprintf(leaf, sizeof leaf, "diskregen-test-%012llx", static_cast<unsigned long long>(names() & 0xFFFFFFFFFFFFull));
        const std::filesystem::path dir = base / leaf;
        if (std::filesystem::create_directory(dir, ec)) return dir.string();
        // create_directory gives false without an error when the directory is already there; only
        // then is another name tried. A real error would meet the next name too.
        if (ec) return std::string();
    }
    return std::string();
}

bool remove_temp_dir(const std::string& dir) {
    if (dir.empty()) return true;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return !ec;
}

std::filesystem::path utf8_path(const std::string& path) {
    // The char8_t string makes path read the bytes as UTF-8; from a plain std::string it would
    // take the platform's narrow encoding.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(utf8_path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string read_text(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool make_executable(const std::string& path) { return chmod(path.c_str(), 0755) == 0; }

bool write_data_set(const std::string& program_path, const std::vector<uint8_t>& stub,
                    const std::vector<uint8_t>& message, const std::vector<uint8_t>& stream,
                    uint32_t max_share, uint32_t set_time, DataSetFiles* out, std::string* reason) {
    DataSetFiles files;
    if (!build_data_set(program_path, stub, message, stream, max_share, set_time, &files, reason)) return false;
    for (size_t i = 0; i < files.paths.size(); ++i) {
        // Files written before a failure stay on disk; write_set_fixture clears them by removing
        // its directory.
        if (!write_bytes(files.paths[i], files.contents[i])) {
            *reason = "cannot write " + files.paths[i];
            return false;
        }
    }
    *out = std::move(files);
    return true;
}

bool write_set_fixture(const std::string& program_name, const std::vector<uint8_t>& stub,
                       const std::vector<uint8_t>& message, const std::vector<uint8_t>& stream,
                       uint32_t max_share, uint32_t set_time, SetFixture* out, std::string* reason) {
    SetFixture f;
    f.dir = make_temp_dir();
    if (f.dir.empty()) {
        *reason = "cannot make a temporary directory";
        return false;
    }
    f.program_path = f.dir + "/" + program_name;
    if (!write_data_set(f.program_path, stub, message, stream, max_share, set_time, &f.files, reason)) {
        remove_temp_dir(f.dir);
        return false;
    }
    *out = std::move(f);
    return true;
}

void remove_set_fixture(const SetFixture& fixture) { remove_temp_dir(fixture.dir); }

uint32_t data_section_size(const std::vector<uint8_t>& file) {
    // A file shorter than the trailer would make the index wrap round.
    return payload_trailer_from_bytes(&file[file.size() - kPayloadTrailerSize]).data_size;
}

std::vector<uint8_t> data_section(const std::vector<uint8_t>& file) {
    const auto end = file.end() - kPayloadTrailerSize;
    // Counted back from the trailer: in a file of 100 bytes with a 12-byte trailer and data_size
    // 30, the section is bytes 58 to 87.
    return std::vector<uint8_t>(end - data_section_size(file), end);
}
