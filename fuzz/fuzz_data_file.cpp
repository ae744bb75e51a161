// Any file checks cleanly: valid or one of the check's messages, never a
// read outside the file or the buffers.
#include <cstdint>
#include <vector>

#include "double/host_double.h"
#include "fuzz_support.h"
#include "payload/data_file.h"
#include "platform/common/exit_unwind.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_write_program(std::vector<uint8_t>(data, data + size));
    FuzzRound round;
    auto rs = fuzz_run_state();
    rs->io_buffer = static_cast<uint8_t*>(host_far_alloc(kIoBufferSize));
    try {
        DataFileLayout l;
        if (check_data_file(*rs, rs->program_path, 1, &l) == 0) {
            if (l.data_end > size || l.data_start > l.data_end || l.header_start > l.message_start)
                __builtin_trap();
        }
    } catch (const HostExit&) {
    }
    return 0;
}
