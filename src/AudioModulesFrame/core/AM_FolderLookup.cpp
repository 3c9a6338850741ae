/*
 * Forwards folder questions to two process-wide atomic function pointers; until install has stored
 * them, find returns no folder and askForDataFolder returns false.
 */
#include "AudioModulesFrame/core/AM_FolderLookup.h"

#include <atomic>

namespace AM_FolderLookup {
namespace {

std::atomic<Finder> installedFinder{nullptr};
std::atomic<DataFolderAsker> installedAsker{nullptr};

} // namespace

void install(Finder finder, DataFolderAsker asker) {
    installedFinder = finder;
    installedAsker = asker;
}

std::optional<std::filesystem::path> find(int32_t type, int32_t domain, const ProcessDescription* description,
                                          int32_t mode) {
    // Loaded once into a local, so the pointer tested for null is the very one called.
    const Finder finder = installedFinder.load();
    if (finder == nullptr) return std::nullopt;
    return finder(type, domain, description, mode);
}

bool askForDataFolder(const ProcessDescription& description) {
    const DataFolderAsker asker = installedAsker.load();
    return asker != nullptr && asker(description);
}

} // namespace AM_FolderLookup
