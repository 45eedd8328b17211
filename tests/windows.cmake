# The Windows product from the outside, checked on the Linux side of the
# cross-build (bash scripts under tests/windows/, with objdump, wrestool,
# Wine and a virtual display): the executable's subsystem and resources, the
# application folder and the installer, the launcher on a real window, and
# the Wine runner itself.
if(NOT (WIN32 AND CMAKE_CROSSCOMPILING))
  return()
endif()
set(checks ${CMAKE_CURRENT_SOURCE_DIR}/windows)
add_test(NAME windows_executable
  COMMAND ${checks}/check-executable.sh $<TARGET_FILE:MirelvaLauncher> ${PROJECT_VERSION})
add_test(NAME windows_package COMMAND ${checks}/check-package.sh ${CMAKE_BINARY_DIR})
add_test(NAME windows_window COMMAND ${checks}/check-window.sh ${CMAKE_BINARY_DIR})
set_tests_properties(windows_executable windows_window PROPERTIES TIMEOUT 300)
# Ten installations and seven uninstallations under Wine, and one of each
# refused: about three minutes, nine on a busy machine.
set_tests_properties(windows_package PROPERTIES TIMEOUT 1200)

# The Wine runner, with a program that crashes before main.
add_executable(crash_before_main windows/crash_before_main.cpp)
target_link_options(crash_before_main PRIVATE -static)
add_test(NAME windows_runner COMMAND ${checks}/check-runner.sh $<TARGET_FILE:crash_before_main>)
set_tests_properties(windows_runner PROPERTIES TIMEOUT 300)
