# `make test` compiles the whole tree four times. The standard library headers that most of our sources
# include are precompiled once per build folder and reused by every library (wendelgram_pch, a target of
# one empty source), and GoogleTest's header with them once for all the test programs (the first test
# program owns it; a test program is position-independent in another way than a library, so the two
# cannot share one). A precompiled header is tens of megabytes and several seconds of compiling: one per
# target cost more than the batches that use it.
option(WENDELGRAM_PRECOMPILED_HEADERS
       "Precompile the common standard library headers of our libraries and test programs" ON)

set(WENDELGRAM_PCH_HEADERS <algorithm> <array> <atomic> <bit> <cmath> <cstddef> <cstdint> <cstdio> <cstring>
                           <filesystem> <iterator> <memory> <mutex> <optional> <string> <utility> <vector>)

# A library of ours: the shared precompiled header of the standard library.
function(wendelgram_precompiled_headers target)
  if(NOT WENDELGRAM_PRECOMPILED_HEADERS)
    return()
  endif()
  if(NOT TARGET wendelgram_pch)
    set(empty ${PROJECT_BINARY_DIR}/pch/empty.cpp)
    file(CONFIGURE OUTPUT ${empty} CONTENT "")
    add_library(wendelgram_pch OBJECT ${empty})
    wendelgram_warnings(wendelgram_pch)
    target_precompile_headers(wendelgram_pch PRIVATE ${WENDELGRAM_PCH_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM wendelgram_pch)
endfunction()

# A test program: the first one made of its optimisation level (`level`, a name) precompiles GoogleTest's
# header and the standard library's, the others of that level reuse it. A header precompiled at another
# level than the file's is not refused by GCC, but miscompiles (failed inlining, even crashes of the
# compiler).
function(wendelgram_test_precompiled_headers target level)
  if(NOT WENDELGRAM_PRECOMPILED_HEADERS)
    return()
  endif()
  get_property(owner GLOBAL PROPERTY WENDELGRAM_TEST_PCH_OWNER_${level})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> ${WENDELGRAM_PCH_HEADERS})
    set_property(GLOBAL PROPERTY WENDELGRAM_TEST_PCH_OWNER_${level} ${target})
  endif()
endfunction()
