// Run-length code of any shape never makes the expansion write outside its
// room or read outside the code.
#include <cstdint>
#include <cstring>
#include <vector>

#include "payload/decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint32_t room = (static_cast<uint32_t>(data[0]) << 8 | data[1]) % 20000;
    data += 2;
    size -= 2;
    if (size > 16384) size = 16384;
    std::vector<uint8_t> code(data, data + size);  // exactly the code, so overreads show
    std::vector<uint8_t> out(room);
    int32_t n = expand_runs(code.data(), out.data(), static_cast<uint16_t>(code.size()), room);
    if (n > static_cast<int32_t>(room)) __builtin_trap();
    return 0;
}
