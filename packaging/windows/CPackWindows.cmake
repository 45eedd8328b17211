# The Windows packages, made by `cpack` in a MinGW build folder (see
# scripts/build-windows.sh): a ZIP of the application folder, to unpack and
# run, and an NSIS installer, for one user or for all users of the machine.
# Both hold what `cmake --install` lays out. Included from packaging/CPack.cmake.
set(CPACK_GENERATOR ZIP NSIS)
set(CPACK_PACKAGING_INSTALL_PREFIX "")
set(CPACK_PACKAGE_FILE_NAME MirelvaLauncher-${PROJECT_VERSION}-win64)
# The ZIP unpacks into a folder of that name.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# The installer is made from our own script template, NSIS.template.in beside
# this file, which CPack finds on this module path.
set(CPACK_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_NSIS_PACKAGE_NAME "Mirelva Emulator Launcher")
set(CPACK_NSIS_DISPLAY_NAME "Mirelva Emulator Launcher")
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY MirelvaLauncher)
set(CPACK_NSIS_MUI_ICON ${PROJECT_SOURCE_DIR}/icons/MirelvaLauncher.ico)
set(CPACK_NSIS_MUI_UNIICON ${PROJECT_SOURCE_DIR}/icons/MirelvaLauncher.ico)
set(CPACK_NSIS_COMPRESSOR "/SOLID lzma")
