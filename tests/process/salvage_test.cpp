// Salvage of damaged sets: real FAT images made with mtools, packed into a
// three-file set, then damaged by one named mutator each.  Every row checks
// the sectors the report calls lost or suspect against the records of the
// blocks the damage reached, the files it names against the chains mtools
// shows, and that every sector it calls good equals the original.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "block_encoder.h"
#include "data_file_writer.h"
#include "diskregen/records.h"
#include "fat_walk.h"
#include "image_writer.h"
#include "payload/crc32.h"
#include "payload/decoder.h"
#include "salvage.h"
#include "support/diskpack_dir.h"
#include "support/rows.h"
#include "support/set_fixture.h"
#include "support/shell.h"
#include "support/test_data.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kSectorBytes = 512;  // mformat's for every format made here

// One stored block: where its frame stands in the stream and which bytes
// of the image stream it expands to.
struct Frame {
    uint64_t start;
    uint64_t end;  // behind its CRC
    uint64_t image_from;
    uint64_t image_to;
};

// What one report says, parsed from its text.
struct Report {
    std::string first_line;
    std::map<uint32_t, std::string> bad;  // LBA -> "lost" or "suspect"
    std::map<uint32_t, std::string> holds;
    std::map<std::string, std::string> hit;  // path -> state
    std::set<std::string> whole;
    std::string text;
};

Report parse_report(const std::string& text) {
    Report r;
    r.text = text;
    std::istringstream in(text);
    std::string line, section;
    std::getline(in, r.first_line);
    while (std::getline(in, line)) {
        if (line.compare(0, 2, "  ") != 0) {
            section = line.substr(0, line.find(':'));
            if (line.compare(0, 9, "files hit") == 0) section = "files hit";
            continue;
        }
        std::istringstream words(line);
        if (section == "lost and suspect sectors (LBA, c.h.s)") {
            std::string state, lba, chs;
            words >> state >> lba >> chs;
            std::string holds;
            std::getline(words, holds);
            holds.erase(0, holds.find_first_not_of(' '));
            uint32_t first = static_cast<uint32_t>(std::stoul(lba));
            size_t dash = lba.find('-');
            uint32_t last = dash == std::string::npos ? first : static_cast<uint32_t>(std::stoul(lba.substr(dash + 1)));
            for (uint32_t s = first; s <= last; ++s) {
                r.bad[s] = state;
                r.holds[s] = holds;
            }
        } else if (section == "files hit") {
            std::string state;
            words >> state;
            std::string rest;
            std::getline(words, rest);
            rest.erase(0, rest.find_first_not_of(' '));
            r.hit[rest.substr(0, rest.rfind(" ("))] = state;
        } else if (section == "files whole") {
            r.whole.insert(line.substr(2));
        }
    }
    return r;
}

struct SalvageSet : DiskpackDirTest {
    Bytes raw;
    Bytes stream;
    DataSetFiles set;
    std::vector<Frame> frames;
    std::map<std::string, std::vector<uint32_t>> file_sectors;  // from mshowfat

