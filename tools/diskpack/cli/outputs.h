// diskpack: the files its commands write.  An output never replaces
// anything unless asked to (--force), and even then only a regular file: a
// device node, a directory, a FIFO, a socket or a symbolic link at an
// output's path is refused, so that a typo cannot replace /dev/fd0 or write
// through a link.
#pragma once

#include <string>
#include <vector>

// What is at path, in words: "" when nothing is there; else "a regular file
// of N bytes", "a directory", "a device node", "a FIFO", "a socket" or "a
// symbolic link".  lstat's view: a link is not followed.
std::string what_is_at(const std::string& path);

// True when a regular file is at path (lstat's view, as what_is_at's).
bool is_regular_file(const std::string& path);

// True when path may be written: nothing is there and its folder exists, or
// a regular file is there and force is set.  Otherwise false with a reason
// that names the path and says what is there (or which folder is missing).
bool output_allowed(const std::string& path, bool force, std::string* reason);

// The files beside program that follow the naming rule of its set's
// companion files (MKDISK1.DAT ... MKDISK9.DAT, in any case, as the program
// would find them), whatever set they belong to.
std::vector<std::string> companion_files_present(const std::string& program);
