# Every tests/scenarios/*.txt is an end-to-end ctest: the real game, headless, fresh store in memory.
file(GLOB scenario_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.txt)
foreach(f ${scenario_files})
  get_filename_component(name ${f} NAME_WE)
  add_test(NAME scenario_${name}
           COMMAND $<TARGET_FILE:parking> --headless --prefs :memory: --ads none --script ${f})
  set_tests_properties(scenario_${name} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
    ENVIRONMENT "PARKING_ASSETS=${CMAKE_SOURCE_DIR}/assets;ALSOFT_DRIVERS=null;SDL_AUDIODRIVER=dummy")
endforeach()
