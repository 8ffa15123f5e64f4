# A CPack post-build script (cmake/release-archive.cmake): writes the archive that CPack's ZIP
# generator made again, from the same files, with cmake/write-release-zip.py, so that one commit
# gives the same bytes on any machine. CPack takes the entries' order from the folder's listing
# (which differs between file systems), their DOS times from the local time zone, folders'
# modes from the umask, and stores the builder's user and group ids.
#
# The entries' time is SOURCE_DATE_EPOCH when set; otherwise, in a git checkout with git at hand,
# the time of its last commit (git log -1 --format=%ct); otherwise 1980-01-01 00:00:00 UTC
# (315532800), the earliest time a zip can hold.
set(source ${CPACK_ZPT_SOURCE_DIR})
find_program(git NAMES git)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(epoch $ENV{SOURCE_DATE_EPOCH})
    set(origin "SOURCE_DATE_EPOCH")
elseif(EXISTS ${source}/.git AND git)
    execute_process(COMMAND ${git} -C ${source} log -1 --format=%ct
                    OUTPUT_VARIABLE epoch ERROR_VARIABLE error RESULT_VARIABLE result
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "git cannot give the last commit's time of ${source}: ${error}")
    endif()
    set(origin "the last commit's time")
else()
    set(epoch 315532800)
    set(origin "no SOURCE_DATE_EPOCH, and no git checkout or no git")
endif()
message(STATUS "The archive's times: ${epoch} (${origin})")

foreach(archive IN LISTS CPACK_PACKAGE_FILES)
    execute_process(COMMAND ${CPACK_ZPT_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/write-release-zip.py
                            ${CPACK_TEMPORARY_DIRECTORY} ${archive} ${epoch}
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "write-release-zip.py could not write ${archive}")
    endif()
endforeach()
