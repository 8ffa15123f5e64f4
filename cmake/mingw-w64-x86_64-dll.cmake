# The shipped DLL alone, with the win32 threads variant of mingw-w64: its runtime adds no
# exception handler and no thread to Explorer's process.
set(ZPT_MINGW_THREADS win32)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake")
