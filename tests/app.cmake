# SIGTERM, SIGINT and SIGHUP sent to the launcher: POSIX only, so not built
# for Windows.
if(UNIX)
  mirelva_add_test(tst_signals SOURCES tst_signals.cpp LIBRARIES Qt6::Core TIMEOUT 300)
  target_compile_definitions(tst_signals PRIVATE MIRELVA_LAUNCHER="$<TARGET_FILE:MirelvaLauncher>")
  add_dependencies(tst_signals MirelvaLauncher)
endif()

mirelva_add_test(tst_windowicon SOURCES tst_windowicon.cpp LIBRARIES mirelva_windowicon)
target_compile_definitions(tst_windowicon PRIVATE
  MIRELVA_ICON_FILE="${PROJECT_SOURCE_DIR}/icons/hicolor/256x256/apps/org.kestrune.MirelvaLauncher.png")
