#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "double/host_double.h"
#include "payload/crc32.h"

const std::string& fuzz_program_path() {
    static std::string path = [] {
        char tmpl[] = "/tmp/diskregen-fuzz-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) abort();
        return std::string(tmpl) + "/MKDISK";
    }();
    return path;
}

void fuzz_write_program(const std::vector<uint8_t>& bytes) {
    FILE* f = fopen(fuzz_program_path().c_str(), "wb");
    if (f == nullptr) abort();
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::vector<uint8_t> fuzz_data_file(const std::vector<uint8_t>& message, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> file(kPayloadHeaderSize);
    file[4] = 1;  // file 1 of 1
    file[5] = 1;
    put_u32(file.data() + 6, 0x5F5E1000u);
    file.insert(file.end(), message.begin(), message.end());
    file.insert(file.end(), data.begin(), data.end());
    uint8_t trailer[kPayloadTrailerSize];
    put_u32(trailer, static_cast<uint32_t>(message.size()));
    put_u32(trailer + 4, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), trailer, trailer + 8);
    put_u32(trailer + 8, crc32_update(file.data(), file.size(), 0));
    file.insert(file.end(), trailer + 8, trailer + 12);
    return file;
}

std::unique_ptr<RunState> fuzz_run_state() {
    dbl::reset();
    auto rs = std::make_unique<RunState>();
    fill_message_catalogue(*rs);
    copy_text(rs->program_path, sizeof rs->program_path, fuzz_program_path().c_str());
    copy_text(rs->program_name, sizeof rs->program_name, "MKDISK");
    copy_text(rs->program_file_name, sizeof rs->program_file_name, "MKDISK");
    rs->source_drive = 2;
    return rs;
}

FuzzRound::~FuzzRound() { dbl::reset(); }
