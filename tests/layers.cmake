# The include check of the layers of src/. Included by tests/CMakeLists.txt;
# CI also runs the script on its own, before anything is built.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME source_layers
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_layers.py
            ${PROJECT_SOURCE_DIR}/src)
endif()
