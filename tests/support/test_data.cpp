// Contents made up for the tests.
#include "support/test_data.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

// Makes repeatable test contents: pseudo-random bytes, diskette images with a boot sector, and the
// image expected after a run, along with helpers for hex and text. The results depend on the
// arguments alone, so a test can build the same image again to compare.
std::vector<uint8_t> noise(size_t n, uint32_t seed) {
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a short period, so a higher byte is taken:
        // seed 1 gives 0xC6 first.
        b = static_cast<uint8_t>(seed >> 16);
    }
    return v;
}

void stamp_boot_sector(std::vector<uint8_t>& image, const Bpb& b, uint32_t volume_id) {
    image[0] = 0xEB;
    image[1] = 0x3C;
    image[2] = 0x90;
    bpb_to_bytes(b, image.data() + kBpbOffsetInBootSector);
    image[38] = 0x29;
    put_u32(image.data() + kVolumeIdOffset, volume_id);
}

std::vector<uint8_t> diskette_image(const Bpb& b, uint8_t fill, uint32_t volume_id) {
    std::vector<uint8_t> image(uint32_t{b.total_sectors} * b.bytes_per_sector);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(fill + i / b.bytes_per_sector + i % 7);
    // Stamped last, since the fill loop covers the boot sector too.
    stamp_boot_sector(image, b, volume_id);
    return image;
}

std::vector<uint8_t> regenerated(std::vector<uint8_t> source, const std::vector<uint8_t>& target) {
    const size_t end = kVolumeIdOffset + kVolumeIdSize;
    if (source.size() >= end && target.size() >= end)
        std::copy(target.begin() + kVolumeIdOffset, target.begin() + end, source.begin() + kVolumeIdOffset);
    return source;
}

std::vector<uint8_t> from_hex(const char* text) {
    std::vector<uint8_t> v;
    for (const char* p = text; *p != '\0';) {
        if (std::isspace(static_cast<unsigned char>(*p))) {
            ++p;
            continue;
        }
        // p[1] is read only after p[0] proved a digit, so an odd last digit meets the terminator
        // and aborts.
        if (!std::isxdigit(static_cast<unsigned char>(p[0])) || !std::isxdigit(static_cast<unsigned char>(p[1])))
            abort();  // a typing error in the test itself
        const char pair[3] = {p[0], p[1], '\0'};
        v.push_back(static_cast<uint8_t>(strtoul(pair, nullptr, 16)));
        p += 2;
    }
    return v;
}

void replace_all(std::string& text, const std::string& from, const std::string& to) {
    // An empty from would match at each position without end.
    if (from.empty()) abort();  // a typing error in the test itself
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
}
