// diskpack: script files.
#include "script_file.h"

#include <cstring>

#include "console/cp932.h"
#include "diskpack.h"
#include "json.h"
#include "platform/platform.h"
#include "script_display.h"

namespace {

// Longest line the program reads whole: 256 bytes with its line feed and NUL.
constexpr size_t kLongestStoredLine = 256;

bool starts_with(const std::string& line, const char* keyword) {
    return line.compare(0, strlen(keyword), keyword) == 0;
}

// A line of the file as a warning quotes it: a CP932 file's lines in UTF-8
// when the terminal takes UTF-8.
std::string quoted_text(const std::string& line, bool file_utf8) {
    return file_utf8 ? line : terminal_text(line, tool_os_text_utf8());
}

// The warnings that a line earns by itself (CP932 as stored, without its
// line feed); source is the line as the file has it, quoted in them.
void check_line(const std::string& stored, const std::string& source, unsigned number,
                std::vector<std::string>* warnings) {
    bool prolog = starts_with(stored, "PROLOG");
    bool epilog = starts_with(stored, "EPILOG");
    bool pause = starts_with(stored, "PAUSE");
    if (!prolog && !epilog && !pause) {
        std::string word = source.substr(0, source.find(' '));
        warnings->push_back(say(MSG_DP_SCRIPT_NOT_KEYWORD, {number, said(word)}));
        return;
    }
    if (pause) {
        if (stored.size() > 5) warnings->push_back(say(MSG_DP_SCRIPT_PAUSE_TEXT, {number}));
        return;
    }
    // The text starts one byte after the six-letter keyword, whatever that
    // byte is.
    if (stored.size() > 6 && stored[6] != ' ') {
        // In the file that byte may begin a longer character.
        size_t sep = 7;
        while (sep < source.size() && (static_cast<uint8_t>(source[sep]) & 0xC0) == 0x80) ++sep;
        warnings->push_back(say(MSG_DP_SCRIPT_READ_AS, {number, said(source.substr(0, sep)), stored.substr(0, 6),
                                                         said(source.substr(6, sep - 6)), said(source.substr(sep))}));
    }
}

// The warnings that follow from how the program's displays take the lines.
// False with the reason when the program's reader could not take the
// lines: nothing could be said of them then.
bool check_displays(const std::vector<uint8_t>& section, const std::vector<unsigned>& numbers,
                    const std::vector<std::string>& keywords, std::vector<std::string>* warnings,
                    std::string* reason) {
    ScriptDisplay display;
    std::string why;
    if (!read_script_display(section, &display, &why)) {
        *reason = say(MSG_DP_SCRIPT_UNREADABLE, {said(why)});
        return false;
    }
    const std::vector<LineFate>& fates = display.fates;
    unsigned end_line = 0;
    for (size_t i = 0; i < fates.size() && i < numbers.size(); ++i) {
        if (fates[i] == LineFate::kPauseInProlog) warnings->push_back(say(MSG_DP_SCRIPT_PAUSE_IN_PROLOG, {numbers[i]}));
        if (fates[i] != LineFate::kNeverReached || keywords[i].empty()) continue;
        if (end_line == 0) {
            end_line = numbers[i];
            warnings->push_back(say(MSG_DP_SCRIPT_DISPLAYS_END,
                                    {numbers[i], keywords[i] == "PAUSE" ? MSG_DP_SCRIPT_SECOND_PAUSE : MSG_DP_SCRIPT_PROLOG_ENDS}));
        } else {
            warnings->push_back(say(MSG_DP_SCRIPT_NEVER_SHOWN, {numbers[i], end_line}));
        }
    }
    return true;
}

}  // namespace

bool script_section(const std::vector<uint8_t>& file, bool utf8, std::vector<uint8_t>* section,
                    std::vector<std::string>* warnings, std::string* reason) {
    size_t pos = 0;
    bool bom = file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF;
    if (bom && !utf8) {
        *reason = say(MSG_DP_SCRIPT_BOM);
        return false;
    }
    if (bom) pos = 3;
    bool ok = true;
    unsigned number = 0;
    std::vector<unsigned> numbers;      // of each stored line, in the file
    std::vector<std::string> keywords;  // of each stored line, "" for none
    while (ok && pos < file.size()) {
        size_t end = pos;
        while (end < file.size() && file[end] != '\n') ++end;
        ++number;
        std::string line(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(end));
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (line.find('\0') != std::string::npos) {
            *reason = say(MSG_DP_SCRIPT_NUL, {number});
            ok = false;
            break;
        }
        std::string stored;
        if (utf8) {
            if (!utf8_valid(line)) {
                *reason = say(MSG_DP_SCRIPT_NOT_UTF8, {number});
                ok = false;
                break;
            }
            std::vector<char> out(line.size() + 1);
            size_t out_len = 0;
            Utf8ToCp932 result = utf8_to_cp932(line.data(), line.size(), out.data(), out.size(), &out_len);
            if (result != Utf8ToCp932::kConverted) {
                *reason = say(result == Utf8ToCp932::kUnmappable ? MSG_DP_SCRIPT_UNMAPPABLE : MSG_DP_SCRIPT_UNCONVERTIBLE,
                              {number});
                ok = false;
                break;
            }
            stored.assign(out.data(), out_len);
        } else {
            stored = line;
        }
        if (stored.size() + 2 > kLongestStoredLine) {
            *reason = say(MSG_DP_SCRIPT_TOO_LONG, {number, stored.size() + 2, kLongestStoredLine});
            ok = false;
            break;
        }
        check_line(stored, quoted_text(line, utf8), number, warnings);
        numbers.push_back(number);
        const char* known[] = {"PROLOG", "EPILOG", "PAUSE"};
        keywords.emplace_back();
        for (const char* k : known)
            if (starts_with(stored, k)) keywords.back() = k;
        section->insert(section->end(), stored.begin(), stored.end());
        section->push_back('\n');
        section->push_back(0);
    }
    return ok && check_displays(*section, numbers, keywords, warnings, reason);
}
