cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/fault_case.cmake)
# check_notices.cmake refuses each fault of the table, made in copies of the link map, the
# notices and the reference receiver's sources: the check's report naming that fault.
# Usage: cmake -D MAP=....map -D NOTICES=... -D RECEIVER=... -D WORK_DIR=...
#              -P check_notices_faults.cmake
# NAME|CHANGE|WHAT THE CHECK REPORTS. "member LIBRARY(MEMBER)" adds an archive member that the
# link takes in, "load FILE" a file that it loads, each written as the map's format (GNU ld's or
# lld's) writes it; "unname COMPONENT" drops the component's line from the notices, "include
# HEADER" adds an include to the receiver, "unmap" leaves a map of neither format.
set(gcc_lib /usr/lib/gcc/x86_64-w64-mingw32/12-win32)
set(faults
    "library-of-no-component|member ${gcc_lib}/libquadmath.a(quadmath-printf.o)|the link takes in libquadmath.a(quadmath-printf.o): libquadmath.a belongs to no component of the table"
    "code-in-an-import-library|member ${gcc_lib}/../../../../x86_64-w64-mingw32/lib/libkernel32.a(lib64_libkernel32_a-helper.o)|the link takes in libkernel32.a(lib64_libkernel32_a-helper.o): libkernel32.a belongs to no component"
    "start-up-object-of-no-component|load ${gcc_lib}/crtfastmath.o|the link loads crtfastmath.o: crtfastmath.o belongs to no component"
    "component-missing-from-the-notices|unname mingw-w64 runtime|libmingw32.a belongs to mingw-w64 runtime, which"
    "include-of-no-component|include <boost/json.hpp>|includes #include <boost/json.hpp>: boost belongs to no component"
    "map-of-neither-format|unmap -|is not a link map of GNU ld (-Map) or of lld (-map:)")

file(READ ${MAP} map)
file(READ ${NOTICES} notices)
set(failed FALSE)
foreach(fault IN LISTS faults)
    begin_fault_case("${fault}")
    file(COPY ${RECEIVER}/ DESTINATION ${work}/receiver)
    string(REGEX MATCH "^([a-z]+) (.+)$" parsed "${change}")
    set(action ${CMAKE_MATCH_1})
    set(argument ${CMAKE_MATCH_2})
    set(map_copy "${map}")
    set(notices_copy "${notices}")
    string(FIND "${map_copy}" "\nLinker script and memory map" gnu_map)
    # A symbol's line in lld's map, before its first one.
    set(lld_symbol "\n 0001:00000000       fault_symbol               0000000180001000     ")
    if(action STREQUAL "member" AND gnu_map GREATER_EQUAL 0)
        set(member_lines "\n${argument}\n                              x.o (symbol)\n")
        string(REPLACE "\nDiscarded input sections" "${member_lines}\nDiscarded input sections"
                       map_copy "${map_copy}")
    elseif(action STREQUAL "member")
        string(REGEX REPLACE "^.*/(lib[^/]+)\\.a\\(([^)]+)\\)$" "\\1:\\2" member "${argument}")
        string(REPLACE "Publics by Value" "Publics by Value\n${lld_symbol}${member}" map_copy
                       "${map_copy}")
    elseif(action STREQUAL "load" AND gnu_map GREATER_EQUAL 0)
        string(REPLACE "\nLOAD " "\nLOAD ${argument}\nLOAD " map_copy "${map_copy}")
    elseif(action STREQUAL "load")
        get_filename_component(object ${argument} NAME)
        string(REPLACE "Publics by Value" "Publics by Value\n${lld_symbol}${object}" map_copy
                       "${map_copy}")
    elseif(action STREQUAL "unmap")
        string(REPLACE "\nLinker script and memory map" "\n" map_copy "${map_copy}")
        string(REPLACE "Publics by Value" "" map_copy "${map_copy}")
    elseif(action STREQUAL "unname")
        string(REPLACE "\nComponent: ${argument}\n" "\n${argument}\n" notices_copy
                       "${notices_copy}")
    elseif(action STREQUAL "include")
        file(GLOB sources ${work}/receiver/*.cpp)
        list(GET sources 0 source)
        file(APPEND ${source} "#include ${argument}\n")
    endif()
    file(WRITE ${work}/link.map "${map_copy}")
    file(WRITE ${work}/notices.txt "${notices_copy}")
    execute_process(COMMAND ${CMAKE_COMMAND} -D MAP=${work}/link.map -D NOTICES=${work}/notices.txt
                            -D RECEIVER=${work}/receiver
                            -P ${CMAKE_CURRENT_LIST_DIR}/check_notices.cmake
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    expect_refusal("${case}" "${expected}" "${result}" "${output}")
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failed)
    message(FATAL_ERROR "check_notices.cmake let a fault pass")
endif()
