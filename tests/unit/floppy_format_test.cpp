// The floppy driver's format table, as chosen for a drive and a layout.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/linux/floppy.h"

namespace {

struct Case {
    const char* drive_type;
    unsigned sectors, heads, cylinders;
    const char* format;  // the driver's name of the chosen entry, null: none
    uint8_t stretch, gap, rate, spec1, fmt_gap;
};

// The 21-sector layouts of distribution diskettes, the standard ones, the
// double-stepped 360 KB diskette in a 1.2 MB drive, and layouts that a drive
// of the kind cannot take.
const Case kCases[] = {
    {"H1440", 21, 2, 80, "H1680", 0, 0x1C, 0x00, 0xCF, 0x0C},
    {"H1440", 21, 2, 82, "H1722", 0, 0x25, 0x00, 0xDF, 0x0C},
    {"H1440", 18, 2, 80, "H1440", 0, 0x1B, 0x00, 0xCF, 0x6C},
    {"H1440", 9, 2, 80, "D720", 0, 0x2A, 0x02, 0xDF, 0x50},
    {"E2880", 18, 2, 80, "H1440", 0, 0x1B, 0x00, 0xCF, 0x6C},
    {"E2880", 36, 2, 80, "E2880", 0, 0x1B, 0x43, 0xAF, 0x54},
    {"h1200", 15, 2, 80, "h1200", 0, 0x1B, 0x00, 0xDF, 0x54},
    {"h1200", 9, 2, 40, "h360", 1, 0x23, 0x01, 0xDF, 0x50},
    {"d360", 9, 2, 40, "d360", 0, 0x2A, 0x02, 0xDF, 0x50},
    {"D720", 18, 2, 80, nullptr, 0, 0, 0, 0, 0},
    {"H1440", 36, 2, 80, nullptr, 0, 0, 0, 0, 0},
    {"H1440", 21, 2, 81, nullptr, 0, 0, 0, 0, 0},
    {"d360", 15, 2, 80, nullptr, 0, 0, 0, 0, 0},
    {"(null)", 18, 2, 80, nullptr, 0, 0, 0, 0, 0},
    {"", 18, 2, 80, nullptr, 0, 0, 0, 0, 0},
};

TEST(FloppyFormat, DriveTakesTheDriversEntryForItsKind) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.drive_type << " " << c.sectors << "x" << c.heads << "x" << c.cylinders);
        const FloppyFormat* f = floppy_format_for(c.drive_type, c.sectors, c.heads, c.cylinders);
        if (c.format == nullptr) {
            EXPECT_EQ(f, nullptr) << (f != nullptr ? f->name : "");
            continue;
        }
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->name, c.format);
        EXPECT_EQ(f->size, c.sectors * c.heads * c.cylinders);
        EXPECT_EQ(f->stretch, c.stretch);
        EXPECT_EQ(f->gap, c.gap);
        EXPECT_EQ(f->rate, c.rate);
        EXPECT_EQ(f->spec1, c.spec1);
        EXPECT_EQ(f->fmt_gap, c.fmt_gap);
    }
}

}  // namespace
