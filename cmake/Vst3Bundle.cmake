# The VST3 plug-in: a bundle Wendelgram.vst3/Contents/x86_64-linux/Wendelgram.so in the build folder, whose
# library exports GetPluginFactory, ModuleEntry and ModuleExit and nothing else, with the data folder beside
# the library, where the data-folder look-up finds it (a copy of data/Wendelgram.data that the build
# refreshes).
set(WENDELGRAM_VST3_BUNDLE ${PROJECT_BINARY_DIR}/Wendelgram.vst3)
set(WENDELGRAM_VST3_BINARY_DIR ${WENDELGRAM_VST3_BUNDLE}/Contents/x86_64-linux)

add_library(wendelgram_vst3 MODULE ${PROJECT_SOURCE_DIR}/src/AM_VST3/AM_VST3_Exports.cpp)
target_link_libraries(wendelgram_vst3 PRIVATE wendelgram_AM_VST3)
wendelgram_warnings(wendelgram_vst3)
set_target_properties(wendelgram_vst3 PROPERTIES
  OUTPUT_NAME Wendelgram
  PREFIX ""
  SUFFIX ".so"
  LIBRARY_OUTPUT_DIRECTORY ${WENDELGRAM_VST3_BINARY_DIR}
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/Vst3Exports.map)
# Hidden visibility alone still exports the template instantiations of the standard library: the version
# script keeps the three entry points and makes everything else local.
target_link_options(wendelgram_vst3 PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/Vst3Exports.map)
# A sanitizer's run-time library lives in the host program when clang links it (the fuzzing
# configuration), so its symbols are undefined in the plug-in until it is loaded.
if(NOT WENDELGRAM_SANITIZE)
  target_link_options(wendelgram_vst3 PRIVATE -Wl,--no-undefined)
endif()

wendelgram_copy_data_folder(wendelgram_vst3 ${WENDELGRAM_VST3_BINARY_DIR}/Wendelgram.data)
