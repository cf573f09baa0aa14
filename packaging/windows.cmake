# The Windows download: tqm26-cli.exe (statically linked, it needs no DLL beside it), the
# README and the licence, as a ZIP file made by CPack from the Windows build tree:
#   cmake --build build-windows --target package
# gives build-windows/tqm26-cli-<version>-windows-x64.zip. The licence is named LICENSE.txt
# there, so that a double-click opens it.
install(TARGETS tqm26-cli RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME tqm26-cli)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${TQM_MAKER_NAME}")
set(CPACK_PACKAGE_FILE_NAME "tqm26-cli-${PROJECT_VERSION}-windows-x64")
set(CPACK_STRIP_FILES ON)
# The files at the top of the archive's one folder, tqm26-cli-<version>-windows-x64.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
