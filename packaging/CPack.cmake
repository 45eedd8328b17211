# Packages made by `cpack` in the build folder; included from the top level
# after the install rules. `cpack -G DEB` makes mirelva-launcher_<version>-<revision>_<arch>.deb,
# whose dependencies dpkg-shlibdeps (package dpkg-dev) reads off the launcher:
# on Debian 12 that pulls in the Qt 6 libraries it links against.
set(CPACK_PACKAGE_NAME mirelva-launcher)
set(CPACK_PACKAGE_VENDOR Kestrune)
set(CPACK_PACKAGE_CONTACT "Kestrune <launcher@kestrune.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Starts the Mirelva Emulator with saved profiles")
set(CPACK_PACKAGE_DESCRIPTION
  "The Mirelva Emulator Launcher starts the Mirelva Emulator with the screen\n\
resolution, pixel density, input method and extra arguments you pick.\n\
Favourite combinations are kept as named profiles in one text file per user.\n\
The emulator itself is not part of this package: the program that the\n\
launcher starts, /usr/lib/mirelva-emulator/MirelvaEmu.exe, is the\n\
alternative mirelva-emulator, with which an emulator is registered.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Mirelva Emulator Launcher")
# The package holds what `cmake --install` lays out, without debugging information.
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)

set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The files of every `cmake --install`, and for the Debian package its own too.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackProjectConfig.cmake)

# The Debian revision is the one of the newest entry of debian/changelog,
# whose upstream version must be the project's.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^mirelva-launcher \\(([^-)]+)-([^)]+)\\)")
  message(FATAL_ERROR "packaging/debian/changelog: no version in its first line: ${changelog_top}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/debian/changelog is at version ${CMAKE_MATCH_1}, the project at ${PROJECT_VERSION}: add an entry")
endif()
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CMAKE_MATCH_2})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kestrune <launcher@kestrune.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Description field: CPACK_PACKAGE_DESCRIPTION_SUMMARY, then CPACK_PACKAGE_DESCRIPTION.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Help opens the page with the desktop's handler for HTML files, through
# xdg-open. Qt's Wayland plugin lets the launcher run natively on a Wayland
# desktop, where a later start brings its window to the front with the
# desktop's activation token; without it the launcher still runs, through
# XWayland or on X11, so it is recommended and not required.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qt6-wayland")
# postinst registers the emulator alternative, prerm removes it.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

if(WIN32)
  # The ZIP and the installer instead, laid out from the prefix itself.
  include(${CMAKE_CURRENT_LIST_DIR}/windows/CPackWindows.cmake)
endif()

include(CPack)
