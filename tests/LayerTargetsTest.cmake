# Compiles one-line probes with the compiler flags of a source file of each layer (from the build's
# compile_commands.json) and checks that the layer's include folders offer the headers of the layers below
# it and refuse those of the layers above or beside it, and a private header everywhere but where its row
# lets it. Call probes check that a member whose type is complete only in a layer's private headers cannot
# be called from above it.
# Run as: cmake -DBUILD_DIR=<build folder> -DWORK_DIR=<scratch folder> -P LayerTargetsTest.cmake
cmake_minimum_required(VERSION 3.25)

# layer target (wendelgram_<id>) whose flags are used | include line | "compiles" or "refused"
set(cases
  "platform|#include \"AudioModulesFrame/base/AM_Debug.h\"|compiles"
  "platform|#include \"AudioModulesFrame/core/AM_Types.h\"|refused"
  "AudioModulesFrame_base|#include \"platform/posix/KnownFolders.h\"|compiles"
  "AudioModulesFrame_base|#include \"platform/DialogProvider.h\"|refused"
  "platform_posix|#include \"AudioModulesFrame/base/AM_Debug.h\"|refused"
  "AudioModulesFrame_engine|#include \"ObjectLibrary/AM_MIDI_Hold.h\"|refused"
  "AudioModulesFrame_params|#include \"AudioModulesFrame/script/AM_PScript.h\"|compiles"
  "AudioModulesFrame_params|#include \"AudioModulesFrame/engine/AM_AudioMan.h\"|refused"
  "AudioModulesFrame_midi|#include \"AudioModulesFrame/script/AM_PScript.h\"|refused"
  "ObjectLibrary|#include \"presets/nks/AM_ControllerLayout.h\"|refused"
  "product|#include \"presets/nks/AM_ControllerLayout.h\"|compiles"
  "product|#include \"AudioModulesFrame/engine/AM_AudioMan.h\"|compiles"
  "AM_View_base|#include \"AudioModulesFrame/engine/AM_AudioMan.h\"|compiles"
  "AM_View_Controls|#include \"AudioModulesFrame/engine/AM_AudioMan.h\"|refused"
  "AM_View_man|#include \"AudioModulesFrame/engine/AM_AudioMan.h\"|refused"
  "AM_View_Controls|#include \"AudioModulesFrame/engine/AM_InterCom.h\"|compiles"
  "presets_library|#include \"presets/db/AM_PresetDatabaseImpl.h\"|compiles"
  "AM_View_browser|#include \"presets/db/AM_PresetDatabaseImpl.h\"|refused"
  "AM_View_browser|#include \"presets/db/AM_DatabaseRecovery.h\"|refused"
  "AM_View_browser|#include \"presets/db/AM_PresetDatabase.h\"|refused"
  "AM_View_host|#include \"presets/db/AM_PresetDatabase.h\"|refused"
  "AM_View_browser|#include \"presets/library/PresetLibraryDoor.h\"|compiles"
  "AM_View_browser|#include \"presets/db/AM_SearchItem.h\"|compiles"
  "AM_View_browser|#include \"presets/db/AM_SearchList.h\"|refused"
  "AM_View_browser|#include \"presets/db/AM_SearchRun.h\"|refused"
  "AM_View_browser|#include \"presets/library/PresetSearchFolder.h\"|refused"
  "AM_View_browser|#include \"presets/library/PresetQueryFolder.h\"|refused"
  "AM_View_browser|#include \"presets/library/PresetTagFolder.h\"|refused"
  "presets_library|#include \"presets/db/AM_SearchRun.h\"|compiles"
  "presets_library|#include \"presets/library/PresetSearchFolder.h\"|compiles"
  "AM_View_base|#include \"presets/library/AM_PresetManager.h\"|compiles"
  "presets_library|#include \"presets/db/AM_PresetDatabase.h\"|compiles"
  "AM_Files_soundset|#include \"presets/db/AM_DatabaseInstall.h\"|compiles"
  "AM_Files_soundset|#include \"presets/db/AM_PresetDatabase.h\"|refused"
  "AM_Files_soundset|#include \"presets/db/AM_PresetDatabaseImpl.h\"|refused"
  "AM_View_browser|#include \"presets/db/AM_Sqlite.h\"|refused"
  "AM_View_browser|#include \"presets/library/PresetDatabaseView.h\"|refused"
  "AM_View_browser|#include \"presets/library/PresetListDatabase.h\"|refused"
  "AM_View_browser|#include \"presets/library/ModulePresetList.h\"|compiles"
  "AM_Files_soundset|#include \"presets/db/AM_Sqlite.h\"|refused"
  "presets_library|#include \"presets/db/AM_Sqlite.h\"|compiles"
  "presets_library|#include \"presets/library/PresetDatabaseView.h\"|compiles"
  "presets_library|#include \"presets/library/PresetListDatabase.h\"|compiles")

