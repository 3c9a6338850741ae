/*
 * Keeps one set of preference records per product in a fixed table shared by the whole process. A
 * view is found or made by product name, and its records live in two lists, one written to the
 * preferences file and one kept in memory. A change looks the record up across both lists, creates
 * it when missing, stores the file and only then tells the listeners. The author text and the
 * count of views belong to the table, not to a view, and the destructor lowers that count.
 */
#include "AM_View/base/AM_PreferencesView.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/midi/AM_MidiAssignMap.h"
#include "AudioModulesFrame/prefs/AM_View_IPreferenceListener.h"

namespace {

// Plain pointers in static storage: the registry has nothing to destroy at exit (a view's destructor logs,
// and the log may be gone by then) and nothing on the heap, as the plug-in library may be unloaded while the
// process goes on, which would lose a heap record whose only pointer lived in the library.
struct Registry {
    std::array<AM_PreferencesView*, AM_PreferencesView::kMaxViews> slots{};
    int32_t count = 0;
    // Goes into the file that storeFile writes, whichever view is being saved.
    char author[AM_PreferencesView::kAuthorSize] = {};
};
static_assert(std::is_trivially_destructible_v<Registry>);

Registry& registry() {
    // constinit has the table ready before any code runs, so a view asked for during static
    // initialisation already finds it.
    static constinit Registry shared;
    return shared;
}

// A text that does not fit is cut at size - 1 characters and still terminated: a 40-character
// value in a 32-byte field keeps its first 31. Null is stored as an empty text.
void copyField(char* field, std::size_t size, const char* text) {
    std::snprintf(field, size, "%s", text != nullptr ? text : "");
}

bool matches(const AM_PreferenceEntry& entry, const char* name, const char* subName, int32_t id) {
    return entry.id == id && std::strcmp(entry.name, name) == 0 && std::strcmp(entry.subName, subName) == 0;
}

// Decides which list a new record joins, and with it whether the record ever reaches the file.
bool isSaved(int32_t type) {
    return type == kPreferencePlain || type == kPreferenceEditor || type == kPreferenceAudio;
}

} // namespace

AM_PreferencesView* AM_PreferencesView::forProduct(const char* name) {
    Registry& shared = registry();
    // The wanted text goes through the same AM_Name32 conversion as the stored name, so a name
    // that gets cut still finds its view.
    const AM_Name32 wanted(name);
    // destroy leaves gaps in the table, so the search goes through all slots and skips the empty
    // ones.
    for (AM_PreferencesView* view : shared.slots)
        if (view != nullptr && std::strcmp(view->getProductName(), wanted.text) == 0) {
            AM_STD::debugPrint("found existing AM_PreferencesView");
            return view;
        }
    const auto freeSlot = std::find(shared.slots.begin(), shared.slots.end(), nullptr);
    if (freeSlot == shared.slots.end()) {
        AM_STD::debugPrintf("ERROR more than %d %s AM_PreferencesView instances!", kMaxViews, wanted.text);
        return nullptr;
    }
    *freeSlot = new AM_PreferencesView(wanted.text);
    ++shared.count;
    AM_STD::debugPrintf("new instance of AM_PreferencesView created for %s # %d, %lld", wanted.text,
                        shared.count, static_cast<long long>(reinterpret_cast<std::intptr_t>(*freeSlot)));
    // The author text is shared, so making a view for one product clears it for all; setAuthor has
    // to come after this call.
    shared.author[0] = '\0';
    return *freeSlot;
}

void AM_PreferencesView::destroy(const char* name) {
    const AM_Name32 wanted(name);
    for (AM_PreferencesView*& view : registry().slots)
        if (view != nullptr && std::strcmp(view->getProductName(), wanted.text) == 0) {
            AM_STD::debugPrint("AM_PreferencesView::destroy instance destroyed");
            // The slot is emptied before the destructor runs, so the view cannot be found in the
            // table while it is being taken down.
            delete std::exchange(view, nullptr);
            return;
        }
}

int32_t AM_PreferencesView::getNumViews() {
    return registry().count;
}

const char* AM_PreferencesView::getAuthor() {
    return registry().author;
}

void AM_PreferencesView::setAuthor(const char* text) {
    copyField(registry().author, kAuthorSize, text);
}

AM_PreferencesView::AM_PreferencesView(const char* name) : productName(name) {}

// Record pointers handed out by getSetupPreferences and the map returned by getMidiAssignMap end
// with the view.
AM_PreferencesView::~AM_PreferencesView() {
    // The decrement sits in the arguments of the log call, so that call cannot be removed without
    // moving the count elsewhere.
    AM_STD::debugPrintf("AM_PreferencesView::~AM_PreferencesView(), instanceCount after destruction: %d",
                        --registry().count);
    midiAssignMap.reset();
    setupList.clear();
    userList.clear();
    AM_STD::debugPrint(
        "AM_PreferencesView::~AM_PreferencesView(), all preference entries in this instance deleted");
}

