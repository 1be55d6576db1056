# Helpers that keep every folder's CMakeLists short.
#
# lumora_library(NAME DIR [DEPS ...]): a static library of every .cpp/.c under DIR
# (not descending into folders that build their own library), exposing the project
# root and DIR as include directories.
function(lumora_library name)
  cmake_parse_arguments(ARG "" "" "DIRS;EXCLUDE;DEPS" ${ARGN})
  set(srcs "")
  foreach(d ${ARG_DIRS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${d}/*.cpp ${d}/*.c)
    list(APPEND srcs ${found})
  endforeach()
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  if(NOT srcs)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR} ${ARG_DIRS})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${ARG_DIRS})
  target_compile_options(${name} PRIVATE ${LUMORA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# lumora_test(NAME DIR [DEPS ...]): one GoogleTest executable of every .cpp in DIR, registered with CTest.
function(lumora_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_options(${name} PRIVATE ${LUMORA_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    LUMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    LUMORA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    LUMORA_TEST_DATA="${ARG_DIR}/data")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Executables export their symbols so plug-ins and dlsym find the engine's C interface.
  set_target_properties(${name} PROPERTIES ENABLE_EXPORTS ON)
  lumora_add_tests(${name} ENVIRONMENT "LUMORA_BIN=${CMAKE_BINARY_DIR}/bin")
endfunction()

# lumora_add_tests(TARGET [ENVIRONMENT NAME=VALUE...]): registers a GoogleTest program's
# tests with CTest once it is linked, run from the build folder. Under a sanitizer a test
# program's start (and the leak check at its end) costs far more than most tests, so the
# tests of one suite run LUMORA_TEST_CHUNK to a process; the folders named in
# LUMORA_TESTS_ONE_PROCESS_EACH, whose tests are long runs of lumora itself, run one test
# to a process, side by side.
set(LUMORA_TEST_CHUNK 10 CACHE STRING "Tests of one suite that one CTest test runs")
set(LUMORA_TESTS_ONE_PROCESS_EACH test_app CACHE STRING "Test programs whose tests each run alone")
# The seconds a chunk of N tests may take: N times what scripts/test.sh gives one test.
set(LUMORA_TEST_TIMEOUT 300 CACHE STRING "Seconds one test may take, in a chunk of several")
function(lumora_add_tests name)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  set(chunk ${LUMORA_TEST_CHUNK})
  if(name IN_LIST LUMORA_TESTS_ONE_PROCESS_EACH)
    set(chunk 1)
  endif()
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.cmake)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${name}> -D OUT=${list_file} -D CHUNK=${chunk} -D EACH=${LUMORA_TEST_TIMEOUT}
      -D WORKDIR=${CMAKE_BINARY_DIR} "-DENV=${ARG_ENVIRONMENT}"
      -P ${PROJECT_SOURCE_DIR}/cmake/LumoraTestList.cmake
    BYPRODUCTS ${list_file}
    VERBATIM)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
  file(WRITE ${include_file}
    "if(EXISTS \"${list_file}\")\n  include(\"${list_file}\")\nelse()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# lumora_test_plugin(TARGET SOURCE OUTPUT_NAME): a plug-in built as a game's own plug-in is
# built against the exported headers: a shared object (-shared -fPIC) with hidden symbols
# but its exported entries, seeing the two include folders librtt/ and the source root plus
# Lua's headers, and linking nothing: it resolves Lua and the engine's Lumora* functions
# from the executable that loads it. Written to <build>/tests/plugins.
function(lumora_test_plugin name source output)
  add_library(${name} MODULE ${source})
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    OUTPUT_NAME "${output}"
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/plugins)
  target_include_directories(${name} SYSTEM PRIVATE ${LUA51CXX_INCLUDE_DIRS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/librtt ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${LUMORA_WARNINGS})
endfunction()

# lumora_module(NAME SOURCES ... DEPS ...): a part of the engine that only some games use,
# built as lib/lumora/liblumora_NAME.so and opened on first use (platform/host/Rtt_HostModule).
# It links no engine library: only what it names in DEPS. The custom target lumora_modules
# builds them all; anything that may open one depends on it.
if(NOT TARGET lumora_modules)
  add_custom_target(lumora_modules)
endif()
function(lumora_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(lumora_${name} MODULE ${ARG_SOURCES})
  set_target_properties(lumora_${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib/lumora
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(lumora_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(lumora_${name} PRIVATE ${LUMORA_WARNINGS})
  target_link_libraries(lumora_${name} PRIVATE ${ARG_DEPS})
  add_dependencies(lumora_modules lumora_${name})
endfunction()
