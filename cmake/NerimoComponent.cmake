# nerimo_add_component(NAME [QT] [DEPS targets...] [TEST_DEPS targets...])
#
# Declares one component: a library of every .cpp in the calling directory
# (tests and fuzz targets excluded), a test executable of its *_test.cpp files
# labelled with the component's name, and its fuzz targets (*_fuzz.cpp), which
# run under the corpus driver in the tests and under libFuzzer in the fuzz preset.
#
# QT marks a component on Qt Widgets (the *_qt folders, which find Qt
# themselves): its tests get a main that makes the one QApplication, QtTest,
# and the offscreen platform, so they need no display.
set(NERIMO_WARNINGS -Wall -Wextra -Wpedantic -Werror)
# g++ 12 at -O3 reports overlapping copies and uninitialised reads inside
# std::string's inlined code that cannot happen (GCC bugs 105329 and 105562);
# those two warnings are silenced for that compiler only.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND NERIMO_WARNINGS -Wno-restrict -Wno-maybe-uninitialized)
endif()

# The standard headers nearly every file includes, precompiled once when
# NERIMO_PRECOMPILED_STD is on (the fuzz-ci check, which compiles without a
# cache).
set(NERIMO_STD_HEADERS <algorithm> <array> <chrono> <cstdint> <filesystem> <functional> <map>
  <memory> <optional> <string> <string_view> <utility> <variant> <vector>)
# The same for the test executables, with GoogleTest: a test file spends
# more time in gtest.h than in its own code. One precompiled header serves
# every test executable, so its cost is paid once.
set(NERIMO_TEST_HEADERS ${NERIMO_STD_HEADERS} <gtest/gtest.h>)

# Makes NAME precompile HEADERS, or reuse the precompiled header of the first
# target that did under the same KEY (the libraries: each depends on the
# first, runtime, anyway).
function(nerimo_precompile NAME KEY)
  get_property(_from GLOBAL PROPERTY NERIMO_PCH_${KEY})
  if(_from)
    target_precompile_headers(${NAME} REUSE_FROM ${_from})
  else()
    target_precompile_headers(${NAME} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY NERIMO_PCH_${KEY} ${NAME})
  endif()
endfunction()

