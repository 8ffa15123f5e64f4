cmake_minimum_required(VERSION 3.25)
# What a release needs before anything is built: the tag, when there is one, is the version's,
# and the changelog has the version's section, dated, as its newest release, with nothing left
# under [Unreleased]. scripts/release.sh runs it; the release tests run it over broken copies.
# With PREVIEW on, for an archive that rehearses the release between releases (the CI's Linux
# job), what the changelog still lacks is said as a warning, and only a wrong tag fails.
# Usage: cmake -D VERSION=1.2.3.0 -D CHANGELOG=CHANGELOG.md [-D TAG=v1.2.3] [-D PREVIEW=ON]
#            -P check-release.cmake
string(REGEX REPLACE "\\.0$" "" release "${VERSION}")
set(failed FALSE)
macro(fail)
    message("FAIL: " ${ARGV})
    set(failed TRUE)
endmacro()
macro(fail_changelog)
    if(PREVIEW)
        message("warning: " ${ARGV} " (a preview, not a release)")
    else()
        fail(${ARGV})
    endif()
endmacro()

# The fourth part is always 0 (cmake/version.cmake), and the tag leaves it out.
if(DEFINED TAG AND NOT TAG STREQUAL "")
    if(TAG STREQUAL "v${release}")
        message("ok: the tag ${TAG} is the version ${VERSION}")
    else()
        fail("the tag ${TAG} is not v${release}, the version in CMakeLists.txt")
    endif()
endif()

file(READ ${CHANGELOG} text)
set(text "\n${text}")
string(FIND "${text}" "\n## [Unreleased]\n" at)
if(at LESS 0)
    fail_changelog("${CHANGELOG} has no '## [Unreleased]' heading")
else()
    string(LENGTH "\n## [Unreleased]\n" heading_length)
    math(EXPR at "${at} + ${heading_length}")
    string(SUBSTRING "${text}" ${at} -1 after_unreleased)
    string(FIND "${after_unreleased}" "\n## " end)
    string(SUBSTRING "${after_unreleased}" 0 ${end} unreleased)
    string(STRIP "${unreleased}" unreleased)
    if(unreleased STREQUAL "")
        message("ok: [Unreleased] is empty")
    else()
        fail_changelog("${CHANGELOG}: [Unreleased] is not empty, and a release leaves it empty: "
                       "move what it holds (below) into the section of ${release}")
        message("${unreleased}")
    endif()
endif()

# The newest release is the first heading of a section after [Unreleased].
file(STRINGS ${CHANGELOG} headings REGEX "^## ")
list(FILTER headings EXCLUDE REGEX "^## \\[Unreleased\\]")
set(date "[0-9][0-9][0-9][0-9]-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01])")
if(NOT headings)
    fail_changelog("${CHANGELOG} has no released section; expected '## [${release}] - "
                   "YYYY-MM-DD'")
else()
    list(GET headings 0 newest)
    string(REPLACE "." "\\." escaped "${release}")
    if(newest MATCHES "^## \\[${escaped}\\] - ${date}$")
        message("ok: the newest release in ${CHANGELOG} is '${newest}'")
    else()
        fail_changelog("the newest release in ${CHANGELOG} is '${newest}', not '## [${release}] "
                       "- YYYY-MM-DD'")
    endif()
endif()

if(failed)
    message(FATAL_ERROR "not ready to release ${VERSION}")
endif()
