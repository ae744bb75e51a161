// Not yet built: the decoded image stream reader.
#include "diskette/image_stream.h"

#include "console/console.h"

int32_t read_image_bytes(RunState& rs, uint8_t*, uint16_t) {
    copy_text(rs.message_buffer, sizeof rs.message_buffer, msg(rs, MSG_DATA_FORMAT_ERROR));
    return -1;
}
int skip_reserved_tables(RunState&) { return -1; }
int same_diskette_type(const Bpb&, const Bpb&) { return 0; }
