// The sizes and handles that the system and its hosts both speak in: the
// room of a path and of a name, and the handle of an open file.
#pragma once

#include <cstddef>

// A host path can be far longer than the 260 bytes of a DOS path: Linux's
// PATH_MAX, and as much for a Windows path in UTF-8 (its own MAX_PATH of 260
// is lifted by the \\?\ form of long paths).
constexpr size_t kPathMax = 4096;
constexpr size_t kNameMax = 256;  // a file-name part, NUL included

// A handle of an open host file; 0 means "none".
using HostFile = int;
