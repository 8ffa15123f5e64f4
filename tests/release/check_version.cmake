cmake_minimum_required(VERSION 3.25)
# The version has one source, project(VERSION) in CMakeLists.txt: each complete manifest and the
# .rc take it from the build rather than writing it themselves, and what cannot be configured
# (vcpkg.json, the README, the changelog) says the same version.
# The executable's sample side-by-side manifest carries the application's version, never the DLL's.
# Usage: cmake -D VERSION=1.2.3.0 -D SOURCE_DIR=... [-D MANIFESTS=file.xml] [-D RC=file.rc]
#              [-D EXECUTABLE_MANIFEST=file.manifest] -P check_version.cmake
# MANIFESTS defaults to those of cmake/manifests.cmake, RC to the DLL's, EXECUTABLE_MANIFEST to
# packaging/ZanforPdfTools.exe.manifest.
if(NOT DEFINED MANIFESTS)
    include(${SOURCE_DIR}/cmake/manifests.cmake)
    list(TRANSFORM ZPT_VERSIONED_MANIFESTS PREPEND ${SOURCE_DIR}/ OUTPUT_VARIABLE MANIFESTS)
endif()
if(NOT RC)
    set(RC ${SOURCE_DIR}/src/module/ZanforPdfTools.ShellExtension.rc)
endif()
if(NOT EXECUTABLE_MANIFEST)
    set(EXECUTABLE_MANIFEST ${SOURCE_DIR}/packaging/ZanforPdfTools.exe.manifest)
endif()
string(REGEX REPLACE "\\.[0-9]+$" "" release_version "${VERSION}")
set(failed FALSE)
macro(fail)
    message("FAIL: " ${ARGV})
    set(failed TRUE)
endmacro()

foreach(manifest IN LISTS MANIFESTS)
    file(READ ${manifest} text)
    if(NOT text MATCHES "<Identity[^>]*[ \t\r\n]Version=\"([^\"]*)\"")
        fail("${manifest} has no Identity with a Version")
    elseif(NOT CMAKE_MATCH_1 STREQUAL "@PROJECT_VERSION@")
        fail("${manifest} writes its version itself ('${CMAKE_MATCH_1}'), not @PROJECT_VERSION@")
    else()
        message("ok: ${manifest} takes the version from the build")
    endif()
endforeach()

file(READ ${RC} text)
string(REGEX MATCH "[0-9]+ *[,.] *[0-9]+ *[,.] *[0-9]+ *[,.] *[0-9]+" literal "${text}")
if(literal)
    fail("${RC} writes a version itself: '${literal}'")
elseif(NOT text MATCHES "\"FileVersion\", ZPT_VERSION_TEXT"
       OR NOT text MATCHES "\"ProductVersion\", ZPT_VERSION_TEXT")
    fail("${RC} does not take FileVersion and ProductVersion from zpt_version.h")
else()
    message("ok: ${RC} takes the version from zpt_version.h")
endif()

# A copy of the DLL's version here would have to follow it; it is the application's own.
file(READ ${EXECUTABLE_MANIFEST} text)
string(REGEX MATCH "<assemblyIdentity[^>]*[ \t\r\n]version=\"([^\"]*)\"" identity "${text}")
set(application_version "${CMAKE_MATCH_1}")
if(NOT identity)
    fail("${EXECUTABLE_MANIFEST} has no assemblyIdentity with a version")
elseif(application_version STREQUAL VERSION)
    fail("${EXECUTABLE_MANIFEST} gives the application the DLL's version ${VERSION}")
elseif(NOT text MATCHES "assemblyIdentity is the application's own: its version is that of")
    fail("${EXECUTABLE_MANIFEST} does not say that its assemblyIdentity version is the "
         "application's own")
else()
    message("ok: ${EXECUTABLE_MANIFEST} marks its version ${application_version} as the "
            "application's")
endif()

file(READ ${SOURCE_DIR}/vcpkg.json text)
if(NOT text MATCHES "\"version\": \"([^\"]*)\"")
    fail("vcpkg.json has no version")
elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    fail("vcpkg.json says '${CMAKE_MATCH_1}', expected '${VERSION}'")
else()
    message("ok: vcpkg.json says ${VERSION}")
endif()

file(READ ${SOURCE_DIR}/README.md text)
string(FIND "${text}" "${VERSION}" at)
if(at LESS 0)
    fail("README.md does not quote ${VERSION}")
else()
    message("ok: README.md quotes ${VERSION}")
endif()
# Where the docs name this version (an archive, the version resource, project(VERSION), a
# release or its tag), it is this one: in full with four parts, as the release with three.
set(quote "(ShellExtension-|VERSION |resource \\(|[Rr]elease |checkout v|`v)([0-9]+\\.[0-9]+\\.[0-9]+(\\.[0-9]+)?)")
foreach(document README.md docs/integration-guide.md)
    file(READ ${SOURCE_DIR}/${document} text)
    string(REGEX MATCHALL "${quote}" quotes "${text}")
    foreach(found IN LISTS quotes)
        string(REGEX MATCH "${quote}" found "${found}")
        if(NOT CMAKE_MATCH_2 STREQUAL VERSION AND NOT CMAKE_MATCH_2 STREQUAL release_version)
            fail("${document} quotes another version: '${found}'")
        endif()
    endforeach()
endforeach()

# Keep a Changelog: an Unreleased section, then the releases, newest first.
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md headings REGEX "^## ")
list(GET headings 0 first)
list(LENGTH headings count)
if(NOT first STREQUAL "## [Unreleased]")
    fail("CHANGELOG.md does not begin with '## [Unreleased]' but with '${first}'")
elseif(count LESS 2)
    fail("CHANGELOG.md lists no release")
else()
    list(GET headings 1 latest)
    if(latest MATCHES "^## \\[${release_version}\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
        message("ok: CHANGELOG.md's latest release is ${release_version}")
    else()
        fail("CHANGELOG.md's latest release is '${latest}', expected '## [${release_version}] - "
             "YYYY-MM-DD'")
    endif()
endif()

if(failed)
    message(FATAL_ERROR "the version is not ${VERSION} everywhere")
endif()
