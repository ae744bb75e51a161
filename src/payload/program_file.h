// The program's own file as an executable of this host: whether anything at
// all has been appended to it.
#pragma once

// True when the file at path is an ELF executable that ends where its own
// contents end (its segments, its sections and its section header table),
// so that no data set can be behind it: the installed program, as built.
// False for anything else, also when the file cannot be read or is no ELF
// file; then the data file check says what is wrong.
bool program_carries_nothing(const char* path);
