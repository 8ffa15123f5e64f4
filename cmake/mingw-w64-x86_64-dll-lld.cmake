# The shipped DLL compiled by GCC as mingw-w64-x86_64-dll.cmake compiles it, but linked by lld,
# with a PDB beside it. GCC writes DWARF, no CodeView: the PDB holds the public symbols and
# section contributions that lld takes from the objects' symbol tables, no functions of internal
# linkage and no source lines.
include("${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64-dll.cmake")
# Debian's GCC is configured with GNU ld's path, which -fuse-ld=lld does not override (collect2
# falls back to GNU ld without a word): clang's driver links the GCC objects instead
# (src/CMakeLists.txt), against the same start-up files and libraries.
set(ZPT_DLL_LINKER lld)
