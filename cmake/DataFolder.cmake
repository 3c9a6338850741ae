# The data folder of a built plug-in: a copy of data/Wendelgram.data with the editor's fonts beside its
# library, refreshed by the
# build whenever a file of the source folder changes. A plug-in loaded from the build folder writes its
# Support and Presets folders into that copy, never into the checkout. (Earlier builds linked the source
# folder there; CopyDataFolder.cmake replaces such a link.)
file(GLOB_RECURSE WENDELGRAM_DATA_FILES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/data/Wendelgram.data/*)

function(wendelgram_copy_data_folder target destination)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}-data-folder.stamp)
  add_custom_command(OUTPUT ${stamp}
                     COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/data/Wendelgram.data
                             -DDESTINATION=${destination} -DFONTS=${WENDELGRAM_FONTS_DIR}
                             -P ${PROJECT_SOURCE_DIR}/cmake/CopyDataFolder.cmake
                     COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
                     DEPENDS ${WENDELGRAM_DATA_FILES} ${PROJECT_SOURCE_DIR}/cmake/CopyDataFolder.cmake
                     COMMENT "Copying the data folder to ${destination}"
                     VERBATIM)
  add_custom_target(${target}_data_folder DEPENDS ${stamp})
  add_dependencies(${target} ${target}_data_folder)
endfunction()
