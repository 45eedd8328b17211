# The Windows product from the outside, checked on the Linux side of the
# cross-build (bash scripts under tests/windows/, with objdump, wrestool,
# Wine and a virtual display): the executable's subsystem and resources, the
# application folder and the installer, and the launcher on a real window.
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
  return()
endif()
set(checks ${CMAKE_CURRENT_SOURCE_DIR}/windows)
add_test(NAME windows_executable
  COMMAND ${checks}/check-executable.sh $<TARGET_FILE:MirelvaLauncher> ${PROJECT_VERSION})
add_test(NAME windows_package COMMAND ${checks}/check-package.sh ${CMAKE_BINARY_DIR})
add_test(NAME windows_window COMMAND ${checks}/check-window.sh ${CMAKE_BINARY_DIR})
set_tests_properties(windows_executable windows_window PROPERTIES TIMEOUT 300)
# Six installations and four uninstallations under Wine: about three minutes.
set_tests_properties(windows_package PROPERTIES TIMEOUT 900)
