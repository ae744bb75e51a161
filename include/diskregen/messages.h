// Names of the entries of the message catalogue, in the order of the table.
// Each entry has a Japanese text (Shift-JIS bytes) and an English one, set
// up by fill_message_catalogue (src/console/catalogue.cpp).
#pragma once

#include <cstdint>

enum MessageId {
    MSG_TITLE,                // title line, %s = version
    MSG_PROCESSED_ON,         // first date line of the trace log, %s = date, time
    MSG_CREATING_DISKETTE,    // the diskette is being created
    MSG_DISKETTE_DONE,        // creation finished (ten blanks cover the progress line)
    MSG_PROGRESS,             // progress, %.0f = percent; ends in "\r" only
    MSG_FILE_NEEDED,          // %s = list of companion files
    MSG_READING_DATA,         // waiting notice; ends in "\r" only
    MSG_CONTINUE,             // continue? (Y/N)
    MSG_ERASE_CONFIRM,        // all files will be deleted; continue? (Y/N)
    MSG_COPY_NOTICE,          // copy notice, %s = MSG_WORD_DISKETTE
    MSG_WORD_DISKETTE,        // the word "diskette"
    MSG_INSERT_DISKETTE,      // diskette prompt, %s = description, drive label
    MSG_NEW_DISKETTE,         // description for code N
    MSG_TARGET_DISKETTE,      // description for code T
    MSG_PROGRAM_DISKETTE,     // description of the program's diskette, %s = file name
    MSG_FILE_DISKETTE,        // description of a data file's diskette, %s = file name
    MSG_CRC_ERROR,            // a CRC error occurred
    MSG_FILE_NOT_FOUND,       // %s = path
    MSG_FILE_IO_ERROR,        // a file input/output error occurred
    MSG_CANNOT_OPEN,          // %s = path
    MSG_FILE_INVALID,         // %s = path
    MSG_DISKETTE_IO_ERROR,    // diskette input/output error
    MSG_NEED_IN_DIRECTORY,    // %s = list of companion files
    MSG_INVALID_PARAMETER,    // %s = argument
    MSG_TERMINATED,           // last line of the trace log, %s = date, time
    MSG_NO_MEMORY,            // not enough memory
    MSG_BAD_DISKETTE,         // the diskette is not the one being created
    MSG_DATA_FORMAT_ERROR,    // format error in the data file
    MSG_WRONG_DISKETTE_TYPE,  // the diskette has another format
    MSG_NOTICE_REFUSED,       // the copy notice was not agreed to
    MSG_INPUT_FILES,          // head of the trace line listing the data files
    MSG_NO_DATA_SET,          // the program file carries no data set at all
    MSG_INTERRUPTED,          // a signal ended the run, %s = its name (standard error)
    MSG_CLOSE_WINDOW,         // the last wait, in a console window made for the program alone
    MSG_COUNT
};

// The languages of the catalogue.  Japanese, the program's own, is 0, so
// that a zero-filled RunState speaks it.
enum Language : uint8_t { kLanguageJapanese = 0, kLanguageEnglish = 1 };
