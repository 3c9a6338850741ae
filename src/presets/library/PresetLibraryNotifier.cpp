#include "presets/library/PresetLibraryNotifier.h"

#include <algorithm>

void PresetLibraryNotifier::add(Listener& listener) {
    if (std::find(listeners.begin(), listeners.end(), &listener) == listeners.end())
        listeners.push_back(&listener);
}

void PresetLibraryNotifier::remove(Listener& listener) {
    listeners.erase(std::remove(listeners.begin(), listeners.end(), &listener), listeners.end());
}

void PresetLibraryNotifier::tell(const std::function<void(Listener&)>& hear, const Listener* except) {
    // Over a copy, each one only while it is still registered: a list told something may leave (its
    // editor closes) or make another leave.
    const std::vector<Listener*> told = listeners;
    for (Listener* listener : told)
        if (listener != except && std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            hear(*listener);
}
