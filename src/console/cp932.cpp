// Character conversion between CP932 and UTF-8, over the generated tables.
#include "console/cp932.h"

#include <cstring>

#include "console/cp932_table.h"

namespace {

using namespace cp932_table;

// The tables and the lead-byte rule describe one code page.
constexpr bool lead_rule_matches_tables() {
    // Evaluated at build time for all 256 bytes. Text is cut and stepped through by
    // cp932_is_lead_byte but decoded by kSingle, so a difference between them could split
    // characters or index kDouble by a wrong row.
    unsigned leads = 0;
    for (unsigned c = 0; c < 256; ++c) {
        const bool lead = cp932_is_lead_byte(static_cast<unsigned char>(c));
        if (lead != (kSingle[c] == kLead)) return false;
        if (lead) ++leads;
    }
    return leads == kLeadCount;
}
static_assert(lead_rule_matches_tables(), "cp932_is_lead_byte and cp932_table.h disagree");

// The row of kDouble that lead (a lead byte) heads.
constexpr unsigned lead_row(unsigned char lead) { return lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + 0x1Fu; }

// The character of a code of kByCharacter.
uint16_t character_of(uint16_t code) {
    if (code < 0x100) return kSingle[code];
    // The high byte picks the row and the low byte the column. lead_row closes the gap between the
    // two lead ranges: 0x9F gives row 0x1E and 0xE0 gives 0x1F. Code 0x82A0 is row 1, column 0xA0
    // - kFirstTrail.
    return kDouble[lead_row(static_cast<unsigned char>(code >> 8))][(code & 0xFF) - kFirstTrail];
}

// The code point of the UTF-8 sequence at in (n > 0 bytes) and its length
// in *used; false when the bytes there begin no whole character, *used then
// 0 when the sequence is cut short by the end, else 1.
bool utf8_at(const unsigned char* in, size_t n, uint32_t* code_point, size_t* used) {
    const unsigned char b = in[0];
    *used = 1;
    if (b < 0x80) {
        *code_point = b;
        return true;
    }
    size_t len = 0;
    uint32_t c = 0;
    uint32_t least = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII; 0x80 to
    // 0xBF are continuation bytes and begin nothing.
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2, c = b & 0x1F, least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3, c = b & 0x0F, least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4, c = b & 0x07, least = 0x10000;
    } else {
        return false;
    }
    for (size_t i = 1; i < len; ++i) {
        // Tested before the byte is read. E3 81 at the end of the input gives *used 0, while E3 41
        // fails on its second byte and gives 1.
        if (i >= n) {
            *used = 0;
            return false;
        }
        if ((in[i] & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E3 81 82 goes 0x3, 0xC1, 0x3042.
        c = c << 6 | (in[i] & 0x3F);
    }
    // Rejects what has the right shape but is not valid: overlong forms (E0 80 80 gives 0, below
    // 0x800), surrogates (ED A0 80 gives 0xD800) and values past the end of Unicode. *used is
    // still 1 here.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    *code_point = c;
    *used = len;
    return true;
}

// The UTF-8 form of code_point (at most U+FFFF here) into out; its length.
size_t utf8_encode(uint32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    // Example: U+30A2 gives E3 82 A2. Three bytes are enough because the tables hold 16-bit
    // characters; a larger code point would need a fourth.
    out[0] = static_cast<char>(0xE0 | c >> 12);
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
}

}  // namespace

size_t utf8_decode(const unsigned char* in, size_t n, uint32_t* code_point) {
    size_t used = 0;
    // Both kinds of failure, cut short and malformed, become 0 here. n must be at least 1, as the
    // first byte is read at once.
    return utf8_at(in, n, code_point, &used) ? used : 0;
}

size_t cp932_decode(const unsigned char* in, size_t n, uint32_t* code_point) {
    const uint16_t single = kSingle[in[0]];
    if (single != kLead) {
        if (single == kNone) return 0;
        *code_point = single;
        return 1;
    }
    // Keeps the column inside the row of kDouble, and in[1] inside the input. On a return of 0
    // *code_point is left as it was.
    if (n < 2 || in[1] < kFirstTrail || in[1] >= kFirstTrail + kTrailCount) return 0;
    const uint16_t c = kDouble[lead_row(in[0])][in[1] - kFirstTrail];
    if (c == kNone) return 0;
    *code_point = c;
    return 2;
}

size_t cp932_encode(uint32_t code_point, unsigned char* out) {
    if (code_point < 0x80) {
        out[0] = static_cast<unsigned char>(code_point);
        return 1;
    }
    if (code_point >= kNone - 1) return 0;  // the tables' own marks, and beyond
    // Binary search over the half-open range low to high. kByCharacter holds codes sorted by the
    // character they stand for, not by code, so each probe is turned into its character before
    // comparing.
    size_t low = 0;
    size_t high = kCharacterCount;
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        const uint16_t c = character_of(kByCharacter[mid]);
        if (c == code_point) {
            const uint16_t code = kByCharacter[mid];
            if (code < 0x100) {
                out[0] = static_cast<unsigned char>(code);
                return 1;
            }
            out[0] = static_cast<unsigned char>(code >> 8);
            out[1] = static_cast<unsigned char>(code & 0xFF);
            return 2;
        }
        if (c < code_point)
            low = mid + 1;
        else
            high = mid;
    }
    // Reached only when the main table has no code, so that table takes precedence. Each pair is a
    // character and its code, written here as two bytes, so a single-byte code must not be put in
    // this list.
    for (const auto& one : kOneWay) {
        if (one[0] == code_point) {
            out[0] = static_cast<unsigned char>(one[1] >> 8);
            out[1] = static_cast<unsigned char>(one[1] & 0xFF);
            return 2;
        }
    }
    return 0;
}

