# `make test` compiles the whole tree four times. The standard library headers that most of our sources
# include are parsed once per target rather than once per file.
option(WENDELGRAM_PRECOMPILED_HEADERS
       "Precompile the common standard library headers of our libraries and test programs" ON)

function(wendelgram_precompiled_headers target)
  if(WENDELGRAM_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE <algorithm> <array> <atomic> <bit> <cmath> <cstddef> <cstdint>
                              <cstdio> <cstring> <filesystem> <iterator> <memory> <mutex> <optional> <string>
                              <utility> <vector>)
  endif()
endfunction()