# layer target whose flags are used | member of ModulePresetList called | header included beside the list's
# ("-": none) | "compiles" or "rejected" (does not compile, for a reason other than a missing header): the
# list's database accessors return types complete only in the library's private headers.
set(callCases
  "presets_library|databaseView|presets/library/PresetDatabaseView.h|compiles"
  "presets_library|getDatabase|presets/library/PresetListDatabase.h|compiles"
  "AM_View_browser|databaseView|-|rejected"
  "AM_View_browser|getDatabase|-|rejected"
  "AM_View_base|getDatabase|-|rejected")

# One pass over the compile commands: each JSON lookup parses the whole file again. A layer's sources
# compile in batches, so a command is found by the target folder its object goes to.
file(READ ${BUILD_DIR}/compile_commands.json commands)
string(JSON count LENGTH "${commands}")
math(EXPR last "${count} - 1")
foreach(index RANGE ${last})
  string(JSON command GET "${commands}" ${index} command)
  if(command MATCHES "-o CMakeFiles/wendelgram_([A-Za-z_]+)\\.dir/")
    set(command_${CMAKE_MATCH_1} "${command}")
  endif()
endforeach()
file(MAKE_DIRECTORY ${WORK_DIR})
set(failures "")
# Compiles `text` with the flags of wendelgram_<layer>: `answer` becomes compiles, refused (a header not
# found) or "failed otherwise"; a layer without a compiled source adds a failure.
function(probe layer text answer)
  set(command "${command_${layer}}")
  if(NOT command)
    set(failures ${failures} "no source of wendelgram_${layer} is compiled in this build" PARENT_SCOPE)
    set(${answer} "not compiled" PARENT_SCOPE)
    return()
  endif()
  # The source's own flags, without its input and output.
  separate_arguments(arguments UNIX_COMMAND "${command}")
  list(FIND arguments "-o" at)
  math(EXPR next "${at} + 1")
  list(REMOVE_AT arguments ${at} ${next})
  list(FILTER arguments EXCLUDE REGEX "^(-c|.*\\.(cpp|cxx))$")
  file(WRITE ${WORK_DIR}/probe.cpp "${text}")
  execute_process(COMMAND ${arguments} -fsyntax-only ${WORK_DIR}/probe.cpp RESULT_VARIABLE result
                  ERROR_VARIABLE output)
  if(result EQUAL 0)
    set(${answer} compiles PARENT_SCOPE)
  elseif(output MATCHES "No such file or directory|file not found") # GCC, clang
    set(${answer} refused PARENT_SCOPE)
  else()
    string(SUBSTRING "${output}" 0 600 output)
    set(${answer} "failed otherwise: ${output}" PARENT_SCOPE)
  endif()
endfunction()

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 layer)
  list(GET fields 1 line)
  list(GET fields 2 expected)
  probe(${layer} "${line}\nint probe;\n" answer)
  if(NOT answer STREQUAL expected)
    list(APPEND failures "'${line}' with the flags of wendelgram_${layer}: ${answer}, expected ${expected}")
  endif()
endforeach()
foreach(case IN LISTS callCases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 layer)
  list(GET fields 1 member)
  list(GET fields 2 header)
  list(GET fields 3 expected)
  set(text "#include \"presets/library/ModulePresetList.h\"\n")
  if(NOT header STREQUAL "-")
    string(APPEND text "#include \"${header}\"\n")
  endif()
  probe(${layer} "${text}void probe(ModulePresetList& list) { (void)list.${member}(); }\n" answer)
  set(shown "${answer}")
  if(answer MATCHES "^failed otherwise")
    set(answer rejected)
  endif()
  if(NOT answer STREQUAL expected)
    list(APPEND failures "a call of ModulePresetList::${member}() with the flags of wendelgram_${layer}: ${shown}, expected ${expected}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Layer targets see the wrong headers:\n  ${text}")
endif()
