# Strict warnings for our own targets only; third-party headers come in as system includes.
# GCC warns about a type that uses a type of an anonymous namespace (a test fixture's test class, a
# struct's member) when the code is not in the main file, as it should in a header. Compiled in batches
# (cmake/UnityBuild.cmake) every source file is included by the batch's file, so the warning would fire on
# code that is right as it stands.
function(wendelgram_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
  if(WENDELGRAM_UNITY_BUILD)
    target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  endif()
endfunction()
