cmake_minimum_required(VERSION 3.25)
# Every library whose code the DLL's link takes in belongs to a component that the third-party
# notices name, read from the link map that the nested build writes (src/CMakeLists.txt), GNU
# ld's or lld's link.exe-style one: each archive member the link includes, and each object file it loads from outside the build tree.
# Members of an import library that dlltool made for a Windows DLL (lib<name>h.o, lib<name>t.o
# and lib<name>s<n>.o, with _def after the name for msvcrt) are import stubs: the name of a
# function of that DLL and a jump to it, nothing of a library's own code. Each header from a
# library folder (<folder/...>) that the shipped reference receiver includes belongs to a
# component too.
# Usage: cmake -D MAP=....map -D NOTICES=THIRD-PARTY-NOTICES.txt
#              -D RECEIVER=tools/reference_receiver -P check_notices.cmake

# FILE|COMPONENT: the libraries and start-up objects of the toolchain, and the project's own
# library, which needs no notice ("-").
set(libraries
    "libgcc.a|GCC runtime libraries"
    "libgcc_eh.a|GCC runtime libraries"
    "libstdc++.a|GCC runtime libraries"
    "crtbegin.o|GCC runtime libraries"
    "crtend.o|GCC runtime libraries"
    "dllcrt2.o|mingw-w64 runtime"
    "libmingw32.a|mingw-w64 runtime"
    "libmingwex.a|mingw-w64 runtime"
    "libmoldname.a|mingw-w64 runtime"
    "libmsvcrt.a|mingw-w64 runtime"
    "libuuid.a|mingw-w64 runtime"
    "libzpt_logic.a|-")
# FOLDER|COMPONENT: the library folders of the receiver's includes.
set(include_folders
    "nlohmann|nlohmann-json")

set(failed FALSE)
macro(fail text)
    message("FAIL: ${text}")
    set(failed TRUE)
endmacro()

file(STRINGS ${NOTICES} notice_lines REGEX "^Component: ")
set(named "")
foreach(line IN LISTS notice_lines)
    string(REGEX REPLACE "^Component: (.*[^ ]) *$" "\\1" component "${line}")
    list(APPEND named "${component}")
endforeach()

# Looks up NAME in TABLE (rows NAME|COMPONENT) and checks that the notices name its component;
# WHAT says where the name came from.
function(check_component table name what)
    set(component "")
    foreach(row IN LISTS ${table})
        string(REPLACE "|" ";" fields "${row}")
        list(GET fields 0 key)
        if(key STREQUAL name)
            list(GET fields 1 component)
        endif()
    endforeach()
    if(component STREQUAL "")
        message("FAIL: ${what}: ${name} belongs to no component of the table")
        set(failed TRUE PARENT_SCOPE)
    elseif(NOT component STREQUAL "-" AND NOT component IN_LIST named)
        message("FAIL: ${what}: ${name} belongs to ${component}, which ${NOTICES} does not name")
        set(failed TRUE PARENT_SCOPE)
    endif()
endfunction()

# Reads the link map into members (LIBRARY.a|MEMBER, one per archive member the link takes in)
# and loads (the file names of the object files it loads from outside the build tree).
file(READ ${MAP} map)
set(members "")
set(loads "")
string(FIND "${map}" "\nDiscarded input sections" members_end)
string(FIND "${map}" "\nLinker script and memory map" loads_start)
string(FIND "${map}" "Publics by Value" publics_start)
if(members_end GREATER_EQUAL 0 AND loads_start GREATER_EQUAL 0)
    # GNU ld's -Map: its first part lists the archive members the link includes as
    # /path/libX.a(member.o); its memory map, after "Discarded input sections", lists with LOAD
    # every file the link read, the build's own objects relative to the build folder.
    string(SUBSTRING "${map}" 0 ${members_end} members_part)
    string(SUBSTRING "${map}" ${loads_start} -1 loads_part)
    string(REGEX MATCHALL "\n[^ \n(][^\n(]*\\.a\\([^)\n]+\\)" member_lines "${members_part}")
    foreach(entry IN LISTS member_lines)
        string(REGEX REPLACE "^\n(.*)\\(([^)]+)\\)$" "\\1" library_path "${entry}")
        string(REGEX REPLACE "^\n(.*)\\(([^)]+)\\)$" "\\2" member "${entry}")
        get_filename_component(library ${library_path} NAME)
        list(APPEND members "${library}|${member}")
    endforeach()
    string(REGEX MATCHALL "\nLOAD [^\n]+" load_lines "${loads_part}")
    foreach(entry IN LISTS load_lines)
        string(REGEX REPLACE "^\nLOAD " "" path "${entry}")
        if(path MATCHES "^/.*\\.(o|obj)$")
            get_filename_component(object ${path} NAME)
            list(APPEND loads ${object})
        endif()
    endforeach()
