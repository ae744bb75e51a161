// Console layer: output, prompts, the diskette prompt, the trace log and the
// way out of the program.
#include "console/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "console/catalogue.h"
#include "console/cp932.h"
#include "platform/platform.h"

namespace {

// Takes a message from its catalogue template to the console and the trace log, waits for the
// user's answers and ends the run. Prompts are composed first, printed through console_write and
// only then read. trace_write goes through ensure_diskette, so a log line may itself ask for a
// diskette. Fatal faults and signals both finish in terminate_run. The functions share
// message_buffer, the drive codes, trace_stream and interrupted_by in RunState.
constexpr size_t kBlankCount = 73;

}  // namespace

size_t compose_message(char* dst, size_t cap, const char* tmpl, const char* a1, const char* a2) {
    if (cap == 0) return 0;
    const char* args[2] = {a1, a2};
    int next_arg = 0;
    size_t out = 0;
    auto put = [&](char c) {
        // One byte stays reserved for the terminator and characters past it are dropped, so the
        // returned length is the cut one: with cap 4, "abcdef" gives "abc" and 3.
        if (out + 1 < cap) dst[out++] = c;
    };
    for (const char* p = tmpl; *p != '\0'; ++p) {
        if (*p != '%') {
            put(*p);
            continue;
        }
        if (p[1] == '%') {
            put('%');
            ++p;
            continue;
        }
        // A conversion runs to its letter; it takes the next argument as text.
        const char* q = p + 1;
        while (*q != '\0' && !((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z'))) ++q;
        // A conversion past the second, or one whose argument is null, gives no text but is still
        // consumed: "%s-%s-%s" with "a" and "b" gives "a-b-".
        const char* arg = next_arg < 2 ? args[next_arg] : nullptr;
        ++next_arg;
        if (arg != nullptr)
            for (const char* s = arg; *s != '\0'; ++s) put(*s);
        // Here q stands on the terminator; moving p onto it would let the loop's ++p step past the
        // end of tmpl.
        if (*q == '\0') break;
        p = q;
    }
    dst[out] = '\0';
    return out;
}

int record_fault(RunState& rs, MessageId id, const char* argument) {
    rs.fault.recorded = 1;
    rs.fault.id = id;
    if (argument != rs.fault.argument) copy_text(rs.fault.argument, sizeof rs.fault.argument, argument);
    compose_message(rs.message_buffer, sizeof rs.message_buffer, msg(rs, id), rs.fault.argument);
    return -1;
}

void console_write(RunState& rs, const char* bytes, size_t n) {
    if (n == 0 || rs.console_silent) return;
    if (!rs.console_utf8) {
        host_console_write(bytes, n);
    } else {
        // Convert in pieces that never split a two-byte character.
        constexpr size_t kPiece = 1024;
        // A CP932 byte needs at most three bytes of UTF-8, as a half-width katakana does, so a
        // full piece fits with its terminator.
        char converted[kPiece * 3 + 4];
        size_t pos = 0;
        while (pos < n) {
            size_t len = n - pos < kPiece ? n - pos : kPiece;
            if (pos + len < n) {
                size_t i = 0;
                size_t cut = 0;
                // The walk starts at the front of the piece because a trail byte can have the
                // value of a lead byte. If a character starts at offset 1023 and takes two bytes,
                // cut stays at 1023 and the pair opens the next piece whole.
                while (i < len) {
                    size_t step = cp932_is_lead_byte(static_cast<unsigned char>(bytes[pos + i])) ? 2 : 1;
                    if (i + step > len) break;
                    i += step;
                    cut = i;
                }
                if (cut > 0) len = cut;
            }
            size_t out = cp932_to_utf8(bytes + pos, len, converted, sizeof converted);
            host_console_write(converted, out);
            pos += len;
        }
    }
    if (bytes[n - 1] == '\r') host_console_flush();
}

void console_print(RunState& rs, const char* text) { console_write(rs, text, strlen(text)); }

void print_blanking_line(RunState& rs) {
    char line[kBlankCount + 2];
    memset(line, ' ', kBlankCount);
    line[kBlankCount] = '\r';
    line[kBlankCount + 1] = '\0';
    // Sends 74 bytes, without the terminator. The carriage return puts the cursor back at the
    // start of the line, where the next text overwrites the blanks.
    console_write(rs, line, kBlankCount + 1);
}

int ask_yes_no(RunState& rs, const char* prompt, const char* arg) {
    char text[kPromptBufferSize];
    char answer[kAnswerChunk];
    compose_message(text, sizeof text, prompt, arg);
    if (rs.console_silent) return 0;
    for (;;) {
        console_print(rs, text);
        if (host_console_read_line(answer, sizeof answer) < 0) {
            // A signal may be what ended the read; the run then ends inside this call, and
            // otherwise the answer is No.
            check_interruption(rs);
            return 0;
        }
        if (answer[0] == 'Y' || answer[0] == 'y') return 1;
        if (answer[0] == 'N' || answer[0] == 'n') return 0;
    }
}

int wait_for_enter(RunState& rs, const char* text, char* buf) {
    console_print(rs, text);
    if (rs.console_silent) {
        buf[0] = '\0';
    } else if (host_console_read_line(buf, kAnswerChunk) < 0) {
        check_interruption(rs);
        buf[0] = '\0';
    }
    return 0;
}

void ensure_diskette(RunState& rs, int drive, uint8_t code, const char* program_desc) {
    uint8_t* drive_code;
    const char* label;
    if (drive == 0) {
        drive_code = &rs.drive_a_code;
    } else if (drive == 1) {
        drive_code = &rs.drive_b_code;
    } else {
        return;
    }
    label = drive_label(rs, drive);
    if (*drive_code == code) return;
    *drive_code = code;

    const char* description;
    if (code == kCodeTarget) {
        description = msg(rs, MSG_TARGET_DISKETTE);
    } else if (code == kCodeNew) {
        // The code asked for is kCodeNew, but kCodeTarget is what stays recorded. A later request
        // for kCodeTarget therefore passes without a prompt, while a second request for kCodeNew
        // differs again and asks for another diskette.
        description = msg(rs, MSG_NEW_DISKETTE);
        *drive_code = kCodeTarget;
    } else {
        description = program_desc != nullptr ? program_desc : rs.source_diskette_text;
    }
    host_disk_changed(static_cast<uint8_t>(drive));
    print_blanking_line(rs);
    char prompt[kPromptBufferSize];
    compose_message(prompt, sizeof prompt, msg(rs, MSG_INSERT_DISKETTE), description, label);
    // The prompt buffer doubles as the answer buffer; it is printed before
    // the answer overwrites it.
    wait_for_enter(rs, prompt, prompt);
}

void trace_write(RunState& rs, const char* text) {
    if (!rs.debug_enabled) return;
    char description[kSourceDisketteTextSize];
    // Composed in a local buffer because text may be rs.message_buffer, which must still hold the
    // line after the prompt.
    compose_message(description, sizeof description, msg(rs, MSG_PROGRAM_DISKETTE),
                    rs.program_file_name);
    // A run that a signal ends asks for nothing more.
    if (rs.interrupted_by == 0) ensure_diskette(rs, rs.source_drive, kCodeProgram, description);
    trace_write_unchecked(rs, text);
}

void trace_write_unchecked(RunState& rs, const char* text) {
    if (!rs.debug_enabled || rs.trace_stream == 0) return;
    // The log is a DOS text file: every line feed is stored as CR LF.
    const char* start = text;
    // start marks the first byte not yet written. "a\n\nb" goes out as "a", CR LF, CR LF, "b"; the
    // empty stretch between the line feeds writes nothing.
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '\n') continue;
        if (p > start) host_write(rs.trace_stream, start, static_cast<uint32_t>(p - start));
        host_write(rs.trace_stream, "\r\n", 2);
        start = p + 1;
    }
    size_t rest = strlen(start);
    if (rest > 0) host_write(rs.trace_stream, start, static_cast<uint32_t>(rest));
}

void error_line(RunState& rs, const char* text) {
    char line[kNameMax + 2 + kPathMax + 256];
    copy_text(line, sizeof line, rs.program_name);
    append_text(line, sizeof line, ": ");
    append_text(line, sizeof line, text);
    host_error_line(line);
}

namespace {

const char* signal_name(int sig) {
    switch (sig) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "a signal";
    }
}

}  // namespace

