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

// Image bytes are copied out of decode buffers 0 to extra_buffer_count, which are drained in order
// and refilled together. The position lives in rs, as current_buffer and each entry's read_ptr, so
// a call continues where the last one stopped and a request may span several buffers or refills.
// The rest compares two parameter blocks: one field table yields a difference count, and on
// request a reason worded by how much is known of the target. The yes-or-no comparison uses that
// same count, so the two cannot disagree.
int32_t read_image_bytes(RunState& rs, uint8_t* dest, uint16_t count) {
    uint32_t delivered = 0;
    uint32_t wanted = count;
    DecodeBuffer* entry = &rs.decode_buffers[rs.current_buffer];
    uint32_t available = static_cast<uint32_t>(entry->end_ptr - entry->read_ptr);
    for (;;) {
        // With 512 wanted and 200 left in this entry, 200 are copied here and 312 remain for the
        // next one.
        while (wanted > available && rs.current_buffer < rs.extra_buffer_count) {
            if (available > 0) memcpy(dest + delivered, entry->read_ptr, available);
            entry->read_ptr += available;
            delivered += available;
            wanted -= available;
            ++rs.current_buffer;
            entry = &rs.decode_buffers[rs.current_buffer];
            available = static_cast<uint32_t>(entry->end_ptr - entry->read_ptr);
        }
        // An exact fit ends here without a refill, so the waiting notice appears only once a
        // further byte is wanted. A count of 0 returns 0 here too.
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
        // The bound is inclusive because extra_buffer_count leaves out entry 0. Filling in index
        // order keeps the stream's bytes in the order they are drained.
        for (uint16_t i = 0; i <= rs.extra_buffer_count; ++i)
            if (fill_decode_buffer(rs, rs.decode_buffers[i]) != 0) return -1;
        print_blanking_line(rs);
        rs.current_buffer = 0;
        entry = &rs.decode_buffers[0];
        available = static_cast<uint32_t>(entry->end_ptr - entry->read_ptr);
        // An empty first entry after a refill means the stream has ended; without this return the
        // loop would refill forever.
        if (available == 0) return static_cast<int32_t>(delivered);
    }
}

bool no_parameter_block(const Bpb& b) {
    const unsigned size = b.bytes_per_sector;
    // A power of two shares no bit with the number below it: 512 & 511 is 0, but 768 & 767 is 512.
    // Zero would pass this test, so the range check is needed as well.
    return size < 128 || size > 4096 || (size & (size - 1)) != 0 || b.fat_count == 0 || b.sectors_per_track == 0 ||
           b.head_count == 0;
}

namespace {

// "80 x 2 x 9": cylinders, heads, sectors a track.
void geometry_text(char* out, size_t cap, const Bpb& b, bool times_sign) {
    const char* times = times_sign ? " \xC3\x97 " : " x ";
    snprintf(out, cap, "%u%s%u%s%u", static_cast<unsigned>(bpb_cylinders(b)), times, static_cast<unsigned>(b.head_count),
             times, static_cast<unsigned>(b.sectors_per_track));
}

}  // namespace

int diskette_type_differences(const Bpb& target, const Bpb& image, Reason* why, bool times_sign) {
    struct Field {
        MessageId name;
        unsigned target, image;
        bool hex;
    } const fields[] = {
        {MSG_FIELD_BYTES_PER_SECTOR, target.bytes_per_sector, image.bytes_per_sector, false},
        {MSG_FIELD_SECTORS_PER_CLUSTER, target.sectors_per_cluster, image.sectors_per_cluster, false},
        {MSG_FIELD_FATS, target.fat_count, image.fat_count, false},
        {MSG_FIELD_ROOT_ENTRIES, target.root_entries, image.root_entries, false},
        {MSG_FIELD_TOTAL_SECTORS, target.total_sectors, image.total_sectors, false},
        {MSG_FIELD_MEDIA, target.media_descriptor, image.media_descriptor, true},
        {MSG_FIELD_SECTORS_PER_FAT, target.sectors_per_fat, image.sectors_per_fat, false},
        {MSG_FIELD_SECTORS_PER_TRACK, target.sectors_per_track, image.sectors_per_track, false},
        {MSG_FIELD_HEADS, target.head_count, image.head_count, false},
    };
    int count = 0;
    for (const Field& f : fields) count += f.target != f.image;
    // A caller that wants only the count stops here, before any text is composed.
    if (why == nullptr) return count;
    reason_clear(why);
    if (count == 0) return 0;
    // This comes before the geometry is worked out, since a block without usable sectors or heads
    // has none worth showing.
    if (no_parameter_block(target)) {
        reason_make(why, MSG_TARGET_NOT_FORMATTED);
        return count;
    }
    char target_geometry[48];
    char image_geometry[48];
    geometry_text(target_geometry, sizeof target_geometry, target, times_sign);
    geometry_text(image_geometry, sizeof image_geometry, image, times_sign);
    const DisketteFormat* known = known_diskette_format(target);
    const DisketteFormat* needed = known_diskette_format(image);
    // Two known names say enough, so the differing fields are not listed, though their count is
    // still returned.
    if (known != nullptr && needed != nullptr) {
        reason_make(why, MSG_TARGET_KNOWN_FORMAT, {known->words, target_geometry, needed->words});
        return count;
    }
    // The fields that differ, joined from the last: each join takes the
    // field before it and the rest.
    Reason list;
    bool first = true;
    // Going backwards puts each earlier field in front of the list, so the finished text follows
    // the table's order.
    for (int i = static_cast<int>(sizeof fields / sizeof fields[0]) - 1; i >= 0; --i) {
        const Field& f = fields[i];
        if (f.target == f.image) continue;
        char t[8];
        char m[8];
        snprintf(t, sizeof t, "%02X", f.target);
        snprintf(m, sizeof m, "%02X", f.image);
        const Reason said = f.hex ? reason_of(MSG_TARGET_FIELD_HEX, {f.name, t, m})
                                  : reason_of(MSG_TARGET_FIELD, {f.target, f.name, f.image});
        if (first)
            list = said;
        else
            reason_make(&list, MSG_TARGET_FIELDS_JOIN, {said, list});
        first = false;
    }
    // A known target facing an unnamed image layout gets its name and both geometries before the
    // list; an unknown target gets the list alone.
    if (known != nullptr)
        reason_make(why, MSG_TARGET_OWN_LAYOUT, {known->words, target_geometry, image_geometry, list});
    else
        *why = list;
    return count;
}

bool same_diskette_type(const Bpb& a, const Bpb& b) { return diskette_type_differences(a, b, nullptr) == 0; }
