# Runs Layering.cmake over small trees of one file each, with the real layer table, and checks that it
# refuses each wrong include with the message naming the rule, and accepts the allowed ones; a small table
# of its own shows a row's private headers.
# Run as: cmake -DSOURCE_DIR=<repository root> -DWORK_DIR=<scratch folder> -P LayeringCheckTest.cmake
cmake_minimum_required(VERSION 3.25)

# file | include line | what the check must answer ("ok" or a part of its message)
set(cases
  "product/Delay.cpp|#include \"AM_View/Window.h\"|product may include only product, AudioModulesFrame/engine, presets/files, ObjectLibrary"
  "platform/Dialog.cpp|#include \"AudioModulesFrame/core/AM_Types.h\"|platform may include only platform, AudioModulesFrame/base, platform/posix"
  "platform/posix/Timer.cpp|#include \"AudioModulesFrame/base/AM_Debug.h\"|platform/posix may include only platform/posix"
  "AudioModulesFrame/engine/AM_Engine.h|#include \"ObjectLibrary/AM_SampleDelay.h\"|AudioModulesFrame/engine may include only AudioModulesFrame/engine, AudioModulesFrame/prefs,"
  "AudioModulesFrame/params/AM_Reader.cpp|#include \"AudioModulesFrame/engine/AM_AudioMan.h\"|AudioModulesFrame/params may include only AudioModulesFrame/params, AudioModulesFrame/script, AudioModulesFrame/midi,"
  "AudioModulesFrame/midi/AM_Programs.cpp|#include \"AudioModulesFrame/script/AM_PScript.h\"|AudioModulesFrame/midi may include only AudioModulesFrame/midi, AudioModulesFrame/core,"
  "AudioModulesFrame/core/AM_Object.cpp|#include \"AudioModulesFrame/dsp/AM_math.h\"|AudioModulesFrame/core may include only AudioModulesFrame/core, AudioModulesFrame/base"
  "AudioModulesFrame/AM_Loose.cpp|#include <vector>|src/AudioModulesFrame/AM_Loose.cpp lies in no layer"
  "AudioModulesFrame/base/AM_Log.cpp|#include <unistd.h>|only src/platform/ may include operating-system headers"
  "presets/files/Browser.cpp|  #  include <X11/Xlib.h>|only src/platform/ may include operating-system headers"
  "AM_Files/fs/File.cpp|#include \"AM_String.h\"|names no header under src/"
  "Stray/Thing.cpp|#include <vector>|src/Stray/Thing.cpp lies in no layer"
  "AM_View/Controls/Pane.cpp|#include \"AM_View/man/AM_ViewMan.h\"|AM_View/Controls may include only AM_View/Controls, AM_View/base,"
  "AM_View/man/Reader.cpp|#include \"AM_View/Controls/panes/AM_View_Pane.h\"|ok"
  "product/Delay.cpp|#include \"AudioModulesFrame/base/AM_Debug.h\"|ok"
  "AudioModulesFrame/engine/AM_Engine.cpp|#include \"AudioModulesFrame/dsp/AM_FFT.h\"|ok"
  "AudioModulesFrame/params/AM_Reader.cpp|#include \"AudioModulesFrame/script/AM_PScript.h\"|ok"
  "AM_VST3/Processor.cpp|#include \"platform/vst3/Interfaces.h\"|ok"
  "platform/posix/Files.cpp|#include <sys/stat.h>|ok"
  "platform/x11/Window.cpp|#include <X11/Xlib.h>|ok"
  "AM_View/Controls/Knob.cpp|#include \"AudioModulesFrame/engine/AM_AudioMan.h\"|a private header of AudioModulesFrame/engine: only AudioModulesFrame/engine, product, AM_View/base,"
  "AM_View/man/Tick.cpp|#include \"AudioModulesFrame/engine/AM_AudioMan.h\"|a private header of AudioModulesFrame/engine"
  "AM_View/Controls/Knob.cpp|#include \"AudioModulesFrame/engine/AM_InterCom.h\"|ok"
  "AM_View/base/Bridge.cpp|#include \"AudioModulesFrame/engine/AM_AudioMan.h\"|ok"
  "AM_VST3/Processor.cpp|#include \"AudioModulesFrame/engine/AM_AudioMan.h\"|ok"
  "AudioModulesFrame/engine/AM_Engine.cpp|#include \"AudioModulesFrame/engine/AM_AudioMan.h\"|ok"
  "AM_View/browser/Tagger.cpp|#include \"presets/db/AM_PresetDatabaseImpl.h\"|a private header of presets/db: only presets/db, presets/library may include it"
  "AM_Files/soundset/Install.cpp|#include \"presets/db/AM_PresetDatabaseImpl.h\"|a private header of presets/db"
  "AM_View/host/Receiver.cpp|#include \"presets/db/AM_PresetDatabaseImpl.h\"|a private header of presets/db"
  "AM_View/browser/Tagger.cpp|#include \"presets/db/AM_PresetDatabase.h\"|a private header of presets/db: only presets/db, presets/library may include it"
  "AM_View/host/Receiver.cpp|#include \"presets/db/AM_PresetDatabase.h\"|a private header of presets/db"
  "AM_Files/soundset/Install.cpp|#include \"presets/db/AM_PresetDatabase.h\"|a private header of presets/db"
  "AM_View/browser/Tagger.cpp|#include \"presets/library/PresetLibraryDoor.h\"|ok"
  "AM_View/browser/Tagger.cpp|#include \"presets/db/AM_Sqlite.h\"|a private header of presets/db: only presets/db, presets/library may include it"
  "AM_Files/soundset/Install.cpp|#include \"presets/db/AM_Sqlite.h\"|a private header of presets/db"
  "AM_View/browser/Tagger.cpp|#include \"presets/library/PresetDatabaseView.h\"|a private header of presets/library: only presets/library may include it"
  "AM_View/base/Bridge.cpp|#include \"presets/library/PresetListDatabase.h\"|a private header of presets/library: only presets/library may include it"
  "AM_View/browser/Tagger.cpp|#include \"presets/library/ModulePresetList.h\"|ok"
  "presets/library/Tree.cpp|#include \"presets/library/PresetListDatabase.h\"|ok"
  "presets/library/Tree.cpp|#include \"presets/db/AM_Sqlite.h\"|ok"
  "AM_View/browser/Search.cpp|#include \"presets/db/AM_SearchItem.h\"|ok"
  "AM_View/browser/Search.cpp|#include \"presets/db/AM_SearchList.h\"|a private header of presets/db: only presets/db, presets/library may include it"
  "AM_View/browser/Search.cpp|#include \"presets/db/AM_SearchRun.h\"|a private header of presets/db"
  "AM_View/browser/Search.cpp|#include \"presets/library/PresetSearchFolder.h\"|a private header of presets/library: only presets/library may include it"
  "AM_View/browser/Search.cpp|#include \"presets/library/PresetQueryFolder.h\"|a private header of presets/library"
  "AM_View/browser/Search.cpp|#include \"presets/library/PresetTagFolder.h\"|a private header of presets/library"
  "presets/library/Door.cpp|#include \"presets/db/AM_SearchRun.h\"|ok"
  "AM_Files/soundset/Install.cpp|#include \"presets/db/AM_DatabaseInstall.h\"|ok"
  "presets/library/Door.cpp|#include \"presets/db/AM_PresetDatabase.h\"|ok"
  "presets/library/View.cpp|#include \"presets/db/AM_PresetDatabaseImpl.h\"|ok"
  "presets/db/Scan.cpp|#include \"presets/db/AM_PresetDatabaseImpl.h\"|ok")

