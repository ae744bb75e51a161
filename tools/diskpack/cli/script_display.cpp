// diskpack: the program's script reader run over a message section.
#include "platform/common/exit_unwind.h"
#include "script_display.h"

#include <cstring>

#include "diskpack.h"
#include "diskregen/run_state.h"
#include "platform/platform.h"
#include "script/script.h"
#include "words.h"

namespace {

// Too large for the stack; one section is looked at per process.
RunState g_script_rs;

bool keyword_at(const std::vector<uint8_t>& section, size_t at, const char* keyword) {
    size_t n = strlen(keyword);
    return section.size() - at >= n && memcmp(section.data() + at, keyword, n) == 0;
}

}  // namespace

bool read_script_display(const std::vector<uint8_t>& section, ScriptDisplay* out, std::string* reason) {
    *out = ScriptDisplay{};
    std::vector<LineFate>* fates = &out->fates;
    std::vector<size_t> starts;
    for (size_t i = 0; i < section.size(); ++i)
        if (i == 0 || section[i - 1] == 0) starts.push_back(i);
    fates->assign(starts.size(), LineFate::kNeverReached);
    if (section.empty()) return true;

    RunState& rs = g_script_rs;
    start_quiet_run(rs);  // nothing shown, and every PAUSE passed at once
    // The reader takes the section from memory, in the pieces it reads
    // from a file: no temporary file, nothing the host's files can refuse.
    rs.script_memory = section.data();
    rs.source_drive = 2;  // a directory: never a diskette prompt
    DataFileLayout whole_file{};  // the "file" is the section
    whole_file.message_end = static_cast<uint32_t>(section.size());
    set_exit_unwinds(true);
    bool ok = true;
    try {
        if (load_message_section(rs, whole_file) != 0) throw HostExit{1};
        size_t line = 0;
        for (int display = 1; display <= 2; ++display) {
            for (;;) {
                const char* text = next_script_text(rs, display);
                // Every line wholly before the reader's position was taken
                // by this call: PAUSE lines waited at, others passed over,
                // and the last one the text handed out.
                uint32_t now = script_position(rs);
                size_t first = line;
                while (line < starts.size() && starts[line] < now) ++line;
                for (size_t k = first; k < line; ++k) {
                    if (keyword_at(section, starts[k], "PAUSE"))
                        (*fates)[k] = display == 1 ? LineFate::kPauseInProlog : LineFate::kPauseInEpilog;
                    else
                        (*fates)[k] = LineFate::kPassedOver;
                }
                if (text == nullptr) break;
                if (line > first) (*fates)[line - 1] = display == 1 ? LineFate::kShownInProlog : LineFate::kShownInEpilog;
                std::string shown = text;
                if (!shown.empty() && shown.back() == '\n') shown.pop_back();
                (display == 1 ? out->prolog : out->epilog).push_back(shown);
            }
        }
    } catch (const HostExit&) {
        *reason = say(MSG_DP_SCRIPT_READER_STOPPED);
        out->fates.clear();
        ok = false;
    }
    set_exit_unwinds(false);
    if (rs.script_buffer != nullptr) release_message_section(rs);
    rs.script_memory = nullptr;
    return ok;
}
