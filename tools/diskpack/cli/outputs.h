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

// True when output names the same file (device and inode) as one of inputs
// ("" and "-" name none), with "<output>: is also the input" in reason: not
// even --force lets an output replace what it is made from.
bool output_is_input(const std::string& output, const std::vector<std::string>& inputs, std::string* reason);

// The files a set read from program may use: program and every companion
// file present beside it (companion_files_present).
std::vector<std::string> set_files_present(const std::string& program);

// Why path cannot be read as an input (file 1 of a set, an image, a
// script, a stub): "" when a regular file is there (its name in any case,
// as the program finds it); else "is a directory", "not a regular file",
// the system's reason ("No such file or directory"), or for "-" why
// standard input cannot be a set's file.
std::string input_file_problem(const std::string& path);
