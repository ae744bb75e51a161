// An executable's own end, from its headers: an ELF file's (Linux) or a PE
// file's (Windows), whichever host reads it, so that a diskpack on one host
// tells the other's program as built too.  Only the few fields that say
// where the file's contents lie are read; everything else of the formats is
// left to the systems' loaders.
#include "payload/program_file.h"

#include <cstdint>
#include <cstring>

#include "diskregen/records.h"
#include "platform/platform.h"

namespace {

// ELF identification and the offsets of the fields used, for the 32-bit and
// the 64-bit class (little-endian only: the hosts this program is built for).
constexpr uint8_t kElfMagic[4] = {0x7F, 'E', 'L', 'F'};
constexpr uint8_t kClass32 = 1;
constexpr uint8_t kClass64 = 2;
constexpr uint8_t kLittleEndian = 1;
constexpr uint32_t kMaxHeaders = 4096;  // more program or section headers than any real executable
constexpr uint32_t kShtNobits = 8;      // a section that occupies no file space (.bss)

struct Layout {
    uint32_t header_size;
    uint32_t phoff_at, shoff_at, phentsize_at, phnum_at, shentsize_at, shnum_at;
    uint32_t p_offset_at, p_filesz_at;
    uint32_t sh_type_at, sh_offset_at, sh_size_at;
    bool wide;  // offsets and sizes are 64-bit
};
constexpr Layout kElf32{52, 28, 32, 42, 44, 46, 48, 4, 16, 4, 16, 20, false};
constexpr Layout kElf64{64, 32, 40, 54, 56, 58, 60, 8, 32, 4, 24, 32, true};

bool read_at(HostFile f, uint64_t offset, uint8_t* buf, uint32_t n) {
    return offset <= UINT32_MAX && host_seek(f, static_cast<uint32_t>(offset)) == 0 &&
           host_read(f, buf, n) == static_cast<int32_t>(n);
}

// The end of the last byte that n headers of size entsize at table describe,
// reading the offset and size fields at off_at and size_at (a section of
// type NOBITS counts for nothing).  False when a header cannot be read.
bool table_end(HostFile f, const Layout& l, uint64_t table, uint32_t entsize, uint32_t n, uint32_t off_at,
               uint32_t size_at, bool sections, uint64_t* end) {
    uint8_t entry[64];
    if (n > kMaxHeaders || entsize > sizeof entry || entsize < size_at + (l.wide ? 8 : 4)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        if (!read_at(f, table + uint64_t{i} * entsize, entry, entsize)) return false;
        if (sections && get_u32(entry + l.sh_type_at) == kShtNobits) continue;
        uint64_t off = l.wide ? load_le64(entry + off_at) : get_u32(entry + off_at);
        uint64_t size = l.wide ? load_le64(entry + size_at) : get_u32(entry + size_at);
        if (off + size > *end) *end = off + size;
    }
    return true;
}

// The end of the ELF file's own contents, or 0 when it is no ELF file of
// ours or cannot be read.
uint64_t elf_end(HostFile f) {
    uint8_t h[64];
    if (!read_at(f, 0, h, 16)) return 0;
    for (int i = 0; i < 4; ++i)
        if (h[i] != kElfMagic[i]) return 0;
    if (h[5] != kLittleEndian || (h[4] != kClass32 && h[4] != kClass64)) return 0;
    const Layout& l = h[4] == kClass64 ? kElf64 : kElf32;
    if (!read_at(f, 0, h, l.header_size)) return 0;
    uint64_t phoff = l.wide ? load_le64(h + l.phoff_at) : get_u32(h + l.phoff_at);
    uint64_t shoff = l.wide ? load_le64(h + l.shoff_at) : get_u32(h + l.shoff_at);
    uint32_t phentsize = get_u16(h + l.phentsize_at), phnum = get_u16(h + l.phnum_at);
    uint32_t shentsize = get_u16(h + l.shentsize_at), shnum = get_u16(h + l.shnum_at);
    uint64_t end = l.header_size;
    if (phnum > 0 && !table_end(f, l, phoff, phentsize, phnum, l.p_offset_at, l.p_filesz_at, false, &end)) return 0;
    if (shnum > 0) {
        if (!table_end(f, l, shoff, shentsize, shnum, l.sh_offset_at, l.sh_size_at, true, &end)) return 0;
        if (shoff + uint64_t{shnum} * shentsize > end) end = shoff + uint64_t{shnum} * shentsize;
    }
    return end;
}

// PE (Microsoft's Portable Executable): an MS-DOS header whose field at
// 0x3C gives the offset of the signature "PE\0\0", then the COFF file
// header, the optional header (PE32 or PE32+) and the section table.
constexpr uint32_t kPeOffsetAt = 0x3C;
constexpr uint8_t kPeSignature[4] = {'P', 'E', 0, 0};
constexpr uint32_t kCoffHeaderSize = 20;
constexpr uint32_t kCoffSectionsAt = 2, kCoffSymbolTableAt = 8, kCoffSymbolsAt = 12, kCoffOptionalSizeAt = 16;
constexpr uint16_t kPe32 = 0x10B;
constexpr uint16_t kPe32Plus = 0x20B;
constexpr uint32_t kSizeOfHeadersAt = 60;
constexpr uint32_t kDirectoriesAt32 = 96, kDirectoriesAt32Plus = 112;  // NumberOfRvaAndSizes just before
constexpr uint32_t kCertificateEntry = 4;  // the one data directory that gives a file offset, not an address
constexpr uint32_t kSectionHeaderSize = 40;
constexpr uint32_t kRawSizeAt = 16, kRawPointerAt = 20;
constexpr uint32_t kMaxSections = 96;  // the format's own limit
constexpr uint32_t kSymbolSize = 18;

void extend(uint64_t* end, uint64_t past) {
    if (past > *end) *end = past;
}

// The end of the PE file's own contents: its headers, every section's raw
// data, the COFF symbol table and the string table behind it (which a
// stripped MinGW program keeps for its long section names), and the
// certificate table of a signed program, which lies behind all of them.
// 0 when it is no PE file or cannot be read.
uint64_t pe_end(HostFile f) {
    uint8_t dos[kPeOffsetAt + 4];
    if (!read_at(f, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return 0;
    const uint64_t signature = get_u32(dos + kPeOffsetAt);
    uint8_t coff[sizeof kPeSignature + kCoffHeaderSize];
    if (!read_at(f, signature, coff, sizeof coff) || memcmp(coff, kPeSignature, sizeof kPeSignature) != 0) return 0;
    const uint8_t* header = coff + sizeof kPeSignature;
    const uint32_t sections = get_u16(header + kCoffSectionsAt);
    const uint32_t optional_size = get_u16(header + kCoffOptionalSizeAt);
    const uint64_t optional_at = signature + sizeof coff;
    uint8_t optional[kDirectoriesAt32Plus + 8 * (kCertificateEntry + 1)];
    if (sections > kMaxSections || optional_size < kSizeOfHeadersAt + 4) return 0;
    const uint32_t optional_read = optional_size < sizeof optional ? optional_size : sizeof optional;
    if (!read_at(f, optional_at, optional, optional_read)) return 0;
    const uint16_t magic = get_u16(optional);
    if (magic != kPe32 && magic != kPe32Plus) return 0;

    uint64_t end = get_u32(optional + kSizeOfHeadersAt);
    const uint32_t directories_at = magic == kPe32Plus ? kDirectoriesAt32Plus : kDirectoriesAt32;
    const uint32_t certificate_at = directories_at + 8 * kCertificateEntry;
    if (optional_read >= certificate_at + 8 && get_u32(optional + directories_at - 4) > kCertificateEntry) {
        const uint32_t size = get_u32(optional + certificate_at + 4);
        if (size > 0) extend(&end, uint64_t{get_u32(optional + certificate_at)} + size);
    }
    for (uint32_t i = 0; i < sections; ++i) {
        uint8_t section[kSectionHeaderSize];
        if (!read_at(f, optional_at + optional_size + uint64_t{i} * kSectionHeaderSize, section, sizeof section))
            return 0;
        const uint32_t raw_size = get_u32(section + kRawSizeAt);
        if (raw_size > 0) extend(&end, uint64_t{get_u32(section + kRawPointerAt)} + raw_size);
    }
    const uint32_t symbols_at = get_u32(header + kCoffSymbolTableAt);
    if (symbols_at != 0) {
        const uint64_t strings_at = symbols_at + uint64_t{get_u32(header + kCoffSymbolsAt)} * kSymbolSize;
        extend(&end, strings_at);
        // The string table's first four bytes give its size, themselves
        // included; a table of none may leave them out.
        uint8_t strings_size[4];
        if (read_at(f, strings_at, strings_size, sizeof strings_size)) extend(&end, strings_at + get_u32(strings_size));
    }
    return end;
}

}  // namespace

bool program_carries_nothing(const char* path) {
    uint64_t size = 0;
    if (!host_find_file(path, &size)) return false;
    HostFile f = host_open_read(path);
    if (f == 0) return false;
    uint64_t end = elf_end(f);
    if (end == 0) end = pe_end(f);
    host_close(f);
    return end != 0 && size <= end;
}
