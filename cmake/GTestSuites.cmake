# Run after a test executable is built: lists its tests and writes a CTest
# file with one test per suite (one per case for the long Fuzz suite), so a
# sanitizer build starts a few hundred processes instead of thousands; each
# start maps shadow memory, registers every global and scans for leaks at exit.
# Each unit gets 900 s, enough for a whole suite under the sanitizers.
#
# -D TEST_EXECUTABLE=... COMPONENT=... WORKING_DIR=... CTEST_FILE=...
#    [ENVIRONMENT=NAME=VALUE]
execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIR}"
  RESULT_VARIABLE _rc
  OUTPUT_VARIABLE _out
  ERROR_VARIABLE _err
  TIMEOUT 60)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${_rc}):\n${_out}\n${_err}")
endif()

# Parameter comments may hold list separators or brackets: drop them first.
string(REGEX REPLACE "[ ]+#[^\n]*" "" _out "${_out}")
string(REGEX MATCHALL "[^\n]+" _lines "${_out}")

set(_text "")
set(_suite "")
set(_exe "${TEST_EXECUTABLE}")
macro(_add_unit name filter)
  string(APPEND _text
    "add_test([==[${COMPONENT}:${name}]==] [==[${_exe}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${COMPONENT}:${name}]==] PROPERTIES LABELS [==[${COMPONENT}]==]"
    " WORKING_DIRECTORY [==[${WORKING_DIR}]==] TIMEOUT 900")
  if(ENVIRONMENT)
    string(APPEND _text " ENVIRONMENT [==[${ENVIRONMENT}]==]")
  endif()
  string(APPEND _text ")\n")
endmacro()

foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([A-Za-z0-9_/]+)\\.$")
    set(_suite "${CMAKE_MATCH_1}")
    if(NOT _suite STREQUAL "Fuzz")
      _add_unit("${_suite}" "${_suite}.*")
    endif()
  elseif(_suite STREQUAL "Fuzz" AND _line MATCHES "^  ([A-Za-z0-9_/]+)$")
    _add_unit("Fuzz.${CMAKE_MATCH_1}" "Fuzz.${CMAKE_MATCH_1}")
  endif()
endforeach()

file(WRITE "${CTEST_FILE}" "${_text}")
