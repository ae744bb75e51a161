// The parts of a path, alike on every host: a set made on one host names
// its companion files the same way on another.
#pragma once

#include "diskregen/host_types.h"

// A path split like DOS's _splitpath: a host path has no drive part; the
// directory runs up to and including the last slash or backslash; the
// extension is the name's last "." and what follows; the name lies between.
// Every part is cut to its buffer, never overflowing.
struct PathParts {
    char drive[3];
    char dir[kPathMax];
    char name[kNameMax];
    char ext[kNameMax];
};
void split_path(const char* path, PathParts* parts);
