// The Linux calls the tool's file output uses that Emscripten's C library
// lacks, given their Linux meaning over the calls it has.  (ppoll, which
// the POSIX host's console waits with, Emscripten declares itself; the
// definition is beside these.)  Included ahead of
// every source of the web build (-include), so that the tool's sources stay
// as they are on Linux.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1u << 0)
#endif

// renameat with flags: none, or RENAME_NOREPLACE, which fails with EEXIST
// when newpath is taken.  The browser's file system is the page's own, so
// the check and the rename cannot be raced.
int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, unsigned flags);

#ifdef __cplusplus
}
#endif