size_t cp932_to_utf8(const char* in, size_t n, char* out, size_t cap) {
    if (cap == 0) return 0;
    const size_t limit = cap - 1;
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    size_t used = 0;
    size_t pos = 0;
    while (pos < n) {
        uint32_t c = 0xFFFD;
        size_t step = cp932_decode(src + pos, n - pos, &c);
        // A byte that decodes to nothing becomes U+FFFD and is passed alone, so the loop moves on
        // and the byte after it gets its own chance: 82 0A gives U+FFFD and then the line feed.
        if (step == 0) {
            c = 0xFFFD;
            step = 1;
        }
        char bytes[3];
        const size_t len = utf8_encode(c, bytes);
        // Stops at a whole character: with cap 4 one three-byte character and the NUL just fit.
        if (used + len > limit) break;
        memcpy(out + used, bytes, len);
        used += len;
        pos += step;
    }
    out[used] = '\0';
    return used;
}

Utf8ToCp932 utf8_to_cp932(const char* in, size_t n, char* out, size_t cap, size_t* out_len) {
    *out_len = 0;
    const unsigned char* src = reinterpret_cast<const unsigned char*>(in);
    size_t pos = 0;
    while (pos < n) {
        uint32_t c = 0;
        size_t used = 0;
        // A sequence cut short by the end gives kNotConverted, a malformed one kUnmappable. In
        // both cases *out_len tells how much was converted before it.
        if (!utf8_at(src + pos, n - pos, &c, &used))
            return used == 0 ? Utf8ToCp932::kNotConverted : Utf8ToCp932::kUnmappable;
        unsigned char code[2];
        const size_t len = cp932_encode(c, code);
        if (len == 0) return Utf8ToCp932::kUnmappable;
        // The whole of cap may be used, since no NUL is written; running out of room is
        // kNotConverted too.
        if (*out_len + len > cap) return Utf8ToCp932::kNotConverted;
        memcpy(out + *out_len, code, len);
        *out_len += len;
        pos += used;
    }
    return Utf8ToCp932::kConverted;
}

// Empty and plain ASCII texts count as UTF-8; a text that ends inside a sequence does not.
bool is_utf8(const char* text, size_t n) {
    const unsigned char* src = reinterpret_cast<const unsigned char*>(text);
    size_t pos = 0;
    while (pos < n) {
        uint32_t c = 0;
        size_t used = 0;
        if (!utf8_at(src + pos, n - pos, &c, &used)) return false;
        pos += used;
    }
    return true;
}

size_t host_text_to_cp932(const char* text, char* out, size_t cap) {
    if (cap == 0) return 0;
    const size_t n = strlen(text);
    const size_t limit = cap - 1;
    size_t used = 0;
    // A text that is not UTF-8 is taken to be in CP932 already.
    if (!is_utf8(text, n)) {
        // Kept as it is, but never cut between the two bytes of a character.
        const unsigned char* src = reinterpret_cast<const unsigned char*>(text);
        while (used < n) {
            const size_t step = cp932_is_lead_byte(src[used]) && used + 1 < n ? 2 : 1;
            if (used + step > limit) break;
            used += step;
        }
        memcpy(out, text, used);
    } else {
        const unsigned char* src = reinterpret_cast<const unsigned char*>(text);
        size_t pos = 0;
        while (pos < n) {
            uint32_t c = 0;
            size_t step = 0;
            // The result needs no test: is_utf8 has accepted the whole text, so step is at least
            // 1.
            utf8_at(src + pos, n - pos, &c, &step);
            unsigned char code[2] = {'?', 0};
            size_t len = cp932_encode(c, code);
            // One question mark stands for a whole character without a CP932 code, however many
            // UTF-8 bytes it had.
            if (len == 0) {
                code[0] = '?';
                len = 1;
            }
            if (used + len > limit) break;
            memcpy(out + used, code, len);
            used += len;
            pos += step;
        }
    }
    out[used] = '\0';
    return used;
}

void upper_host_text(char* text) {
    // In UTF-8 the bytes of a longer character are all 0x80 or above and cannot look like a
    // letter. In CP932 a second byte can: 82 61 is one character, and raising its 61 to 41 would
    // change it.
    const bool cp932 = !is_utf8(text, strlen(text));
    for (unsigned char* p = reinterpret_cast<unsigned char*>(text); *p != '\0'; ++p) {
        if (cp932 && cp932_is_lead_byte(*p)) {
            // A lone lead byte at the end: skipping its second byte would carry the loop past the
            // NUL.
            if (p[1] == '\0') break;
            ++p;  // its second byte, whatever it is
        } else if (*p >= 'a' && *p <= 'z') {
            *p = static_cast<unsigned char>(*p - 'a' + 'A');
        }
    }
}
