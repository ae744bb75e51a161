// Shared pieces of the fuzz targets: a program file on disk made from the
// input, and a RunState ready for the readers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "diskregen/run_state.h"

// Time stamp of the sets the targets make.
constexpr uint32_t kFuzzSetTime = 0x5F5E1000u;

// Path of this process's scratch program file (its directory is made once).
const std::string& fuzz_program_path();

// Writes bytes as the scratch program file.
void fuzz_write_program(const std::vector<uint8_t>& bytes);

// Frees, at the end of a round, whatever the round's run left allocated.
struct FuzzRound {
    ~FuzzRound();
};

// A zero-filled RunState with the catalogue, the program fields for the
// scratch file on a fixed disk, and the double reset (input at its end).
std::unique_ptr<RunState> fuzz_run_state();
