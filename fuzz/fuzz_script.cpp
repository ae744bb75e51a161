// A message section of any content hands out texts that lie inside the
// bytes read in and end there.
#include <cstdint>
#include <cstring>
#include <vector>

#include "data_file_writer.h"
#include "double/host_double.h"
#include "fuzz_support.h"
#include "payload/data_set.h"
#include "platform/common/exit_unwind.h"
#include "script/script.h"

// The input becomes the message section of a data file built by the writer, so its bytes reach the
// script reader inside proper framing; the data stream stays empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_program(make_data_file({}, 1, 1, kFuzzSetTime, std::vector<uint8_t>(data, data + size), {}));
    // Declared outside the try, so its destructor frees the run's allocations after the early
    // returns and after a HostExit alike.
    FuzzRound round;
    auto rs = fuzz_run_state();
    // Must follow fuzz_run_state, whose reset of the double leaves the input at its end.
    dbl::set_input("\n\n\n");
    try {
        if (open_data_file_set(*rs, rs->program_path) != 0) return 0;
        if (load_message_section(*rs, rs->first_file_layout) != 0) return 0;
        for (int section = 1; section <= 2; ++section) {
            // Section 1 is drained to its null before section 2 starts on the same state.
            for (const char* t = next_script_text(*rs, section); t != nullptr; t = next_script_text(*rs, section)) {
                const char* lo = reinterpret_cast<const char*>(rs->script_buffer);
                if (t < lo || t > lo + kScriptBufferSize || strlen(t) > kScriptBufferSize) __builtin_trap();
            }
        }
    } catch (const HostExit&) {
    }
    return 0;
}
