# The window read over a real accessibility bus (AT-SPI) and walked by keys,
# on a virtual display: X11 and Linux's accessibility bus only, so not built
# for Windows. Needs the "test" packages of scripts/install-dependencies.sh;
# skips, saying which, when one is missing.
if(UNIX AND NOT APPLE AND NOT CMAKE_CROSSCOMPILING)
  mirelva_add_test(tst_accessibility SOURCES tst_accessibility.cpp LIBRARIES mirelva_config TIMEOUT 300)
  target_compile_definitions(tst_accessibility PRIVATE
    MIRELVA_LAUNCHER="$<TARGET_FILE:MirelvaLauncher>"
    RECORDING_EMULATOR="$<TARGET_FILE:recording_emulator>"
    SCREEN_READER_WALK="${CMAKE_CURRENT_SOURCE_DIR}/accessibility/screen_reader_walk.py")
  add_dependencies(tst_accessibility MirelvaLauncher recording_emulator)
  set_tests_properties(tst_accessibility PROPERTIES LABELS accessibility)
endif()
