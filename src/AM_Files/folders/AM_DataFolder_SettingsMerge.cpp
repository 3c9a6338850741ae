// The merge of two versions of a settings file of the Support folder (the preferences, the MIDI
// assignments) that two installs kept: line by line, keyed as each file's reader keys its records. And when
// the user last changed such a file: the plug-in rewrites its settings files with the values it read (in
// its own order), which moves a file's time without any change of the user's.

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileAccess.h"
#include "platform/posix/FileReplacement.h"

namespace {

constexpr std::string_view kMidiAssignSuffix = ".midiassign.txt";
constexpr std::string_view kPreferencesSuffix = ".Preferences.txt";
// The note of changes in the user content folder: one line per settings file, "<path below the folder>\t
// <digest of its records>\t<time of their last change>".
constexpr char kChangesNote[] = ".settings-changes";
constexpr std::uint64_t kMaxNoteBytes = 256 * 1024;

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

std::string_view trimmedField(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The comma-separated field `index` of `text` (0 the first), trimmed; empty when there is none.
std::string_view field(std::string_view text, int index) {
    for (; index > 0; --index) {
        const std::size_t comma = text.find(',');
        if (comma == std::string_view::npos) return {};
        text.remove_prefix(comma + 1);
    }
    return trimmedField(text.substr(0, text.find(',')));
}

// The engine keeps one assignment per controller, parameter and page (a controller may steer several
// parameters, and one parameter on each page), so an assignment line is keyed by all four:
// "<channel>:<controller>=<module>:<parameter>" (or "=none") and its page, the third field. A page line is
// keyed by "Page<id>"; other lines (the header, comments, empty lines) have no key.
std::string midiAssignKey(std::string_view line) {
    if (line.starts_with("Page")) return std::string(line.substr(0, line.find(':')));
    const std::string_view record = line.substr(0, line.find("//"));
    const std::size_t equals = record.find('=');
    if (equals == std::string_view::npos) return {};
    const std::string_view rest = record.substr(equals + 1);
    return std::string(trimmedField(record.substr(0, equals))) + "=" + std::string(field(rest, 0)) +
           " page " + std::string(field(rest, 2));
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

struct NotedChange {
    std::string digest;
    std::filesystem::file_time_type time;
};

std::map<std::string, NotedChange> readChangesNote(const std::filesystem::path& user) {
    std::map<std::string, NotedChange> noted;
    std::vector<std::uint8_t> bytes;
    try {
        bytes = platform::readWholeFile(user / kChangesNote, kMaxNoteBytes);
    } catch (const std::exception&) {
        return noted; // none yet, or not one to trust: the files' own times count
    }
    for (const std::string_view line : linesOf({reinterpret_cast<const char*>(bytes.data()), bytes.size()})) {
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) continue;
        const std::string ticks(line.substr(second + 1));
        long long count = 0;
        if (std::from_chars(ticks.data(), ticks.data() + ticks.size(), count).ec != std::errc()) continue;
        noted[std::string(line.substr(0, first))] = {
            std::string(line.substr(first + 1, second - first - 1)),
            std::filesystem::file_time_type(std::filesystem::file_time_type::duration(count))};
    }
    return noted;
}

std::string noteKey(const std::filesystem::path& user, const std::filesystem::path& file) {
    return file.lexically_relative(user).string();
}

// A preference record as the user knows it: "<category>:<key>:<value>", or "<name>: <value>" for the other
// records (the author).
std::string readablePreference(std::string_view line) {
    const std::string_view name = attribute(line, "name");
    const std::string_view value = attribute(line, "value");
    if (name == "Preference") return std::string(value);
    return std::string(name) + ": " + std::string(value);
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
    // A MIDI line's comment names the parameter for the reader; two lines that differ only there agree.
    const auto recordOf = [midi](std::string_view line) {
        return trimmedField(midi ? line.substr(0, line.find("//")) : line);
    };
    SettingsMerge merge;
    std::set<std::string> keys;
    std::set<std::string_view> records;
    for (const std::string_view line : linesOf(newer)) {
        keys.insert(keyOf(line));
        records.insert(recordOf(line));
    }
    merge.text = std::string(newer);
    if (!merge.text.empty() && !merge.text.ends_with('\n')) merge.text += '\n';
    for (const std::string_view line : linesOf(older)) {
        const std::string key = keyOf(line);
        if (key.empty()) continue;
        if (!keys.contains(key)) {
            merge.text += std::string(line) + "\n";
            keys.insert(key);
            records.insert(recordOf(line));
            ++merge.added;
        } else if (!records.contains(recordOf(line))) {
            merge.dropped.push_back(midi ? std::string(recordOf(line)) : readablePreference(line));
        }
    }
    return merge;
}

std::string settingsDigest(const std::filesystem::path& file, std::string_view text) {
    const bool midi = file.filename().string().ends_with(kMidiAssignSuffix);
    std::vector<std::string_view> records;
    for (const std::string_view line : linesOf(text))
        if (!(midi ? midiAssignKey(line) : preferenceKey(line)).empty())
            records.push_back(trimmedField(line));
    std::sort(records.begin(), records.end());
    std::string joined;
    for (const std::string_view record : records)
        joined.append(record).push_back('\n');
    return std::to_string(std::hash<std::string>{}(joined));
}

std::filesystem::file_time_type settingsChangeTime(const std::filesystem::path& user,
                                                   const std::filesystem::path& file, std::string_view text) {
    const auto noted = readChangesNote(user);
    const auto found = noted.find(noteKey(user, file));
    if (found != noted.end() && found->second.digest == settingsDigest(file, text)) return found->second.time;
    return std::filesystem::last_write_time(file);
}

void noteSettingsChange(const std::filesystem::path& user, const std::filesystem::path& file,
                        std::string_view text, std::filesystem::file_time_type time) {
    auto noted = readChangesNote(user);
    noted[noteKey(user, file)] = {settingsDigest(file, text), time};
    std::string note;
    for (const auto& [name, change] : noted)
        if (name.find_first_of("\t\n") == std::string::npos)
            note += name + "\t" + change.digest + "\t" +
                    std::to_string(change.time.time_since_epoch().count()) + "\n";
    try {
        platform::FileReplacement replacement(user / kChangesNote);
        replacement.write(note);
        replacement.commit();
    } catch (const std::exception& failure) {
        // Without the note the file's own time counts, as it did before any note.
        AM_STD::debugPrintf("ERROR: the change of %s could not be noted - %s", file, failure.what());
    }
}

} // namespace AM_DataFolder
