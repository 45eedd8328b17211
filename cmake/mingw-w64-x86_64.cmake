# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compiler (the posix
# thread model, which Qt needs).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DMIRELVA_WINDOWS_QT=<kit folder>
#
# MIRELVA_WINDOWS_QT is the Qt kit built for this target (it holds
# bin/Qt6Core.dll, lib/cmake/Qt6 and so on; scripts/build-windows.sh unpacks
# or builds it); moc, rcc and uic then come from the host's Qt of the same
# version under /usr, and programs built here run under Wine through
# scripts/wine-run.sh, which is how CTest runs the test suites. Without
# MIRELVA_WINDOWS_QT this is a plain MinGW-w64 toolchain, the one that
# scripts/build-windows-qt.sh builds the kit with.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT MIRELVA_WINDOWS_QT)
  return()
endif()

# Try-compiles get the kit too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIRELVA_WINDOWS_QT)
list(APPEND CMAKE_FIND_ROOT_PATH ${MIRELVA_WINDOWS_QT})
set(CMAKE_PREFIX_PATH ${MIRELVA_WINDOWS_QT})
set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, for moc, rcc and uic")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The host Qt's CMake packages")

# Programs built here find the Qt DLLs and the compiler's runtime DLLs where
# they lie, without copies beside each program.
set(runtime_dirs ${MIRELVA_WINDOWS_QT}/bin)
foreach(dll libstdc++-6.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(dir "${path}" DIRECTORY)
  list(APPEND runtime_dirs ${dir})
endforeach()
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
foreach(dir IN LISTS runtime_dirs)
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR --dll-dir ${dir})
endforeach()
