#include "presets/files/AM_PresetTexts.h"

std::string modulePresetGroupShortName(const std::string& moduleShortName) {
    std::string group = moduleShortName.substr(0, moduleShortName.find('/'));
    while (!group.empty()) {
        const char last = group.back();
        if ((last < '0' || last > '9') && last != ' ' && last != '\t') break;
        group.pop_back();
    }
    if (group == "AmpEnv" || group == "ModEnv") return "Env";
    return group;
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
        result += c;
        if (c == '\'') result += '\'';
    }
    return result;
}
