// The decoded image stream made from a raw image in the image's own memory:
// the same records as sector-by-sector assembly would give, for the
// smallest and the usual sector size, and no second copy of the image when
// the room for the addresses was set aside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diskregen/records.h"
#include "image_writer.h"

namespace {

// A raw image of the format whose every sector holds its own index.
std::vector<uint8_t> raw_image(const Bpb& b) {
    std::vector<uint8_t> raw(static_cast<size_t>(b.total_sectors) * b.bytes_per_sector);
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i / b.bytes_per_sector * 7 + i % 5);
    bpb_to_bytes(b, raw.data() + kBpbOffsetInBootSector);
    return raw;
}

// The stream put together record by record.
std::vector<uint8_t> assembled(const std::vector<uint8_t>& raw, const Bpb& b) {
    std::vector<uint8_t> s = {kImageKindDiskette, 0, 0, 0};
    uint8_t bpb[kBpbSize];
    bpb_to_bytes(b, bpb);
    s.insert(s.end(), bpb, bpb + kBpbSize);
    s.insert(s.end(), {0, 0, 0});
    size_t at = 0;
    for (unsigned c = 0; c < b.total_sectors / b.sectors_per_track / b.head_count; ++c)
        for (unsigned h = 0; h < b.head_count; ++h)
            for (unsigned r = 1; r <= b.sectors_per_track; ++r, at += b.bytes_per_sector) {
                s.insert(s.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(h), static_cast<uint8_t>(r)});
                s.insert(s.end(), raw.begin() + static_cast<long>(at),
                         raw.begin() + static_cast<long>(at + b.bytes_per_sector));
            }
    return s;
}

TEST(ImageStreamInPlace, SameRecordsWithoutASecondCopy) {
    const Bpb formats[] = {
        {512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2},  // 1.44 MB
        {128, 1, 1, 2, 64, 80, 0xFE, 1, 8, 1},      // 128-byte sectors, 10 cylinders of one head
    };
    for (const Bpb& b : formats) {
        SCOPED_TRACE(b.bytes_per_sector);
        const std::vector<uint8_t> raw = raw_image(b);
        std::vector<uint8_t> bytes;
        bytes.reserve(raw.size() + image_stream_spare(raw.size()));
        bytes = raw;
        const uint8_t* memory = bytes.data();
        std::string reason;
        ASSERT_TRUE(image_stream_in_place(&bytes, &reason)) << reason;
        EXPECT_EQ(bytes.data(), memory);
        EXPECT_EQ(bytes, assembled(raw, b));
        std::vector<uint8_t> copy;
        ASSERT_TRUE(image_stream_from_raw(raw, &copy, &reason));
        EXPECT_EQ(copy, bytes);
    }
}

TEST(ImageStreamInPlace, RefusedImagesAreLeftAlone) {
    const Bpb b{512, 1, 1, 2, 224, 2880, 0xF0, 9, 18, 2};
    const std::vector<uint8_t> whole = raw_image(b);
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 512);  // one sector short
    Bpb odd = b;
    odd.bytes_per_sector = 300;
    std::vector<uint8_t> unwritable = raw_image(b);
    bpb_to_bytes(odd, &unwritable[kBpbOffsetInBootSector]);
    for (const std::vector<uint8_t>& raw : {cut, unwritable, std::vector<uint8_t>(20)}) {
        std::vector<uint8_t> bytes = raw;
        std::string reason;
        EXPECT_FALSE(image_stream_in_place(&bytes, &reason));
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(bytes, raw);
    }
}

}  // namespace
