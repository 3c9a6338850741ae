# Writes the ctest file of one test program: one test per GoogleTest suite, which runs that suite's tests
# in one process (--gtest_filter=<suite>.*). Run after each link of the program:
#   cmake -DPROGRAM=<program> -DOUTPUT=<ctest file> -DLABEL=<area> -DENVIRONMENT=<var=value>
#         -P TestSuites.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND ${PROGRAM} --gtest_list_tests OUTPUT_VARIABLE listing ERROR_VARIABLE errors
                RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# A suite's line is its name and a dot, with a "# TypeParam = ..." note for typed suites; the lines of its
# tests follow, indented, with a "# GetParam() = ..." note for parameterised ones.
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(content "")
foreach(suite IN LISTS suites)
  string(APPEND content "add_test([=[${suite}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${suite}.*]=])\n"
                        "set_tests_properties([=[${suite}]=] PROPERTIES LABELS ${LABEL}"
                        " FIXTURES_REQUIRED CheckoutDataFolder ENVIRONMENT [=[${ENVIRONMENT}]=])\n")
endforeach()
file(WRITE ${OUTPUT} "${content}")
