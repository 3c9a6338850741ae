#pragma once

#include <string>

// The preset a plug-in state names in its "PCore" "PFile" text, split at the last '.' into name and
// extension (the whole text and an empty extension without a '.'). Texts of 4 characters or fewer name
// no preset: false. At most 255 characters of `text` are read. [any thread]
bool splitPresetFileName(const char* text, std::string& name, std::string& extension);
