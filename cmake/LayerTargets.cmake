# One library target per row of cmake/Layers.cmake, named wendelgram_<folder with "_" for "/">, and
# wendelgram_core, which links them all for the programs and the tests.
#
# Each layer's headers are reached through an include folder of its own in the build folder, layers/<folder
# with "_" for "/">/, which holds links to exactly that layer's headers under their usual names
# ("AudioModulesFrame/core/AM_Types.h"). A target sees its own include folder and, through its links, those of
# the layers below it, so an include of a higher or unrelated layer's header does not compile. Files and
# folders added under src/ are picked up at the next build without editing CMake files.
function(wendelgram_add_layers)
  set(sourceRoot ${PROJECT_SOURCE_DIR}/src)
  set(includeRoot ${PROJECT_BINARY_DIR}/layers)
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${sourceRoot} ${sourceRoot}/*.cpp ${sourceRoot}/*.h)
  # Links of headers that were moved or deleted must not linger.
  file(REMOVE_RECURSE ${includeRoot})

  foreach(file IN LISTS files)
    wendelgram_layer_of(${file} layer)
    if(NOT layer)
      message(FATAL_ERROR "src/${file} lies in no layer: add a row for its folder to cmake/Layers.cmake")
    endif()
    string(REPLACE "/" "_" id ${layer})
    if(file MATCHES "\\.cpp$")
      list(APPEND sources_${id} ${sourceRoot}/${file})
      # A plug-in's exported entry points carry the names its host format gives them, which may be those
      # of our own types (VST3's ModuleEntry): they are compiled on their own, outside the batches.
      if(file MATCHES "_Exports\\.cpp$")
        set_source_files_properties(${sourceRoot}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    else()
      # A private header goes to an include folder of its own that only its row's PRIVATE_TO targets see.
      wendelgram_private_users(${layer} ${file} users)
      set(linkRoot ${includeRoot}/${id})
      if(users)
        set(linkRoot ${includeRoot}/${id}_private)
      endif()
      get_filename_component(folder ${linkRoot}/${file} DIRECTORY)
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${sourceRoot}/${file} ${linkRoot}/${file} SYMBOLIC)
    endif()
  endforeach()

  # Paths in assertion texts read the same whichever include folder a header was found through.
  foreach(layer IN LISTS WENDELGRAM_LAYERS)
    string(REPLACE "/" "_" id ${layer})
    add_compile_options(-fmacro-prefix-map=${includeRoot}/${id}/=)
  endforeach()

  set(targets "")
  foreach(layer IN LISTS WENDELGRAM_LAYERS)
    string(REPLACE "/" "_" id ${layer})
    set(target wendelgram_${id})
    file(MAKE_DIRECTORY ${includeRoot}/${id})
    # A layer without sources yet (a folder still to come) is a header-only target.
    if(WENDELGRAM_LAYER_ENTRY_${layer})
      add_library(${target} OBJECT ${sources_${id}})
      wendelgram_warnings(${target})
      wendelgram_precompiled_headers(${target})
      set(scope PUBLIC)
    elseif(sources_${id})
      add_library(${target} STATIC ${sources_${id}})
      wendelgram_warnings(${target})
      wendelgram_precompiled_headers(${target})
      set(scope PUBLIC)
    else()
      add_library(${target} INTERFACE)
      set(scope INTERFACE)
    endif()
    target_include_directories(${target} ${scope} ${includeRoot}/${id})
    foreach(used IN LISTS WENDELGRAM_LAYER_USES_${layer})
      string(REPLACE "/" "_" usedId ${used})
      target_link_libraries(${target} ${scope} wendelgram_${usedId})
    endforeach()
    target_link_libraries(${target} ${scope} ${WENDELGRAM_LAYER_LIBS_${layer}})
    foreach(above IN LISTS WENDELGRAM_LAYER_LINKS_ABOVE_${layer})
      string(REPLACE "/" "_" aboveId ${above})
      target_link_libraries(${target} INTERFACE "$<LINK_ONLY:wendelgram_${aboveId}>")
    endforeach()
    # That upward link closes a cycle of static libraries (the framework, the product and the layers
    # between them); the linker sees the cycle's libraries often enough to resolve every reference in it.
    if(WENDELGRAM_LAYER_LINKS_ABOVE_${layer})
      set_target_properties(${target} PROPERTIES LINK_INTERFACE_MULTIPLICITY 4)
    endif()
    if(NOT WENDELGRAM_LAYER_ENTRY_${layer})
      list(APPEND targets ${target})
    endif()
  endforeach()

  add_library(wendelgram_core INTERFACE)
  target_link_libraries(wendelgram_core INTERFACE ${targets})
  wendelgram_add_private_headers()
endfunction()

# Each row's private include folder goes to its own target and to those its PRIVATE_TO names, never to
# the targets that link them; the tests and tools, which link wendelgram_core, see every one.
function(wendelgram_add_private_headers)
  foreach(layer IN LISTS WENDELGRAM_LAYERS)
    if(NOT WENDELGRAM_LAYER_PRIVATE_${layer})
      continue()
    endif()
    string(REPLACE "/" "_" id ${layer})
    set(privateFolder ${PROJECT_BINARY_DIR}/layers/${id}_private)
    file(MAKE_DIRECTORY ${privateFolder})
    foreach(user IN LISTS WENDELGRAM_LAYER_PRIVATE_TO_${layer})
      string(REPLACE "/" "_" userId ${user})
      get_target_property(type wendelgram_${userId} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(wendelgram_${userId} INTERFACE ${privateFolder})
      else()
        target_include_directories(wendelgram_${userId} PRIVATE ${privateFolder})
      endif()
    endforeach()
    target_include_directories(wendelgram_core INTERFACE ${privateFolder})
  endforeach()
endfunction()
