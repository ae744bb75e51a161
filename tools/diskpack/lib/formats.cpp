// diskpack: the table of diskette formats.
#include "formats.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "diskette/diskette_formats.h"
#include "diskette/image_stream.h"

namespace {

// text without a trailing suffix (case-insensitive); false when it lacks it.
bool strip_suffix(std::string* text, const char* suffix) {
    // A text that is nothing but the suffix counts as lacking it: "k" stays "k". The length test
    // comes first also because the subtraction after it would wrap around for a text shorter than
    // the suffix.
    size_t n = strlen(suffix);
    if (text->size() <= n || strcasecmp(text->c_str() + text->size() - n, suffix) != 0) return false;
    text->resize(text->size() - n);
    return true;
}

}  // namespace

std::string format_names() {
    std::vector<const char*> keys;
    std::vector<const char*> sizes;
    for (const DisketteFormat& f : kDisketteFormats) {
        keys.push_back(f.key);
        // A format without a size in the table is offered by its key alone.
        if (f.size != nullptr) sizes.push_back(f.size);
    }
    // "a, b or c": the table's order, which is the order of size.
    auto listed = [](const std::vector<const char*>& names) {
        std::string text;
        for (size_t i = 0; i < names.size(); ++i) {
            // The separator goes before each name but the first: with three names, i = 1 adds ", "
            // and i = 2, the last, adds " or ".
            if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
            text += names[i];
        }
        return text;
    };
    return listed(keys) + " (KB, k allowed), or " + listed(sizes);
}

// Tries the table in order and stops at the first format whose key or size fits. *bpb is written
// only on a match, and a null text is treated as an empty one.
bool named_format(const char* text, Bpb* bpb) {
    std::string t = text != nullptr ? text : "";
    for (const DisketteFormat& f : kDisketteFormats) {
        // A fresh copy for each format, since strip_suffix shortens it in place.
        std::string k = t;
        if (strcasecmp(k.c_str(), f.key) == 0 ||
            ((strip_suffix(&k, "kb") || strip_suffix(&k, "k")) && k == f.key)) {
            *bpb = f.bpb;
            return true;
        }
        // strcasecmp must not be given a null pointer, so a format without a size ends its turn
        // here.
        if (f.size == nullptr) continue;
        std::string s = t;
        // The result is ignored because the B is optional: "1.44MB" becomes "1.44M", and "1.44M"
        // stays as it is.
        strip_suffix(&s, "b");
        if (strcasecmp(s.c_str(), f.size) == 0) {
            *bpb = f.bpb;
            return true;
        }
    }
    return false;
}

const char* format_key(const Bpb& bpb) {
    const DisketteFormat* f = known_diskette_format(bpb);
    return f != nullptr ? f->key : nullptr;
}

std::string format_in_words(const Bpb& bpb, Speech speech) {
    const bool sign = speech.utf8 || speech.language == kLanguageJapanese;
    const char* times = sign ? " \xC3\x97 " : " x ";
    uint32_t bytes = static_cast<uint32_t>(bpb.total_sectors) * bpb.bytes_per_sector;
    std::string size;
    // The name is sought in three steps, each used only when those before it left size empty: the
    // same diskette type, then the same number of bytes, then the plain size in KB.
    for (const DisketteFormat& f : kDisketteFormats)
        if (same_diskette_type(f.bpb, bpb)) size = say(MSG_SYSTEM_REASON, {f.words}, speech);
    // The size of a table format in another layout: said so, since a
    // target of the table's layout would not match it.
    for (const DisketteFormat& f : kDisketteFormats)
        if (size.empty() && f.size != nullptr &&
            static_cast<uint32_t>(f.bpb.total_sectors) * f.bpb.bytes_per_sector == bytes)
            size = say(MSG_DP_LAYOUT_OF_ITS_OWN, {f.words}, speech);
    // Whole KB, rounded down: 2000 sectors of 512 bytes are 1,024,000 bytes, or 1000 KB.
    if (size.empty()) size = say(MSG_DP_KB, {bytes / 1024}, speech);
    const std::string geometry = std::to_string(bpb_cylinders(bpb)) + times + std::to_string(bpb.head_count) + times +
                                 std::to_string(bpb.sectors_per_track) + times + std::to_string(bpb.bytes_per_sector);
    return say(MSG_DP_LIST_JOIN, {said(size), geometry}, speech);
}

std::string format_in_words(const Bpb& bpb, bool utf8) {
    return format_in_words(bpb, Speech{kLanguageEnglish, utf8, true});
}

// *reason is written only on failure, and names the track alone when both limits are exceeded.
bool drive_geometry(const Bpb& bpb, std::string* reason, Speech speech) {
    // 36 sectors of 512 bytes: the longest track of any diskette format
    // (2.88 MB, of 3.5" ED drives).
    constexpr uint32_t kLongestTrack = 36 * 512;
    constexpr uint32_t kMostCylinders = 83;
    // The limit is compared in bytes, so it holds for other sector sizes too: 18 sectors of 1024
    // bytes just fit in 18,432, 19 do not.
    uint32_t track = uint32_t{bpb.sectors_per_track} * bpb.bytes_per_sector;
    if (track > kLongestTrack) {
        *reason = say(MSG_DP_TRACK_TOO_LONG, {bpb.sectors_per_track, bpb.bytes_per_sector}, speech);
        return false;
    }
    if (bpb_cylinders(bpb) > kMostCylinders) {
        *reason = say(MSG_DP_TOO_MANY_CYLINDERS, {bpb_cylinders(bpb)}, speech);
        return false;
    }
    return true;
}

// *command is written only on success and *reason only on failure.
bool mformat_command(const Bpb& b, const std::string& target, std::string* command, std::string* reason) {
    if (b.bytes_per_sector != 512) {
        *reason = "mformat makes sectors of 512 bytes only, the set's have " + std::to_string(b.bytes_per_sector);
        return false;
    }
    // A root directory entry takes 32 bytes. mformat's -r counts sectors, not entries, so 224
    // entries become -r 14, and a remainder could not be expressed.
    constexpr unsigned kEntriesPerSector = 512 / 32;
    if (b.root_entries % kEntriesPerSector != 0) {
        *reason = "mformat makes a root directory of whole sectors (16 entries each), the set's has " +
                  std::to_string(b.root_entries) + " entries";
        return false;
    }
    char media[8];
    snprintf(media, sizeof media, "0x%02X", b.media_descriptor);
    // -C creates the image file that -i names. -L and -r pin the sizes of the FAT and root
    // directory, which mformat would otherwise choose itself.
    std::string c = "mformat -C -i " + target + " -t " + std::to_string(bpb_cylinders(b)) + " -h " +
                    std::to_string(b.head_count) + " -s " + std::to_string(b.sectors_per_track) + " -c " +
                    std::to_string(b.sectors_per_cluster) + " -r " +
                    std::to_string(b.root_entries / kEntriesPerSector) + " -L " + std::to_string(b.sectors_per_fat);
    // mformat's defaults are one reserved sector and two FATs; name them
    // only when the set's differ.
    if (b.reserved_sectors != 1) c += " -R " + std::to_string(b.reserved_sectors);
    if (b.fat_count != 2) c += " -d " + std::to_string(b.fat_count);
    // The "::" is the mtools name for the drive that -i maps to the image file.
    c += " -M 512 -m " + std::string(media) + " ::";
    *command = c;
    return true;
}
