#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "AM_View/graphics/AM_PngImage.h"

// The process-wide cache of decoded images shared by every bitmap graphic of every editor: each file is
// decoded once per screen gamma, whatever the number of graphics showing it, and freed when the last
// graphic lets go. Entries are keyed by the full path, the file name and the screen gamma; keys have no
// length limit.
//
// One process-wide mutex serialises every load and every change of the cache, so that the image-loader
// thread and the GUI thread never read a file or edit the list at the same time. Callers hold it (through
// lock()) around find/add/release. [any thread] with the lock held.
namespace AM_ImageCache {

// The lock every load takes for its whole duration.
std::unique_lock<std::mutex> lock();

// The cached image for the key with one more reference, or null when none is cached.
const AM_PixelMap* acquire(const std::string& path, const std::string& fileName, double screenGamma);
// Caches `map` under the key with one reference and returns it; logs "ALERT! addToPixMapCache already has
// <path> <file name>" when the key is already cached (the new entry is added all the same, newest first).
const AM_PixelMap* add(const std::string& path, const std::string& fileName, double screenGamma,
                       AM_PixelMap&& map);
// Drops one reference to `map`; the last one frees the image and its entry. Null or an unknown map does
// nothing.
void release(const AM_PixelMap* map);

// How many graphics hold `map` (0 when it is not cached), and how many entries the cache has.
int32_t referenceCount(const AM_PixelMap* map);
int32_t entryCount();

} // namespace AM_ImageCache
