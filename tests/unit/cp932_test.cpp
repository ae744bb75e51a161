// The CP932 converter against the system's own: every byte alone, every
// two-byte code and every code point back, compared with iconv(3) on Linux
// and with MultiByteToWideChar and WideCharToMultiByte (code page 932,
// strict: MB_ERR_INVALID_CHARS, WC_NO_BEST_FIT_CHARS) on Windows, which the
// windows leg runs under wine.  Where the converter parts from them is
// listed once, in kExceptions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/cp932.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

enum class System { kIconv, kWindows };

#ifdef _WIN32
constexpr System kSystem = System::kWindows;
#else
constexpr System kSystem = System::kIconv;
#endif

// Where the converter and a system's converter part, and why: the codes
// (or, from UTF-8, code points) first to last in the direction given,
// where the two give different answers.
struct Exception {
    System system;
    bool from_utf8;
    uint32_t first, last;
    const char* why;
};
const Exception kExceptions[] = {
    {System::kWindows, false, 0x80, 0x80, "Windows reads the byte 0x80 as the C1 control U+0080; it is no character"},
    {System::kWindows, true, 0x80, 0x80, "and takes U+0080 back to 0x80"},
    {System::kWindows, true, 0xF8F0, 0xF8F3,
     "Windows takes its own private U+F8F0 to U+F8F3 to 0xA0, 0xFD, 0xFE and 0xFF, bytes that are no character "
     "(which it refuses to read strictly, as iconv does)"},
    // The six of Shift-JIS's own mapping that go one way here, as with
    // Python's codec and iconv, and that Windows refuses.
    {System::kWindows, true, 0xA2, 0xA3, "the cent and pound signs go to the full-width ones, 0x8191 and 0x8192"},
    {System::kWindows, true, 0xAC, 0xAC, "the not sign goes to the full-width one, 0x81CA"},
    {System::kWindows, true, 0x2016, 0x2016, "the double vertical line goes to 0x8161 (U+2225)"},
    {System::kWindows, true, 0x2212, 0x2212, "the minus sign goes to 0x817C (U+FF0D)"},
    {System::kWindows, true, 0x301C, 0x301C, "the wave dash goes to 0x8160 (U+FF5E)"},
    // One way in iconv only.
    {System::kIconv, true, 0xA5, 0xA5, "iconv takes the yen sign to the backslash, 0x5C"},
    {System::kIconv, true, 0x2014, 0x2014, "iconv takes the em dash to 0x815C (U+2015)"},
    {System::kIconv, true, 0x203E, 0x203E, "iconv takes the overline to the tilde, 0x7E"},
    {System::kIconv, true, 0xE0000, 0xE007F, "iconv drops the tag characters instead of refusing them"},
};

bool excepted(bool from_utf8, uint32_t code) {
    for (const Exception& e : kExceptions)
        if (e.system == kSystem && e.from_utf8 == from_utf8 && code >= e.first && code <= e.last) return true;
    return false;
}

// The UTF-8 of code_point.
std::string utf8_of(uint32_t c) {
    std::string s;
    if (c < 0x80) {
        s += static_cast<char>(c);
    } else if (c < 0x800) {
        s += static_cast<char>(0xC0 | c >> 6);
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        s += static_cast<char>(0xE0 | c >> 12);
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | c >> 18);
        s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (c & 0x3F));
    }
    return s;
}

// The bytes in hexadecimal, "" for none.
std::string hex(const std::string& bytes) {
    std::string h;
    char b[4];
    for (unsigned char c : bytes) {
        snprintf(b, sizeof b, "%02x", c);
        h += b;
    }
    return h;
}

