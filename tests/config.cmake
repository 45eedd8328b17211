mirelva_add_test(tst_config SOURCES tst_config.cpp LIBRARIES mirelva_config)
mirelva_add_test(tst_launcherfiles SOURCES tst_launcherfiles.cpp LIBRARIES mirelva_config mirelva_files)
if(CMAKE_CROSSCOMPILING AND WIN32)
  # As the program sees its folder under Wine, where the drive Z: is /.
  target_compile_definitions(tst_launcherfiles PRIVATE TEST_PROGRAM_DIR="Z:$<TARGET_FILE_DIR:tst_launcherfiles>")
else()
  target_compile_definitions(tst_launcherfiles PRIVATE TEST_PROGRAM_DIR="$<TARGET_FILE_DIR:tst_launcherfiles>")
endif()
mirelva_add_test(tst_configmerge SOURCES tst_configmerge.cpp LIBRARIES mirelva_config)