void check_interruption(RunState& rs) {
    const int sig = host_interruption();
    // Only the first signal is acted on. terminate_run can come back here through a prompt, and
    // interrupted_by, set before it is called, also keeps trace_write from prompting.
    if (sig == 0 || rs.interrupted_by != 0) return;
    rs.interrupted_by = static_cast<uint8_t>(sig);
    char line[192];
    int n = snprintf(line, sizeof line, "interrupted by %s", signal_name(sig));
    if (n > 0 && rs.tracks_written > 0 && static_cast<size_t>(n) < sizeof line) {
        if (rs.tracks_written < rs.track_count) {
            snprintf(line + n, sizeof line - static_cast<size_t>(n),
                     "; the diskette is incomplete: written up to track %u.%u, %u of %u tracks",
                     static_cast<unsigned>(rs.last_cylinder), static_cast<unsigned>(rs.last_head),
                     static_cast<unsigned>(rs.tracks_written), static_cast<unsigned>(rs.track_count));
        } else {
            snprintf(line + n, sizeof line - static_cast<size_t>(n), "; all %u tracks of the diskette were written",
                     static_cast<unsigned>(rs.track_count));
        }
    }
    error_line(rs, line);
    append_text(line, sizeof line, "\n");
    trace_write_unchecked(rs, line);
    terminate_run(rs, 128 + sig);
}

