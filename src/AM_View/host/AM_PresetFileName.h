#pragma once

#include <string>

// The preset a plug-in state names in its "PCore" "PFile" text, split at the last '.' into name and
// extension (the whole text and an empty extension without a '.'). Texts of 4 characters or fewer name
// no preset: false. At most 255 characters of `text` are read. [any thread]
bool splitPresetFileName(const char* text, std::string& name, std::string& extension);

class AM_View_Interface;

// Hands the preset that the engine's "PCore" "PFile" text names to the list "Presets" of `bridge`
// (ModulePresetList::queuePresetChange). False, with nothing handed over, without either or when the text
// names no preset: too short, or a name that begins with ".." (the initial state's). [GUI thread]
bool queuePresetOfState(AM_View_Interface& bridge);
