#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AM_View/host/AM_ArchiveReceiver.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "support/DeferredDialogs.h"
#include "support/ScriptedDialogProvider.h"
#include "support/SoundSetFixture.h"

// Sound sets as the editor's archive receiver meets them, and drags of them through the Linux view
// manager's drag entry points (the part the XDND client's messages reach).

// The running product as the tests give it: this product, version 1.0.1.
inline const AM_ArchiveProduct kWendelgram{{"zivo", "Wendelgram", "Wendelgram", 0}, 0x10001};

constexpr char kPadPreset[] = "#AM=Wendelgram\nPad preset\n";

// A manifest naming `mainProduct` and `subProducts`, requiring `minVersion`.
inline std::string manifestFor(const std::string& title, const std::string& mainProduct,
                               const std::vector<std::string>& subProducts,
                               const std::string& minVersion = "1.0") {
    std::string subs;
    for (const std::string& sub : subProducts)
        subs += (subs.empty() ? "\"" : ", \"") + sub + "\"";
    return R"({"type": "ziv-soundset", "manufacturer": "zivo", "main_product": ")" + mainProduct +
           R"(", "sub_product": [)" + subs + R"(], "title": ")" + title + R"(", "min_product_version": ")" +
           minVersion + R"(", "revision": 1})";
}

// The folder root/name with the manifest and `members` (relative path, bytes), packed into
// root/name.ziv-soundset; the archive's path.
inline std::filesystem::path
makeSoundSet(const std::filesystem::path& root, const std::string& name, const std::string& manifest,
             const std::vector<std::pair<std::string, std::string>>& members = {}) {
    const std::filesystem::path folder = root / name;
    SoundSetFixture::writeFile(folder, "config.json", manifest);
    for (const auto& [path, bytes] : members)
        SoundSetFixture::writeFile(folder, path, bytes);
    const std::filesystem::path archive = root / (name + ".ziv-soundset");
    std::filesystem::remove(archive);
    SoundSetFixture::zipFolder(folder, archive);
    return archive;
}

// The NKS previews archive of `subProduct` (no manifest, every member below ".previews").
inline std::filesystem::path makePreviewsArchive(const std::filesystem::path& root,
                                                 const std::string& subProduct) {
    const std::filesystem::path folder = root / (subProduct + "-previews");
    SoundSetFixture::writeFile(folder, ".previews/Pad.ogg", "ogg");
    const std::filesystem::path archive = root / (subProduct + "_NKS_Previews.zip");
    std::filesystem::remove(archive);
    SoundSetFixture::zipFolder(folder, archive);
    return archive;
}

// One drag from outside carrying one file item, ended when the object goes.
class ArchiveDrag {
public:
    ArchiveDrag(AM_Linux_ViewMan& viewMan, AM_Clipboard::Type type, const AM_Clipboard::PathList& paths)
        : viewMan(viewMan), core(viewMan.getSessionCore()) {
        core.getClipboard().clear();
        core.getClipboard().allowedOperations = AM_DragDrop::kOperationCopy | AM_DragDrop::kOperationMove;
        core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(type, paths));
        viewMan.beginDragSession(core);
    }
    ~ArchiveDrag() {
        viewMan.handleDragEnd(*viewMan.getDragSession());
        core.getClipboard().clear();
    }
    ArchiveDrag(const ArchiveDrag&) = delete;
    ArchiveDrag& operator=(const ArchiveDrag&) = delete;

    // A position message with `modifiers` held.
    const AM_DragDrop::SessionCore& over(int32_t modifiers) {
        core.modifiers = modifiers;
        core.pointerX = 20;
        core.pointerY = 20;
        viewMan.handleDragOver(*viewMan.getDragSession());
        return core;
    }
    bool drop() { return viewMan.handleDrop(*viewMan.getDragSession()); }

private:
    AM_Linux_ViewMan& viewMan;
    AM_DragDrop::SessionCore& core;
};

// Ticks the editor until `done` holds, at most `patience`.
inline bool tickUntil(AM_Linux_ViewMan& viewMan, const std::function<bool()>& done,
                      std::chrono::milliseconds patience = std::chrono::seconds(30)) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        viewMan.timerTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
