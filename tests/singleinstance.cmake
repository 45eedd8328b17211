# The single-instance tests run real processes: a probe program that starts
# like the launcher, first and later starts of it, a stopped, a killed and a
# misbehaving one; copies in other folders, other sessions and displays, and
# a start made while the first is closing. On Windows, under Wine, they go
# over named pipes and add the Windows rules (the lock's folder, the pipe's
# random name that a squatter cannot take first, the path compared as
# Windows compares it).
add_executable(singleinstance_probe singleinstance_probe.cpp)
target_link_libraries(singleinstance_probe PRIVATE mirelva_singleinstance mirelva_files mirelva_warnings)

mirelva_add_test(tst_singleinstance
  SOURCES tst_singleinstance.cpp
  LIBRARIES mirelva_singleinstance
  TIMEOUT 180)
target_compile_definitions(tst_singleinstance PRIVATE
  SINGLEINSTANCE_PROBE="$<TARGET_FILE:singleinstance_probe>")
add_dependencies(tst_singleinstance singleinstance_probe)
if(WIN32)
  add_executable(singleinstance_squatter singleinstance_squatter.cpp)
  target_link_libraries(singleinstance_squatter PRIVATE mirelva_warnings)
  target_compile_definitions(tst_singleinstance PRIVATE
    SINGLEINSTANCE_SQUATTER="$<TARGET_FILE:singleinstance_squatter>")
  add_dependencies(tst_singleinstance singleinstance_squatter)
endif()
