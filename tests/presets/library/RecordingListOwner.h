/*
 * Lets a test run a preset list without an editor: what the list calls ends up in public counters
 * and vectors that the test reads back, and nothing is drawn or shown. The object is its own
 * preference store too, so a stored write goes into `values` and from there to the listeners of
 * the same key. Clients, listeners and message data are kept as plain pointers and not owned.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "AudioModulesFrame/prefs/AM_View_IPreferenceListener.h"
#include "presets/library/AM_PresetListOwner.h"

// An editor as a preset list sees it, recording what reaches it: the timer clients, the messages with
// their data, the message boxes, the graphics asked for and the preference writes, over preferences of its
// own (category, key) with listeners that are told of every stored write, as the product's shared preferences
// do.
class RecordingListOwner : public AM_PresetListOwner, public AM_IPreferencesStorage {
public:
    struct Message {
        int32_t message = 0;
        int32_t value = 0;
        void* data = nullptr;
    };

    void requestInterfaceUpdate() override { ++updates; }
    void addTimerClient(AM_TimerClient* client) override { timerClients.push_back(client); }
    void removeTimerClient(AM_TimerClient* client) override {
        timerClients.erase(std::remove(timerClients.begin(), timerClients.end(), client), timerClients.end());
    }
    void sendPresetListMessage(int32_t message, int32_t value, void* data) override {
        messages.push_back({message, value, data});
    }
    void showPresetListMessageBox(const char* title, const char* text) override {
        boxes.push_back(std::string(title) + "|" + text);
    }
    AM_Graphic* getGraphic(const char* name) override {
        graphicsAsked.emplace_back(name);
        return nullptr;
    }
    AM_IPreferencesStorage* getPreferenceStorage() override { return this; }
    void addPreferenceListener(const char* section, const char* name, int32_t,
                               AM_View_IPreferenceListener* listener) override {
        // A listener for a key without a value is dropped silently, so the value has to be set
        // before the listener is added.
        if (values.count({section, name}) != 0) listeners[{section, name}].push_back(listener);
    }
    void removePreferenceListener(const char* section, const char* name, int32_t,
                                  AM_View_IPreferenceListener* listener) override {
        auto& listed = listeners[{section, name}];
        listed.erase(std::remove(listed.begin(), listed.end(), listener), listed.end());
    }

    void setPreference(const char* name, const char* subName, const char* value, int32_t, int32_t,
                       bool store) override {
        values[{name, subName}] = value;
        // Without `store` the value changes, but the write is not counted and no listener hears of
        // it.
        if (!store) return;
        ++writes;
        // The value is already in place, so a listener that reads it back gets the new one. A
        // listener must not add or remove listeners of this key meanwhile, as that would upset the
        // loop.
        for (AM_View_IPreferenceListener* listener : listeners[{name, subName}])
            listener->notifyPreferenceChanged(subName, value);
    }
    const char* getPreference(const char* name, const char* subName, int32_t) override {
        const auto found = values.find({name, subName});
        // The pointer leads into the stored string, so it holds only until that key is written
        // again.
        return found != values.end() ? found->second.c_str() : nullptr;
    }
    void setAuthor(const char*) override {}

    int updates = 0;
    int writes = 0;
    std::vector<AM_TimerClient*> timerClients;
    std::vector<Message> messages;
    std::vector<std::string> boxes;
    std::vector<std::string> graphicsAsked;
    std::map<std::pair<std::string, std::string>, std::string> values;
    std::map<std::pair<std::string, std::string>, std::vector<AM_View_IPreferenceListener*>> listeners;
};
