# `make test` compiles the tree four times, and most of a compiler's time goes into the headers a source
# file includes. Each library and test program is therefore compiled in batches of sources (one
# translation unit per batch), which reads those headers once per batch rather than once per file: less
# than half the compile time. Every target made after this file is included is built this way.
#
# What it asks of the code: the names a source file keeps to itself (in an anonymous namespace, static
# functions, file-scope using-declarations) must differ from those of the other files of its library or
# test area, since a batch puts them into one unit. Name such tables and helpers after the file's own
# subject (kButtonColourNames, not kColourNames).
#
# The test programs compile in batches of sixteen: one takes a fifth less processor time than two of
# eight (the headers of ours that their files share are read once instead of twice), at the price of a
# slower rebuild after an edit of one test file.
option(WENDELGRAM_UNITY_BUILD "Compile each library and test program in batches of sources" ON)
set(WENDELGRAM_TEST_UNITY_BATCH_SIZE 16)
if(WENDELGRAM_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 16)
endif()