    // A 720 KB diskette made by mformat and mcopy: a text file, data that
    // does not compress, a file with a long name and one in a folder.
    // more: further mtools commands on src.img; with chains the files'
    // sectors are read from mshowfat.
    void make_image(const std::string& more = "", bool chains = true, const std::string& format = "-f 720") {
        std::string text;
        for (int i = 0; i < 400; ++i) text += "line " + std::to_string(i) + " of the sample text\n";
        std::ofstream(dir + "/README.TXT") << text;
        write_bytes(dir + "/DATA.BIN", noise(200000, 7));
        std::ofstream(dir + "/Long file name.txt") << "a file with a long name\n";
        std::ofstream(dir + "/データ ファイル.txt") << "a long name in Japanese\n";
        ASSERT_EQ(sh("export LC_ALL=C.UTF-8 && mformat -C " + format + " -i src.img :: && "
                     "mcopy -i src.img README.TXT DATA.BIN 'Long file name.txt' 'データ ファイル.txt' :: && "
                     "mmd -i src.img ::SUB && mcopy -i src.img README.TXT ::SUB/INNER.TXT" + more),
                  0)
            << err();
        raw = read_bytes(dir + "/src.img");
        if (!chains) return;
        ASSERT_EQ(raw.size(), 737280u);
        Bpb b = bpb_from_bytes(&raw[kBpbOffsetInBootSector]);
        uint32_t data_start = b.reserved_sectors + b.fat_count * b.sectors_per_fat + b.root_entries * 32 / 512;
        for (const char* path : {"README.TXT", "DATA.BIN", "Long file name.txt", "データ ファイル.txt", "SUB", "SUB/INNER.TXT"}) {
            ASSERT_EQ(sh(std::string("LC_ALL=C.UTF-8 mshowfat -i src.img '::") + path + "'"), 0) << err();
            // "::/DATA.BIN <30-615>": cluster ranges.
            std::string chains = out().substr(out().find('<') + 1);
            std::istringstream in(chains.substr(0, chains.find('>')));
            std::string range;
            std::vector<uint32_t>& sectors = file_sectors[path];
            while (in >> range) {
                uint32_t first = static_cast<uint32_t>(std::stoul(range));
                size_t dash = range.find('-');
                uint32_t last = dash == std::string::npos ? first : static_cast<uint32_t>(std::stoul(range.substr(dash + 1)));
                for (uint32_t c = first; c <= last; ++c)
                    for (uint32_t i = 0; i < b.sectors_per_cluster; ++i)
                        sectors.push_back(data_start + (c - 2) * b.sectors_per_cluster + i);
            }
        }
    }

    // The set of raw, in three files, and where each of its blocks stands.
    void make_set() {
        Bytes image_stream;
        std::string reason;
        ASSERT_TRUE(image_stream_from_raw(raw, &image_stream, &reason)) << reason;
        const uint16_t key = 0x3C5A;
        stream = encode_data_stream(image_stream, key);
        uint32_t share = static_cast<uint32_t>(stream.size() / 3 + 1);
        ASSERT_TRUE(write_data_set(dir + "/MKDISK", {'M', 'Z', 0x90, 0}, {}, stream, share, 1700000000, &set, &reason))
            << reason;
        ASSERT_EQ(set.paths.size(), 3u);
        frames.clear();
        uint64_t image_at = 0;
        for (uint64_t pos = 4; pos < stream.size();) {
            uint16_t length = get_u16(&stream[pos]);
            Bytes code(stream.begin() + static_cast<long>(pos) + 2, stream.begin() + static_cast<long>(pos) + 2 + length);
            unscramble_block(key, code.data(), code.data(), length);
            Bytes out(kMaxBlockExpansion);
            int32_t n = expand_runs(code.data(), out.data(), length, kMaxBlockExpansion);
            ASSERT_GE(n, 0);
            frames.push_back({pos, pos + 6 + length, image_at, image_at + static_cast<uint64_t>(n)});
            image_at += static_cast<uint64_t>(n);
            pos += 6 + length;
        }
    }

    // File index and offset of stored stream byte pos.
    std::pair<size_t, size_t> place_of(uint64_t pos) const {
        uint64_t at = 0;
        for (size_t i = 0; i < set.contents.size(); ++i) {
            const Bytes& f = set.contents[i];
            uint32_t data_size = data_section_size(f);
            if (pos < at + data_size) return {i, f.size() - kPayloadTrailerSize - data_size + (pos - at)};
            at += data_size;
        }
        return {set.contents.size(), 0};
    }
    uint64_t file_stream_start(size_t file) const {
        uint64_t at = 0;
        for (size_t i = 0; i < file; ++i) at += data_section_size(set.contents[i]);
        return at;
    }
    // Applies change to file i of the set and writes it again.
    void change_file(size_t i, const std::function<void(Bytes&)>& change) {
        change(set.contents[i]);
        write_bytes(set.paths[i], set.contents[i]);
    }
    // Applies change to the stored stream bytes [from, to) in the files.
    void change_stream(uint64_t from, uint64_t to, const std::function<void(uint8_t&)>& change) {
        for (uint64_t p = from; p < to; ++p) {
            auto [file, offset] = place_of(p);
            change(set.contents[file][offset]);
        }
        for (size_t i = 0; i < set.contents.size(); ++i) write_bytes(set.paths[i], set.contents[i]);
    }

