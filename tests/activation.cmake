# The launcher's window brought to the front by a later start, on desktops
# running headless: sway and GNOME's mutter (Wayland) and Xvfb with openbox
# (X11), and the desktop's startup sequence of a first start. Linux only.
# The test's own programs: another window to take the focus, and a client
# that asks the compositor for an activation token as a desktop's launcher
# does (built where the Wayland client library and protocols are installed;
# the Wayland rows fail without it).
if(UNIX AND NOT APPLE AND NOT CMAKE_CROSSCOMPILING)
  add_executable(other_window other_window.cpp)
  target_link_libraries(other_window PRIVATE Qt6::Widgets mirelva_warnings)

  find_package(PkgConfig REQUIRED)
  pkg_check_modules(WAYLAND_CLIENT IMPORTED_TARGET wayland-client)
  pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
  find_program(WAYLAND_SCANNER wayland-scanner)
  set(token_client "")
  if(WAYLAND_CLIENT_FOUND AND WAYLAND_PROTOCOLS_DIR AND WAYLAND_SCANNER)
    enable_language(C)
    set(protocol ${WAYLAND_PROTOCOLS_DIR}/staging/xdg-activation/xdg-activation-v1.xml)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/xdg-activation-v1)
    add_custom_command(
      OUTPUT ${generated}-client-protocol.h ${generated}-protocol.c
      COMMAND ${WAYLAND_SCANNER} client-header ${protocol} ${generated}-client-protocol.h
      COMMAND ${WAYLAND_SCANNER} private-code ${protocol} ${generated}-protocol.c
      DEPENDS ${protocol})
    add_executable(wayland_activation_token wayland_activation_token.c
      ${generated}-client-protocol.h ${generated}-protocol.c)
    target_include_directories(wayland_activation_token PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
    target_link_libraries(wayland_activation_token PRIVATE PkgConfig::WAYLAND_CLIENT mirelva_warnings)
    set(token_client $<TARGET_FILE:wayland_activation_token>)
  endif()

  mirelva_add_test(tst_window_activation SOURCES tst_window_activation.cpp TIMEOUT 240)
  target_compile_definitions(tst_window_activation PRIVATE
    MIRELVA_LAUNCHER="$<TARGET_FILE:MirelvaLauncher>"
    OTHER_WINDOW="$<TARGET_FILE:other_window>"
    WAYLAND_ACTIVATION_TOKEN="${token_client}"
    RECORDING_EMULATOR="$<TARGET_FILE:recording_emulator>"
    MUTTER_KEYBOARD="${CMAKE_CURRENT_SOURCE_DIR}/mutter_keyboard.py"
    X11_WINDOW_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/x11-window.py")
  add_dependencies(tst_window_activation MirelvaLauncher other_window recording_emulator)
  if(TARGET wayland_activation_token)
    add_dependencies(tst_window_activation wayland_activation_token)
  endif()
endif()
