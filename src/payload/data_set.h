// The data file set: the program's own file and up to nine companion .DAT
// files beside it or on further source diskettes, and the data stream that
// their data sections form.
#pragma once

#include <cstdint>

#include "diskregen/run_state.h"

// rs.read_ahead: how much of a file's data section one visit to the file
// takes in.
constexpr uint32_t kReadAheadSize = 64512;

// Opens the set of the program at program_path: checks file 1 (its layout
// kept in rs.first_file_layout for the message script), names the companion
// files (file n's path in rs.data_file_paths[n - 1], n from 2 to
// rs.file_count), looks for them.  With check_whole, on a fixed disk, it
// then checks every companion whole and every block's length and CRC-32,
// quietly (the trace lines come when the stream reaches each file), and sets
// rs.set_checked (a run asks for this; a diskette's files are checked as the
// stream reaches them, once each diskette is in);
// rs.file_layouts and rs.files_checked say how far the checks got.  Returns
// 0 with file 1 current (its path in rs.current_path), or 1 when a companion
// is missing beside a program on a fixed disk (MSG_NEED_IN_DIRECTORY with the
// list in rs.message_buffer, the missing files named in its cause).  Every
// other failure, a fault of any file or block of the whole check included,
// stops the run inside with the message the stream would meet it with.
int open_data_file_set(RunState& rs, const char* program_path, bool check_whole = false);

// Reads length bytes of the data stream into buf, crossing at most one file
// border.  Returns the count read (short when the stream ends inside the
// request, or the current file inside its data section), 0 when the stream
// was already used up, -1 when the current file cannot be opened, or the
// seek or the read in it fails: then MSG_FILE_IO_ERROR is recorded, with
// the file and the host's reason as its cause.
int32_t read_data_stream(RunState& rs, uint8_t* buf, uint16_t length);

// The path of file n of the open set (1 to rs.file_count): the program's
// own for file 1, the companion's named by the naming rule for the others.
const char* data_file_path(const RunState& rs, int n);

// The offset in the current file (rs.current_path) of the next byte of the
// stream, for reports.
uint32_t stream_file_offset(const RunState& rs);

// After a short read of the stream, when the current file ended inside its
// data section (it was cut short since its check): notes that as the cause
// of the fault just recorded and returns true.  False, noting nothing, when
// the stream itself has ended.
bool note_section_cut_short(RunState& rs);

// Makes the next file of the set current (asking for its diskette, checking
// it; a failed check stops the run; a file checked when the set was opened
// is only compared with its check, and checked again when it changed).
// Returns false, changing nothing, when the current file is already the
// last one.
bool advance_data_file(RunState& rs);

// True when a directory search for file name in the current directory of
// drive (0 = A:) finds it.  On the host the current directory of the
// source drive is the program's directory.
bool file_present_on_drive(RunState& rs, int drive, const char* name);

// The naming rule of a set's companion files.  File n of a set whose program
// is NAME.EXE is NAMEd.DAT beside it, d a digit: 1 for file 2, 2 for file 3,
// and so on.  A name of eight characters has no room for the digit; it must
// end in one, which the companions count on from (DISKGEN1.EXE, DISKGEN2.DAT).
// Characters are counted as DOS counts them, in the bytes of the name in
// CP932: a Japanese character counts two (テスト has 6, ディスク 8), also
// where the host names its files in UTF-8.
// What build_data_file_names found:
enum class DataFileNaming : uint8_t {
    kNamed,                 // done: entries 1 to count - 1 hold the companion paths
    kTooManyFiles,          // count is more than kMaxDataFiles
    kProgramPathTooLong,    // paths[0] does not fit in kPathMax bytes with its NUL
    kNameTooLong,           // the program's file name, less its extension, has more than 8 characters
    kNoFinalDigit,          // it has 8 characters and the last is not a digit
    kDigitsUsedUp,          // it has 8, ending in digit d, and d + count passes 10: the last file's
                            // digit would be 10 or more
    kCompanionPathTooLong,  // a companion path does not fit in kPathMax bytes
};

// Names the companion files: paths[0] holds the program's path (only read);
// entries 1 to count - 1 (kPathMax bytes each) receive the companion paths
// with extension ext, upper-cased (a to z only) behind the directory.  The reasons are
// checked in the order listed; only kCompanionPathTooLong comes after some
// entries have been written.  count <= 0 names nothing and gives kNamed.
DataFileNaming build_data_file_names(char** paths, const char* ext, int count);

// Releases the path strings, io_buffer and read_ahead of the set, and
// forgets the bytes read ahead.
void release_data_file_set(RunState& rs);
