#pragma once

#include <filesystem>

// A watcher of preset folders tells its listener what changed on disk. Events come grouped between
// beginChanges and endChanges; `kind` is 0 for a file and 1 for a folder (other values are ignored).
// No watcher is attached in this configuration: the events are delivered by whoever supplies one (the tests
// drive the listener directly). [GUI thread] Every call.
namespace AM_FilesystemObserver {

class Listener {
public:
    virtual ~Listener() = default;
    virtual void fileCreated(const std::filesystem::path& path, int kind) = 0;
    virtual void fileRemoved(const std::filesystem::path& path, int kind) = 0;
    virtual void fileModified(const std::filesystem::path& path, int kind) = 0;
    virtual void fileRenamed(const std::filesystem::path& oldPath, const std::filesystem::path& newPath,
                             int kind) = 0;
    virtual void fileMoved(const std::filesystem::path& oldPath, const std::filesystem::path& newPath,
                           int kind) = 0;
    virtual void beginChanges() = 0;
    // `inconclusive`: events were lost; the listener must not trust the ones it collected.
    virtual void endChanges(bool inconclusive) = 0;
};

} // namespace AM_FilesystemObserver
