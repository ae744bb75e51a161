// The run driver: command line, start-up, the run sequence and its release.
#include "driver/driver.h"

#include <cstdio>
#include <cstring>

#include "console/catalogue.h"
#include "console/exit.h"
#include "console/fault.h"
#include "console/interruption.h"
#include "console/language.h"
#include "console/output.h"
#include "console/prompt.h"
#include "console/trace_log.h"
#include "diskette/create.h"
#include "diskette/image_reader.h"
#include "diskette/track_io.h"
#include "diskregen/text.h"
#include "payload/data_set.h"
#include "payload/decoder.h"
#include "platform/common/current_drive.h"
#include "platform/common/drive_letter.h"
#include "platform/common/path_parts.h"
#include "platform/platform.h"
#include "script/script.h"

const char kBanner[] = "diskregen: re-creates a distribution diskette from the image it carries\n";

namespace {

const char kVersion[] = "1.00F";  // the title's own version, older than this port's

// The hint behind MSG_INVALID_PARAMETER for a path given where a target
// belongs (path) or for no target at all (null): the program writes to a
// drive, and a drive's variable names the file or device behind it.
void hint_drive_variable(RunState& rs, const char* path) {
    if (path != nullptr)
        error_entry_line(rs, MSG_HINT_DRIVE_PATH, {path, path});
    else
        error_entry_line(rs, MSG_HINT_NO_TARGET);
}

// Reports an invalid argument the way the command line does: the message
// without the program-name prefix, then the usage lines.  A path (a device
// or an image file named where the target belongs) is refused before
// anything else is done, with the way to write to it on standard error.
[[noreturn]] void reject_argument(RunState& rs, const char* arg, bool path = false) {
    record_fault(rs, MSG_INVALID_PARAMETER, arg);
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, "\n");
    console_print(rs, rs.message_buffer);
    trace_log_write(rs, rs.message_buffer);
    if (path) hint_drive_variable(rs, arg);
    show_usage(rs);
}

// The usage lines up to the one of the target.
void print_usage_head(RunState& rs) {
    console_print(rs, "Syntax: \n");
    compose_with_host_text(rs.message_buffer, sizeof rs.message_buffer, "   %s  target\n", rs.program_name);
    console_print(rs, rs.message_buffer);
    console_print(rs, usage_target_line(rs));
}

// The usage lines, without the end of the run.
void print_usage(RunState& rs) {
    print_usage_head(rs);
    console_print(rs, usage_module_line(rs));
}

// --help or --version anywhere on the command line, the first one found;
// null when neither is there.  Only these exact words: anything else that
// begins with "-" is an option of the program's own.
const char* information_option(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "--version") == 0) return argv[i];
    return nullptr;
}

// Answers --help (the usage and the options) or --version and ends the run
// with exit code 0: nothing of the set is read and no log is written.
[[noreturn]] void show_information(RunState& rs, const char* option, const char* argv0) {
    fill_program_fields(rs, argv0);
    if (strcmp(option, "--version") == 0) {
        console_print(rs, "diskregen " DISKREGEN_VERSION "\n");
    } else {
        // Without the last usage line of a wrong command line, which offers
        // a directory as the target as DOS did: only what works.
        print_usage_head(rs);
        const HostConventions& host = host_conventions();
        char part[kPromptBufferSize * 2];
        compose_with_host_text(part, sizeof part, help_part(rs, HelpPart::kOptions), rs.program_name);
        console_print(rs, part);
        compose_message(part, sizeof part,
                        help_part(rs, host.drive_letters ? HelpPart::kDrivesOfLetters : HelpPart::kDrivesOfDevices),
                        host.drive_paths[0], host.drive_paths[1]);
        console_print(rs, part);
        console_print(rs, help_part(rs, HelpPart::kSourceAndLanguage));
        console_print(rs, help_part(rs, host.console_events ? HelpPart::kEndByConsole : HelpPart::kEndBySignals));
    }
    // What nobody could read was no answer: a failed standard output ends
    // the run as it ends every other.
    check_interruption(rs);
    terminate_run(rs, 0);
}

