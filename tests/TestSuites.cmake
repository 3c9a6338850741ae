# Writes the ctest file of one test program: one test per GoogleTest suite, which runs that suite's tests
# in one process (--gtest_filter=<suite>.*), or with -DEACH=ON one test per GoogleTest test. Run after each
# link of the program:
#   cmake -DPROGRAM=<program> -DOUTPUT=<ctest file> -DLABEL=<area> -DENVIRONMENT=<var=value> [-DEACH=ON]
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
set(names "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    if(NOT EACH)
      list(APPEND names "${suite}")
    endif()
  elseif(EACH AND line MATCHES "^  ([^ ]+)")
    list(APPEND names "${suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES names)

set(content "")
foreach(name IN LISTS names)
  if(EACH)
    set(filter "${name}")
  else()
    set(filter "${name}.*")
  endif()
  string(APPEND content "add_test([=[${name}]=] [=[${PROGRAM}]=] [=[--gtest_filter=${filter}]=])\n"
                        "set_tests_properties([=[${name}]=] PROPERTIES LABELS ${LABEL}"
                        " FIXTURES_REQUIRED CheckoutDataFolder ENVIRONMENT [=[${ENVIRONMENT}]=])\n")
endforeach()
file(WRITE ${OUTPUT} "${content}")