// Returns a pointer to the view's own record. It stays valid when other records are added, as the
// lists hold unique pointers and only those move.
AM_PreferenceEntry* AM_PreferencesView::getSetupPreferences(const char* name, const char* subName,
                                                            int32_t id) const {
    if (name == nullptr || subName == nullptr) return nullptr;
    // Only a hint for the log: the memory-only list is still searched.
    if (setupList.empty()) AM_STD::debugPrint("AM_PreferencesView::getSetupPreferences: NO PREFS LOADED");
    for (const auto* list : {&setupList, &userList})
        for (const auto& entry : *list)
            if (matches(*entry, name, subName, id)) return entry.get();
    return nullptr;
}

void AM_PreferencesView::setSetupPreferences(const char* name, const char* subName, const char* value,
                                             int32_t id, int32_t type, const ProcessDescription* identity,
                                             bool store, bool notify) {
    if (name == nullptr || subName == nullptr) return;
    AM_PreferenceEntry* entry = getSetupPreferences(name, subName, id);
    const bool created = entry == nullptr;
    if (created) {
        auto added = std::make_unique<AM_PreferenceEntry>();
        copyField(added->name, sizeof added->name, name);
        copyField(added->subName, sizeof added->subName, subName);
        added->id = id;
        // The type counts only here: an existing record keeps its type and its list, whatever the
        // caller passes.
        added->type = type;
        entry = added.get();
        auto& list = isSaved(type) ? setupList : userList;
        list.insert(list.begin(), std::move(added));
    }
    copyField(entry->value, sizeof entry->value, value);
    // Comes before the early return, so a new record is stored as well, and before the listeners,
    // so the file is written by the time they are told.
    if (store && identity != nullptr && !AM_Preferences::isLoading()) storeFile(*identity);
    if (created || !notify) return;
    // A listener may unregister itself (or another) while it is told: walk a copy, and skip those gone.
    const std::vector<AM_View_IPreferenceListener*> listeners = entry->listeners;
    // Listeners get a copy of the value: if one of them sets the same preference again,
    // entry->value changes, but the rest are still told the text of this change.
    const std::string newValue = entry->value;
    for (AM_View_IPreferenceListener* listener : listeners)
        if (std::find(entry->listeners.begin(), entry->listeners.end(), listener) != entry->listeners.end())
            listener->notifyPreferenceChanged(entry->subName, newValue.c_str());
}

void AM_PreferencesView::setPreferenceUIInfo(const char* name, const char* subName, int32_t id,
                                             const PreferenceGUIInfo& description) {
    AM_PreferenceEntry* entry = getSetupPreferences(name, subName, id);
    if (entry == nullptr) {
        AM_STD::debugPrintf(
            "AM_PreferencesView::setPreferenceUIInf: can't set description because preference "
            "is null: %s",
            subName != nullptr ? subName : "");
        return;
    }
    // A negative count is taken as 0 and leaves the list empty.
    entry->valueNames.assign(description.valueNames,
                             description.valueNames + std::max(0, description.valueCount));
    entry->guiState = AM_PreferenceEntry::kDescribed;
}

void AM_PreferencesView::registerListenerToPreference(AM_PreferenceEntry* entry,
                                                      AM_View_IPreferenceListener* listener) {
    if (entry == nullptr || listener == nullptr) {
        AM_STD::debugPrint("AM_PreferencesView::registerListenerToPreference: why are you passing NULLs?");
        return;
    }
    if (std::find(entry->listeners.begin(), entry->listeners.end(), listener) == entry->listeners.end())
        entry->listeners.push_back(listener);
}

void AM_PreferencesView::unregisterListenerToPreference(AM_PreferenceEntry* entry,
                                                        AM_View_IPreferenceListener* listener) {
    if (entry == nullptr || listener == nullptr) {
        AM_STD::debugPrint("AM_PreferencesView::unregisterListenerToPreference: why are you passing NULLs?");
        return;
    }
    const auto at = std::find(entry->listeners.begin(), entry->listeners.end(), listener);
    if (at != entry->listeners.end()) entry->listeners.erase(at);
}

// Walks every record of both lists, so the caller need not remember where it registered.
void AM_PreferencesView::unregisterListenerEverywhere(AM_View_IPreferenceListener* listener) {
    for (const auto* list : {&setupList, &userList})
        for (const auto& entry : *list)
            std::erase(entry->listeners, listener);
}

MidiAssignMap& AM_PreferencesView::getMidiAssignMap() {
    if (midiAssignMap == nullptr) midiAssignMap = std::make_unique<MidiAssignMap>();
    return *midiAssignMap;
}

bool AM_PreferencesView::storeFile(const ProcessDescription& identity) const {
    std::vector<AM_PreferenceRecord> records;
    records.reserve(setupList.size());
    for (const auto& entry : setupList)
        records.emplace_back(entry->name, entry->subName, entry->value, entry->id, entry->type);
    return AM_Preferences::storePreferencesFile(AM_Preferences::fileName(identity).c_str(), records,
                                                &identity, getAuthor());
}