    // The block whose image holds the record of sector lba.
    size_t frame_of_sector(uint32_t lba) const {
        uint64_t at = record_at(lba, kSectorBytes) + 100;
        for (size_t i = 0; i < frames.size(); ++i)
            if (at >= frames[i].image_from && at < frames[i].image_to) return i;
        return frames.size();
    }

    // The sectors whose records reach into the images of the blocks
    // whose frames meet [from, to) of the stored stream.
    std::set<uint32_t> sectors_of_stream(uint64_t from, uint64_t to) const {
        std::set<uint32_t> out;
        for (const Frame& f : frames) {
            if (f.end <= from || f.start >= to) continue;
            for (uint32_t s = 0; s < 1440; ++s) {
                uint64_t a = record_at(s, kSectorBytes), b = a + record_size(kSectorBytes);
                if (a < f.image_to && b > f.image_from) out.insert(s);
            }
        }
        return out;
    }

    // Checks report against the sectors expected bad: the same sectors,
    // the files mtools places on them named as hit, all others whole, and
    // every sector called good in out.img equal to the original.
    void check(const Report& r, const std::set<uint32_t>& expected_bad) {
        EXPECT_EQ(r.first_line.compare(0, 10, "salvaged: "), 0) << r.first_line;
        std::set<uint32_t> bad;
        for (const auto& [s, state] : r.bad) bad.insert(s);
        EXPECT_EQ(bad, expected_bad) << r.text;
        for (const auto& [path, sectors] : file_sectors) {
            bool hit = std::any_of(sectors.begin(), sectors.end(), [&](uint32_t s) { return expected_bad.count(s) != 0; });
            std::string shown = path == "SUB" ? "SUB/" : path;
            // A file listed in a lost directory sector, or in a directory
            // so listed, cannot be named.
            bool hidden = false;
            for (std::string at = path; !hidden;) {
                size_t slash = at.rfind('/');
                std::vector<uint32_t> listing;
                if (slash != std::string::npos)
                    listing = file_sectors.at(at.substr(0, slash));
                else
                    for (uint32_t s = 7; s < 14; ++s) listing.push_back(s);  // the root directory of 720 KB
                hidden = std::any_of(listing.begin(), listing.end(),
                                     [&](uint32_t s) { return r.bad.count(s) != 0 && r.bad.at(s) == "lost"; });
                if (slash == std::string::npos) break;
                at = at.substr(0, slash);
            }
            if (hidden)
                EXPECT_TRUE(r.hit.count(shown) == 0 && r.whole.count(shown) == 0) << path << "\n" << r.text;
            else if (hit)
                EXPECT_EQ(r.hit.count(shown), 1u) << path << "\n" << r.text;
            else
                EXPECT_EQ(r.whole.count(shown), 1u) << path << "\n" << r.text;
        }
        Bytes salvaged = read_bytes(dir + "/out.img");
        ASSERT_EQ(salvaged.size(), raw.size());
        for (uint32_t s = 0; s < 1440; ++s)
            if (r.bad.count(s) == 0) {
                EXPECT_TRUE(std::equal(raw.begin() + s * 512, raw.begin() + (s + 1) * 512, salvaged.begin() + s * 512))
                    << "sector " << s << " called good differs";
            }
    }
};

