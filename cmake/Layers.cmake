# The layers of src/, one row per folder, from the bottom up. A row names the folders whose headers the
# folder's code may include besides its own; what those may include is allowed too. A folder inside
# another row's folder is a layer of its own, and its files belong to it alone.
#
# The build turns each row into a library target that sees only the headers of its own layer and of the
# layers below it, so a wrong include fails to compile; tests/Layering.cmake checks the same table over
# every include line and names the rule that a wrong one breaks.
#
# Read by CMakeLists.txt (through cmake/LayerTargets.cmake) and, in script mode, by tests/Layering.cmake:
# rows and queries only, no targets here.

# Records one row. A macro, so that the lists land in the scope that includes this file.
# PRIVATE names headers of the layer (paths from its folder; one ending in "/" names a sub-folder) that
# only the layer itself and the layers named by PRIVATE_TO may include, directly or through a header of
# theirs: the internals behind a layer's narrow door. USES does not pass them on.
macro(wendelgram_layer folder)
  cmake_parse_arguments(_wendelgram_layer "ENTRY" "" "USES;LIBS;LINKS_ABOVE;PRIVATE;PRIVATE_TO" ${ARGN})
  list(APPEND WENDELGRAM_LAYERS ${folder})
  set(WENDELGRAM_LAYER_ENTRY_${folder} ${_wendelgram_layer_ENTRY})
  set(WENDELGRAM_LAYER_USES_${folder} ${_wendelgram_layer_USES})
  set(WENDELGRAM_LAYER_LIBS_${folder} ${_wendelgram_layer_LIBS})
  set(WENDELGRAM_LAYER_LINKS_ABOVE_${folder} ${_wendelgram_layer_LINKS_ABOVE})
  set(WENDELGRAM_LAYER_PRIVATE_${folder} ${_wendelgram_layer_PRIVATE})
  set(WENDELGRAM_LAYER_PRIVATE_TO_${folder} ${folder} ${_wendelgram_layer_PRIVATE_TO})
endmacro()

