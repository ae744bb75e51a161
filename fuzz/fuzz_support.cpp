/*
 * Gives each fuzz round a program file on disk and a RunState whose path names it. One scratch
 * path serves the whole process, so each write replaces the previous round's file.
 */
#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "console/catalogue.h"
#include "diskregen/text.h"
#include "double/host_double.h"

const std::string& fuzz_program_path() {
    static std::string path = [] {
        char tmpl[] = "/tmp/diskregen-fuzz-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) abort();
        return std::string(tmpl) + "/MKDISK";
    }();
    return path;
}

void fuzz_write_program(const std::vector<uint8_t>& bytes) {
    // Truncates, so a short input keeps no tail of a longer one before it.
    FILE* f = fopen(fuzz_program_path().c_str(), "wb");
    if (f == nullptr) abort();
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::unique_ptr<RunState> fuzz_run_state() {
    // Comes first, so settings a target makes on the double must follow this call.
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