struct SalvageRow {
    const char* name;
    // Damages the set; returns the sectors the report must call bad.
    std::function<std::set<uint32_t>(SalvageSet&)> damage;
    const char* state;   // what every bad sector must be ("" either)
    const char* names;   // text the report must hold
};
const SalvageRow kSalvageRows[] = {
    {"flipped payload bit",
     [](SalvageSet& s) {
         const Frame& f = s.frames[s.frame_of_sector(400)];
         uint64_t at = f.start + 2 + (f.end - f.start) / 2;
         s.change_stream(at, at + 1, [](uint8_t& b) { b ^= 0x10; });
         return s.sectors_of_stream(f.start, f.end);
     },
     "suspect", "1 suspect (CRC wrong, decoded)"},
    {"flipped length bit",
     [](SalvageSet& s) {
         const Frame& f = s.frames[s.frame_of_sector(400)];
         s.change_stream(f.start + 1, f.start + 2, [](uint8_t& b) { b ^= 0x01; });
         return s.sectors_of_stream(f.start, f.end);
     },
     "lost", "1 stretch lost"},
    {"zeroed 4 KiB across a block border",
     [](SalvageSet& s) {
         const Frame& f = s.frames[s.frame_of_sector(400)];
         s.change_stream(f.end - 2000, f.end + 2096, [](uint8_t& b) { b = 0; });
         return s.sectors_of_stream(f.end - 2000, f.end + 2096);
     },
     "", "DATA.BIN"},
    {"missing companion file",
     [](SalvageSet& s) {
         unlink(s.set.paths[1].c_str());
         return s.sectors_of_stream(s.file_stream_start(1), s.file_stream_start(2));
     },
     "lost", "MKDISK1.DAT: missing"},
    {"truncated last file",
     [](SalvageSet& s) {
         uint64_t cut = 0;
         s.change_file(2, [&](Bytes& f) {
             uint32_t data_start = static_cast<uint32_t>(f.size() - kPayloadTrailerSize - data_section_size(f));
             size_t keep = f.size() / 2;
             cut = s.file_stream_start(2) + (keep - data_start);
             f.resize(keep);
         });
         return s.sectors_of_stream(cut, s.stream.size());
     },
     "lost", "no trailer: the file is cut short"},
    {"damaged trailer",
     [](SalvageSet& s) {
         s.change_file(1, [](Bytes& f) {
             uint8_t* at = &f[f.size() - kPayloadTrailerSize];
             PayloadTrailer t = payload_trailer_from_bytes(at);
             t.data_size ^= 0x80000000u;  // its top bit
             payload_trailer_to_bytes(t, at);
         });
         return std::set<uint32_t>{};
     },
     "", "the trailer's sizes are damaged"},
    {"damaged file count in file 1's header",
     [](SalvageSet& s) {
         s.change_file(0, [](Bytes& f) {
             const PayloadTrailer t = payload_trailer_from_bytes(&f[f.size() - kPayloadTrailerSize]);
             uint8_t* at = &f[f.size() - kPayloadTrailerSize - t.data_size - t.message_size - kPayloadHeaderSize];
             PayloadHeader header = payload_header_from_bytes(at);
             header.file_count = 0;
             payload_header_to_bytes(header, at);
         });
         return std::set<uint32_t>{};
     },
     "", "the set is taken to have 3 files"},
    {"companion file of another set",
     [](SalvageSet& s) {
         // File 2 made again, sound in itself, with another set's time.
         s.change_file(1, [](Bytes& f) { f = make_data_file({}, 2, 3, 1600000000, {}, data_section(f)); });
         return s.sectors_of_stream(s.file_stream_start(1), s.file_stream_start(2));
     },
     "suspect", "set time differs from file 1's"},
    {"boot sector, FAT and root directory in a suspect block",
     [](SalvageSet& s) {
         const Frame& f = s.frames[0];
         uint64_t at = f.start + 2 + (f.end - f.start) / 2;
         s.change_stream(at, at + 1, [](uint8_t& b) { b ^= 0x02; });
         return s.sectors_of_stream(f.start, f.end);
     },
     "", "FAT 2"},
};

