# Saving under faults and reading hostile files, each through the child
# program config_probe. They rely on signals, resource limits and symbolic
# links: POSIX only, so not built for Windows.
if(UNIX)
  add_executable(config_probe ${CMAKE_CURRENT_SOURCE_DIR}/config_probe.cpp)
  target_link_libraries(config_probe PRIVATE mirelva_config mirelva_sampleconfig mirelva_warnings)

  # Preloaded into config_probe to make flushing to disk fail.
  add_library(fail_fsync MODULE ${CMAKE_CURRENT_SOURCE_DIR}/fail_fsync.cpp)

  mirelva_add_test(tst_save_faults
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_save_faults.cpp
    LIBRARIES Qt6::Core
    TIMEOUT 240)
  mirelva_add_test(tst_hostile_input
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tst_hostile_input.cpp
    LIBRARIES Qt6::Core
    TIMEOUT 180)
  foreach(test tst_save_faults tst_hostile_input)
    target_compile_definitions(${test} PRIVATE CONFIG_PROBE="$<TARGET_FILE:config_probe>"
      $<$<BOOL:${MIRELVA_SANITIZE}>:MIRELVA_SANITIZED>)
    add_dependencies(${test} config_probe)
  endforeach()
  target_compile_definitions(tst_save_faults PRIVATE FAIL_FSYNC_SHIM="$<TARGET_FILE:fail_fsync>")
  add_dependencies(tst_save_faults fail_fsync)
endif()
