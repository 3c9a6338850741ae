# The sanitizer and fuzzing builds of `make test` compile the whole tree once more each. With this option
# the standard library headers that most of our sources include are parsed once per target rather than
# once per file. It stays off by default and in the plain build, so that the code as shipped is compiled
# with each file's includes exactly as written and a missing include still fails there.
option(WENDELGRAM_PRECOMPILED_HEADERS
       "Precompile the common standard library headers of our libraries and test programs" OFF)

function(wendelgram_precompiled_headers target)
  if(WENDELGRAM_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE <algorithm> <array> <atomic> <bit> <cmath> <cstddef> <cstdint>
                              <cstdio> <cstring> <filesystem> <iterator> <memory> <mutex> <optional> <string>
                              <utility> <vector>)
  endif()
endfunction()