struct EachDamage : SalvageSet, ::testing::WithParamInterface<SalvageRow> {};

TEST_P(EachDamage, IsNamedAndEveryGoodSectorIsTheOriginal) {
    const SalvageRow& row = GetParam();
    make_image();
    make_set();
    std::set<uint32_t> expected = row.damage(*this);
    EXPECT_EQ(diskpack("extract MKDISK plain.img"), 1) << "extract without --salvage must still refuse";
    EXPECT_EQ(access((dir + "/plain.img").c_str(), F_OK), -1);
    int code = diskpack("extract --salvage MKDISK out.img");
    EXPECT_EQ(code, expected.empty() ? 0 : 1) << err();
    Report r = parse_report(out());
    check(r, expected);
    EXPECT_NE(r.text.find(row.names), std::string::npos) << r.text;
    for (const auto& [s, state] : r.bad) {
        if (row.state[0] != '\0') {
            EXPECT_EQ(state, row.state) << "sector " << s;
        }
    }
    // info --salvage says the same without writing an image.
    EXPECT_EQ(diskpack("info --salvage MKDISK"), code);
    EXPECT_EQ(out(), r.text);
}

INSTANTIATE_TEST_SUITE_P(Damage, EachDamage, ::testing::ValuesIn(kSalvageRows), RowName());

// A copy that never got its contents is said to be one, in the program's
// words, and nothing else is said of it.
TEST_F(SalvageSet, ACompanionOfZeroBytesIsNamedAsTheProgramNamesIt) {
    make_image();
    make_set();
    change_file(1, [](Bytes& f) { f.assign(f.size(), 0); });
    EXPECT_EQ(diskpack("info --salvage MKDISK"), 1);
    EXPECT_NE(out().find("MKDISK1.DAT: " + std::to_string(set.contents[1].size()) +
                         " bytes, damaged\n        holds only zero bytes\n   3  "),
              std::string::npos)
        << out();
    EXPECT_EQ(diskpack("info MKDISK"), 1);
    EXPECT_NE(err().find("MKDISK1.DAT is not valid (holds only zero bytes)\n"), std::string::npos) << err();
}

TEST_F(SalvageSet, ALostParameterBlockNeedsTheFormat) {
    make_image();
    make_set();
    const Frame& f = frames[0];
    change_stream(f.start + 1, f.start + 2, [](uint8_t& b) { b ^= 0x01; });
    EXPECT_EQ(diskpack("extract --salvage MKDISK out.img"), 1);
    EXPECT_NE(err().find("--format"), std::string::npos) << err();
    EXPECT_EQ(access((dir + "/out.img").c_str(), F_OK), -1);

    EXPECT_EQ(diskpack("extract --salvage --format 720 --fill 0xE5 MKDISK out.img"), 1) << err();
    Report r = parse_report(out());
    check(r, sectors_of_stream(f.start, f.end));
    for (const char* area : {"boot sector", "FAT 1", "FAT 2", "root directory"})
        EXPECT_NE(r.text.find(area), std::string::npos) << area << "\n" << r.text;
    EXPECT_NE(r.text.find("parameter block: from --format"), std::string::npos) << r.text;
    // The root directory is gone, so no file can be named; the report says so.
    EXPECT_TRUE(r.hit.empty());
    EXPECT_NE(r.text.find("of the root directory are lost"), std::string::npos) << r.text;
    // An output is replaced only with --force; - is standard output, the
    // report then on standard error.
    EXPECT_EQ(diskpack("extract --salvage --format 720 MKDISK out.img"), 1);
    EXPECT_NE(err().find("out.img"), std::string::npos) << err();
    EXPECT_EQ(diskpack("extract --salvage --format=720 --fill=0xE5 --force MKDISK out.img"), 1) << err();
    EXPECT_EQ(diskpack("extract --salvage --format 720 --fill 0xE5 MKDISK - > piped.img"), 1) << err();
    EXPECT_EQ(err().compare(0, 10, "salvaged: "), 0) << err();
    EXPECT_TRUE(read_bytes(dir + "/piped.img") == read_bytes(dir + "/out.img"));
    Bytes salvaged = read_bytes(dir + "/out.img");
    for (const auto& [s, state] : r.bad)
        EXPECT_TRUE(std::all_of(salvaged.begin() + s * 512, salvaged.begin() + (s + 1) * 512, [](uint8_t b) { return b == 0xE5; }));
}

