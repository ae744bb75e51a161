// Which system the tests were built for, for the cases that only one
// system's host has (a POSIX PATH search, a FIFO, a symbolic link): each
// such case skips itself elsewhere and says why.
#pragma once

#ifdef _WIN32
constexpr bool kWindowsHost = true;
#else
constexpr bool kWindowsHost = false;
#endif
