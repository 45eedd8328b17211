# Many real processes at once, signals, misbehaving clients and, when run as
# root, a second user (through setpriv). Uses the probe from
# singleinstance.cmake, so it is included after that file. POSIX only: not
# built for Windows.
if(UNIX)
  add_executable(singleinstance_stress_gate singleinstance_stress_gate.cpp)
  target_link_libraries(singleinstance_stress_gate PRIVATE mirelva_warnings)

  add_executable(singleinstance_stress_connect singleinstance_stress_connect.cpp)
  target_link_libraries(singleinstance_stress_connect PRIVATE Qt6::Network mirelva_warnings)

  # Slows the launcher's save from outside, to start another launcher while
  # the first is still writing its file on the way out.
  add_library(slow_rename_shim MODULE slow_rename_shim.cpp)
  target_link_libraries(slow_rename_shim PRIVATE ${CMAKE_DL_LIBS} mirelva_warnings)

  mirelva_add_test(tst_singleinstance_stress
    SOURCES tst_singleinstance_stress.cpp
    LIBRARIES mirelva_singleinstance
    TIMEOUT 300)
  target_compile_definitions(tst_singleinstance_stress PRIVATE
    SINGLEINSTANCE_PROBE="$<TARGET_FILE:singleinstance_probe>"
    SINGLEINSTANCE_STRESS_GATE="$<TARGET_FILE:singleinstance_stress_gate>"
    SINGLEINSTANCE_STRESS_CONNECT="$<TARGET_FILE:singleinstance_stress_connect>"
    MIRELVA_LAUNCHER="$<TARGET_FILE:MirelvaLauncher>"
    SLOW_RENAME_SHIM="$<TARGET_FILE:slow_rename_shim>"
    $<$<BOOL:${MIRELVA_SANITIZE}>:MIRELVA_SANITIZED>)
  add_dependencies(tst_singleinstance_stress
    singleinstance_probe singleinstance_stress_gate singleinstance_stress_connect MirelvaLauncher slow_rename_shim)
  # Slow on purpose: `ctest -LE stress` leaves it out of a quick loop.
  set_tests_properties(tst_singleinstance_stress PROPERTIES LABELS stress)
endif()