TEST_F(SalvageSet, TheImagesOwnDamagedFatIsReadFromItsOtherCopy) {
    // FAT 1 of the diskette itself zeroed before the set is made: the set
    // is sound, and the files are still named whole through FAT 2.
    make_image();
    ASSERT_EQ(sh("dd if=/dev/zero of=src.img bs=512 seek=1 count=3 conv=notrunc status=none"), 0);
    raw = read_bytes(dir + "/src.img");
    make_set();
    EXPECT_EQ(diskpack("extract --salvage MKDISK out.img"), 0) << err();
    Report r = parse_report(out());
    check(r, {});
    EXPECT_NE(r.text.find("the FAT copies differ; FAT 2"), std::string::npos) << r.text;
    EXPECT_TRUE(r.hit.empty()) << r.text;
}

TEST_F(SalvageSet, JsonSaysTheSameAsData) {
    make_image();
    make_set();
    const Frame& f = frames[frame_of_sector(400)];
    change_stream(f.start + 1, f.start + 2, [](uint8_t& b) { b ^= 0x01; });
    std::set<uint32_t> expected = sectors_of_stream(f.start, f.end);
    ASSERT_EQ(diskpack_json("info --salvage --json MKDISK", "salvage"), 1) << err();
    std::string j = out();
    EXPECT_TRUE(j.starts_with("{\n  \"schema\": 2,\n  \"salvaged\": true,")) << j;
    EXPECT_NE(j.find("\"lost\": " + std::to_string(expected.size()) + ", \"suspect\": 0}"), std::string::npos) << j;
    for (uint32_t s : expected) EXPECT_NE(j.find("{\"lba\": " + std::to_string(s) + ","), std::string::npos) << s;
    EXPECT_NE(j.find("{\"path\": \"DATA.BIN\", \"directory\": false, \"state\": \"lost\""), std::string::npos) << j;
    EXPECT_NE(j.find("\"Long file name.txt\""), std::string::npos) << j;
    if (sh("command -v python3") == 0) {
        EXPECT_EQ(sh("LC_ALL=C " DISKPACK_BIN " info --salvage --json MKDISK | python3 -m json.tool >/dev/null"), 0)
            << err();
    }
}

// Damage anywhere, of any kind the mutators above make, never makes a
// wrong sector good: random bytes of random files changed, cut or zeroed.
TEST_F(SalvageSet, RandomDamageNeverCallsAWrongSectorGood) {
    make_image();
    uint32_t x = 99;
    auto next = [&x](uint32_t n) {
        x = x * 1103515245u + 12345u;
        return (x >> 8) % n;
    };
    int salvaged = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        make_set();
        for (int hits = 1 + static_cast<int>(next(4)); hits > 0; --hits) {
            Bytes& f = set.contents[next(3)];
            size_t at = next(static_cast<uint32_t>(f.size()));
            switch (next(4)) {
                case 0: f[at] ^= static_cast<uint8_t>(1u << next(8)); break;
                case 1: std::fill(f.begin() + at, f.begin() + std::min(f.size(), at + 4096), 0); break;
                case 2: f.resize(at); break;
                default: f[at] = static_cast<uint8_t>(next(256)); break;
            }
        }
        for (size_t i = 0; i < set.contents.size(); ++i) write_bytes(set.paths[i], set.contents[i]);
        SalvageOptions options;
        options.have_format = true;
        options.format = bpb_from_bytes(&raw[kBpbOffsetInBootSector]);
        SalvageResult r;
        std::string reason;
        if (!salvage_set(set.paths[0], options, &r, &reason)) continue;  // file 1's header itself lost
        ++salvaged;
        ASSERT_EQ(r.image.size(), raw.size());
        for (uint32_t s = 0; s < r.sectors.size(); ++s) {
            if (r.sectors[s] != SectorState::kGood) continue;
            EXPECT_TRUE(std::equal(raw.begin() + s * 512, raw.begin() + (s + 1) * 512, r.image.begin() + s * 512))
                << "sector " << s;
        }
    }
    EXPECT_GE(salvaged, 30);
    // Not a set at all.
    write_bytes(dir + "/NOISE", noise(5000, 1));
    EXPECT_EQ(diskpack("info --salvage NOISE"), 1);
    EXPECT_NE(err().find("no payload header found"), std::string::npos) << err();
}