# One CTest test per suite of <component>_tests, listed once it is built
# (cmake/GTestSuites.cmake), labelled with the component's name; run in the
# component's build folder.
function(nerimo_add_test_suites NAME)
  cmake_parse_arguments(ARG "" "ENVIRONMENT" "" ${ARGN})
  set(_ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${NAME}_tests_suites.cmake")
  add_custom_command(TARGET ${NAME}_tests POST_BUILD
    BYPRODUCTS "${_ctest_file}"
    COMMAND "${CMAKE_COMMAND}"
      -D "TEST_EXECUTABLE=$<TARGET_FILE:${NAME}_tests>"
      -D "COMPONENT=${NAME}"
      -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
      -D "ENVIRONMENT=${ARG_ENVIRONMENT}"
      -D "CTEST_FILE=${_ctest_file}"
      -P "${PROJECT_SOURCE_DIR}/cmake/GTestSuites.cmake"
    VERBATIM)
  set(_include "${CMAKE_CURRENT_BINARY_DIR}/${NAME}_tests_include.cmake")
  file(WRITE "${_include}"
    "if(EXISTS [==[${_ctest_file}]==])\n"
    "  include([==[${_ctest_file}]==])\n"
    "else()\n"
    "  add_test(${NAME}_tests_NOT_BUILT ${NAME}_tests_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include}")
endfunction()

function(nerimo_add_component NAME)
  cmake_parse_arguments(ARG "QT" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(_lib_srcs)
  set(_test_srcs)
  set(_fuzz_srcs)
  foreach(_src IN LISTS _all)
    if(_src MATCHES "_test\\.cpp$")
      list(APPEND _test_srcs ${_src})
    elseif(_src MATCHES "_fuzz\\.cpp$")
      list(APPEND _fuzz_srcs ${_src})
    elseif(NOT _src MATCHES "_main\\.cpp$")
      list(APPEND _lib_srcs ${_src})
    endif()
  endforeach()

  # Recorded for the layering test: which components this one may include.
  string(REPLACE ";" "," _deps_text "${ARG_DEPS}")
  string(REPLACE ";" "," _test_deps_text "${ARG_TEST_DEPS}")
  set_property(GLOBAL APPEND PROPERTY NERIMO_LAYERING
    "${NAME}|${CMAKE_CURRENT_SOURCE_DIR}|${_deps_text}|${_test_deps_text}")

  add_library(${NAME} ${_lib_srcs})
  target_include_directories(${NAME} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${NAME} PRIVATE ${NERIMO_WARNINGS})
  target_link_libraries(${NAME} PUBLIC ${ARG_DEPS})
  if(NERIMO_PRECOMPILED_STD AND NOT ARG_QT)
    # Most of a file's compile time at -O0 is these headers.
    nerimo_precompile(${NAME} std ${NERIMO_STD_HEADERS})
  endif()

  if(NERIMO_FUZZ)
    # One libFuzzer program per target, named <component>_<file>
    # (runtime_xml_fuzz); NERIMO_LIBFUZZER turns NERIMO_FUZZ_TARGET into
    # LLVMFuzzerTestOneInput.
    foreach(_fuzz IN LISTS _fuzz_srcs)
      get_filename_component(_fname ${_fuzz} NAME_WE)
      set(_fuzzer ${NAME}_${_fname})
      add_executable(${_fuzzer} ${_fuzz})
      target_compile_definitions(${_fuzzer} PRIVATE NERIMO_LIBFUZZER)
      target_compile_options(${_fuzzer} PRIVATE ${NERIMO_WARNINGS} -fsanitize=fuzzer)
      target_link_options(${_fuzzer} PRIVATE -fsanitize=fuzzer)
      target_link_libraries(${_fuzzer} PRIVATE ${NAME})
      add_dependencies(fuzz_programs ${_fuzzer})
    endforeach()
  endif()

  if(NERIMO_BUILD_TESTS AND (_test_srcs OR _fuzz_srcs))
    # Fuzz targets also run in the tests, through the bounded corpus driver.
    add_executable(${NAME}_tests ${_test_srcs} ${_fuzz_srcs})
    target_compile_options(${NAME}_tests PRIVATE ${NERIMO_WARNINGS})
    target_compile_definitions(${NAME}_tests PRIVATE
      NERIMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      NERIMO_BINARY_DIR="${PROJECT_BINARY_DIR}")
    # On the fuzz files alone: a definition that differs between test
    # executables would make gcc refuse their shared precompiled header.
    set_property(SOURCE ${_fuzz_srcs} APPEND PROPERTY COMPILE_DEFINITIONS
      NERIMO_FUZZ_CORPUS_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus")
    set_property(SOURCE ${_fuzz_srcs} PROPERTY SKIP_PRECOMPILE_HEADERS ON)
    target_link_libraries(${NAME}_tests PRIVATE ${NAME} nerimo_testing nerimo_private_prefix ${ARG_TEST_DEPS}
      GTest::gmock)
    if(NERIMO_PRECOMPILED_STD AND NOT ARG_QT)
      if(NOT TARGET nerimo_tests_pch)
        # A target of its own, with the test executables' definitions and
        # options (gcc refuses the header for any that differs): building one test
        # executable then builds no other.
        add_library(nerimo_tests_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_owner.cpp)
        # -Wpedantic changes what the compiler predefines.
        target_compile_options(nerimo_tests_pch PRIVATE ${NERIMO_WARNINGS})
        target_compile_definitions(nerimo_tests_pch PRIVATE
          NERIMO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
          NERIMO_BINARY_DIR="${PROJECT_BINARY_DIR}")
        target_link_libraries(nerimo_tests_pch PRIVATE runtime GTest::gtest)
        target_precompile_headers(nerimo_tests_pch PRIVATE ${NERIMO_TEST_HEADERS})
      endif()
      target_precompile_headers(${NAME}_tests REUSE_FROM nerimo_tests_pch)
    endif()
    if(ARG_QT)
      if(NOT TARGET nerimo_qt_test_main)
        add_library(nerimo_qt_test_main OBJECT ${PROJECT_SOURCE_DIR}/src/runtime_qt/testing/qt_test_main.cpp)
        target_compile_options(nerimo_qt_test_main PRIVATE ${NERIMO_WARNINGS})
        target_link_libraries(nerimo_qt_test_main PUBLIC Qt6::Test Qt6::Widgets GTest::gtest)
      endif()
      target_link_libraries(${NAME}_tests PRIVATE nerimo_qt_test_main)
      nerimo_add_test_suites(${NAME} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
    else()
      target_link_libraries(${NAME}_tests PRIVATE GTest::gtest_main)
      nerimo_add_test_suites(${NAME})
    endif()
  endif()
endfunction()

# Adds the test that checks every component's includes against its declared
# dependencies (cmake/CheckLayering.cmake), and the test that the check
# refuses an include crossing a boundary on purpose. Call once, after every
# component is declared.
function(nerimo_add_layering_test)
  if(NOT NERIMO_BUILD_TESTS)
    return()
  endif()
  get_property(_lines GLOBAL PROPERTY NERIMO_LAYERING)
  string(REPLACE ";" "\n" _text "${_lines}")
  file(WRITE ${PROJECT_BINARY_DIR}/layering.manifest "${_text}\n")
  add_test(NAME Layering.IncludesStayWithinDeclaredDependencies
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/layering.manifest
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
  set(_fixture ${PROJECT_SOURCE_DIR}/cmake/layering_fixture)
  file(WRITE ${PROJECT_BINARY_DIR}/layering_fixture.manifest
    "base|${_fixture}/base||\nupper|${_fixture}/upper|base|\nside|${_fixture}/side|base|\n")
  add_test(NAME Layering.RefusesIncludesThatCrossABoundary
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${PROJECT_BINARY_DIR}/layering_fixture.manifest
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckLayering.cmake)
  set_tests_properties(Layering.IncludesStayWithinDeclaredDependencies PROPERTIES LABELS layering)
  # Passes only when the check counts the fixture's three crossings.
  set_tests_properties(Layering.RefusesIncludesThatCrossABoundary PROPERTIES LABELS layering
    PASS_REGULAR_EXPRESSION "3 include\\(s\\) cross a component boundary")
endfunction()
