/*
 * Keeps decoded images in one list and counts the holders of each. A loader takes the lock, tries
 * acquire and, on a miss, decodes and calls add; the returned pointer is also the handle that
 * release needs. Holding the lock across the miss and the add keeps two threads from both adding
 * the same key.
 */
#include "AM_View/graphics/AM_ImageCache.h"

#include <list>
#include <memory>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ProcessWide.h"

namespace AM_ImageCache {
namespace {

struct Entry {
    std::string path;
    std::string fileName;
    // Compared exactly, so two gammas that differ in the last bit get separate entries.
    double screenGamma;
    // Held by pointer, so the address handed to callers stays the same until the entry goes.
    std::unique_ptr<AM_PixelMap> map;
    int32_t references;
};

struct Cache {
    std::mutex mutex;
    std::list<Entry> entries; // newest first
};

// A host may close an editor from an exit handler that runs after the library's static destructors: the
// cache stays while an editor still holds an image, so that the late close finds it.
bool releaseCache(Cache& cache) {
    return cache.entries.empty();
}

Cache& cache() {
    return platform::processWide<Cache, &releaseCache>();
}

std::mutex& loadMutex() {
    return cache().mutex;
}

std::list<Entry>& entries() {
    return cache().entries;
}

Entry* findEntry(const AM_PixelMap* map) {
    for (Entry& entry : entries())
        if (entry.map.get() == map) return &entry;
    return nullptr;
}

} // namespace

// The mutex is not recursive: a thread that already holds the lock must not call this again.
std::unique_lock<std::mutex> lock() {
    return std::unique_lock<std::mutex>(loadMutex());
}

const AM_PixelMap* acquire(const std::string& path, const std::string& fileName, double screenGamma) {
    for (Entry& entry : entries())
        if (entry.path == path && entry.fileName == fileName && entry.screenGamma == screenGamma) {
            ++entry.references;
            return entry.map.get();
        }
    return nullptr;
}

const AM_PixelMap* add(const std::string& path, const std::string& fileName, double screenGamma,
                       AM_PixelMap&& map) {
    for (const Entry& entry : entries())
        if (entry.path == path && entry.fileName == fileName && entry.screenGamma == screenGamma) {
            AM_STD::debugPrintf("ALERT! addToPixMapCache already has %s %s", path.c_str(), fileName.c_str());
            break;
        }
    // After a duplicate add, acquire finds this newer entry first; the older one lives on until
    // its own holders release it, since release matches the pointer and not the key.
    entries().push_front(
        Entry{path, fileName, screenGamma, std::make_unique<AM_PixelMap>(std::move(map)), 1});
    return entries().front().map.get();
}

void release(const AM_PixelMap* map) {
    Entry* entry = map != nullptr ? findEntry(map) : nullptr;
    if (entry == nullptr || --entry->references > 0) return;
    entries().remove_if([map](const Entry& e) { return e.map.get() == map; });
}

int32_t referenceCount(const AM_PixelMap* map) {
    const Entry* entry = findEntry(map);
    return entry != nullptr ? entry->references : 0;
}

int32_t entryCount() {
    return static_cast<int32_t>(entries().size());
}

} // namespace AM_ImageCache
