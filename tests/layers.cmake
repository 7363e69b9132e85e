# The include check of the layers of src/, and of the programs that use the
# library through its public headers. Included by tests/CMakeLists.txt; CI
# also runs the script on its own, before anything is built.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME source_layers
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_layers.py
            ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tools ${PROJECT_SOURCE_DIR}/fuzz
            ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/web)
  add_test(NAME source_layers_check
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_layers_test.py
            ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_layers.py)
endif()

# The build keeps the layers one way: a program of the lowest layer, built as a
# target of that layer is (its headers only, its library only), compiles and
# links while it keeps to its layer, and does not when it includes or calls a
# layer above. The targets are built by the test, not by the build.
set(layer_view ${CMAKE_BINARY_DIR}/layers/core)
add_executable(layer_within_own EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/layers/core_calls_core.cpp)
target_include_directories(layer_within_own PRIVATE ${layer_view})
add_executable(layer_includes_above EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/layers/core_calls_bios.cpp)
target_include_directories(layer_includes_above PRIVATE ${layer_view})
add_executable(layer_calls_above EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/layers/core_calls_bios.cpp)
target_include_directories(layer_calls_above PRIVATE ${PROJECT_SOURCE_DIR}/src)
foreach(target layer_within_own layer_includes_above layer_calls_above)
  target_link_libraries(${target} PRIVATE kesta_core)
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_DEFAULT_BUILD ON)
endforeach()
add_test(NAME build_layers
  COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -P ${CMAKE_CURRENT_SOURCE_DIR}/layers/check_build.cmake)
# It builds in the build folder: alone, so no other build runs there beside it.
set_tests_properties(build_layers PROPERTIES RUN_SERIAL ON)
