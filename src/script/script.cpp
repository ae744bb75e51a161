// Not yet built: the message script.
#include "script/script.h"

#include "console/console.h"

int load_message_section(RunState& rs) {
    copy_text(rs.message_buffer, sizeof rs.message_buffer, msg(rs, MSG_DATA_FORMAT_ERROR));
    return -1;
}
const char* next_script_text(RunState&, int) { return nullptr; }
int32_t read_message_chunk(RunState&, uint8_t*, uint16_t) { return 0; }
void release_message_section(RunState&) {}
