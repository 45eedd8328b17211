# What a Windows machine without Qt needs beside MirelvaLauncher.exe, installed
# into the application folder with it: the Qt libraries the launcher links,
# the Windows platform plugin, the native style, and the MinGW runtime. No
# more: the image format, TLS and other platform plugins stay out (the window
# icon is a PNG, which Qt Gui reads itself). Included from
# packaging/CMakeLists.txt for MinGW builds; with MSVC, windeployqt does this.
set(MIRELVA_QT_RUNTIME Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network)
install(IMPORTED_RUNTIME_ARTIFACTS ${MIRELVA_QT_RUNTIME}
  RUNTIME DESTINATION ${MIRELVA_INSTALL_APP_DIR})
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsIntegrationPlugin
  LIBRARY DESTINATION ${MIRELVA_INSTALL_APP_DIR}/platforms)
install(IMPORTED_RUNTIME_ARTIFACTS Qt6::QWindowsVistaStylePlugin
  LIBRARY DESTINATION ${MIRELVA_INSTALL_APP_DIR}/styles)

# The compiler's own DLLs, wherever this compiler keeps them.
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${dll} is")
  endif()
  install(FILES ${path} DESTINATION ${MIRELVA_INSTALL_APP_DIR})
endforeach()

# Debian ships these DLLs with their debugging information (libstdc++ alone
# is 23 MB of it); users get them without.
set(installed_dlls
  libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll
  platforms/$<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin>
  styles/$<TARGET_FILE_NAME:Qt6::QWindowsVistaStylePlugin>)
foreach(target IN LISTS MIRELVA_QT_RUNTIME)
  list(APPEND installed_dlls $<TARGET_FILE_NAME:${target}>)
endforeach()
install(CODE "
  foreach(dll ${installed_dlls})
    execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-all
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${MIRELVA_INSTALL_APP_DIR}/\${dll}\"
      COMMAND_ERROR_IS_FATAL ANY)
  endforeach()")