TEST_F(SalvageSet, UsageErrorsExitWithTwo) {
    make_image();
    make_set();
    for (const char* args : {"extract --salvage MKDISK", "extract --salvage --fill 256 MKDISK out.img",
                             "info --salvage --fill 1 MKDISK", "info --salvage --format 999 MKDISK",
                             "info --salvage --bogus MKDISK", "info --salvage", "info --format 720 MKDISK",
                             "extract --fill 1 MKDISK out.img", "extract --json MKDISK out.img"}) {
        SCOPED_TRACE(args);
        EXPECT_EQ(diskpack(args), 2);
        EXPECT_FALSE(err().empty());
    }
    EXPECT_EQ(diskpack("info --salvage MKDISK"), 0) << err();
    EXPECT_EQ(out().compare(0, 10, "salvaged: "), 0);
}

// The walker's view of an mtools image equals mtools' own, for FAT12 and
// FAT16: every file's sectors, cut to its size, are what mcopy reads back,
// also for a file fragmented around a deleted one; a file's write date and
// time are those mcopy -m kept.
TEST_F(SalvageSet, FatWalkReadsFilesAsMtoolsDoes) {
    struct Case {
        const char* mformat;
        int bits;
    };
    for (const Case& c : {Case{"-f 720", 12}, Case{"-t 80 -h 2 -s 32 -c 1", 16}}) {
        SCOPED_TRACE(c.mformat);
        make_image(" && mdel -i src.img ::README.TXT && mcopy -i src.img DATA.BIN ::AGAIN.BIN && "
                   "export TZ=UTC && touch -d '1998-03-14 12:34:56' OLD.TXT && mcopy -m -i src.img OLD.TXT ::",
                   false, c.mformat);
        Bpb b = bpb_from_bytes(&raw[kBpbOffsetInBootSector]);
        const uint32_t sectors = static_cast<uint32_t>(raw.size() / 512);
        std::vector<SectorTrust> trust(sectors, SectorTrust::kSound);
        FatVolume v;
        std::string reason;
        ASSERT_TRUE(walk_fat_volume(raw, b, trust, &v, &reason)) << reason;
        EXPECT_EQ(v.fat_bits, c.bits);
        std::set<std::string> seen;
        for (const FatEntry& e : v.entries) {
            seen.insert(e.path);
            EXPECT_TRUE(e.chain_complete) << e.path;
            if (e.directory) continue;
            ASSERT_EQ(sh("LC_ALL=C.UTF-8 mcopy -n -i src.img '::" + e.path + "' copy.out"), 0) << e.path << err();
            Bytes want = read_bytes(dir + "/copy.out"), got;
            for (uint32_t s : e.sectors) got.insert(got.end(), raw.begin() + s * 512, raw.begin() + (s + 1) * 512);
            got.resize(e.size);
            EXPECT_TRUE(got == want) << e.path;
        }
        EXPECT_EQ(seen, (std::set<std::string>{"DATA.BIN", "Long file name.txt", "データ ファイル.txt", "SUB",
                                               "SUB/INNER.TXT", "AGAIN.BIN", "OLD.TXT"}));
        for (const FatEntry& e : v.entries) {
            if (e.path != "OLD.TXT") continue;
            EXPECT_EQ(e.write_date, (1998 - 1980) << 9 | 3 << 5 | 14);
            EXPECT_EQ(e.write_time, 12 << 11 | 34 << 5 | 56 / 2);
            EXPECT_EQ(fat_written_text(e), "1998-03-14 12:34:56");
        }

        // A lost root directory sector is said; a lost FAT sector breaks no
        // chain while the other copy has it.
        trust[b.reserved_sectors + 2 * b.sectors_per_fat] = SectorTrust::kUnreadable;
        ASSERT_TRUE(walk_fat_volume(raw, b, trust, &v, &reason));
        EXPECT_TRUE(v.entries.empty());
        ASSERT_EQ(v.notes.size(), 1u);
        EXPECT_NE(v.notes[0].find("of the root directory is lost"), std::string::npos) << v.notes[0];
        trust.assign(sectors, SectorTrust::kSound);
        trust[b.reserved_sectors] = SectorTrust::kUnreadable;
        ASSERT_TRUE(walk_fat_volume(raw, b, trust, &v, &reason));
        EXPECT_EQ(v.entries.size(), 7u);
        for (const FatEntry& e : v.entries) EXPECT_TRUE(e.chain_complete) << e.path;
        trust[b.reserved_sectors + b.sectors_per_fat] = SectorTrust::kUnreadable;
        ASSERT_TRUE(walk_fat_volume(raw, b, trust, &v, &reason));
        ASSERT_FALSE(v.notes.empty());
        EXPECT_NE(v.notes[0].find("FAT 1 sector 1 and the same in every copy are lost"), std::string::npos) << v.notes[0];
        ASSERT_EQ(sh("rm -f src.img"), 0);
    }
}

