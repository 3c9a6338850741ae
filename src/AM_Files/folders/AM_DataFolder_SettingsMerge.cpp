// The merge of two versions of a settings file of the Support folder (the preferences, the MIDI
// assignments) that two installs kept: line by line, keyed as each file's reader keys its records.

#include <set>
#include <string_view>
#include <vector>

#include "AM_Files/folders/AM_DataFolder.h"

namespace {

constexpr std::string_view kMidiAssignSuffix = ".midiassign.txt";
constexpr std::string_view kPreferencesSuffix = ".Preferences.txt";

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// A MIDI assignment is keyed by its controller ("<channel>:<controller>" before the '='), a page by
// "Page<id>"; other lines (the header, empty lines) have no key.
std::string midiAssignKey(std::string_view line) {
    if (line.starts_with("Page")) return std::string(line.substr(0, line.find(':')));
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || line.starts_with("//")) return {};
    return std::string(line.substr(0, equals));
}

// The text of the attribute `name='...'` of a setup line; empty when there is none.
std::string_view attribute(std::string_view line, std::string_view name) {
    const std::string opening = std::string(" ") + std::string(name) + "='";
    const std::size_t start = line.find(opening);
    if (start == std::string_view::npos) return {};
    const std::string_view rest = line.substr(start + opening.size());
    return rest.substr(0, rest.find('\''));
}

// A preference is keyed by its category and key (the value up to its second ':' that follows no
// backslash), the author line by its name.
std::string preferenceKey(std::string_view line) {
    const std::string_view name = attribute(line, "name");
    if (name.empty() || name != "Preference") return std::string(name);
    const std::string_view value = attribute(line, "value");
    int separators = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != ':' || (i > 0 && value[i - 1] == '\\')) continue;
        if (++separators == 2) return "Preference:" + std::string(value.substr(0, i));
    }
    return {};
}

} // namespace

namespace AM_DataFolder {

bool isMergedSetting(const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    return name.ends_with(kMidiAssignSuffix) || name.ends_with(kPreferencesSuffix);
}

SettingsMerge mergeSettings(const std::filesystem::path& file, std::string_view newer,
                            std::string_view older) {
    const bool midi = file.filename().string().ends_with(kMidiAssignSuffix);
    const auto keyOf = [midi](std::string_view line) {
        return midi ? midiAssignKey(line) : preferenceKey(line);
    };
    SettingsMerge merge;
    std::set<std::string> keys;
    std::set<std::string_view> lines;
    for (const std::string_view line : linesOf(newer)) {
        keys.insert(keyOf(line));
        lines.insert(line);
    }
    merge.text = std::string(newer);
    if (!merge.text.empty() && !merge.text.ends_with('\n')) merge.text += '\n';
    for (const std::string_view line : linesOf(older)) {
        const std::string key = keyOf(line);
        if (key.empty()) continue;
        if (!keys.contains(key)) {
            merge.text += std::string(line) + "\n";
            ++merge.added;
        } else if (!lines.contains(line)) {
            ++merge.conflicts;
        }
    }
    return merge;
}

} // namespace AM_DataFolder
