cmake_minimum_required(VERSION 3.25)
# A release archive (cmake/release-archive.cmake) holds exactly the files of the table below in
# one folder named like the archive, each file of the tree byte for byte as the tree has it; its
# complete manifests carry the project's version and the archive's architecture; its sources
# begin with their SPDX line; README-RELEASE.md says what each file is for, with the paths of the
# README's table; the documents name only files of the archive or mark a path as the
# repository's (check_document_paths.cmake); the DLL is for that machine, and SHA256SUMS lists
# every other file once with its right checksum. The archive is left extracted in WORK_DIR.
# TOOLCHAIN is mingw (clang and lld, the release's), mingw-gcc (GCC and ld, which make no PDB, to
# compare) or msvc.
# Usage: cmake -D ARCHIVE=...zip -D ARCH=x64|arm64 -D TOOLCHAIN=mingw|mingw-gcc|msvc
#              -D WORK_DIR=... [-D SOURCE_DIR=the tree] -P check_archive.cmake
if(NOT SOURCE_DIR)
    get_filename_component(SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
endif()
get_filename_component(ARCHIVE ${ARCHIVE} ABSOLUTE)
get_filename_component(WORK_DIR ${WORK_DIR} ABSOLUTE)
include(${SOURCE_DIR}/cmake/manifests.cmake)
file(READ ${SOURCE_DIR}/CMakeLists.txt text)
if(NOT text MATCHES "project\\([^)]* VERSION ([0-9.]+)")
    message(FATAL_ERROR "no project(VERSION) in ${SOURCE_DIR}/CMakeLists.txt")
endif()
set(version ${CMAKE_MATCH_1})

# TOOLCHAINS|KIND|PATH: "tree" files are the tree's own, a pattern standing for every file the
# tree has there; "manifest" files are configured by the build; "built" files come from the
# build; "sums" is SHA256SUMS.
set(table
    "any|built|ZanforPdfTools.ShellExtension.dll"
    "mingw,mingw-gcc|built|ZanforPdfTools.ShellExtension.dll.debug"
    "mingw,msvc|built|ZanforPdfTools.ShellExtension.pdb"
    "any|tree|CHANGELOG.md"
    "any|tree|LICENSE"
    "any|tree|THIRD-PARTY-NOTICES.txt"
    "any|tree|README-RELEASE.md"
    "any|tree|docs/integration-guide.md"
    "any|tree|docs/trying-it-in-explorer.md"
    "any|tree|docs/shell-request.schema.json"
    "any|tree|docs/samples/*"
    "any|tree|packaging/AppxManifest.fragment.xml"
    "any|tree|packaging/ZanforPdfTools.exe.manifest"
    "any|tree|packaging/register-sparse.ps1"
    "any|tree|packaging/unregister-sparse.ps1"
    "any|tree|packaging/upgrade-sparse.ps1"
    "any|tree|packaging/register-classic.ps1"
    "any|tree|packaging/unregister-classic.ps1"
    "any|tree|packaging/classic-registration.ps1"
    "any|tree|packaging/registration-account.ps1"
    "any|tree|packaging/diagnose.ps1"
    "any|tree|packaging/diagnose-rules.ps1"
    "any|tree|packaging/Assets/*"
    "any|tree|tools/reference_receiver/*"
    "any|sums|SHA256SUMS")
foreach(manifest IN LISTS ZPT_VERSIONED_MANIFESTS)
    list(APPEND table "any|manifest|${manifest}")
endforeach()

set(failed FALSE)
macro(fail text)
    message("FAIL: ${text}")
    set(failed TRUE)
endmacro()

set(name ZanforPdfTools.ShellExtension-${version}-${ARCH})
get_filename_component(archive_name ${ARCHIVE} NAME)
if(NOT archive_name STREQUAL "${name}.zip")
    fail("the archive is named ${archive_name}, expected ${name}.zip")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(ARCHIVE_EXTRACT INPUT ${ARCHIVE} DESTINATION ${WORK_DIR})
file(GLOB top_entries RELATIVE ${WORK_DIR} ${WORK_DIR}/*)
if(NOT top_entries STREQUAL name)
    message(FATAL_ERROR "FAIL: the archive holds '${top_entries}', expected one folder ${name}")
endif()
set(top ${WORK_DIR}/${name})
file(GLOB_RECURSE present LIST_DIRECTORIES false RELATIVE ${top} ${top}/*)

set(expected "")
foreach(row IN LISTS table)
    string(REPLACE "|" ";" fields "${row}")
    list(GET fields 0 toolchains)
    list(GET fields 1 kind)
    list(GET fields 2 path)
    string(REPLACE "," ";" toolchains "${toolchains}")
    if(NOT toolchains STREQUAL "any" AND NOT TOOLCHAIN IN_LIST toolchains)
        continue()
    endif()
    if(kind STREQUAL "tree")
        file(GLOB paths LIST_DIRECTORIES false RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${path})
        if(NOT paths)
            fail("the tree has no ${path}")
        endif()
    else()
        set(paths ${path})
    endif()
    foreach(file IN LISTS paths)
        list(APPEND expected ${file})
        if(NOT EXISTS ${top}/${file})
            fail("${file} is missing")
        elseif(kind STREQUAL "tree")
            file(SHA256 ${top}/${file} archived)
            file(SHA256 ${SOURCE_DIR}/${file} original)
            if(NOT archived STREQUAL original)
                fail("${file} is not the tree's")
            endif()
        elseif(kind STREQUAL "manifest")
            file(READ ${top}/${file} text)
            if(NOT text MATCHES "<Identity[^>]*[ \t\r\n]Version=\"([^\"]*)\"")
                fail("${file} has no Identity with a Version")
            elseif(NOT CMAKE_MATCH_1 STREQUAL version)
                fail("${file} is version '${CMAKE_MATCH_1}', expected '${version}'")
            endif()
            if(NOT text MATCHES "ProcessorArchitecture=\"([^\"]*)\"" OR
               NOT CMAKE_MATCH_1 STREQUAL ARCH)
                fail("${file} is for '${CMAKE_MATCH_1}', expected '${ARCH}'")
            endif()
        endif()
    endforeach()
endforeach()
foreach(file IN LISTS present)
    list(FIND expected ${file} at)
    if(at LESS 0)
        fail("${file} does not belong in the archive")
    endif()
endforeach()

# The sources the archive ships, which an application may copy into its own tree, carry their
# licence in their first line.
foreach(file IN LISTS present)
    if(file MATCHES "\\.(cpp|h|ps1)$")
        file(STRINGS ${top}/${file} first_line LIMIT_COUNT 1)
        if(NOT first_line MATCHES "^(//|#) SPDX-License-Identifier: MIT$")
            fail("${file} does not begin with its SPDX-License-Identifier line")
        endif()
    endif()
endforeach()

# README-RELEASE.md describes every file of the archive, and its table lists the same paths as
# the table of the repository's README.
function(read_path_column file marker out)
    file(READ ${file} text)
    string(FIND "${text}" "${marker}" at)
    string(SUBSTRING "${text}" ${at} -1 text)
    string(REGEX MATCH "\n\\| Path \\| What \\|\n(\\|[^\n]*\n)+" table "${text}")
    string(REGEX MATCHALL "\n\\| [^|]*" cells "${table}")
    set(paths "")
    foreach(cell IN LISTS cells)
        string(REGEX MATCHALL "`[^`]+`" spans "${cell}")
        foreach(span IN LISTS spans)
            string(REGEX REPLACE "`(.*)`" "\\1" path "${span}")
            list(APPEND paths ${path})
        endforeach()
    endforeach()
    list(REMOVE_ITEM paths Path)
    list(SORT paths)
    set(${out} "${paths}" PARENT_SCOPE)
endfunction()
set(release_readme ${top}/README-RELEASE.md)
if(EXISTS ${release_readme})
    read_path_column(${release_readme} "" described)
    read_path_column(${SOURCE_DIR}/README.md "**The archive.**" in_readme)
    foreach(path IN LISTS described)
        if(NOT path IN_LIST in_readme)
            fail("README-RELEASE.md's table lists ${path}, README.md's table does not")
        endif()
    endforeach()
    foreach(path IN LISTS in_readme)
        if(NOT path IN_LIST described)
            fail("README.md's table lists ${path}, README-RELEASE.md's table does not")
        endif()
    endforeach()
    foreach(file IN LISTS present)
        set(covered FALSE)
        foreach(path IN LISTS described)
            string(FIND "${file}" "${path}" at)
            if(file STREQUAL path OR (path MATCHES "/$" AND at EQUAL 0))
                set(covered TRUE)
            endif()
        endforeach()
        if(NOT covered)
            fail("README-RELEASE.md does not say what ${file} is for")
        endif()
    endforeach()
endif()

# The shipped documents name only what the archive holds, or say that a path is the
# repository's; their links lead to files of the archive.
include(${CMAKE_CURRENT_LIST_DIR}/check_document_paths.cmake)

# The DLL's machine: the PE file header's, two bytes after the "PE\0\0" that e_lfanew names.
set(dll ${top}/ZanforPdfTools.ShellExtension.dll)
if(EXISTS ${dll})
    file(READ ${dll} lfanew OFFSET 60 LIMIT 4 HEX)
    string(REGEX REPLACE "^(..)(..)(..)(..)$" "\\4\\3\\2\\1" lfanew "${lfanew}")
    math(EXPR machine_offset "0x${lfanew} + 4")
    file(READ ${dll} machine OFFSET ${machine_offset} LIMIT 2 HEX)
    set(machine_x64 6486)
    set(machine_arm64 64aa)
    if(NOT machine STREQUAL "${machine_${ARCH}}")
        fail("the DLL's machine bytes are ${machine}, not those of ${ARCH}")
    endif()
endif()

if(EXISTS ${top}/SHA256SUMS)
    file(STRINGS ${top}/SHA256SUMS lines)
    set(listed "")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "^([0-9a-f]+)  (.+)$")
            fail("SHA256SUMS has a line that sha256sum cannot read: '${line}'")
            continue()
        endif()
        set(sum ${CMAKE_MATCH_1})
        set(file ${CMAKE_MATCH_2})
        list(APPEND listed ${file})
        if(NOT EXISTS ${top}/${file})
            fail("SHA256SUMS lists ${file}, which the archive lacks")
            continue()
        endif()
        file(SHA256 ${top}/${file} actual)
        if(NOT actual STREQUAL sum)
            fail("SHA256SUMS gives ${file} as ${sum}, but it is ${actual}")
        endif()
    endforeach()
    foreach(file IN LISTS present)
        list(FIND listed ${file} at)
        if(at LESS 0 AND NOT file STREQUAL "SHA256SUMS")
            fail("SHA256SUMS does not list ${file}")
        endif()
    endforeach()
    list(LENGTH listed count)
    list(REMOVE_DUPLICATES listed)
    list(LENGTH listed unique)
    if(NOT count EQUAL unique)
        fail("SHA256SUMS lists a file twice")
    endif()
endif()

if(failed)
    message(FATAL_ERROR "${ARCHIVE} is not the release archive for ${ARCH}")
endif()
list(LENGTH present count)
message("ok: ${archive_name}: ${count} files as the table says, each checksum right, "
        "version ${version} for ${ARCH}")
