// Run states as the tests start them.
#include "support/program_state.h"

#include "console/catalogue.h"
#include "diskregen/text.h"

void prepare_program_state(RunState& rs) {
    fill_message_catalogue(rs);
    copy_text(rs.program_name, sizeof rs.program_name, "MKDISK");
    copy_text(rs.program_file_name, sizeof rs.program_file_name, "MKDISK.EXE");
    // Drives count from 0 for A:, so 2 is C:.
    rs.source_drive = 2;
}

std::string composed(const RunState& rs, MessageId id, const char* arg) {
    char t[kMessageBufferSize];
    compose_message(t, sizeof t, msg(rs, id), arg);
    return t;
}

// Takes the English text straight from the catalogue, so unlike composed it needs no prepared run
// state.
std::string program_english(MessageId id, const char* arg) {
    char text[kMessageBufferSize];
    compose_message(text, sizeof text, catalogue_text(kLanguageEnglish, id), arg);
    // Strips every trailing line end, not just one: "Done.\n\n" becomes "Done.".
    std::string t = text;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
}
