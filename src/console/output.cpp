// Console output, converted piece by piece for a UTF-8 terminal.
#include "console/output.h"

#include <cstring>

#include "console/catalogue.h"
#include "console/cp932.h"
#include "console/escape.h"
#include "diskregen/text.h"
#include "platform/platform.h"

namespace {

constexpr size_t kBlankCount = 73;

}  // namespace

// Takes CP932 whatever the terminal is. A silent console returns before console_mid_line is
// touched, as nothing moved the cursor.
void console_write(RunState& rs, const char* bytes, size_t n) {
    if (n == 0 || rs.console_silent) return;
    if (!rs.console_utf8) {
        host_console_write(bytes, n);
    } else {
        // Convert in pieces that never split a two-byte character.
        constexpr size_t kPiece = 1024;
        // One CP932 byte grows to at most three in UTF-8 (a half-width katakana or U+FFFD), so a
        // full piece fits with its NUL.
        char converted[kPiece * 3 + 4];
        size_t pos = 0;
        while (pos < n) {
            size_t len = n - pos < kPiece ? n - pos : kPiece;
            // Only a piece with more text behind it can split a character. The scan runs from the
            // start of the piece because a second byte can look like a lead byte. With a lead byte
            // at index 1023, 1023 + 2 exceeds 1024, so cut stays 1023 and that byte opens the next
            // piece.
            if (pos + len < n) {
                size_t i = 0;
                size_t cut = 0;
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
    // A second byte of a CP932 character is 0x40 or above, so the last byte can be tested without
    // decoding. check_interruption reads the flag to decide whether to end the line first.
    rs.console_mid_line = bytes[n - 1] != '\n' && bytes[n - 1] != '\r';
    // A line ending in a carriage return is due to be written over, so it is pushed out now rather
    // than left waiting for a line feed.
    if (bytes[n - 1] == '\r') host_console_flush();
}

void console_print(RunState& rs, const char* text) { console_write(rs, text, strlen(text)); }

// Does the conversion ahead of time, so that console_text_write only sends bytes. The length in n
// is what counts: the unconverted branch adds no NUL, and a text too long for the buffer is cut.
void console_text_prepare(RunState& rs, const char* text, ConsoleText* out) {
    const size_t n = strlen(text);
    if (rs.console_utf8) {
        out->n = cp932_to_utf8(text, n, out->bytes, sizeof out->bytes);
    } else {
        out->n = n < sizeof out->bytes ? n : sizeof out->bytes;
        memcpy(out->bytes, text, out->n);
    }
}

void console_text_write(RunState& rs, const ConsoleText& text) {
    if (text.n == 0 || rs.console_silent) return;
    host_console_write(text.bytes, text.n);
    // Keeps console_mid_line and the flush just as console_write does, so the two can be mixed
    // freely.
    const char last = text.bytes[text.n - 1];
    rs.console_mid_line = last != '\n' && last != '\r';
    if (last == '\r') host_console_flush();
}

void print_blanking_line(RunState& rs) {
    char line[kBlankCount + 2];
    memset(line, ' ', kBlankCount);
    line[kBlankCount] = '\r';
    line[kBlankCount + 1] = '\0';
    // The carriage return brings the cursor back to the start of the blanked line and makes
    // console_write flush; the NUL is not sent.
    console_write(rs, line, kBlankCount + 1);
}

// Expects text already in the encoding of the line; only the program's name is converted here.
void error_line(RunState& rs, const char* text) {
    char line[kNameMax * 4 + 2 + kReasonTextSize * 4];
    // The program's name in the line's own encoding: CP932 beside
    // Japanese that stays CP932.
    size_t n;
    if (rs.language == kLanguageJapanese && !rs.console_utf8) {
        char name[kNameMax];
        host_text_to_cp932(rs.program_name, name, sizeof name);
        n = copy_escaped(line, sizeof line, name);
    } else {
        // strnlen keeps the read inside program_name even if no NUL is found there.
        n = escape_host_text(line, sizeof line, rs.program_name, strnlen(rs.program_name, sizeof rs.program_name));
    }
    n += copy_escaped(line + n, sizeof line - n, ": ");
    copy_escaped(line + n, sizeof line - n, text);
    host_error_line(line);
}

void error_entry_line(RunState& rs, MessageId id, std::initializer_list<ReasonPart> values) {
    Reason reason;
    reason_make(&reason, id, values);
    error_reason_line(rs, reason);
}

void error_reason_line(RunState& rs, const Reason& reason) {
    char text[kReasonTextSize * 4];
    compose_reason(text, sizeof text, reason, run_text_form(rs));
    error_line(rs, text);
}

// For a composed CP932 message, unlike error_reason_line, which composes in the run's form itself.
void error_message_line(RunState& rs, const char* text) {
    char line[kMessageBufferSize * 3 + 4];
    size_t n = strlen(text);
    // host_error_line ends the line itself, so the message's own line feed would leave an empty
    // line.
    if (n > 0 && text[n - 1] == '\n') --n;
    if (rs.console_utf8) {
        n = cp932_to_utf8(text, n, line, sizeof line - 1);
    } else {
        if (n > sizeof line - 1) n = sizeof line - 1;
        memcpy(line, text, n);
    }
    line[n] = '\0';
    error_line(rs, line);
}
