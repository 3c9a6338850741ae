#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "AM_Files/folders/AM_DataFolder.h"
#include "FuzzWorkFolder.h"

namespace {

constexpr const char* kFiles[] = {"com.zivo.Wendelgram.midiassign.txt",
                                  "com.zivo.Wendelgram.Preferences.txt"};

void fail(const char* what, std::string_view newer, std::string_view older) {
    std::fprintf(stderr, "%s\nnewer:\n%.*s\nolder:\n%.*s\n", what, static_cast<int>(newer.size()),
                 newer.data(), static_cast<int>(older.size()), older.data());
    std::abort();
}

} // namespace

// Each input is two versions of a settings file (split at the first zero byte: the one in use, then an older
// install's), merged as MIDI assignments and as preferences: the merged text holds the version in use whole
// at its start, and merging the older version into it once more adds and loses nothing. The input is also
// the note of changes beside the settings files, which must give a time or nothing, never a fault.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view newer = input.substr(0, split);
    const std::string_view older =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    for (const char* name : kFiles) {
        const AM_DataFolder::SettingsMerge merge = AM_DataFolder::mergeSettings(name, newer, older);
        if (!merge.text.starts_with(newer)) fail("the version in use is not kept whole", newer, older);
        const AM_DataFolder::SettingsMerge again = AM_DataFolder::mergeSettings(name, merge.text, older);
        if (again.added != 0 || again.dropped.size() != merge.dropped.size())
            fail("merging the same older version twice differs", newer, older);
        if (AM_DataFolder::settingsDigest(name, merge.text) !=
            AM_DataFolder::settingsDigest(name, again.text))
            fail("the same records give another digest", newer, older);
    }
    const std::filesystem::path& user = fuzzWorkFolder("settings-merge");
    writeFuzzInput(user / ".settings-changes", data, size);
    writeFuzzInput(user / kFiles[0], data, split == std::string_view::npos ? size : split);
    try {
        AM_DataFolder::settingsChangeTime(user, user / kFiles[0], newer);
    } catch (const std::filesystem::filesystem_error&) {
    }
    return 0;
}
