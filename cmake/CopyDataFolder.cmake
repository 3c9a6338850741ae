# cmake -DSOURCE=<data folder> -DDESTINATION=<copy> [-DFONTS=<fonts folder>] -P CopyDataFolder.cmake
# Copies the files of SOURCE into DESTINATION, replacing those that changed, and the fonts into its Fonts
# folder; what the plug-in wrote into the copy stays. A link left at DESTINATION by an earlier build is
# removed first, so that nothing is written through it into the source folder.
if(IS_SYMLINK ${DESTINATION})
  file(REMOVE ${DESTINATION})
endif()
file(MAKE_DIRECTORY ${DESTINATION})
file(COPY ${SOURCE}/ DESTINATION ${DESTINATION})
if(FONTS)
  file(COPY ${FONTS}/ DESTINATION ${DESTINATION}/Fonts)
endif()
