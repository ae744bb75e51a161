// Data sets on disk for the in-process tests.
#include "support/set_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

std::string make_temp_dir() {
    char tmpl[] = "/tmp/diskregen-test-XXXXXX";
    return mkdtemp(tmpl) != nullptr ? std::string(tmpl) : std::string();
}

void remove_temp_dir(const std::string& dir) {
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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
    if (!build_data_set(f.program_path, stub, message, stream, max_share, set_time, &f.files, reason)) {
        remove_temp_dir(f.dir);
        return false;
    }
    for (size_t i = 0; i < f.files.paths.size(); ++i) {
        if (!write_bytes(f.files.paths[i], f.files.contents[i])) {
            *reason = "cannot write " + f.files.paths[i];
            remove_temp_dir(f.dir);
            return false;
        }
    }
    *out = std::move(f);
    return true;
}

void remove_set_fixture(const SetFixture& fixture) { remove_temp_dir(fixture.dir); }
