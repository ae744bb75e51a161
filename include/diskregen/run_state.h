// RunState: the one record of a run.
//
// The record is value-initialised (zero-filled) before the run starts: all
// flags off, all texts empty, all diskette codes kCodeNone, all pointers
// null, no file open.  Every procedure of the system takes the record and
// nothing of a run lives in a global of the core, so that a test can drive a
// whole run on its own record and a tool can call the procedures as a
// library on a record of its own.
//
// Who writes what.  Each group of fields below has one owner, the module
// that writes it; every other module only reads it, and only once it is
// valid.  The run fills the groups in this order:
//
//   group              owner                 valid from
//   Console            console/catalogue,    run_diskregen's first step
//                      console/*, driver     (catalogue, language, console_utf8)
//   Run driver         driver                start_up (program fields),
//                                            parse_options (target, options)
//   Data file set,     payload/data_set,     set_up_run: open_data_file_set
//   current file       payload/data_file     (file 1 checked; later files as the
//                                            stream moves into them)
//   Message script     script                set_up_run: load_message_section,
//                                            until release_message_section
//   Block decoder      payload/decoder,      set_up_run: prepare_decode_buffers;
//                      diskette/image_stream more buffers after the questions
//   Track access       diskette/track_io     the first transfer of the run
//   Creation loop      diskette/create       create_diskette
//
// Two fields are shared on purpose: message_buffer, where any module
// composes the line it is about to show (it holds nothing between calls),
// and fault, which record_fault writes wherever a failure is found and
// the way out (or a tool) reads.  work_buffer is allocated by the driver,
// filled track by track by the creation loop and freed by terminate_run.
//
// Buffers are allocated once, by their owner, through host_far_alloc, and
// given back by the owner's release procedure or by terminate_run; a null
// pointer means "not allocated", and a refused allocation is a fault
// (MSG_NO_MEMORY), never a crash.
//
// What lives outside the record, and why:
//   - The drives: the open descriptor, the path, what the host knows of the
//     medium and of the floppy driver's layout.  They are the host's, since
//     they outlive a prompt (the user may change the diskette, and the host
//     learns it through host_disk_changed) and only the host knows a block
//     device from an image file.  The record keeps only what the program
//     believes: which diskette is in which drive (drive_a_code,
//     drive_b_code) and the first boot sector read (geometry_sector).
//   - The pending signal: a signal handler may only set a flag of the host's
//     (host_interruption); check_interruption copies it into interrupted_by
//     at the points where the run may stop.  So, too, a failed write to
//     standard output (host_console_output_failure, output_failed).
//   - The exit itself: terminate_run leaves through host_exit, which the
//     test double turns into an exception that unwinds to the test.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "diskregen/host_types.h"
#include "diskregen/messages.h"
#include "diskregen/reason.h"
#include "diskregen/records.h"

constexpr size_t kMessageBufferSize = 257;  // every message line is composed here
constexpr size_t kPromptBufferSize = 1040;  // a diskette prompt: two descriptions' worth
constexpr size_t kSourceDisketteTextSize = 516;
constexpr size_t kTargetArgSize = 260;
constexpr size_t kVersionSize = 6;
constexpr size_t kAnswerChunk = 256;  // one read of standard input: at most 255 bytes + NUL

// One track of the longest a diskette has: the 2.88 MB (ED) format's 36
// sectors of 512 bytes.
constexpr uint32_t kWorkBufferSize = 36 * 512;
constexpr uint32_t kIoBufferSize = 16384;
constexpr uint32_t kScriptBufferSize = 9216;
constexpr uint32_t kScriptRefillThreshold = 256;
constexpr uint32_t kBootBufferSize = 512;

constexpr int kMaxDataFiles = 10;
// A checked data file's header and trailer, kept to tell whether it is
// still the file that was checked.
constexpr uint32_t kDataFileMarkSize = kPayloadHeaderSize + kPayloadTrailerSize;
constexpr int kDecodeBufferCount = 5;

// Diskette codes: which diskette is believed to be in a drive.
constexpr uint8_t kCodeNone = 0;
constexpr uint8_t kCodeProgram = 0x30;  // '0': the program's diskette (or directory)
constexpr uint8_t kCodeNew = 'N';       // a new formatted diskette; becomes T at once
constexpr uint8_t kCodeTarget = 'T';    // the diskette being created

// A failure as a value: the catalogue entry that says what went wrong and
// the text for its one %s.  The console composes it in the run's language;
// a tool that calls the procedures as a library reads it instead.
struct Fault {
    bool recorded;            // true once a failure has been recorded
    MessageId id;             // the message of the last failure recorded
    char argument[kPathMax];  // its %s (a path, a list of files); empty when it has none
    // Why, for standard error: the set's file it concerns and the cause
    // found there, shown as "PATH: cause" in the language of whoever shows
    // it (the catalogue's message says less).  No cause when the place that
    // found the failure had nothing to add.
    char cause_path[kPathMax];
    Reason cause;
    unsigned block;  // the data block of the stream a fault concerns, from 1; 0 for any other
};

struct RunState {
    // --- Message script -------------------------------------------------
    uint8_t* script_buffer;    // kScriptBufferSize bytes while loaded, else null
    uint8_t* script_next;      // start of the next unread line, inside script_buffer
    uint8_t* script_end;       // one past the last byte read in; next <= end <= buffer + size
    bool script_exhausted;     // true once a read of the section returned nothing
    uint32_t script_file_pos;  // offset in the program's file of the next section byte
    uint32_t script_file_end;  // one past the program file's message section
    const uint8_t* script_memory;  // null: the section is read from the program's file;
                                   // else the file's bytes are here (a tool's look at a
                                   // section it holds already)

