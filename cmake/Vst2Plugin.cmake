# The VST 2.4 plug-in: <build>/vst/Wendelgram.so, with a copy of the data folder beside it so that the
# library finds it as installed. A library of its own rather than the VST3 bundle's: hosts keep the two
# formats in separate folders, and Ardour hides a VST 2.4 plug-in whose VST3 twin it knows.
add_library(wendelgram_vst2 MODULE)
target_link_libraries(wendelgram_vst2 PRIVATE wendelgram_AM_VST_entry wendelgram_core)
set_target_properties(wendelgram_vst2 PROPERTIES OUTPUT_NAME Wendelgram PREFIX "" SUFFIX ".so"
                                                 LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/vst)
# Only the entry points leave the library; every other symbol stays local, so that two plug-ins built
# from this framework never bind to each other's code in one host.
target_link_options(wendelgram_vst2 PRIVATE -Wl,--version-script=${CMAKE_CURRENT_LIST_DIR}/Vst2Exports.map)
set_property(TARGET wendelgram_vst2 APPEND PROPERTY LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/Vst2Exports.map)
if(NOT WENDELGRAM_SANITIZE)
  target_link_options(wendelgram_vst2 PRIVATE -Wl,--no-undefined)
endif()
wendelgram_copy_data_folder(wendelgram_vst2 ${PROJECT_BINARY_DIR}/vst/Wendelgram.data)
