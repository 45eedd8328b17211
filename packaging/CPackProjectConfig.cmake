# Read by cpack once for each generator: only the Debian package holds the
# install component "debian", the Debian changelog and the lintian overrides.
if(CPACK_GENERATOR STREQUAL "DEB")
  list(SUBLIST CPACK_INSTALL_CMAKE_PROJECTS 0 2 build_folder_and_project)
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${build_folder_and_project} debian /)
endif()
