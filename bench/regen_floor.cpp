// The floor of a regeneration into an image file: the least work a run must
// do in I/O and checking, for bench.sh to hold diskregen against.
//
//   regen_floor [--read-back] TARGET IMAGE FILE...
//
// Reads each FILE of a set once, front to back through one 16 KiB buffer,
// and checks both of its CRC-32s with crc32_update (the header's over the
// leading bytes, the trailer's over all but its own four bytes, in one
// pass); writes IMAGE into the existing file TARGET as 160 tracks, one
// pwrite each, without truncating it; syncs once; with --read-back reads
// the 160 tracks back and compares them.  IMAGE is the set's image as
// `diskpack extract` gives it, made before the rounds: the floor does not
// decode, so it maps IMAGE instead, which the real run does not; the
// mapping costs page-table entries, no copy and no fresh pages.
// Exit 0 when every check holds and every call succeeds, 1 otherwise.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "diskregen/records.h"
#include "payload/crc32.h"

namespace {

constexpr size_t kChunk = 16384;  // the run's io_buffer
constexpr unsigned kTracks = 160;  // 80 cylinders, 2 heads

int fail(const char* what, const char* path) {
    fprintf(stderr, "regen_floor: %s: %s%s%s\n", path, what, errno != 0 ? ": " : "", errno != 0 ? strerror(errno) : "");
    return 1;
}

bool full_pread(int fd, uint8_t* p, size_t n, off_t at) {
    while (n > 0) {
        ssize_t got = pread(fd, p, n, at);
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
        at += got;
    }
    return true;
}

bool full_pwrite(int fd, const uint8_t* p, size_t n, off_t at) {
    while (n > 0) {
        ssize_t put = pwrite(fd, p, n, at);
        if (put <= 0) return false;
        p += put;
        n -= static_cast<size_t>(put);
        at += put;
    }
    return true;
}

// One file of the set: its trailer, then every byte once in order.
int check_file(const char* path, uint8_t* chunk) {
    errno = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail("cannot open", path);
    struct stat st{};
    uint8_t trailer_bytes[kPayloadTrailerSize];
    if (fstat(fd, &st) != 0 || st.st_size < static_cast<off_t>(kPayloadHeaderSize + kPayloadTrailerSize) ||
        !full_pread(fd, trailer_bytes, sizeof trailer_bytes, st.st_size - static_cast<off_t>(kPayloadTrailerSize))) {
        close(fd);
        return fail("no trailer", path);
    }
    const uint64_t size = static_cast<uint64_t>(st.st_size);
    const PayloadTrailer trailer = payload_trailer_from_bytes(trailer_bytes);
    DataFileLayout layout{};
    if (!data_file_layout_from_trailer(size, trailer, &layout)) {
        close(fd);
        return fail("the trailer's sizes do not fit", path);
    }

    // The running value at the header is the header's CRC; it goes on over
    // the rest to the trailer's CRC.
    const uint64_t covered = size - 4;
    uint32_t crc = 0, header_crc = 0;
    uint8_t stored_header_crc[4] = {};
    for (uint64_t at = 0; at < size;) {
        ssize_t got = read(fd, chunk, kChunk);
        if (got <= 0) {
            close(fd);
            return fail("cannot read", path);
        }
        const uint64_t end = at + static_cast<uint64_t>(got);
        for (unsigned k = 0; k < 4; ++k) {
            const uint64_t i = uint64_t{layout.header_start} + k;
            if (i >= at && i < end) stored_header_crc[k] = chunk[i - at];
        }
        uint64_t from = at;
        if (from < layout.header_start && end >= layout.header_start) {
            crc = crc32_update(chunk, layout.header_start - at, crc);
            header_crc = crc;
            from = layout.header_start;
        }
        const uint64_t to = end < covered ? end : covered;
        if (to > from) crc = crc32_update(chunk + (from - at), to - from, crc);
        at = end;
    }
    close(fd);
    if (get_u32(stored_header_crc) != header_crc) return fail("the header's CRC-32 does not match", path);
    if (trailer.file_crc != crc) return fail("the file's CRC-32 does not match", path);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int arg = 1;
    bool read_back = false;
    if (arg < argc && strcmp(argv[arg], "--read-back") == 0) {
        read_back = true;
        ++arg;
    }
    if (argc - arg < 3) {
        fprintf(stderr, "usage: regen_floor [--read-back] TARGET IMAGE FILE...\n");
        return 2;
    }
    const char* target = argv[arg];
    const char* image_path = argv[arg + 1];

    std::vector<uint8_t> chunk(kChunk);
    for (int i = arg + 2; i < argc; ++i)
        if (check_file(argv[i], chunk.data()) != 0) return 1;

    // The image mapped, not copied: its pages are the page cache's own, so
    // the floor makes no fresh pages for it.
    errno = 0;
    int in = open(image_path, O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (in < 0 || fstat(in, &st) != 0 || st.st_size <= 0 || st.st_size % kTracks != 0)
        return fail("cannot open, or not 160 tracks", image_path);
    const size_t image_size = static_cast<size_t>(st.st_size);
    void* mapped = mmap(nullptr, image_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, in, 0);
    if (mapped == MAP_FAILED) return fail("cannot map", image_path);
    close(in);
    const uint8_t* image = static_cast<const uint8_t*>(mapped);

    const size_t track = image_size / kTracks;
    int out = open(target, O_RDWR | O_CLOEXEC);
    if (out < 0) return fail("cannot open", target);
    for (unsigned t = 0; t < kTracks; ++t)
        if (!full_pwrite(out, image + t * track, track, static_cast<off_t>(t * track)))
            return fail("cannot write", target);
    if (fsync(out) != 0) return fail("cannot sync", target);
    if (read_back) {
        std::vector<uint8_t> back(track);
        for (unsigned t = 0; t < kTracks; ++t) {
            if (!full_pread(out, back.data(), track, static_cast<off_t>(t * track))) return fail("cannot read", target);
            if (memcmp(back.data(), image + t * track, track) != 0) {
                errno = 0;
                return fail("a track reads back different", target);
            }
        }
    }
    if (close(out) != 0) return fail("cannot close", target);
    return 0;
}
