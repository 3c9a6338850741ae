// The preset list as a drag source (its selected presets, or one promised ZIP archive of them) and as a
// drop target (handed to the file folder it shows).
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "AM_Files/fs/AM_PathUtils.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetFolderDragDrop.h"

namespace {

// Where the selector's items come from, as the items' "DropSource" tells.
constexpr int32_t kDropSourcePresetList = 2;
// The second preset type a list of the plug-in's presets takes (the host format's own preset files).
constexpr AM_Clipboard::Type kTypeHostPreset = 4;
// Shift and Alt of the press that offered the drag ask for one archive instead of the files.
constexpr int32_t kArchiveModifiers = 1 | 8;
constexpr int32_t kAllowedOperations = AM_DragDrop::kOperationAny | AM_DragDrop::kOperationMove |
                                       AM_DragDrop::kOperationCopy | AM_DragDrop::kOperationMoveLabel |
                                       AM_DragDrop::kOperationCopyLabel;
constexpr const char* kArchiveStem = "Presets";
constexpr const char* kArchiveExtension = ".zip";

const AM_Clipboard::Item* firstFileItem(const AM_Clipboard::Clipboard& clipboard, AM_Clipboard::Type type) {
    for (const auto& item : clipboard.items)
        if (item->getItemClass() == AM_Clipboard::kItemClassFile && item->getType() == type)
            return item.get();
    return nullptr;
}

// The drag's presets of the list's type; for the plug-in's presets the host's preset files stand in.
const AM_Clipboard::Item* presetItemOf(const AM_Clipboard::Clipboard& clipboard, AM_Clipboard::Type type,
                                       PresetListKind kind) {
    const AM_Clipboard::Item* item = firstFileItem(clipboard, type);
    if (item == nullptr && kind == PresetListKind::plugin) item = firstFileItem(clipboard, kTypeHostPreset);
    return item;
}

// The file's name in the archive: numbered as "Lead 2.h2p" when another file took "Lead.h2p" before.
std::string freeMemberName(std::set<std::string>& taken, const std::filesystem::path& file) {
    const std::string stem = file.stem().string();
    const std::string extension = file.extension().string();
    std::string name = file.filename().string();
    for (int number = 2; !taken.insert(name).second; ++number)
        name = fmt::format("{} {}{}", stem, number, extension);
    return name;
}

} // namespace

std::optional<AM_Clipboard::Type> AM_View_PresetSelector::presetItemType(int32_t kind) {
    switch (static_cast<PresetListKind>(kind)) {
    case PresetListKind::plugin:
        return 3;
    case PresetListKind::module:
        return 5;
    case PresetListKind::tuning:
        return 6;
    }
    AM_STD::debugPrint("unsupported type");
    return std::nullopt;
}

bool AM_View_PresetSelector::dragsBlocked() const {
    const AM_ViewControlHost* host = getControlHost();
    return host != nullptr && (host->isArchiveTaskRunning() || host->isPresetScanRunning());
}

// ---- Offering presets

std::vector<AM_Point> AM_View_PresetSelector::dragPositions(ModulePresetList& shown) {
    std::vector<AM_Point> positions;
    const AM_Rect& b = getBounds();
    for (const std::filesystem::path& file : shown.getSelection()) {
        const int32_t index = shown.navigation().findPresetIndexByPath(file).second;
        if (!horizontal || index < 0 || visibleRows <= 0) {
            positions.push_back({0, 0});
            continue;
        }
        const int32_t column = index / visibleRows - first;
        const int32_t row = index % visibleRows;
        positions.push_back(
            {b.x + (static_cast<float>(column) + 0.5f) * b.width / static_cast<float>(columns),
             b.y + (static_cast<float>(row) + 0.5f) * rowHeight});
    }
    return positions;
}

void AM_View_PresetSelector::provideItems(AM_Clipboard::Clipboard& clipboard) {
    ModulePresetList* shown = getList();
    if (shown == nullptr) return;
    if ((dragModifiers & kArchiveModifiers) == kArchiveModifiers) {
        auto item = std::make_unique<AM_Clipboard::Item>(this, AM_Clipboard::kTypeArchive);
        item->setUserData(AM_Clipboard::kKeyDropName, std::string(kArchiveStem) + kArchiveExtension);
        clipboard.items.push_back(std::move(item));
        return;
    }
    const std::optional<AM_Clipboard::Type> type = presetItemType(static_cast<int32_t>(shown->getKind()));
    if (!type) return;
    auto item = std::make_unique<AM_Clipboard::Item>(*type, AM_Clipboard::PathList(shown->getSelection()));
    item->setUserData(AM_Clipboard::kKeyDropSource, kDropSourcePresetList);
    item->setUserData(AM_Clipboard::kKeyProduct, shown->getProductName());
    item->setUserData(AM_Clipboard::kKeyShortModuleType, shown->getGroupShortName());
    item->setUserData(AM_Clipboard::kKeyPathItemPositions, dragPositions(*shown));
    clipboard.items.push_back(std::move(item));
}

