// Not yet built: the block decoder.
#include "payload/decoder.h"

#include "console/console.h"

int32_t decode_blocks(RunState& rs, uint8_t*, uint16_t) {
    copy_text(rs.message_buffer, sizeof rs.message_buffer, msg(rs, MSG_DATA_FORMAT_ERROR));
    return -1;
}
uint16_t unscramble_block(uint16_t, const uint8_t*, uint8_t*, uint16_t length) { return length; }
int32_t expand_runs(const uint8_t*, uint8_t*, uint16_t, uint32_t) { return -1; }
int prepare_decode_buffers(RunState& rs) { return decode_blocks(rs, nullptr, 0) < 0 ? -1 : 0; }
int add_decode_buffers(RunState& rs) { return decode_blocks(rs, nullptr, 0) < 0 ? -1 : 0; }
void release_decode_buffers(RunState&) {}
