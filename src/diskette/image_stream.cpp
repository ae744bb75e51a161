// The decoded image stream reader: hands out image bytes from the decode
// buffers in order and refills all of them together when they run out.
#include "diskette/image_stream.h"

#include <cstdio>
#include <cstring>

#include "console/catalogue.h"
#include "console/output.h"
#include "diskette/diskette_formats.h"
#include "diskregen/text.h"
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

bool no_parameter_block(const Bpb& b) {
    const unsigned size = b.bytes_per_sector;
    return size < 128 || size > 4096 || (size & (size - 1)) != 0 || b.fat_count == 0 || b.sectors_per_track == 0 ||
           b.head_count == 0;
}

namespace {

// "80 x 2 x 9": cylinders, heads, sectors a track.
void append_geometry(char* out, size_t cap, const Bpb& b, bool utf8) {
    const char* times = utf8 ? " \xC3\x97 " : " x ";
    size_t used = strnlen(out, cap);
    if (used < cap)
        snprintf(out + used, cap - used, "%u%s%u%s%u", static_cast<unsigned>(bpb_cylinders(b)), times,
                 static_cast<unsigned>(b.head_count), times, static_cast<unsigned>(b.sectors_per_track));
}

}  // namespace

int diskette_type_differences(const Bpb& target, const Bpb& image, char* out, size_t cap, bool utf8) {
    int count = 0;
    size_t used = 0;
    if (out != nullptr && cap > 0) out[0] = '\0';
    const bool what_to_say = out != nullptr && cap > 0 && !same_diskette_type(target, image);
    if (what_to_say && no_parameter_block(target)) {
        snprintf(out, cap, "not formatted (no boot sector): make one with diskpack blank SET FILE or format it");
        return diskette_type_differences(target, image, nullptr, 0);
    }
    const DisketteFormat* known = what_to_say ? known_diskette_format(target) : nullptr;
    if (known != nullptr) {
        const DisketteFormat* needed = known_diskette_format(image);
        snprintf(out, cap, "a %s diskette (", known->words);
        append_geometry(out, cap, target, utf8);
        if (needed != nullptr) {
            append_text(out, cap, "); the set needs ");
            append_text(out, cap, needed->words);
            return diskette_type_differences(target, image, nullptr, 0);
        }
        append_text(out, cap, "); the set needs a diskette of a layout of its own (");
        append_geometry(out, cap, image, utf8);
        append_text(out, cap, "): ");
        used = strnlen(out, cap);
    }
    auto field = [&](const char* name, unsigned t, unsigned i, bool hex = false) {
        if (t == i) return;
        ++count;
        if (out == nullptr || used >= cap) return;
        const char* sep = count > 1 ? "; " : "";
        if (count == 1 && known != nullptr) sep = "";
        int n = hex ? snprintf(out + used, cap - used, "%starget has %s 0x%02X, the set's image 0x%02X", sep, name,
                               t, i)
                    : snprintf(out + used, cap - used, "%starget has %u %s, the set's image %u", sep, t, name, i);
        if (n > 0) used += static_cast<size_t>(n);
    };
    field("bytes per sector", target.bytes_per_sector, image.bytes_per_sector);
    field("sectors per cluster", target.sectors_per_cluster, image.sectors_per_cluster);
    field("FATs", target.fat_count, image.fat_count);
    field("root directory entries", target.root_entries, image.root_entries);
    field("sectors in all", target.total_sectors, image.total_sectors);
    field("media descriptor", target.media_descriptor, image.media_descriptor, true);
    field("sectors per FAT", target.sectors_per_fat, image.sectors_per_fat);
    field("sectors per track", target.sectors_per_track, image.sectors_per_track);
    field("heads", target.head_count, image.head_count);
    return count;
}

bool same_diskette_type(const Bpb& a, const Bpb& b) { return diskette_type_differences(a, b, nullptr, 0) == 0; }
