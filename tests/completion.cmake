# The bash completion of the programs' options and of kesta-get's and kesta-set's SETTING names.
if(TARGET kesta-get AND TARGET kesta-set AND TARGET sample_bios)
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_Interpreter_FOUND)
    add_test(NAME bash_completion
      COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tests/scripts/completion_test.py
              ${PROJECT_SOURCE_DIR}/docs/completion/kesta.bash ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/VGABIOS.BIN)
    set_tests_properties(bash_completion PROPERTIES TIMEOUT 60 SKIP_RETURN_CODE 77)
  endif()
endif()
