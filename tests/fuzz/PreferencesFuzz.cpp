#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "AudioModulesFrame/base/AM_SetupLine.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"

namespace {

// Takes whatever the reader hands over and checks that every field fits its record.
struct CheckingStorage : AM_IPreferencesStorage {
    void setPreference(const char* name, const char* subName, const char* value, int32_t, int32_t,
                       bool) override {
        for (const char* text : {name, subName, value})
            if (std::string(text).size() >= AM_PreferenceRecord::kFieldSize) std::abort();
    }
    const char* getPreference(const char*, const char*, int32_t) override { return nullptr; }
    void setAuthor(const char* text) override {
        if (std::string(text).size() >= AM_Preferences::kAuthorSize) std::abort();
    }
};

// Tokenizes every line of an exact-size copy, asking for attributes of every kind.
void tokenizeAll(const std::string& text) {
    const auto copy = std::make_unique<char[]>(text.size());
    std::copy(text.begin(), text.end(), copy.get());
    AM_SetupLine line;
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t position = 0; position < length;) {
        const int32_t before = position;
        line.clear();
        line.readLine(position, copy.get(), length);
        if (position <= before || line.tokenCount >= AM_SetupLine::kMaxTokens) std::abort();
        for (const AM_SetupValue kind :
             {AM_SetupValue::Text, AM_SetupValue::Decimal, AM_SetupValue::Float, AM_SetupValue::Hex})
            line.getAttribute(line.tokens[0], kind);
    }
}

} // namespace

// Each input is read as a preferences file, as setup lines and as a MIDI-assign file (without parameters,
// so that every named parameter is unknown and only "none" lines are kept).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckingStorage storage;
    AM_Preferences::readPreferencesText(text.data(), text.size(), &storage);
    tokenizeAll(text);
    static MidiAssignMap map;
    map.parseText(text.data(), text.size(), nullptr);
    std::lock_guard<std::mutex> guard(map.lock());
    if (map.getCount() > MidiAssignMap::kMaxAssigns || map.getPageCount() > MidiAssignMap::kMaxPages)
        std::abort();
    return 0;
}