void report_fatal(RunState& rs, MessageId id, const char* argument) {
    record_fault(rs, id, argument);
    // Any prompt for the program's diskette comes here, ahead of the message on the console. The
    // message must also be printed before terminate_run, which composes its closing line in the
    // same message_buffer.
    trace_write(rs, rs.message_buffer);
    char line[kNameMax + 2 + kMessageBufferSize];
    copy_text(line, sizeof line, rs.program_name);
    append_text(line, sizeof line, ": ");
    append_text(line, sizeof line, rs.message_buffer);
    console_print(rs, line);
    terminate_run(rs, 1);
}

void report_fault(RunState& rs) { report_fatal(rs, rs.fault.id, rs.fault.argument); }

void format_date_time(char* date, char* time) {
    HostTime t{};
    host_local_time(&t);
    // The remainder keeps each field to two digits, so 1994 shows as 94.
    snprintf(date, 16, "%02d/%02d/%02d", t.month % 100, t.day % 100, t.year % 100);
    snprintf(time, 16, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
}

void terminate_run(RunState& rs, int code) {
    // The pointer is cleared because this function can be entered twice: a signal during the
    // prompt that trace_write brings leads through check_interruption to a second call, which must
    // not free the buffer again.
    if (rs.work_buffer != nullptr) {
        host_far_free(rs.work_buffer);
        rs.work_buffer = nullptr;
    }
    char date[16];
    char time[16];
    format_date_time(date, time);
    compose_message(rs.message_buffer, sizeof rs.message_buffer, msg(rs, MSG_TERMINATED), date, time);
    // Has to come before the stream is closed, since trace_write_unchecked drops the text once
    // trace_stream is 0.
    trace_write(rs, rs.message_buffer);
    if (rs.trace_stream != 0) {
        host_close(rs.trace_stream);
        rs.trace_stream = 0;
    }
    host_close_all();
    host_console_flush();
    host_exit(code);
}