elseif(publics_start GREATER_EQUAL 0)
    # lld's link.exe-style map (-map:): each public and static symbol ends its line with the
    # file that defines it, an archive member as LIBRARY:MEMBER (the library without .a), any
    # other object by its file name alone. The toolchain's start-up objects end in .o, the
    # build's own objects in .obj (CMake's name for them here) and its resource in .res.
    string(SUBSTRING "${map}" ${publics_start} -1 symbols_part)
    string(REGEX MATCHALL "\n [0-9a-f]+:[0-9a-f]+ +[^ \n]+ +[0-9a-f]+ +[^ \n]+" symbol_lines
                          "${symbols_part}")
    foreach(entry IN LISTS symbol_lines)
        string(REGEX REPLACE "^.* ([^ ]+)$" "\\1" file "${entry}")
        if(file MATCHES "^([^:]+):(.+)$")
            list(APPEND members "${CMAKE_MATCH_1}.a|${CMAKE_MATCH_2}")
        elseif(file MATCHES "\\.o$")
            list(APPEND loads ${file})
        endif()
    endforeach()
else()
    message("FAIL: ${MAP} is not a link map of GNU ld (-Map) or of lld (-map:)")
    message(FATAL_ERROR "no link map to check")
endif()
list(REMOVE_DUPLICATES members)
list(REMOVE_DUPLICATES loads)

set(seen "")
set(stubs 0)
foreach(entry IN LISTS members)
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 library)
    list(GET fields 1 member)
    string(REGEX REPLACE "\\.a$" "" stem "${library}")
    string(REGEX REPLACE "([][+.*?^$()|\\\\])" "\\\\\\1" stem "${stem}")
    if(member MATCHES "^${stem}(_def)?(h|t|s[0-9]+)\\.o$")
        math(EXPR stubs "${stubs} + 1")
        continue()
    endif()
    if(NOT "${library}" IN_LIST seen)
        list(APPEND seen ${library})
        check_component(libraries ${library} "the link takes in ${library}(${member})")
    endif()
endforeach()
foreach(object IN LISTS loads)
    check_component(libraries ${object} "the link loads ${object}")
    list(APPEND seen ${object})
endforeach()
if(NOT seen)
    fail("${MAP} names no library that the link takes in")
endif()

file(GLOB sources ${RECEIVER}/*)
foreach(source IN LISTS sources)
    file(STRINGS ${source} includes REGEX "^#include <[^>/]+/")
    foreach(include IN LISTS includes)
        string(REGEX REPLACE "^#include <([^>/]+)/.*" "\\1" folder "${include}")
        get_filename_component(source_name ${source} NAME)
        check_component(include_folders ${folder} "${source_name} includes ${include}")
        list(APPEND seen ${folder})
    endforeach()
endforeach()

if(failed)
    message(FATAL_ERROR "${NOTICES} does not name every component whose code ships")
endif()
list(REMOVE_DUPLICATES seen)
message("ok: ${seen}, and ${stubs} import stubs of Windows DLLs, each of a component that "
        "the notices name: ${named}")
