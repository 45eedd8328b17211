# SIGTERM, SIGINT and SIGHUP sent to the launcher: POSIX only, so not built
# for Windows.
if(UNIX)
  mirelva_add_test(tst_signals SOURCES tst_signals.cpp LIBRARIES Qt6::Core TIMEOUT 300)
  target_compile_definitions(tst_signals PRIVATE MIRELVA_LAUNCHER="$<TARGET_FILE:MirelvaLauncher>")
  add_dependencies(tst_signals MirelvaLauncher)

  # The end of a run on a virtual X display that the test starts (Xvfb).
  mirelva_add_test(tst_exitwarning SOURCES tst_exitwarning.cpp LIBRARIES Qt6::Core TIMEOUT 180)
  target_compile_definitions(tst_exitwarning PRIVATE MIRELVA_LAUNCHER="$<TARGET_FILE:MirelvaLauncher>"
    X11_WINDOW_SCRIPT="${PROJECT_SOURCE_DIR}/scripts/x11-window.py")
  add_dependencies(tst_exitwarning MirelvaLauncher)
endif()

mirelva_add_test(tst_windowicon SOURCES tst_windowicon.cpp LIBRARIES mirelva_windowicon)
target_compile_definitions(tst_windowicon PRIVATE
  MIRELVA_ICON_FILE="${PROJECT_SOURCE_DIR}/icons/hicolor/256x256/apps/org.kestrune.MirelvaLauncher.png")

mirelva_add_test(tst_sessionend SOURCES tst_sessionend.cpp LIBRARIES mirelva_session)
