# Parses every source of this tree that the mingw-w64 build compiles, with that build's own
# compile commands, once more with sdk_macros.h forced in: the Windows SDK's macros that
# mingw-w64 leaves out. The Visual Studio build compiles the same sources (bar the mingw-only
# fault sweep, which is checked as well), so a name that would stop cl.exe stops this check.
#
#   cmake -D COMPILE_COMMANDS=build/windows/compile_commands.json -D SOURCE_DIR=<tree>
#         -D WORK_DIR=<folder> [-D JOBS=4] -P tests/ci/check_sdk_macros.cmake
cmake_minimum_required(VERSION 3.25)
foreach(variable COMPILE_COMMANDS SOURCE_DIR WORK_DIR)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()
if(NOT EXISTS ${COMPILE_COMMANDS})
    message(FATAL_ERROR "${COMPILE_COMMANDS} not found: configure the windows preset first")
endif()
if(NOT DEFINED JOBS)
    set(JOBS 4)
endif()
file(REAL_PATH ${SOURCE_DIR} SOURCE_DIR)
get_filename_component(WORK_DIR ${WORK_DIR} ABSOLUTE)
set(macros ${SOURCE_DIR}/tests/ci/sdk_macros.h)

file(READ ${COMPILE_COMMANDS} commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")

# One ninja edge per source: the checks run in parallel and a failure shows its compiler output.
# The build's own precompiled header was made without the SDK's macros, so each source takes,
# in its place, a header of this check's that includes the macros and then what the build
# precompiled, in that order. Sources with the same options share it, precompiled once.
set(rules "rule parse\n  command = cd $dir && $cmd\n  description = $file\n")
string(APPEND rules "rule precompile\n  command = cd $dir && $cmd\n  description = $header\n")
file(MAKE_DIRECTORY ${WORK_DIR})
set(checked 0)
set(groups "")
foreach(index RANGE ${last})
    string(JSON file GET "${commands}" ${index} file)
    string(JSON dir GET "${commands}" ${index} directory)
    string(JSON command GET "${commands}" ${index} command)
    # Only this tree's own sources: not GoogleTest's, not anything generated in the build.
    string(FIND "${file}" "${SOURCE_DIR}/" in_tree)
    string(FIND "${file}" "${SOURCE_DIR}/build/" in_build)
    if(NOT in_tree EQUAL 0 OR in_build EQUAL 0)
        continue()
    endif()
    set(build_pch "")
    if(command MATCHES " -include ([^ ]*cmake_pch\\.hxx)")
        set(build_pch ${CMAKE_MATCH_1})
    endif()
    string(REGEX REPLACE " -Winvalid-pch| -include [^ ]*cmake_pch\\.hxx" "" command "${command}")
    string(REGEX REPLACE " -o [^ ]+| -c [^ ]+| -MD| -MT [^ ]+| -MF [^ ]+" "" flags "${command}")
    # Include folders apart: what is precompiled comes from the compiler's and GoogleTest's own.
    string(REGEX REPLACE " -I[^ ]+| -isystem [^ ]+" "" options "${flags}")
    string(SHA1 group "${dir}|${options}|${build_pch}")
    string(SUBSTRING ${group} 0 12 group)
    if(NOT group IN_LIST groups)
        list(APPEND groups ${group})
        set(group_${group}_dir ${dir})
        set(group_${group}_flags ${flags})
        set(header ${WORK_DIR}/sdk-${group}.h)
        set(text "#include \"${macros}\"\n")
        if(build_pch)
            string(APPEND text "#include \"${build_pch}\"\n")
        endif()
        file(WRITE ${header} "${text}")
    endif()
    list(APPEND group_${group}_sources ${index})
    set(source_${index}_file ${file})
    set(source_${index}_command ${command})
    math(EXPR checked "${checked} + 1")
endforeach()
if(checked EQUAL 0)
    message(FATAL_ERROR "no source of ${SOURCE_DIR} in ${COMPILE_COMMANDS}")
endif()

foreach(group IN LISTS groups)
    set(header ${WORK_DIR}/sdk-${group}.h)
    string(REPLACE " " "$ " dir "${group_${group}_dir}")
    string(REPLACE " " "$ " output "${header}.gch")
    list(LENGTH group_${group}_sources sources)
    set(precompiled "")
    if(sources GREATER 1)
        string(REPLACE "$" "$$" command "${group_${group}_flags} -Wshadow -Wno-error=shadow "
                                        "-x c++-header \"${header}\" -o \"${header}.gch\"")
        string(APPEND rules "build ${output}: precompile\n  dir = ${dir}\n"
                            "  cmd = ${command}\n  header = ${header}\n")
        set(precompiled " | ${output}")
    endif()
    foreach(index IN LISTS group_${group}_sources)
        string(REPLACE "$" "$$" command
                       "${source_${index}_command} -fsyntax-only -Wshadow -Wno-error=shadow "
                       "-include \"${header}\"")
        string(APPEND rules "build parsed-${index}: parse${precompiled}\n  dir = ${dir}\n"
                            "  cmd = ${command}\n  file = ${source_${index}_file}\n")
    endforeach()
endforeach()

file(WRITE ${WORK_DIR}/build.ninja "${rules}")
execute_process(COMMAND ninja -C ${WORK_DIR} -j ${JOBS} -k 0 RESULT_VARIABLE result
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "FAIL: a source does not parse with the Windows SDK's macros "
                        "(${macros}); cl.exe would stop on it too")
endif()

# A name that hides another: a local or parameter named like the SDK's global typedefs (byte and
# boolean from rpcndr.h) or hiding a parameter, which cl's C4456 to C4459 refuse at /W4 /WX. gcc
# also counts a scoped enumerator, which hides nothing, as hiding a global: SelectionKind's
# Folder beside shldisp.h's interface is no fault.
string(REGEX MATCHALL "[^\n]*: warning: [^\n]*\\[-Wshadow\\]" shadows "${output}")
list(FILTER shadows EXCLUDE REGEX "src/selection/selection_classifier\\.h:[0-9:]+ warning: declaration of [^ ]+Folder[^ ]+ shadows a global declaration")
list(REMOVE_DUPLICATES shadows)
if(shadows)
    list(JOIN shadows "\n  " shadows)
    message(FATAL_ERROR "FAIL: a name hides another, which cl.exe refuses at /W4 /WX:\n  ${shadows}")
endif()
message(STATUS "${checked} sources parse with the Windows SDK's macros, and no name hides another")
