# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compiler (the posix
# thread model, which Qt needs) against a Qt kit built for that target.
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DMIRELVA_WINDOWS_QT=<kit folder>
#
# The kit folder holds bin/Qt6Core.dll, lib/cmake/Qt6 and so on (see
# scripts/build-windows.sh, which unpacks or builds it). moc, rcc and uic
# come from the host's Qt of the same version under /usr. Programs built
# here run under Wine through scripts/wine-run.sh, which is what CTest uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# Try-compiles get the kit too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIRELVA_WINDOWS_QT)
if(NOT MIRELVA_WINDOWS_QT)
  message(FATAL_ERROR "Set MIRELVA_WINDOWS_QT to the folder of the Qt kit for Windows "
    "(scripts/build-windows.sh does this)")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${MIRELVA_WINDOWS_QT})
set(CMAKE_PREFIX_PATH ${MIRELVA_WINDOWS_QT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QT_HOST_PATH /usr CACHE PATH "The host's Qt, for moc, rcc and uic")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The host Qt's CMake packages")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