// A drive path that cannot serve would be found only after every
// question, at the first read of the target: say so at once, on standard
// error, naming the variable to set.  The console stays as it is.
void warn_of_an_unusable_target(RunState& rs) {
    char target[kTargetArgSize];
    copy_text(target, sizeof target, rs.target_arg);
    upper_text(target);
    if (strcmp(target, "A:") != 0 && strcmp(target, "B:") != 0) return;
    Reason reason;
    if (host_drive_usable(drive_of_letter(rs.target_drive), &reason)) return;
    letter_failure(rs.target_drive, reason, &reason);
    error_reason_line(rs, reason);
}

void show_script_section(RunState& rs, int section) {
    for (const char* text = next_script_text(rs, section); text != nullptr;
         text = next_script_text(rs, section))
        console_print(rs, text);
}

}  // namespace

void scan_debug_option(RunState& rs, int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (strcmp(argv[i], "/debug") == 0) rs.debug_enabled = true;
}

void fill_program_fields(RunState& rs, const char* argv0) {
    host_program_path(argv0 != nullptr ? argv0 : "", rs.program_path, sizeof rs.program_path);

    PathParts parts;
    split_path(rs.program_path, &parts);
    copy_text(rs.program_dir, sizeof rs.program_dir, parts.drive);
    upper_text(rs.program_dir);
    copy_text(rs.program_name, sizeof rs.program_name, parts.name);
    copy_text(rs.program_file_name, sizeof rs.program_file_name, parts.name);
    append_text(rs.program_file_name, sizeof rs.program_file_name, parts.ext);

    if (parts.drive[0] != '\0')
        rs.source_drive = static_cast<int8_t>(to_upper(parts.drive[0]) - 'A');
    else
        rs.source_drive = static_cast<int8_t>(current_drive());
    append_text(rs.program_dir, sizeof rs.program_dir, parts.dir);

    copy_text(rs.version_text, sizeof rs.version_text, kVersion);

    rs.drive_a_code = kCodeNone;
    rs.drive_b_code = kCodeNone;
    if (rs.source_drive == 0) rs.drive_a_code = kCodeProgram;
    if (rs.source_drive == 1) rs.drive_b_code = kCodeProgram;
}

void start_up(RunState& rs, const char* argv0) {
    fill_program_fields(rs, argv0);

    if (rs.debug_enabled) {
        char log_path[kPathMax];
        trace_log_path(rs, log_path, sizeof log_path);
        Reason reason;
        rs.trace_stream = host_open_log(log_path, &reason);
        if (rs.trace_stream == 0) {
            // The run goes on without its log; say once why.
            char line[kPathMax * 4 + 192];
            copy_text(line, sizeof line, "diskregen: ");
            compose_reason(line + strlen(line), sizeof line - strlen(line),
                           reason_of(MSG_LOG_CANNOT_OPEN, {log_path, reason}), run_text_form(rs));
            host_error_line(line);
        }
    }

    console_print(rs, kBanner);

    compose_message(rs.message_buffer, sizeof rs.message_buffer, msg(rs, MSG_TITLE), rs.version_text);
    console_print(rs, rs.message_buffer);
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, rs.message_buffer);

    // The start line is the log's alone: without one the clock is not read.
    if (rs.trace_stream != 0) {
        char date[16];
        char time[16];
        format_date_time(date, time);
        compose_message(rs.message_buffer, sizeof rs.message_buffer, msg(rs, MSG_PROCESSED_ON), date, time);
        trace_log_write(rs, rs.message_buffer);
    }
}