# A table of its own whose row names a private header and a private sub-folder, as the preset database's
# would: its layer and the one its row names include them, a layer above both is refused.
set(privateTable ${WORK_DIR}-table/Layers.cmake)
file(WRITE ${privateTable} "include(${SOURCE_DIR}/cmake/Layers.cmake)
set(WENDELGRAM_LAYERS \"\")
wendelgram_layer(presets/db PRIVATE AM_PresetDatabaseImpl.h impl/ PRIVATE_TO presets/library)
wendelgram_layer(presets/library USES presets/db)
wendelgram_layer(AM_View/browser USES presets/library)
")
set(privateCases
  "presets/library/Catalogue.cpp|#include \"presets/db/AM_PresetDatabaseImpl.h\"|ok"
  "presets/db/Scan.cpp|#include \"presets/db/impl/Rows.h\"|ok"
  "AM_View/browser/List.cpp|#include \"presets/db/AM_PresetDatabase.h\"|ok"
  "AM_View/browser/List.cpp|#include \"presets/db/AM_PresetDatabaseImpl.h\"|a private header of presets/db: only presets/db, presets/library may include it"
  "AM_View/browser/List.cpp|#include \"presets/db/impl/Rows.h\"|a private header of presets/db: only presets/db, presets/library"
  "AM_View/browser/List.cpp|#include \"presets/db/AM_PresetDatabaseImpl.hpp\"|ok")

set(failures "")
foreach(case IN LISTS cases privateCases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 line)
  list(GET fields 2 expected)
  file(REMOVE_RECURSE ${WORK_DIR})
  file(WRITE ${WORK_DIR}/src/${file} "${line}\n")
  set(table ${SOURCE_DIR}/cmake/Layers.cmake)
  if(case IN_LIST privateCases)
    set(table ${privateTable})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -DLAYERS=${table}
                          -P ${SOURCE_DIR}/tests/Layering.cmake
                  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_VARIABLE output)
  string(REPLACE "\n" " " output "${output}")
  if(expected STREQUAL "ok")
    if(NOT result EQUAL 0)
      list(APPEND failures "${file} with '${line}' was refused: ${output}")
    endif()
  else()
    string(FIND "${output}" "${expected}" at)
    if(result EQUAL 0 OR at EQUAL -1)
      list(APPEND failures "${file} with '${line}' gave '${output}', expected '${expected}'")
    endif()
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR} ${WORK_DIR}-table)
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "The layering check answered wrongly:\n  ${text}")
endif()
