cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/fault_case.cmake)
# check_archive.cmake refuses each fault of the table, made in a copy of a good archive: the
# archive zipped again after one change, and the check's report naming that fault.
# Usage: cmake -D ARCHIVE=...zip -D ARCH=... -D TOOLCHAIN=... -D WORK_DIR=...
#              -P check_archive_faults.cmake
# NAME|CHANGE|WHAT THE CHECK REPORTS. A change followed by "+sums" writes SHA256SUMS again, so
# that only the layout or the contents can give the fault away; "name" makes a document name a
# file of the repository without marking it, "unlicense" drops a file's first line.
set(dll ZanforPdfTools.ShellExtension.dll)
set(faults
    "extra-file|add notes.txt+sums|notes.txt does not belong in the archive"
    "missing-debug-file|remove ${dll}.debug+sums|${dll}.debug is missing"
    "guide-not-the-tree's|append docs/integration-guide.md+sums|docs/integration-guide.md is not the tree's"
    "manifest-of-another-version|version packaging/AppxManifest.xml+sums|packaging/AppxManifest.xml is version '0.0.1.0'"
    "dll-changed-after-the-sums|append ${dll}|SHA256SUMS gives ${dll} as"
    "file-left-out-of-the-sums|unlist CHANGELOG.md|SHA256SUMS does not list CHANGELOG.md"
    "guide-links-a-missing-file|remove packaging/register-sparse.ps1+sums|docs/integration-guide.md links to ../packaging/register-sparse.ps1, which the archive lacks"
    "source-without-its-licence-line|unlicense packaging/diagnose.ps1+sums|packaging/diagnose.ps1 does not begin with its SPDX-License-Identifier line"
    "file-the-release-readme-leaves-out|add packaging/notes.txt+sums|README-RELEASE.md does not say what packaging/notes.txt is for"
    "guide-names-a-missing-file|remove packaging/diagnose.ps1+sums|docs/integration-guide.md names packaging/diagnose.ps1, which the archive lacks"
    "guide-names-a-repository-file-unmarked|name docs/trying-it-in-explorer.md+sums|docs/trying-it-in-explorer.md names tools/standin_app/main.cpp, which the archive lacks")

if(TOOLCHAIN STREQUAL "mingw")
    # The PDB that clang and lld write; GCC's comparison build (mingw-gcc) makes none.
    list(APPEND faults
         "missing-pdb|remove ZanforPdfTools.ShellExtension.pdb+sums|ZanforPdfTools.ShellExtension.pdb is missing")
endif()

get_filename_component(archive_name ${ARCHIVE} NAME)
string(REGEX REPLACE "\\.zip$" "" name ${archive_name})
set(failed FALSE)
foreach(fault IN LISTS faults)
    begin_fault_case("${fault}")
    file(ARCHIVE_EXTRACT INPUT ${ARCHIVE} DESTINATION ${work}/copy)
    set(top ${work}/copy/${name})
    string(REGEX MATCH "^([a-z]+) ([^+]+)(\\+sums)?$" parsed "${change}")
    set(action ${CMAKE_MATCH_1})
    set(file ${top}/${CMAKE_MATCH_2})
    set(sums ${CMAKE_MATCH_3})
    if(action STREQUAL "add" OR action STREQUAL "append")
        file(APPEND ${file} "one more line\n")
    elseif(action STREQUAL "unlicense")
        file(STRINGS ${file} lines)
        list(REMOVE_AT lines 0)
        list(JOIN lines "\n" text)
        file(WRITE ${file} "${text}\n")
    elseif(action STREQUAL "name")
        file(APPEND ${file} "\nThe stand-in's source is `tools/standin_app/main.cpp`.\n")
    elseif(action STREQUAL "remove")
        file(REMOVE ${file})
    elseif(action STREQUAL "version")
        file(READ ${file} text)
        string(REGEX REPLACE "([ \t\r\n]Version=)\"[^\"]*\"" "\\1\"0.0.1.0\"" text "${text}")
        file(WRITE ${file} "${text}")
    elseif(action STREQUAL "unlist")
        file(STRINGS ${top}/SHA256SUMS lines)
        list(FILTER lines EXCLUDE REGEX "  ${CMAKE_MATCH_2}$")
        list(JOIN lines "\n" text)
        file(WRITE ${top}/SHA256SUMS "${text}\n")
    endif()
    if(sums)
        execute_process(COMMAND ${CMAKE_COMMAND} -D CPACK_TEMPORARY_DIRECTORY=${top}
                                -P ${CMAKE_CURRENT_LIST_DIR}/../../cmake/write-sha256sums.cmake
                        COMMAND_ERROR_IS_FATAL ANY)
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${work}/${archive_name} --format=zip
                            ${name}
                    WORKING_DIRECTORY ${work}/copy COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND ${CMAKE_COMMAND} -D ARCHIVE=${work}/${archive_name} -D ARCH=${ARCH}
                            -D TOOLCHAIN=${TOOLCHAIN} -D WORK_DIR=${work}/check
                            -P ${CMAKE_CURRENT_LIST_DIR}/check_archive.cmake
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    expect_refusal("${case}" "FAIL: ${expected}" "${result}" "${output}")
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failed)
    message(FATAL_ERROR "check_archive.cmake let a fault pass")
endif()
