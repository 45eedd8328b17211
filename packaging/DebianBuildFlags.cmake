# Debian's hardening flags, as dpkg-buildflags gives them with every hardening
# feature on: _FORTIFY_SOURCE, the strong stack protector, format-string
# checks, and linking with -z relro -z now. They change no behaviour of a
# correct program: they make an overflow end the program instead of going on.
#
# On by default wherever dpkg-buildflags exists (package dpkg-dev) in the
# optimised build types, so that the build the tests run is the build that is
# packaged. Left out, whatever the option says:
#   - unoptimised builds, where _FORTIFY_SOURCE does nothing but warn;
#   - sanitizer and fuzzer builds, whose instrumentation checks the same calls
#     more closely and does not mix with the fortified ones;
#   - cross builds, for which the host's flags are wrong.
# The optimisation and debugging levels stay the build type's. Debian's
# reproducible-build flags come along, so debugging information names source
# files relative to the source folder: start gdb there.
# DEB_BUILD_MAINT_OPTIONS, DEB_CXXFLAGS_APPEND and the like in the
# environment reach dpkg-buildflags as in a Debian package build.
# Include it before the first add_subdirectory so that it reaches every target.
option(MIRELVA_DEBIAN_BUILD_FLAGS "Build optimised builds with Debian's hardening flags where dpkg-buildflags exists" ON)
set(MIRELVA_DEBIAN_BUILD_FLAGS_APPLIED OFF) # what the packaging test expects of the binary

set(optimised_build_types Release RelWithDebInfo MinSizeRel)
if(NOT MIRELVA_DEBIAN_BUILD_FLAGS
   OR NOT CMAKE_BUILD_TYPE IN_LIST optimised_build_types
   OR MIRELVA_SANITIZE OR MIRELVA_BUILD_FUZZERS
   OR CMAKE_CROSSCOMPILING OR NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  return()
endif()
find_program(DPKG_BUILDFLAGS_EXECUTABLE dpkg-buildflags)
if(NOT DPKG_BUILDFLAGS_EXECUTABLE)
  message(STATUS "Debian's hardening flags: not used, dpkg-buildflags (dpkg-dev) is not installed")
  return()
endif()

# Prints dpkg-buildflags' value of one flag variable into <out>, as a list.
function(mirelva_dpkg_buildflags variable out)
  set(maint_options "hardening=+all $ENV{DEB_BUILD_MAINT_OPTIONS}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "DEB_BUILD_MAINT_OPTIONS=${maint_options}"
      "DEB_${variable}_MAINT_STRIP=-g -O2"
      ${DPKG_BUILDFLAGS_EXECUTABLE} --get ${variable}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE value OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${variable} failed: ${status}")
  endif()
  separate_arguments(value UNIX_COMMAND "${value}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

mirelva_dpkg_buildflags(CPPFLAGS cppflags)
mirelva_dpkg_buildflags(CXXFLAGS cxxflags)
mirelva_dpkg_buildflags(LDFLAGS ldflags)
add_compile_options(${cppflags} ${cxxflags})
add_link_options(${ldflags})
set(MIRELVA_DEBIAN_BUILD_FLAGS_APPLIED ON)
list(JOIN cppflags " " shown_cppflags)
list(JOIN cxxflags " " shown_cxxflags)
list(JOIN ldflags " " shown_ldflags)
message(STATUS "Debian's hardening flags: ${shown_cppflags} ${shown_cxxflags}; linking: ${shown_ldflags}")
