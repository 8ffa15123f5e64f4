# Cross-compiles the Windows build with Debian's mingw-w64.
#
# Two variants of its runtime are used. The test programs and tools take the POSIX threads
# variant, the only one whose C++ library in GCC 12 has std::thread and std::mutex (GoogleTest
# needs both). The shipped DLL is built in a nested build against the win32 threads variant:
# the POSIX one installs a first-in-chain vectored exception handler in every process that loads
# it and imports thread-control functions the DLL never uses. clang and lld build it
# (clang-mingw-w64-x86_64-dll.cmake), for a PDB beside it; configuring with
# -DZPT_DLL_TOOLCHAIN_FILE=<this folder>/mingw-w64-x86_64-dll.cmake builds it with that variant's
# GCC instead, to compare the two; .../mingw-w64-x86_64-dll-lld.cmake compiles it with GCC and
# links it with lld, with a PDB of public symbols.
if(NOT DEFINED ZPT_MINGW_THREADS)
    set(ZPT_MINGW_THREADS posix)
    if(NOT ZPT_DLL_TOOLCHAIN_FILE)
        set(ZPT_DLL_TOOLCHAIN_FILE "${CMAKE_CURRENT_LIST_DIR}/clang-mingw-w64-x86_64-dll.cmake")
    endif()
endif()

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-${ZPT_MINGW_THREADS})
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-${ZPT_MINGW_THREADS})
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test executables run under Wine, in a prefix that belongs to the build tree.
set(CMAKE_CROSSCOMPILING_EMULATOR
    sh "${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh" "${CMAKE_BINARY_DIR}/wineprefix")
