# Collects the sources of a folder (recursively) so that new files need no CMake edits.
function(zb_sources out dir)
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
    ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
  set(${out} ${_src} PARENT_SCOPE)
endfunction()

# One test executable per folder under tests/, registered with ctest.
function(zb_add_test name dir)
  zb_sources(_src ${dir})
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src} ${CMAKE_SOURCE_DIR}/tests/common/TestMain.cpp)
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest Qt6::Test)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  target_compile_definitions(${name} PRIVATE
    ZB_SOURCE_DIR="${CMAKE_SOURCE_DIR}" ZB_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZB_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    TIMEOUT 900)
endfunction()

function(zb_add_bench name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE benchmark::benchmark)
endfunction()
