// Prompts and the diskette bookkeeping.
#include "console/prompt.h"

#include <csignal>

#include "console/catalogue.h"
#include "console/interruption.h"
#include "console/output.h"
#include "platform/common/drive_letter.h"
#include "platform/platform.h"

namespace {

// Reads one answer after the prompt has been printed; false at the end of
// input.  A signal during the wait ends the run here.
bool read_answer(RunState& rs, char* buf) {
    if (host_console_read_line(buf, kAnswerChunk) < 0) {
        // A Ctrl-C typed at a terminal left its echo behind the cursor.
        if (host_interruption() == SIGINT && host_console_echoes_control()) rs.console_mid_line = true;
        check_interruption(rs);
        buf[0] = '\0';
        rs.input_ended = true;
        return false;
    }
    // The Enter that ended the line took the cursor to a new one.
    rs.console_mid_line = false;
    rs.input_ended = false;
    return true;
}

}  // namespace

bool ask_yes_no(RunState& rs, const char* prompt, const char* arg) {
    char text[kPromptBufferSize];
    char answer[kAnswerChunk];
    compose_message(text, sizeof text, prompt, arg);
    if (rs.console_silent) return false;
    for (;;) {
        console_print(rs, text);
        if (!read_answer(rs, answer)) return false;
        if (answer[0] == 'Y' || answer[0] == 'y') return true;
        if (answer[0] == 'N' || answer[0] == 'n') return false;
    }
}

void wait_for_enter(RunState& rs, const char* text, char* buf) {
    console_print(rs, text);
    if (rs.console_silent) {
        buf[0] = '\0';
    } else {
        read_answer(rs, buf);
    }
}

bool ensure_diskette(RunState& rs, int drive, uint8_t code, const char* program_desc) {
    uint8_t* drive_code;
    const char* label;
    if (drive == 0) {
        drive_code = &rs.drive_a_code;
    } else if (drive == 1) {
        drive_code = &rs.drive_b_code;
    } else {
        return false;
    }
    label = drive_label(rs, drive);
    if (*drive_code == code) return false;
    *drive_code = code;

    const char* description;
    if (code == kCodeTarget) {
        description = msg(rs, MSG_TARGET_DISKETTE);
    } else if (code == kCodeNew) {
        description = msg(rs, MSG_NEW_DISKETTE);
        *drive_code = kCodeTarget;
    } else {
        description = program_desc != nullptr ? program_desc : rs.source_diskette_text;
    }
    host_disk_changed(drive_of_letter(static_cast<uint8_t>(drive)));
    print_blanking_line(rs);
    char prompt[kPromptBufferSize];
    compose_message(prompt, sizeof prompt, msg(rs, MSG_INSERT_DISKETTE), description, label);
    // The prompt buffer doubles as the answer buffer; it is printed before
    // the answer overwrites it.
    wait_for_enter(rs, prompt, prompt);
    return true;
}

void ensure_program_diskette_for_log(RunState& rs) {
    // A run that a signal or a lost standard output ends asks for nothing more.
    if (!rs.debug_enabled || rs.interrupted_by != 0 || rs.output_failed) return;
    char description[kSourceDisketteTextSize];
    compose_with_host_text(description, sizeof description, msg(rs, MSG_PROGRAM_DISKETTE),
                           rs.program_file_name);
    ensure_diskette(rs, rs.source_drive, kCodeProgram, description);
}
