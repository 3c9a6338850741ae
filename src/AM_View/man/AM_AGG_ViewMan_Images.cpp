// The skin's image folders turned into graphics, and the background decoding of their pixels.
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "AM_View/graphics/AM_AGG_Graphic.h"
#include "AM_View/graphics/AM_ImageCache.h"
#include "AM_View/man/AM_AGG_ViewMan.h"

namespace {

// Far deeper than any skin's folders; a folder linked into itself ends here.
constexpr int32_t kMaxFolderDepth = 8;

bool endsWithPng(const std::string& name) {
    return name.size() >= 5 && name.compare(name.size() - 4, 4, ".png") == 0;
}

// The graphics in the chain from `first`, children first, in the order the view manager keeps them.
template <class Visit> void forEachGraphic(AM_Tree* first, Visit&& visit) {
    for (AM_Tree* node = first; node != nullptr; node = node->getNextSibling()) {
        if (auto* graphic = dynamic_cast<AM_Graphic*>(node)) visit(graphic);
        forEachGraphic(node->getFirstChild(), visit);
    }
}

} // namespace

void AM_AGG_ViewMan::scanImageFolder(const std::filesystem::path& folder, int32_t imagePathIndex) {
    scan = {};
    scan.imagePathIndex = imagePathIndex;
    const std::filesystem::path root = folder.empty() ? getPath(kPathImages).value_or(folder) : folder;
    if (root.empty()) return;
    scanGraphicsFolder(root, "root", 1);
    scan.frames = nullptr;
}

void AM_AGG_ViewMan::scanGraphicsFolder(const std::filesystem::path& folder, const std::string& name,
                                        int32_t depth) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (const auto& entry : entries) {
        const std::string entryName = entry.path().filename().string();
        if (entryName.size() < 3) continue;
        if (entry.is_directory(error)) {
            if (depth >= kMaxFolderDepth) continue;
            const int32_t group = scan.group;
            scan.loadPngs = true;
            if (depth == 2 && (name == "Animations" || name == "Stickers")) {
                auto* frames = new AM_MultiFrameGraphic(this, scan.imagePathIndex);
                scan.frames = frames;
                addGraphic(frames);
                frames->setName(entryName.c_str());
                frames->setPath(getPathIndex(name.c_str()));
            } else {
                scan.frames = nullptr;
                if (depth == 2 && entryName != getProductName()) scan.loadPngs = false;
                scan.group = getPathIndex(entryName.c_str());
            }
            scanGraphicsFolder(entry.path(), entryName, depth + 1);
            scan.loadPngs = true;
            scan.group = group;
            continue;
        }
        if (!scan.loadPngs || !endsWithPng(entryName)) continue;
        AM_AGG_Graphic* graphic = createImageGraphic(entry.path(), entryName.c_str(), scan.imagePathIndex);
        graphic->setPath(scan.group);
        if (depth == 3 && scan.frames != nullptr) {
            scan.frames->add(graphic);
            continue;
        }
        addGraphic(graphic);
        scan.frames = nullptr;
    }
}

AM_AGG_Graphic* AM_AGG_ViewMan::createImageGraphic(const std::filesystem::path& file, const char* fileName,
                                                   int32_t imagePathIndex) {
    return new AM_AGG_Graphic(this, file, fileName, imagePathIndex);
}

void AM_AGG_ViewMan::serviceImageLoader() {
    attachDecodedImages();
    if (!isPresetDatabaseReady() || !areImagesWanted() || imageLoader.isRunning()) return;
    // A loader that is not running has handed over all it decoded: take that before the list changes.
    attachDecodedImages();
    std::vector<AM_AGG_Graphic*> pending;
    std::vector<AM_ImageLoader::Job> jobs;
    forEachGraphic(getFirstGraphic(), [&](AM_Graphic* graphic) {
        auto* bitmap = dynamic_cast<AM_AGG_Graphic*>(graphic);
        if (bitmap == nullptr || bitmap->getUseCount() == 0 || bitmap->isLoaded()) return;
        pending.push_back(bitmap);
        jobs.push_back({bitmap->getFilePath(), bitmap->getScreenGamma()});
    });
    loaderGraphics = std::move(pending);
    if (imageLoader.start(std::move(jobs))) clearImagesWanted();
}

void AM_AGG_ViewMan::attachDecodedImages() {
    for (AM_ImageLoader::Result& result : imageLoader.takeResults()) {
        if (!result.decoded || result.job >= loaderGraphics.size()) continue;
        AM_AGG_Graphic* graphic = loaderGraphics[result.job];
        if (graphic->isLoaded()) continue;
        // The decoded image enters the cache under the graphic's own key (unless a graphic showing the same
        // file put it there first), the graphic takes it from there as a load does, and this reference is
        // given back.
        const std::string path = graphic->getFilePath().string();
        const double gamma = graphic->getScreenGamma();
        const AM_PixelMap* held = nullptr;
        {
            const auto lock = AM_ImageCache::lock();
            held = AM_ImageCache::acquire(path, graphic->getFileName(), gamma);
            if (held == nullptr)
                held = AM_ImageCache::add(path, graphic->getFileName(), gamma, std::move(result.pixels));
        }
        graphic->load();
        const auto lock = AM_ImageCache::lock();
        AM_ImageCache::release(held);
    }
}
