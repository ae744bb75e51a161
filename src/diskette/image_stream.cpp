// The decoded image stream reader: hands out image bytes from the decode
// buffers in order and refills all of them together when they run out.
#include "diskette/image_stream.h"

#include <cstring>

#include "console/console.h"
#include "payload/decoder.h"

int32_t read_image_bytes(RunState& rs, uint8_t* dest, uint16_t count) {
    uint32_t delivered = 0;
    uint32_t wanted = count;
    DecodeBuffer* entry = &rs.decode_buffers[rs.current_buffer];
    uint32_t available = static_cast<uint32_t>(entry->end_ptr - entry->read_ptr);
    for (;;) {
        while (wanted > available && rs.current_buffer < rs.extra_buffer_count) {
            if (available > 0) memcpy(dest + delivered, entry->read_ptr, available);
            entry->read_ptr += available;
            delivered += available;
            wanted -= available;
            ++rs.current_buffer;
            entry = &rs.decode_buffers[rs.current_buffer];
            available = static_cast<uint32_t>(entry->end_ptr - entry->read_ptr);
        }
        if (wanted <= available) {
            if (wanted > 0) memcpy(dest + delivered, entry->read_ptr, wanted);
            entry->read_ptr += wanted;
            return static_cast<int32_t>(delivered + wanted);
        }
        // Every entry is used up: take what is left, then refill them all
        // under one waiting notice.
        if (available > 0) memcpy(dest + delivered, entry->read_ptr, available);
        entry->read_ptr += available;
        delivered += available;
        wanted -= available;
        console_print(rs, msg(rs, MSG_READING_DATA));
        for (uint16_t i = 0; i <= rs.extra_buffer_count; ++i)
            if (fill_decode_buffer(rs, rs.decode_buffers[i]) != 0) return -1;
        print_blanking_line(rs);
        rs.current_buffer = 0;
        entry = &rs.decode_buffers[0];
        available = static_cast<uint32_t>(entry->end_ptr - entry->read_ptr);
        if (available == 0) return static_cast<int32_t>(delivered);
    }
}

int skip_reserved_tables(RunState& rs) {
    for (uint32_t width : kReservedTableWidths) {
        uint8_t count = 0;
        int32_t got = read_image_bytes(rs, &count, 1);
        if (got < 0) return -1;
        if (got < 1) return 1;
        uint8_t entry[16];
        for (uint8_t i = 0; i < count; ++i) {
            got = read_image_bytes(rs, entry, static_cast<uint16_t>(width));
            if (got < 0) return -1;
            if (got < static_cast<int32_t>(width)) return 1;
        }
    }
    return 0;
}

int same_diskette_type(const Bpb& a, const Bpb& b) {
    return a.bytes_per_sector == b.bytes_per_sector && a.sectors_per_cluster == b.sectors_per_cluster &&
           a.fat_count == b.fat_count && a.root_entries == b.root_entries &&
           a.total_sectors == b.total_sectors && a.media_descriptor == b.media_descriptor &&
           a.sectors_per_fat == b.sectors_per_fat && a.sectors_per_track == b.sectors_per_track &&
           a.head_count == b.head_count;
}
