// The program's own file told as an executable with nothing behind it: PE
// files (Windows) shaped as linkers make them, read on any host.  The ELF
// side is the process tests' (the Linux program itself).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "double/host_double.h"
#include "payload/program_file.h"
#include "support/rows.h"
#include "support/set_fixture.h"

namespace {

void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

struct Section {
    uint32_t raw_pointer;
    uint32_t raw_size;
};

// What a PE file holds, as its headers say it.
struct PeShape {
    bool plus;                      // PE32+ (64-bit), else PE32
    std::vector<Section> sections;  // a section of no raw data (.bss) has 0, 0
    uint32_t certificate_at = 0;    // the certificate table of a signed file
    uint32_t certificate_size = 0;
    uint32_t symbols_at = 0;  // COFF symbol table, then the string table
    uint32_t symbol_count = 0;
    uint32_t strings_size = 0;  // the string table's own size field
    bool pe_signature = true;   // "PE\0\0" where the DOS header points
};

// A file of size bytes of that shape: an MS-DOS header pointing at 0x80,
// the COFF header, the optional header with 16 data directories, the
// section table, 0x200 bytes of headers in all; every byte past them 0xCC.
std::vector<uint8_t> pe_file(const PeShape& s, size_t size) {
    std::vector<uint8_t> b(size < 0x200 ? 0x200 : size, 0xCC);
    memset(b.data(), 0, 0x200);
    b[0] = 'M';
    b[1] = 'Z';
    const uint32_t pe = 0x80;
    put32(b, 0x3C, pe);
    if (s.pe_signature) memcpy(&b[pe], "PE\0\0", 4);
    const size_t coff = pe + 4;
    put16(b, coff + 0, s.plus ? 0x8664 : 0x014C);
    put16(b, coff + 2, static_cast<uint16_t>(s.sections.size()));
    put32(b, coff + 8, s.symbols_at);
    put32(b, coff + 12, s.symbol_count);
    const uint16_t optional_size = s.plus ? 240 : 224;
    put16(b, coff + 16, optional_size);
    const size_t optional = coff + 20;
    put16(b, optional, s.plus ? 0x20B : 0x10B);
    put32(b, optional + 60, 0x200);  // SizeOfHeaders
    const size_t directories = optional + (s.plus ? 112 : 96);
    put32(b, directories - 4, 16);
    put32(b, directories + 8 * 4, s.certificate_at);
    put32(b, directories + 8 * 4 + 4, s.certificate_size);
    size_t table = optional + optional_size;
    for (const Section& sec : s.sections) {
        memcpy(&b[table], ".sect", 5);
        put32(b, table + 16, sec.raw_size);
        put32(b, table + 20, sec.raw_pointer);
        table += 40;
    }
    const size_t strings = s.symbols_at + size_t{s.symbol_count} * 18;
    if (s.symbols_at != 0 && strings + 4 <= b.size()) put32(b, strings, s.strings_size);
    b.resize(size);
    return b;
}

// Code, data and a .bss of no raw data, the last section ending at 0x500.
const std::vector<Section> kSections = {{0x200, 0x200}, {0x400, 0x100}, {0, 0}};

struct PeRow {
    const char* name;
    PeShape shape;
    size_t size;
    bool carries_nothing;
};

const PeRow kPeRows[] = {
    {"64-bit as built", {true, kSections}, 0x500, true},
    {"64-bit with a set behind it", {true, kSections}, 0x500 + 22, false},
    {"32-bit as built", {false, kSections}, 0x500, true},
    {"32-bit with a set behind it", {false, kSections}, 0x501, false},
    // Signed: the certificate table lies behind the last section, and the
    // file ends where it ends.
    {"signed 64-bit as built", {true, kSections, 0x500, 0x88}, 0x588, true},
    {"signed 64-bit with a set behind its certificates", {true, kSections, 0x500, 0x88}, 0x589, false},
    {"signed 32-bit as built", {false, kSections, 0x500, 0x88}, 0x588, true},
    // MinGW's stripped programs: no symbols, but the string table of the
    // long section names (19 bytes in diskregen.exe).
    {"string table behind the sections", {true, kSections, 0, 0, 0x500, 0, 19}, 0x513, true},
    {"set behind the string table", {true, kSections, 0, 0, 0x500, 0, 19}, 0x514, false},
    {"symbols and string table", {true, kSections, 0, 0, 0x500, 2, 8}, 0x500 + 36 + 8, true},
    // No PE: a DOS program (no signature where 0x3C points) is not told.
    {"MZ without a PE signature", {true, kSections, 0, 0, 0, 0, 0, false}, 0x500, false},
};

struct PeFile : ::testing::TestWithParam<PeRow> {
    std::string dir;
    void SetUp() override {
        dbl::reset();
        dir = make_temp_dir();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { remove_temp_dir(dir); }
};

TEST_P(PeFile, CarriesNothingOnlyWhereItsContentsEnd) {
    const PeRow& row = GetParam();
    const std::string path = dir + "/diskregen.exe";
    ASSERT_TRUE(write_bytes(path, pe_file(row.shape, row.size)));
    EXPECT_EQ(program_carries_nothing(path.c_str()), row.carries_nothing);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PeFile, ::testing::ValuesIn(kPeRows), RowName());

}  // namespace