// The system's converter, both ways, each as the hexadecimal of what it
// gives, or "none": the CP932 bytes are not exactly one character, or the
// code point has no code of its own.
struct SystemConverter {
#ifdef _WIN32
    // CP932 bytes to the UTF-8 of the one character they are.
    std::string to_utf8(const std::string& cp932) {
        wchar_t wide[4];
        int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, cp932.data(), static_cast<int>(cp932.size()), wide, 4);
        if (n != 1) return "none";
        return hex(utf8_of(wide[0]));
    }
    std::string to_cp932(uint32_t c) {
        wchar_t wide[2];
        int n = 1;
        if (c < 0x10000) {
            wide[0] = static_cast<wchar_t>(c);
        } else {
            wide[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            wide[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
            n = 2;
        }
        char out[8];
        BOOL defaulted = FALSE;
        int m = WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, wide, n, out, sizeof out, nullptr, &defaulted);
        if (m <= 0 || defaulted) return "none";
        return hex(std::string(out, static_cast<size_t>(m)));
    }
#else
    iconv_t from_cp932 = iconv_open("UTF-8", "CP932");
    iconv_t from_utf8 = iconv_open("CP932", "UTF-8");
    ~SystemConverter() {
        iconv_close(from_cp932);
        iconv_close(from_utf8);
    }
    bool usable() const { return from_cp932 != reinterpret_cast<iconv_t>(-1) && from_utf8 != reinterpret_cast<iconv_t>(-1); }
    // False when iconv refuses in.
    static bool convert(iconv_t cd, const std::string& in, std::string* result) {
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        char* src = const_cast<char*>(in.data());
        size_t src_left = in.size();
        char out[16];
        char* dst = out;
        size_t dst_left = sizeof out;
        if (iconv(cd, &src, &src_left, &dst, &dst_left) == static_cast<size_t>(-1) || src_left != 0) return false;
        if (iconv(cd, nullptr, nullptr, &dst, &dst_left) == static_cast<size_t>(-1)) return false;
        result->assign(out, sizeof out - dst_left);
        return true;
    }
    std::string to_utf8(const std::string& cp932) {
        std::string u;
        if (!convert(from_cp932, cp932, &u) || u.empty()) return "none";
        // Exactly one character: the length its first byte gives.
        const unsigned char lead = static_cast<unsigned char>(u[0]);
        const size_t one = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        return one == u.size() ? hex(u) : "none";
    }
    std::string to_cp932(uint32_t c) {
        std::string code;
        return convert(from_utf8, utf8_of(c), &code) ? hex(code) : "none";
    }
#endif
};

// Ours, both ways, with the same answers.
std::string our_utf8(const std::string& cp932) {
    uint32_t c = 0;
    const size_t used = cp932_decode(reinterpret_cast<const unsigned char*>(cp932.data()), cp932.size(), &c);
    return used == cp932.size() ? hex(utf8_of(c)) : "none";
}

std::string our_cp932(uint32_t c) {
    const std::string u = utf8_of(c);
    char out[8];
    size_t n = 0;
    return utf8_to_cp932(u.data(), u.size(), out, sizeof out, &n) == Utf8ToCp932::kConverted
               ? hex(std::string(out, n))
               : "none";
}

TEST(Cp932AgainstTheSystem, EveryByteAndEveryTwoByteCode) {
    SystemConverter system;
#ifndef _WIN32
    ASSERT_TRUE(system.usable()) << "iconv has no CP932 here (glibc's gconv modules)";
#endif
    int compared = 0;
    int characters = 0;
    for (unsigned first = 0; first < 256; ++first) {
        std::vector<std::string> codes = {std::string(1, static_cast<char>(first))};
        if (cp932_is_lead_byte(static_cast<unsigned char>(first)))
            for (unsigned second = 0; second < 256; ++second)
                codes.push_back({static_cast<char>(first), static_cast<char>(second)});
        for (const std::string& code : codes) {
            const uint32_t as_number = code.size() == 1 ? first : first << 8 | static_cast<unsigned char>(code[1]);
            ++compared;
            const std::string ours = our_utf8(code);
            characters += ours != "none";
            if (excepted(false, as_number)) {
                EXPECT_NE(ours, system.to_utf8(code)) << hex(code) << " is no exception";
                continue;
            }
            EXPECT_EQ(ours, system.to_utf8(code)) << "CP932 " << hex(code);
        }
    }
    EXPECT_EQ(compared, 256 + 60 * 256);
    EXPECT_EQ(characters, 9604 + 191);  // two-byte codes, then ASCII and the half-width katakana
}

TEST(Cp932AgainstTheSystem, EveryCodePointBack) {
    SystemConverter system;
#ifndef _WIN32
    ASSERT_TRUE(system.usable()) << "iconv has no CP932 here (glibc's gconv modules)";
#endif
    int compared = 0;
    for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        ++compared;
        const std::string ours = our_cp932(c);
        if (excepted(true, c)) {
            EXPECT_NE(ours, system.to_cp932(c)) << "U+" << std::hex << c << " is no exception";
            continue;
        }
        EXPECT_EQ(ours, system.to_cp932(c)) << "U+" << std::hex << c;
    }
    EXPECT_EQ(compared, 0x110000 - 0x800);
}

TEST(Cp932, OfSeveralCodesForOneCharacterTheOneWindowsGives) {
    // JIS X 0208 before NEC row 13, NEC row 13 before the IBM extensions,
    // the IBM extensions before the NEC selection of them.
    struct Case {
        uint32_t code_point;
        std::string cp932;
        const char* others;
    } cases[] = {
        {0x2252, "\x81\xE0", "87 90"},         // ≒
        {0x2235, "\x81\xE6", "87 9A, FA 5B"},  // ∵
        {0xFFE2, "\x81\xCA", "EE F9, FA 54"},  // ￢
        {0x2160, "\x87\x54", "FA 4A"},         // Ⅰ
        {0x2170, "\xFA\x40", "EE EF"},         // ⅰ
        {0x7E8A, "\xFA\x5C", "ED 40"},         // 纊
    };
    for (const Case& c : cases) {
        EXPECT_EQ(our_cp932(c.code_point), hex(c.cp932)) << "U+" << std::hex << c.code_point << " (not "
                                                         << c.others << ")";
        EXPECT_EQ(our_utf8(c.cp932), hex(utf8_of(c.code_point)));
    }
}