int32_t AM_View_PresetSelector::getAllowedOperations() {
    return kAllowedOperations;
}

void AM_View_PresetSelector::finished(const AM_Clipboard::PathList& paths, bool cancelled) {
    ModulePresetList* shown = getList();
    if (cancelled || shown == nullptr) return;
    shown->fileOps().removeVanishedAfterDrag(paths, false);
}

std::string AM_View_PresetSelector::getSourceName() {
    ModulePresetList* shown = getList();
    return shown != nullptr ? shown->getGroupShortName() : std::string();
}

AM_Clipboard::PathList AM_View_PresetSelector::getPromisedPaths(const AM_Clipboard::Item&,
                                                                const std::filesystem::path& folder) {
    ModulePresetList* shown = getList();
    if (shown == nullptr) return {};
    const std::optional<std::filesystem::path> archive = AM_STD::uniquePath(
        folder, std::string(kArchiveStem) + kArchiveExtension,
        [](int number) { return fmt::format("{} {}{}", kArchiveStem, number, kArchiveExtension); }, 2);
    if (!archive) return {};
    std::unique_ptr<AM_FileArchive::Writer> writer =
        AM_FileArchive::createWriter(AM_FileArchive::ArchiveType::Zip);
    if (writer == nullptr || !writer->create(*archive)) {
        AM_STD::debugPrintf("ERROR: could not create zip archive at '%s'.", archive->string().c_str());
        return {};
    }
    std::set<std::string> taken;
    for (const std::filesystem::path& file : shown->getSelection()) {
        if (!writer->addFile(freeMemberName(taken, file), file, false))
            AM_STD::debugPrintf("ERROR: Could not add file '%s' to archive '%s'.", file.string().c_str(),
                                archive->string().c_str());
        writer->flush();
    }
    // An archive that could not be written whole is no promise kept.
    if (!writer->close()) {
        AM_STD::debugPrintf("ERROR: could not create zip archive at '%s'.", archive->string().c_str());
        return {};
    }
    return {*archive};
}

// ---- Taking drops

PresetFileFolder* AM_View_PresetSelector::dropFolder(AM_DragDrop::Session& session) {
    ModulePresetList* shown = getList();
    if (dragsBlocked() || shown == nullptr) return nullptr;
    const AM_Clipboard::Clipboard& clipboard = session.getCore().getClipboard();
    // Drags of another list's presets are not for this one; drags from outside the editor are.
    if (clipboard.initiator != nullptr && clipboard.initiator->getSourceName() != shown->getGroupShortName())
        return nullptr;
    const std::optional<AM_Clipboard::Type> type = presetItemType(static_cast<int32_t>(shown->getKind()));
    if (!type || presetItemOf(clipboard, *type, shown->getKind()) == nullptr) return nullptr;
    if (shown->hasDatabase() && !shown->isDatabaseReady()) return nullptr;
    return dynamic_cast<PresetFileFolder*>(shown->getCurrentFolder());
}

AM_DragDrop::DropAction AM_View_PresetSelector::dragOver(AM_DragDrop::Session& session) {
    PresetFileFolder* folder = dropFolder(session);
    return folder != nullptr ? folder->getDropAction(session) : AM_DragDrop::DropAction{};
}

void AM_View_PresetSelector::dragLeave(AM_DragDrop::Session&) {
    forgetDraggedPresetFacts();
    redraw();
}

bool AM_View_PresetSelector::drop(AM_DragDrop::Session& session) {
    // The drop is refused wherever the answer was "Not Allowed": the window system may drop anyway.
    PresetFileFolder* folder = dropFolder(session);
    forgetDraggedPresetFacts();
    if (folder == nullptr) return false;
    const bool done = folder->performDrop(session);
    showResultingPaths(session.getCore().getClipboard());
    return done;
}

void AM_View_PresetSelector::showResultingPaths(const AM_Clipboard::Clipboard& clipboard) {
    ModulePresetList* shown = getList();
    const std::optional<AM_Clipboard::Type> type =
        shown != nullptr ? presetItemType(static_cast<int32_t>(shown->getKind())) : std::nullopt;
    const AM_Clipboard::Item* item = type ? presetItemOf(clipboard, *type, shown->getKind()) : nullptr;
    // Only a copy knows what it wrote; an empty list (the user was asked first) leaves the rows as they are.
    if (item != nullptr && item->hasUserData(AM_Clipboard::kKeyResultingPaths)) {
        const std::vector<std::filesystem::path> written =
            item->getPathList(AM_Clipboard::kKeyResultingPaths);
        const int32_t count = countOf(*shown);
        const bool oneShows =
            std::any_of(written.begin(), written.end(), [&](const std::filesystem::path& file) {
                return isIndexVisible(shown->navigation().findPresetIndexByPath(file).second, count);
            });
        if (!written.empty() && !oneShows) {
            makePresetVisible(written.front());
            return;
        }
    }
    redraw();
}
