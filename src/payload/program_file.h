// The program's own file as an executable of either host: whether anything
// at all has been appended to it.
#pragma once

// True when the file at path is an executable that ends where its own
// contents end, so that no data set can be behind it: the installed
// program, as built.  An ELF file's contents are its segments, its sections
// and its section header table; a PE file's its headers, its sections'
// raw data, its COFF symbol and string tables and its certificate table.
// Both formats are told on every host.  False for anything else, also when
// the file cannot be read or is neither; then the data file check says
// what is wrong.
bool program_carries_nothing(const char* path);
