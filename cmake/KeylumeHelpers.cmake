# keylume_gtest(NAME LIBS lib... [LABELS label...])
# One test executable per folder: every *_test.cpp of the calling folder, linked with gtest_main.
# Tests get KEYLUME_TEST_DATA (the folder's data/ directory) and KEYLUME_PROGRAM_DIR (the build's
# program folder, for tests that start our executables).
function(keylume_gtest name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Shared test helpers live in tests/support.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    KEYLUME_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    KEYLUME_PROGRAM_DIR="${KEYLUME_PROGRAM_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
endfunction()

# keylume_glob_sources(VAR dir...): the .cpp files of the given folders (not recursive).
function(keylume_glob_sources var)
  set(all)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  if(NOT all)
    # A layer whose folder is still empty builds as an empty library.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${var}_empty.cpp)
    file(WRITE ${stub} "// This layer has no sources yet.\n")
    set(all ${stub})
  endif()
  set(${var} ${all} PARENT_SCOPE)
endfunction()
