/*
 * Derives group names by cutting a module name down to its stem and then merging the two envelope
 * names, and builds the mark and SQL texts.
 */
#include "presets/files/AM_PresetTexts.h"

namespace {

// The part before the first "/" without trailing digits and blanks.
std::string groupStem(const std::string& name) {
    // Without a "/" find gives npos and substr keeps the whole name. "Osc 2/Sub" becomes "Osc 2",
    // then "Osc"; a name of digits only ends up empty.
    std::string group = name.substr(0, name.find('/'));
    while (!group.empty()) {
        const char last = group.back();
        if ((last < '0' || last > '9') && last != ' ' && last != '\t') break;
        group.pop_back();
    }
    return group;
}

} // namespace

std::string modulePresetGroupName(const std::string& moduleName) {
    const std::string group = groupStem(moduleName);
    return group == "Amp Envelope" || group == "Mod Envelope" ? "Envelope" : group;
}

std::string modulePresetGroupShortName(const std::string& moduleShortName) {
    const std::string group = groupStem(moduleShortName);
    return group == "AmpEnv" || group == "ModEnv" ? "Env" : group;
}

std::string favouriteMarkName(int mark) {
    if (mark == 0) return "Junk";
    if (mark == -1) return "None";
    if (mark >= 1 && mark <= 98) return "Favourite " + std::to_string(mark);
    return "?";
}

std::string escapeSqlQuotes(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        // The quote is written once here and once more below: O'Brien becomes O''Brien.
        result += c;
        if (c == '\'') result += '\'';
    }
    return result;
}
