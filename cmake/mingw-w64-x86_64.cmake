# Cross-building the Windows programs (x86-64) with Debian's mingw-w64:
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The posix thread model, since GoogleTest needs std::thread and friends that
# the win32 model lacks; the programs and tests run under wine here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(DISKREGEN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DISKREGEN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DISKREGEN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DISKREGEN_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${DISKREGEN_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${DISKREGEN_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${DISKREGEN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ run times and winpthread linked in: the programs need no DLL
# beyond Windows' own, so a set's file 1 runs on any Windows machine.
# binmode.o: every file the C library opens is binary, as on POSIX (its
# default would turn line ends into CR LF and stop reading at a Ctrl-Z).
# No link time in the program's header: two builds give the same bytes, and
# a set's file 1 depends only on its image, script, key and time.
set(CMAKE_EXE_LINKER_FLAGS_INIT
  "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp ${CMAKE_FIND_ROOT_PATH}/lib/binmode.o")

# Test discovery and ctest run the test programs through wine, started so
# that every start finds the same address space (tests/windows/wine-run).
find_program(DISKREGEN_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(DISKREGEN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run)
endif()
