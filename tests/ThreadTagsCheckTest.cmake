# Runs ThreadTags.cmake over small trees of one file each, with the real src/README.md, and checks that it
# refuses each thread tag the README does not list, naming it, and lets the listed tags and the brackets
# that are no tags pass.
# Run as: cmake -DSOURCE_DIR=<repository root> -DWORK_DIR=<scratch folder> -P ThreadTagsCheckTest.cmake
cmake_minimum_required(VERSION 3.25)

# line of a source file | what the check must answer ("ok" or the refused tag)
set(cases
  "    // Runs the tick. [GUI thread]|ok"
  "// [test set-up only] Routes the log elsewhere.|ok"
  "// Safe everywhere. [any thread] Never waits.|ok"
  "// steps[i] for i in [0, 1], the bank [Tuning], [kMaxSteps + 1]|ok"
  "float reader = values[the reader]|ok"
  "    // Runs the tick. [gui thread]|src/Probe.h: [gui thread]"
  "// Hands the batch on. [the reader]|src/Probe.h: [the reader]"
  "// Shows the time. [idle timer] No lock.|src/Probe.h: [idle timer]"
  "int count = 0 // [worker threads]|src/Probe.h: [worker threads]")

set(failures "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 line)
  list(GET fields 1 expected)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(COPY ${SOURCE_DIR}/src/README.md DESTINATION ${WORK_DIR}/src)
  file(WRITE ${WORK_DIR}/src/Probe.h "${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${SOURCE_DIR}/tests/ThreadTags.cmake
                  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
  string(REPLACE "\n" " " output "${output}")
  if(expected STREQUAL "ok")
    if(NOT result EQUAL 0)
      list(APPEND failures "'${line}' was refused: ${output}")
    endif()
  else()
    string(FIND "${output}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      list(APPEND failures "'${line}' gave '${output}', expected '${expected}'")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The thread-tag check answered wrongly:\n  ${text}")
endif()
