# The release archive, laid out by CPack and written by cmake/write-release-zip.cmake: what a
# packager takes into the application's package. The DLL and its debug file lie at the top, as in
# the package's root folder; the other files keep their places in the tree, so that the guide's
# links hold. A Windows build makes it with cpack (scripts/release.sh, for x64 from a clean tree);
# tests/release/check_archive.cmake checks it.
set(component release)
if(MINGW)
    set(debug_file ${ZPT_DLL_FILE}.debug ${ZPT_DLL_PDB_FILE})
elseif(MSVC)
    set(debug_file $<TARGET_PDB_FILE:zpt_shell_extension>)
endif()
install(FILES ${ZPT_DLL_FILE} ${debug_file} ${PROJECT_SOURCE_DIR}/CHANGELOG.md
              ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/THIRD-PARTY-NOTICES.txt
              ${PROJECT_SOURCE_DIR}/README-RELEASE.md
        DESTINATION . COMPONENT ${component})
install(FILES ${PROJECT_SOURCE_DIR}/docs/integration-guide.md
              ${PROJECT_SOURCE_DIR}/docs/trying-it-in-explorer.md
              ${PROJECT_SOURCE_DIR}/docs/shell-request.schema.json
        DESTINATION docs COMPONENT ${component})
# With the package with external location: the executable's msix element and the scripts that
# register, upgrade and remove that package; the classic registration's scripts; the account
# check they all dot-source; and the diagnosis of a missing menu entry with its verdicts.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/AppxManifest.fragment.xml
              ${PROJECT_SOURCE_DIR}/packaging/ZanforPdfTools.exe.manifest
              ${PROJECT_SOURCE_DIR}/packaging/register-sparse.ps1
              ${PROJECT_SOURCE_DIR}/packaging/unregister-sparse.ps1
              ${PROJECT_SOURCE_DIR}/packaging/upgrade-sparse.ps1
              ${PROJECT_SOURCE_DIR}/packaging/register-classic.ps1
              ${PROJECT_SOURCE_DIR}/packaging/unregister-classic.ps1
              ${PROJECT_SOURCE_DIR}/packaging/classic-registration.ps1
              ${PROJECT_SOURCE_DIR}/packaging/registration-account.ps1
              ${PROJECT_SOURCE_DIR}/packaging/diagnose.ps1
              ${PROJECT_SOURCE_DIR}/packaging/diagnose-rules.ps1
        DESTINATION packaging COMPONENT ${component})
foreach(manifest IN LISTS ZPT_VERSIONED_MANIFESTS)
    get_filename_component(folder ${manifest} DIRECTORY)
    configure_file(${PROJECT_SOURCE_DIR}/${manifest} ${CMAKE_BINARY_DIR}/release-files/${manifest}
                   @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/release-files/${manifest} DESTINATION ${folder}
            COMPONENT ${component})
endforeach()
foreach(folder docs/samples packaging/Assets tools/reference_receiver)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder}/ DESTINATION ${folder}
            COMPONENT ${component})
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME ZanforPdfTools.ShellExtension)
set(CPACK_PACKAGE_VENDOR "Zanfor PDF Tools developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(ZPT_RELEASE_ARCHIVE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${ZPT_PACKAGE_ARCHITECTURE})
set(CPACK_PACKAGE_FILE_NAME ${ZPT_RELEASE_ARCHIVE_NAME})
# This component alone, as one archive: nothing else of the build is installed.
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};${component};/")
# SHA256SUMS, of everything installed, before CPack zips it.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/write-sha256sums.cmake)
# The same archive from the same commit, on any machine: CPack's own is written again.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
set(CPACK_ZPT_PYTHON ${Python3_EXECUTABLE})
set(CPACK_ZPT_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/write-release-zip.cmake)
include(CPack)