void parse_options(RunState& rs, int argc, char** argv) {
    if (argc < 2) show_usage(rs);
    // Nothing in the loop below changes a drive's diskette: one check
    // serves the whole options line.
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, "*** options: ");
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        char shown[kPathMax * 4];
        copy_escaped(shown, sizeof shown, arg);
        trace_log_write(rs, shown);
        trace_log_write(rs, " ");
        if (host_argument_is_path(arg)) reject_argument(rs, arg, true);
        if (arg[0] == '/' || arg[0] == '-') {
            switch (arg[1]) {
                case 'N':
                case 'n':
                    rs.verify_disabled = true;
                    break;
                case 'd':  // /debug itself was seen by scan_debug_option
                case 'l':
                    break;
                default:
                    reject_argument(rs, arg);
            }
        } else if (rs.target_arg[0] == '\0') {
            copy_text(rs.target_arg, sizeof rs.target_arg, arg);
        } else {
            reject_argument(rs, arg);
        }
    }
    trace_log_write(rs, "\n");
    if (rs.target_arg[1] == ':')
        rs.target_drive = static_cast<uint8_t>(to_upper(rs.target_arg[0]) - 'A');
    else
        rs.target_drive = static_cast<uint8_t>(rs.source_drive);
}

void set_up_run(RunState& rs) {
    rs.work_buffer = static_cast<uint8_t*>(host_far_alloc(kWorkBufferSize));
    if (rs.work_buffer == nullptr) report_fatal(rs, MSG_NO_MEMORY);
    if (open_data_file_set(rs, rs.program_path, true) != 0) report_fault(rs);
    if (load_message_section(rs, rs.first_file_layout) != 0) report_fault(rs);
    if (prepare_decode_buffers(rs) != 0) report_fault(rs);
}

void check_target(RunState& rs) {
    upper_text(rs.target_arg);
    if (strcmp(rs.target_arg, "A:") == 0 || strcmp(rs.target_arg, "B:") == 0) return;
    record_fault(rs, MSG_INVALID_PARAMETER, rs.target_arg);
    console_print(rs, rs.message_buffer);
    ensure_program_diskette_for_log(rs);
    trace_log_write(rs, rs.message_buffer);
    if (rs.target_arg[0] == '\0') hint_drive_variable(rs, nullptr);
    show_usage(rs);
}

void show_usage(RunState& rs) {
    print_usage(rs);
    terminate_run(rs, 1);
}

void release_run(RunState& rs) {
    release_data_file_set(rs);
    release_message_section(rs);
    release_decode_buffers(rs);
}

void run_diskregen(RunState& rs, int argc, char** argv) {
    fill_message_catalogue(rs, language_from_environment());
    host_catch_interruptions();
    rs.console_utf8 = host_console_is_utf8();
    rs.console_own_window = host_console_window_is_own();
    if (const char* option = information_option(argc, argv)) show_information(rs, option, argc > 0 ? argv[0] : nullptr);
    scan_debug_option(rs, argc, argv);
    start_up(rs, argc > 0 ? argv[0] : nullptr);
    if (argc < 2 || argv[1][0] == '?') show_usage(rs);
    parse_options(rs, argc, argv);
    warn_of_an_unusable_target(rs);
    set_up_run(rs);

    uint8_t image_kind = 0;
    if (read_image_kind(rs, &image_kind) != ImageFault::kNone) report_fault(rs);
    check_target(rs);

    console_print(rs, "\n");
    show_script_section(rs, 1);

    console_print(rs, "\n");
    if (!ask_yes_no(rs, msg(rs, MSG_CONTINUE), "")) stop_at_answer(rs);

    console_print(rs, "\n");
    if (!ask_yes_no(rs, msg(rs, MSG_COPY_NOTICE), msg(rs, MSG_WORD_DISKETTE))) {
        record_fault(rs, MSG_NOTICE_REFUSED);
        console_print(rs, rs.message_buffer);
        ensure_program_diskette_for_log(rs);
        trace_log_write(rs, rs.message_buffer);
        stop_at_answer(rs);
    }

    console_print(rs, "\n");
    if (add_decode_buffers(rs) != 0) report_fault(rs);
    create_diskette(rs);

    console_print(rs, "\n");
    show_script_section(rs, 2);

    // A signal that came after the last wait still ends the run as one.
    check_interruption(rs);
    release_run(rs);
    terminate_run(rs, 0);
}
