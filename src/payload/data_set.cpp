// Not yet built: the data file set.  Until it arrives the run stops here
// with the format error, never pretending success.
#include "payload/data_set.h"

#include "console/console.h"

int open_data_file_set(RunState& rs, const char*) {
    copy_text(rs.message_buffer, sizeof rs.message_buffer, msg(rs, MSG_DATA_FORMAT_ERROR));
    return 1;
}
int32_t read_data_stream(RunState&, uint8_t*, uint16_t) { return -1; }
int advance_data_file(RunState&) { return 1; }
int file_present_on_drive(RunState&, int, const char*) { return 0; }
int build_data_file_names(char**, const char*, int) { return 1; }
void release_data_file_set(RunState&) {}
