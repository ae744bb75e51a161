// diskpack's read side for a web page: the commands a page needs, called as
// functions over the page's own file system (Emscripten's MEMFS), into
// which the page has written the files the user dropped.
//
// Each call runs the command line's own procedure: what that writes to
// standard output and to standard error is kept in memory, begun anew by
// every call, and given by diskpack_web_output and diskpack_web_errors;
// the result is the command's exit code (0 success, 1 failure, 2 usage
// error).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The language of what the calls write as errors (diskpack_web_errors) and
// of the format's words in diskpack_web_contents, the page's: "ja" for
// Japanese, anything else English (the default), always in UTF-8.  The
// JSON documents of info, salvage and verify stay English, as a script
// reads them.
void diskpack_web_set_language(const char* language);

// The most bytes any file of a set can hold (kLargestSetFileBytes): a
// larger file is no set's, and need not be read to tell.
uint32_t diskpack_web_largest_set_file(void);

// text (UTF-8) as the command line shows it on a UTF-8 terminal
// (escape_controls): control characters and the bidirectional overrides
// as visible escapes.  The result stays valid until the next call.
const char* diskpack_web_escape(const char* text);

// The payload header of the data file at path, where its trailer puts it,
// unchecked (no CRC), as {"number", "count", "set_time"}; 1 with nothing
// written when the file has no payload trailer that fits it or no header
// of a file n of a set of 1 to 10 files there.
int diskpack_web_header(const char* path);

// The names (no folder) of the count files of the set whose file 1 is
// program, by the program's naming rule (data_set_paths), as a JSON list,
// program's own name first; count 0 or less: the longest set its name
// allows (longest_data_set_paths).  1 with the rule's reason on standard
// error when the name allows no set of count files.
int diskpack_web_set_names(const char* program, int count);

// Whether program can be file 1 of a set at all (its trailer and header,
// no CRC; the program as built, with nothing behind it, is none): 0, or 1
// with the reason on standard error.
int diskpack_web_probe(const char* program);

// diskpack info --json program: the whole check, and the set described as
// one JSON object.
int diskpack_web_info(const char* program);

// diskpack extract --force program image.
int diskpack_web_extract(const char* program, const char* image);

// diskpack extract --salvage --json --force program image: the salvaged
// image, and the report as one JSON object.
int diskpack_web_salvage(const char* program, const char* image);

// diskpack info --salvage program: the same salvage, its report as text.
int diskpack_web_salvage_report(const char* program);

// Whether the file at path begins with a boot sector that holds a FAT
// parameter block, as a diskette image does: 0, or 1 (nothing written)
// for one that does not or cannot be read.  The page checks such a file,
// chosen with a set, against the set.
int diskpack_web_is_image(const char* path);

// diskpack verify --json program image: image checked against the set,
// read through the drive code of the command line, as one JSON object.
int diskpack_web_verify(const char* program, const char* image);

// diskpack verify program image: the same check, its report as text.
int diskpack_web_verify_report(const char* program, const char* image);

// What the page shows beside info's document, as one JSON object:
//   "format"  the set's format in words, as info and extract name it
//   "prolog", "epilog"  the texts the program's displays show, each as the
//             hexadecimal of its CP932 bytes (diskpack_web_utf8_of_cp932
//             gives their UTF-8)
//   "fat"     the image's FAT walked: {"type", "entries": [{"path",
//             "directory", "size", "written"}]} or null, with "fat_problem"
//             saying why.
// program names the set (its format and script are read from it, as
// info reads them); image is a raw diskette image, extract's or salvage's.
// With program "" (a damaged set, which the readers refuse) the format is
// the image's boot sector's and "prolog" and "epilog" are null.  1 with
// the reason on standard error when program or image cannot be read.
int diskpack_web_contents(const char* program, const char* image);

// The UTF-8 of the CP932 text whose bytes hex gives in hexadecimal (a text
// of "prolog" or "epilog"), through the converter the command line shows
// such texts with: a byte that is no character becomes U+FFFD.  Valid
// until the next call.
const char* diskpack_web_utf8_of_cp932(const char* hex);

// What the last call wrote to standard output (UTF-8 text: a report, a
// JSON document) and to standard error (its lines, each ending in "\n").
// Valid until the next call.
const char* diskpack_web_output(void);
const char* diskpack_web_errors(void);

#ifdef __cplusplus
}
#endif
