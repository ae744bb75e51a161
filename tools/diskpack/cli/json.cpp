// diskpack: JSON strings.
#include "json.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at text[i] (1 to 4), or 0 when the
// bytes there are not one (overlong forms, surrogates and values beyond
// U+10FFFF included).
size_t utf8_sequence(const std::string& text, size_t i) {
    // Plain char may be signed, so bytes from 0x80 up would compare as negative without the cast.
    // The caller must pass an i below the size of text.
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b = byte(i);
    if (b < 0x80) return 1;
    size_t n;
    uint32_t cp;
    // C0 and C1 are left out because they could only begin overlong forms; 80 to BF are
    // continuation bytes and cannot begin a sequence.
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
        cp = b & 0x1Fu;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        cp = b & 0x0Fu;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        cp = b & 0x07u;
    } else {
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a sequence cut short.
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3Fu);
    }
    // The rest shows only in the decoded value: E0 80 80 gives 0, below 0x800 and so overlong, and
    // ED A0 80 gives 0xD800, a surrogate.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

}  // namespace

// max_bytes limits the bytes taken from text, not the length of the result, and no sequence is
// split. With a limit of 4, three ASCII letters and a two-byte character end after the letters, as
// 3 + 2 exceeds 4.
std::string json_string(const std::string& text, size_t max_bytes) {
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size()) {
        size_t n = utf8_sequence(text, i);
        if (i + (n == 0 ? 1 : n) > max_bytes) break;
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            // Moves on by one byte only, so a valid character right after a bad byte is kept.
            ++i;
            continue;
        }
        char c = text[i];
        if (n > 1) {
            out.append(text, i, n);
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (static_cast<uint8_t>(c) < 0x20 || c == 0x7F) {
            char esc[8];
            snprintf(esc, sizeof esc, "\\u%04X", static_cast<unsigned>(static_cast<uint8_t>(c)));
            out += esc;
        } else {
            out += c;
        }
        i += n;
    }
    out += '"';
    return out;
}

bool utf8_valid(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = utf8_sequence(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string json_string_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i == 0 ? "" : ", ") + json_string(items[i]);
    return out + "]";
}

std::string json_number(uint64_t n) { return std::to_string(n); }

// A file or block of 0 means the problem has none, and becomes null.
std::string json_problem(const SetProblem& p) {
    return "{\"code\": " + json_string(p.code) + ", \"file\": " + (p.file != 0 ? json_number(p.file) : "null") +
           ", \"block\": " + (p.block != 0 ? json_number(p.block) : "null") + ", \"text\": " + json_string(p.text) +
           "}";
}

// Gives the members without braces, so the caller can put them in an object with others.
std::string json_bad_sector_members(const BadSectorJson& b) {
    return "\"lba\": " + json_number(b.lba) + ", \"cylinder\": " + json_number(b.cylinder) +
           ", \"head\": " + json_number(b.head) + ", \"sector\": " + json_number(b.sector) + ", \"state\": " +
           json_string(b.state) + ", \"holds\": " + (b.holds.empty() ? std::string("null") : json_string(b.holds)) +
           ", \"in_file\": " + (b.in_file ? "true" : "false");
}