TEST(Cp932, Utf8ToCp932ConvertsOrSaysWhyNot) {
    struct Case {
        const char* name;
        std::string in;
        Utf8ToCp932 result;
        std::string out;  // what converted, up to the failure
    } cases[] = {
        {"ASCII and katakana", "PROLOG テスト", Utf8ToCp932::kConverted, "PROLOG \x83\x65\x83\x58\x83\x67"},
        {"half-width katakana", "ｱ", Utf8ToCp932::kConverted, "\xB1"},
        {"the wave dash, one way", "1〜2", Utf8ToCp932::kConverted, "1\x81\x60" "2"},
        {"a character CP932 lacks", "a\xF0\x9F\x98\x80", Utf8ToCp932::kUnmappable, "a"},
        {"a character cut short", "a\xE3\x83", Utf8ToCp932::kNotConverted, "a"},
        {"a long form of /", "a\xC0\xAF", Utf8ToCp932::kUnmappable, "a"},
        {"a surrogate", "a\xED\xA0\x80", Utf8ToCp932::kUnmappable, "a"},
        {"beyond U+10FFFF", "a\xF4\x90\x80\x80", Utf8ToCp932::kUnmappable, "a"},
        {"a byte alone", "a\x83\x65", Utf8ToCp932::kUnmappable, "a"},
    };
    for (const Case& c : cases) {
        char out[64];
        size_t n = 99;
        EXPECT_EQ(utf8_to_cp932(c.in.data(), c.in.size(), out, c.in.size(), &n), c.result) << c.name;
        EXPECT_EQ(std::string(out, n), c.out) << c.name;
    }
    char out[4];
    size_t n = 0;
    EXPECT_EQ(utf8_to_cp932("ab\xE3\x83\x86", 5, out, 3, &n), Utf8ToCp932::kNotConverted) << "no room for テ";
    EXPECT_EQ(std::string(out, n), "ab");
}

TEST(Cp932, ToUtf8ReplacesWhatIsNoCharacterAndCutsWhole) {
    struct Case {
        std::string in;
        size_t cap;
        std::string out;
    } cases[] = {
        {"a\x82", 16, "a\xEF\xBF\xBD"},                 // a lead byte at the end
        {"\x85\x40z", 16, "\xEF\xBF\xBD@z"},            // no character: the next byte read afresh
        {"\x80\xA0\xFD", 16, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\x83\x65\x83\x58", 6, "テ"},                   // ス does not fit whole
        {"\xB1\x5C\x7E", 16, "ｱ\\~"},                    // 0x5C and 0x7E are ASCII's
    };
    for (const Case& c : cases) {
        char out[16];
        size_t n = cp932_to_utf8(c.in.data(), c.in.size(), out, c.cap);
        EXPECT_EQ(std::string(out, n), c.out) << hex(c.in);
        EXPECT_EQ(out[n], '\0');
    }
}

TEST(Cp932, HostTextAsTheConsoleShowsIt) {
    struct Case {
        const char* in;
        size_t cap;
        std::string out;
    } cases[] = {
        {"テスト.EXE", 64, "\x83\x65\x83\x58\x83\x67.EXE"},
        {"Café", 64, "Caf?"},                                  // a character CP932 lacks
        {"\x83\x65\x83\x58 raw", 64, "\x83\x65\x83\x58 raw"},  // not UTF-8: CP932 already
        {"テスト", 6, "\x83\x65\x83\x58"},                    // cut at a whole character
        {"\x83\x65\x83\x58", 4, "\x83\x65"},
    };
    for (const Case& c : cases) {
        char out[64];
        size_t n = host_text_to_cp932(c.in, out, c.cap);
        EXPECT_EQ(hex(std::string(out, n)), hex(c.out)) << c.in;
    }
    char utf8[] = "テスtx.exe";
    upper_host_text(utf8);
    EXPECT_STREQ(utf8, "テスTX.EXE");
    char cp932[] = "\x83\x65\x83\x58\x83\x67m.exe";  // テスト: its second bytes are e, X and g
    upper_host_text(cp932);
    EXPECT_STREQ(cp932, "\x83\x65\x83\x58\x83\x67M.EXE");
}

}  // namespace