    // --- The data file being read, and file 1 --------------------------
    char current_path[kPathMax];  // path of the current data file
    DataFileLayout current_layout;  // its layout; set with data_pos when its check passed
    uint32_t data_pos;            // next byte of its data section to read from the file
    uint8_t file_count;           // files in the set; 0 until the first file passed
    uint32_t set_time;            // set time stamp; 0 until a file carried one
    DataFileLayout first_file_layout;  // file 1's, where the message script lies; written once, by
                                       // open_data_file_set: later checks leave it alone

    // --- Data file set --------------------------------------------------
    uint8_t current_file;                   // number of the file being read, 1..file_count
    uint8_t disk_code[kMaxDataFiles];       // per file: source diskette code, 0 = not yet known
    char* data_file_paths[kMaxDataFiles];   // kPathMax bytes each while the set is open
    char data_file_names[kMaxDataFiles][kNameMax];  // file-name part of each path
    uint8_t* io_buffer;                     // kIoBufferSize bytes: file checks, name list
    // When the set lies on a fixed disk, every file is checked whole (and
    // every block's CRC-32) before the first question; each file's check
    // is kept, and a file the stream reaches is compared with it.
    bool set_checked;                       // every file passed its check when the set was opened
    DataFileLayout file_layouts[kMaxDataFiles];  // file n's, entry n - 1, once it passed
    uint8_t file_marks[kMaxDataFiles][kDataFileMarkSize];  // its header and trailer as they were then
    uint8_t files_checked;                  // files 1.. that passed their check so far
    uint8_t* read_ahead;        // kReadAheadSize bytes while the set is open; null: reads go to the file
    uint32_t read_ahead_next;   // next stream byte in read_ahead; next <= end
    uint32_t read_ahead_end;    // one past the bytes read ahead, which end at data_pos in the current file

    // --- Block decoder --------------------------------------------------
    DecodeBuffer decode_buffers[kDecodeBufferCount];  // entry 0 must exist
    uint16_t extra_buffer_count;   // entries after entry 0 in use, 0..4
    uint16_t current_buffer;       // entry being read by the image stream reader
    uint8_t* block_buffer;         // kBlockBufferSize bytes: one stored block
    uint16_t unscramble_key;       // first word of the data stream
    uint16_t stream_reserved_word; // second word of the data stream, kept unused
    uint32_t blocks_decoded;       // blocks checked and expanded so far, for reports

    // --- Run driver -----------------------------------------------------
    char program_dir[kPathMax];        // directory of the program, ending in "/"
    char program_name[kNameMax];       // file name without extension, as in the path
    char version_text[kVersionSize];   // "1.00F"
    char program_path[kPathMax];       // absolute path of the program (argument 0)
    int8_t source_drive;               // 0 = A:, 1 = B:, 2 = C: ...: where the program lies
    uint8_t target_drive;              // drive of the diskette to be created, same numbering
    uint8_t* work_buffer;              // kWorkBufferSize bytes from set_up_run to terminate_run

    // --- Console --------------------------------------------------------
    const char* catalogue[MSG_COUNT];       // the message catalogue in the run's language
    Language language;                      // the language of the catalogue and of every text shown
    bool console_silent;                    // called as a library: nothing is shown or asked
    Fault fault;                            // the last failure, recorded where it was found
    char message_buffer[kMessageBufferSize];  // every message line is composed here
    HostFile trace_stream;                  // the trace log while open, else 0
    uint8_t drive_a_code;                   // diskette believed to be in A:
    uint8_t drive_b_code;                   // diskette believed to be in B:
    char source_diskette_text[kSourceDisketteTextSize];  // description of the source diskette asked for next
    char program_file_name[kNameMax];       // file name of the program with its extension
    bool console_utf8;                      // standard output takes UTF-8: convert from CP932
    uint8_t interrupted_by;                 // the signal that is ending the run, 0 otherwise
    bool output_failed;                     // standard output failed: that is ending the run
    bool console_mid_line;                  // the cursor stands behind text: the last console byte
                                            // was no line end and no answer was read since, or a
                                            // Ctrl-C was echoed at a wait
    bool input_ended;                       // the last wait for an answer met the end of input
    bool console_own_window;                // the console window was made for this run alone and
                                            // closes with it: the run's end waits for Enter

    char target_arg[kTargetArgSize];  // the target as typed; upper-cased by check_target
    bool debug_enabled;               // /debug was given: the trace log is written
    bool verify_disabled;             // option N, or no memory for the read-back

    // --- Track access ---------------------------------------------------
    uint8_t geometry_sector[kBootBufferSize];  // boot sector of the first diskette read; zero until then

    // --- Creation loop --------------------------------------------------
    uint8_t* verify_buffer;  // one track of room for reading the diskette back (the read-back, and the
                             // checks that it is the one being created); null when there was no memory
    uint32_t* track_crcs;    // the CRC-32 of each track as written, track_count entries, during the loop
    uint16_t track_count;    // tracks of the diskette being created; 0 until the track loop
    uint16_t tracks_written; // tracks written so far, in order; the last one is last_cylinder.last_head
    uint8_t last_cylinder;
    uint8_t last_head;
    bool write_in_doubt;     // a write of the next track, doubt_cylinder.doubt_head, was tried and
                             // did not succeed: it may be partly written
    uint8_t doubt_cylinder;
    uint8_t doubt_head;
    bool track_differs;      // every track was written, but track differs_cylinder.differs_head, in
                             // a read-back after every track was written, does not hold what was
                             // written to it
    uint8_t differs_cylinder;
    uint8_t differs_head;
    bool diskette_done;      // every track written and flushed: MSG_DISKETTE_DONE was shown
    bool diskette_replaced;  // the final flush found another file (or none) at the image file's path
};