// A directory entry's date and time in words; a date that names no day
// gives none rather than a day that never was.
TEST(FatWrittenText, EachField) {
    struct Row {
        uint16_t date, time;
        const char* words;
    };
    const Row rows[] = {
        {(1998 - 1980) << 9 | 3 << 5 | 14, 12 << 11 | 34 << 5 | 28, "1998-03-14 12:34:56"},
        {0 << 9 | 1 << 5 | 1, 0, "1980-01-01 00:00:00"},
        {127 << 9 | 12 << 5 | 31, 23 << 11 | 59 << 5 | 29, "2107-12-31 23:59:58"},
        {0, 12 << 11, ""},                   // never set
        {18 << 9 | 0 << 5 | 14, 0, ""},      // month 0
        {18 << 9 | 13 << 5 | 14, 0, ""},     // month 13
        {18 << 9 | 3 << 5 | 0, 0, ""},       // day 0
    };
    for (const Row& r : rows) {
        FatEntry e;
        e.write_date = r.date;
        e.write_time = r.time;
        EXPECT_EQ(fat_written_text(e), r.words) << r.date << " " << r.time;
    }
}

TEST(SalvageCrc, RangeFromPrefixesEqualsTheCrcOfTheRange) {
    Bytes data = noise(20000, 3);
    std::vector<uint32_t> prefix(data.size() + 1, 0);
    for (size_t i = 0; i < data.size(); ++i) prefix[i + 1] = crc32_update(&data[i], 1, prefix[i]);
    const std::pair<size_t, size_t> ranges[] = {{0, 0}, {0, 1}, {5, 6}, {17, 16403}, {100, 19999}, {3, 20000}};
    for (auto [a, b] : ranges) {
        SCOPED_TRACE(std::to_string(a) + ".." + std::to_string(b));
        EXPECT_EQ(crc32_of_range(prefix[a], prefix[b], static_cast<uint32_t>(b - a)),
                  crc32_update(data.data() + a, b - a, 0));
    }
}

}  // namespace
