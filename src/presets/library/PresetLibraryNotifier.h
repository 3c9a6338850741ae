#pragma once

#include <functional>
#include <vector>

// How the preset lists of one library tell each other what one of them changed in it: the presets, the
// folders or the folder tree shown, the tags or a preset field. Every plug-in instance of the process that
// shows the same library has its lists on the library's one notifier (AM_PresetManager keeps it beside the
// shared database), so a list of another editor hears the change as the lists of its own editor do. What
// the database itself changes (its state, a scan's end, another process's writes) its delegates are told by
// the database. [GUI thread] Every call.
class PresetLibraryNotifier {
public:
    // What a list of the library hears. A listener told something may leave the notifier. [GUI thread]
    class Listener {
    public:
        virtual void libraryPresetsChanged() = 0;
        virtual void libraryFoldersChanged() = 0;
        // `rebuild`: the folder tree is to be built again from the database's folder cache.
        virtual void libraryFolderCacheChanged(bool rebuild) = 0;
        virtual void libraryTagsChanged() = 0;
        // `field`: 1 author, 2 description, 3 usage, 4 name, 7 bank.
        virtual void libraryPresetFieldChanged(int field) = 0;

    protected:
        ~Listener() = default;
    };

    // Appends `listener` once. [GUI thread]
    void add(Listener& listener);
    // Erases `listener`; one being told something is not told more. [GUI thread]
    void remove(Listener& listener);
    // `hear` on every listener but `except` (none: every one), in the order they were added, each only while
    // it is still registered. [GUI thread]
    void tell(const std::function<void(Listener&)>& hear, const Listener* except = nullptr);

private:
    std::vector<Listener*> listeners;
};
