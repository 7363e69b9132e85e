# The include check of the layers of src/, and of the programs that use the
# library through its public headers. Included by tests/CMakeLists.txt; CI
# also runs the script on its own, before anything is built.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME source_layers
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_layers.py
            ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/fuzz
            ${PROJECT_SOURCE_DIR}/bench)
  add_test(NAME source_layers_check
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_layers_test.py
            ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_layers.py)
endif()
