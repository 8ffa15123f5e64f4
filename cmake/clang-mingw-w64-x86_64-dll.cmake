# The shipped DLL alone, compiled by clang and linked by lld for the mingw-w64 target, against
# the headers, C runtime and GCC's C++ library and unwinder of the win32 threads variant of
# Debian's mingw-w64 (the runtime mingw-w64-x86_64-dll.cmake's DLL takes), so that a PDB can
# ship beside it. LLVM 16, Debian's clang-16, lld-16 and llvm-16, and all its tools from one
# folder: it is the first clang that can leave its command lines out of the PDB
# (-gno-codeview-command-line), and the tools that write the DLL and its debug file are named,
# not found, so that any machine with those packages builds the same bytes.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

# A whole build of the tree with the POSIX threads variant (-DZPT_MINGW_THREADS=posix), for the
# benchmarks' comparison of the two compilers.
if(NOT DEFINED ZPT_MINGW_THREADS)
    set(ZPT_MINGW_THREADS win32)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZPT_MINGW_THREADS)
set(ZPT_MINGW_GCC_DIR /usr/lib/gcc/x86_64-w64-mingw32/12-${ZPT_MINGW_THREADS})
set(ZPT_LLVM_DIR /usr/lib/llvm-16/bin)
set(CMAKE_C_COMPILER ${ZPT_LLVM_DIR}/clang)
set(CMAKE_C_COMPILER_TARGET x86_64-w64-windows-gnu)
set(CMAKE_CXX_COMPILER ${ZPT_LLVM_DIR}/clang++)
set(CMAKE_CXX_COMPILER_TARGET x86_64-w64-windows-gnu)
set(CMAKE_AR ${ZPT_LLVM_DIR}/llvm-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZPT_LLVM_DIR}/llvm-ranlib CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${ZPT_LLVM_DIR}/llvm-objcopy CACHE FILEPATH "")
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_SYSROOT /usr/x86_64-w64-mingw32)

# clang finds no C++ library of a mingw-w64 in Debian's layout: the variant's, named here.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${ZPT_MINGW_GCC_DIR}/include/c++ \
-isystem ${ZPT_MINGW_GCC_DIR}/include/c++/x86_64-w64-mingw32 \
-isystem ${ZPT_MINGW_GCC_DIR}/include/c++/backward")
# GCC's start-up files, libgcc and libstdc++ of that variant.
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld -B${ZPT_MINGW_GCC_DIR} -L${ZPT_MINGW_GCC_DIR}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${CMAKE_SHARED_LINKER_FLAGS_INIT}")
if(ZPT_MINGW_THREADS STREQUAL "posix")
    # GCC's driver links that variant's thread library itself; clang's does not.
    string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -lpthread")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
