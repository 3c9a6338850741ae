#pragma once

#include <string>

// Small texts of the preset library. [any thread] Pure functions.

// The preset group of a module's long name: the part before the first "/", without trailing digits and
// blanks; "Amp Envelope" and "Mod Envelope" both become "Envelope".
std::string modulePresetGroupName(const std::string& moduleName);

// The module group a module's presets are filed under: the part before the first "/", without trailing
// digits and blanks; "AmpEnv" and "ModEnv" both become "Env".
std::string modulePresetGroupShortName(const std::string& moduleShortName);

// 0 "Junk", -1 "None", 1 to 98 "Favourite <n>", anything else "?".
std::string favouriteMarkName(int mark);

// A copy with every single quote doubled, for an SQL string literal.
std::string escapeSqlQuotes(const std::string& text);