# The layers that may include `path` (relative to src/, in layer `layer`) when it is one of that layer's
# private headers; empty when it is not private.
function(wendelgram_private_users layer path out)
  set(${out} "" PARENT_SCOPE)
  string(LENGTH "${layer}/" prefixLength)
  string(SUBSTRING "${path}" ${prefixLength} -1 inLayer)
  foreach(entry IN LISTS WENDELGRAM_LAYER_PRIVATE_${layer})
    string(LENGTH "${entry}" entryLength)
    string(SUBSTRING "${inLayer}" 0 ${entryLength} head)
    if(inLayer STREQUAL entry OR (entry MATCHES "/$" AND head STREQUAL entry))
      set(${out} ${WENDELGRAM_LAYER_PRIVATE_TO_${layer}} PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# The layer that `path` (relative to src/) belongs to: the deepest row folder that contains it; empty
# when no row does.
function(wendelgram_layer_of path out)
  set(found "")
  foreach(layer IN LISTS WENDELGRAM_LAYERS)
    string(LENGTH "${layer}" length)
    string(LENGTH "${found}" foundLength)
    if(path MATCHES "^${layer}/" AND length GREATER foundLength)
      set(found ${layer})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every layer whose headers `layer` may include: itself, its USES and, in turn, theirs.
function(wendelgram_layer_allowed layer out)
  set(allowed "")
  set(pending ${layer})
  while(pending)
    list(POP_FRONT pending next)
    if(NOT next IN_LIST allowed)
      list(APPEND allowed ${next})
      list(APPEND pending ${WENDELGRAM_LAYER_USES_${next}})
    endif()
  endwhile()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()

# The operating-system services of platform/posix are the floor: the log writes through them (the debugger
# output, the desktop folder), so they include nothing of ours. LINKS_ABOVE names a layer whose objects a
# lower one needs at link time only, without seeing its headers: the product defines the table of plug-in
# definitions (kPlugInDefinitions) that the framework's engine reads.
#
# The framework, AudioModulesFrame/, is cut into rooms from the bottom up: text and log helpers; the object
# tree and the render context; signal-processing helpers; the script machine; MIDI; the parameter manager;
# preferences; the engine. Above it the files, the reusable objects, the preset readers and the product; the
# editor's drawing beside them; the host adapters on top.
#
#                 folder                          may include                        third-party libraries
wendelgram_layer(platform/posix                                                     LIBS dl pthread ${FONTCONFIG_LIBRARIES})
wendelgram_layer(AudioModulesFrame/base           USES platform/posix                LIBS fmt::fmt utf8cpp PkgConfig::UTF8PROC)
wendelgram_layer(platform                         USES AudioModulesFrame/base)
wendelgram_layer(platform/x11                     USES platform                      LIBS X11 Xext)
wendelgram_layer(platform/vst2                    USES platform)
wendelgram_layer(platform/vst3                    USES platform)
wendelgram_layer(platform/aax                     USES platform)
wendelgram_layer(AudioModulesFrame/core           USES AudioModulesFrame/base)
wendelgram_layer(AudioModulesFrame/dsp            USES AudioModulesFrame/core          LIBS PkgConfig::KISSFFT)
wendelgram_layer(AudioModulesFrame/script         USES AudioModulesFrame/dsp)
wendelgram_layer(AudioModulesFrame/midi           USES AudioModulesFrame/core)
wendelgram_layer(AudioModulesFrame/params         USES AudioModulesFrame/script AudioModulesFrame/midi)
wendelgram_layer(AudioModulesFrame/prefs          USES AudioModulesFrame/params platform)
# The engine's class is private: the editor asks its bridge (AM_View/base) alone; the product and the
# adapters drive the engine itself.
wendelgram_layer(AudioModulesFrame/engine         USES AudioModulesFrame/prefs          LINKS_ABOVE product
                                                  PRIVATE AM_AudioMan.h AM_HostMeters.h AM_MidiLearn.h AM_PresetFade.h
                                                  PRIVATE_TO product AM_View/base AM_VST/common AM_VST/entry AM_VST3
                                                             AM_AAX)
wendelgram_layer(AM_Files/fs                      USES AudioModulesFrame/base)
wendelgram_layer(AM_Files/folders                 USES AM_Files/fs AudioModulesFrame/prefs)
wendelgram_layer(AM_Files/archive                 USES AM_Files/folders                LIBS PkgConfig::LIBZIP ZLIB::ZLIB
                                                                                     nlohmann_json::nlohmann_json)
wendelgram_layer(ObjectLibrary                    USES AudioModulesFrame/midi)
wendelgram_layer(presets/nks                      USES AudioModulesFrame/core         LIBS msgpackc-cxx PkgConfig::GIG)
wendelgram_layer(presets/files                    USES presets/nks AM_Files/folders AudioModulesFrame/midi
                                                                                     LIBS nlohmann_json::nlohmann_json)
# The database's handle, its own object and the parts it holds are private: the editor asks the preset
# library's door (presets/library/PresetLibraryDoor.h), and the sound-set installation brackets its install
# through AM_DatabaseInstall.h with the handle the library gave it.
wendelgram_layer(presets/db                       USES presets/files                 LIBS SQLite::SQLite3
                                                                                     nlohmann_json::nlohmann_json
                                                  PRIVATE AM_PresetDatabase.h
                                                          AM_PresetDatabaseImpl.h AM_DatabaseFavourites.h
                                                          AM_DatabaseChanges.h
                                                          AM_DatabaseFileEvents.h AM_DatabaseHeaderReader.h
                                                          AM_DatabaseIncremental.h AM_DatabaseMerge.h AM_OlderDatabase.h
                                                          AM_DatabaseRecovery.h AM_DatabaseRows.h
                                                          AM_DatabaseScan.h AM_DatabaseGlobals.h
                                                          AM_DatabaseSchema.h AM_DatabaseServices.h
                                                          AM_ScanHandOff.h AM_ScanRowWriter.h AM_ScanStaging.h
                                                          AM_SingleFileIndex.h AM_Sqlite.h
                                                          AM_SearchList.h
                                                          AM_SearchRun.h
                                                  PRIVATE_TO presets/library)
# The sound-set tasks that judge presets: the verify stage, the pack task that runs it first and the
# install task's door to the preset database, which the archive receiver brackets an install with.
wendelgram_layer(AM_Files/soundset                USES AM_Files/archive presets/db AudioModulesFrame/engine)
# The tuning list reads tuning files into tables with the reusable objects' tuning helpers.
# The view onto the database and the folders that query it are the library's own: the editor asks the door.
wendelgram_layer(presets/library                  USES AudioModulesFrame/base presets/db AudioModulesFrame/prefs
                                                       ObjectLibrary
                                                       AM_Files/archive
                                                  PRIVATE PresetDatabaseView.h
                                                          PresetListDatabase.h
                                                          PresetQueryFolder.h
                                                          PresetSearchFolder.h
                                                          PresetTagFolder.h)
wendelgram_layer(product                          USES AudioModulesFrame/engine presets/files ObjectLibrary)
wendelgram_layer(AM_View                          USES AudioModulesFrame/core)
# AGG's font engine (a static library) needs AGG's own, so it comes first on the link line. The noise filters
# draw from the process-wide generator of the signal-processing helpers.
wendelgram_layer(AM_View/draw                     USES AM_View AudioModulesFrame/dsp LIBS ${AGG_FONT_FREETYPE} PkgConfig::AGG
                                                                                     PkgConfig::FREETYPE)
wendelgram_layer(AM_View/graphics                 USES AM_View/draw platform         LIBS PkgConfig::PNG)
# The control base and the editor's bridge, the one place where the editor reaches the engine.
wendelgram_layer(AM_View/base                     USES AM_View/graphics AudioModulesFrame/engine presets/library)
# The primitives on the control base, one layer in four rooms: values/ (knobs, sliders, buttons, radio groups,
# meters, the modulation spot, with the knob, dial, button, link and scale kinds in subfolders), panes/
# (panes, surfaces, layout, the root view, the edit menus and the services controls ask of the editor),
# labels/ (labels, the text-control base, the text field, fonts) and lights/ (lit primitives, lights and
# image filters). Panes and labels include each other, so the rooms share the row; no primitive includes a
# family, and every family below sits on them.
wendelgram_layer(AM_View/Controls                 USES AM_View/base)
# The rack: a container that stacks its modules' panes by layer, glides them into place and scrolls.
wendelgram_layer(AM_View/rack                     USES AM_View/Controls)
# The controls that choose what the editor shows: the module grid (which drives a rack) and the layer
# selector.
wendelgram_layer(AM_View/arrangement              USES AM_View/Controls AM_View/rack)
# The small text controls: the one-line text field, the header that folds its section, the value readout.
wendelgram_layer(AM_View/text                     USES AM_View/Controls)
# The value display: stepped values as text, picked by menu, drag, click or wheel; matrix targets by menu
# or beam.
wendelgram_layer(AM_View/display                  USES AM_View/Controls)
# The preset browser's controls: the browser, the folder view, the preset list, the preset saver, the tagger
# and the tag views (whose sections fold under text headers).
wendelgram_layer(AM_View/browser                  USES AM_View/Controls AM_View/text AM_Files/archive)
# The sticker: a note with a background picture, kept in the engine's sticker data through its parameters.
wendelgram_layer(AM_View/sticker                  USES AM_View/Controls)
# The wavetable selector: the shared tree of the user's wavetable files, its order, menus and stepping.
wendelgram_layer(AM_View/wavetable                USES AM_View/Controls                 LIBS utf8cpp PkgConfig::UTF8PROC)
# The range slider and the palette, with the client interfaces that curve editors carry.
wendelgram_layer(AM_View/range                    USES AM_View/Controls)
# The patch cables: sockets, cables as parameter values, the wire boss, the painters and the cable cache.
wendelgram_layer(AM_View/cables                   USES AM_View/Controls)
# The generic table: header, rows, scrollbar, chained pages, toolbar, its column kinds and cell interactions.
wendelgram_layer(AM_View/tables                   USES AM_View/Controls)
# The MIDI-assign table and the MIDI-learn overlay, on the generic table.
wendelgram_layer(AM_View/midi                     USES AM_View/Controls AM_View/tables)
# The modulation controls: the assigner that drags a source onto a control, and the table of a source's slots.
wendelgram_layer(AM_View/modulation               USES AM_View/Controls AM_View/tables AM_View/midi)
# The skin designer's controls: the node view and the tree graph, and the graphic control that builds stacks.
wendelgram_layer(AM_View/designer                 USES AM_View/Controls)
# The curve editors: the spline EQ display and the arithmetic of its curves.
wendelgram_layer(AM_View/curves                   USES AM_View/Controls)
# The XY controls: pads that move two or more parameters with one gesture, and the meta range control.
wendelgram_layer(AM_View/xy                       USES AM_View/Controls)
# The on-screen keyboards and the step cells: controls that map a pointer across a row of keys or cells to
# notes, masks and stepped values.
wendelgram_layer(AM_View/keys                     USES AM_View/Controls)
# The step rows: the sixteen-fader box and the step editor.
wendelgram_layer(AM_View/steps                    USES AM_View/Controls)
# The panels: the status panel (information records, progress, the preset popup, the initial state).
wendelgram_layer(AM_View/panels                   USES AM_View/Controls)
# The data graphs: scopes, spectra, paths and point clouds rendered into images whose earlier frames decay.
wendelgram_layer(AM_View/graphs                   USES AM_View/Controls)
# The envelope editors: the multi-stage envelope editor and the segment envelope with its magnifier.
wendelgram_layer(AM_View/envelopes                USES AM_View/Controls)
# The wave editors: the multi-point wave set, its editor and the wave order strip.
wendelgram_layer(AM_View/waves                    USES AM_View/Controls)
# The spline curve editors: the spline wave editor and the unordered spline editor, their curve stores.
wendelgram_layer(AM_View/splines                  USES AM_View/Controls AM_View/range)
# The view manager: the control type registry, the setup-script reader and writer, the tick and the redraw.
wendelgram_layer(AM_View/man                      USES AM_View/tables AM_View/midi AM_View/curves AM_View/envelopes AM_View/waves AM_View/graphs AM_View/splines AM_View/keys AM_View/steps AM_View/xy AM_View/panels AM_View/browser AM_View/arrangement AM_View/range
                                                       AM_View/text AM_View/sticker AM_View/wavetable AM_View/cables
                                                       AM_View/designer
                                                       AM_View/modulation AM_View/display)
# The editor in a host's window: the Linux view manager, the window, the editor base of the formats and
# the archive receiver (sound sets dropped onto the editor).
wendelgram_layer(AM_View/host                     USES AM_View/man platform/x11 AM_Files/archive AM_Files/soundset)
wendelgram_layer(AM_VST/common                    USES product platform/vst2 AM_View/host)
# ENTRY: the exported entry points of one plug-in library, an object library that only that library links
# (never wendelgram_core: the VST 2.4 entry also defines `main`).
wendelgram_layer(AM_VST/entry                     USES AM_VST/common                 ENTRY)
wendelgram_layer(AM_VST3                          USES product platform/vst3 AM_View/host)
wendelgram_layer(AM_AAX                           USES product platform/aax AM_View/host)
