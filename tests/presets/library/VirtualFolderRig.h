#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AudioModulesFrame/base/AM_DragDrop.h"
#include "presets/db/AM_PresetDatabaseImpl.h"
#include "presets/library/PresetLibraryRig.h"
#include "support/SqliteShell.h"

// A started library for the virtual folders. "Local" holds, with author / bank:
//   Bass/b1.h2p Ann / Dubs, Bass/b2.h2p ann / -, Bass/b3.fxp (another format),
//   Bass2/c1.h2p Bob / Roots, Bass2/c2.h2p - / -,
//   O'Neil [*]/q1.h2p Cy / Dubs (a folder whose path needs quoting and escaping),
//   Misc/m1.h2p "[no Author]" / - (an author named like the folder of the presets without one; a scan
//   reads that name as no author, so it is given as a typed name would be), Misc/m2.h2p "_Echo" / "zed",
//   Misc/m3.h2p "Émile" / "Zed" (values that show the order of letters, signs and other scripts).
struct VirtualFolderLibrary {
    using path = std::filesystem::path;

    VirtualFolderLibrary() {
        writeH2p("Bass/b1.h2p", "Ann", "Dubs");
        writeH2p("Bass/b2.h2p", "ann", "");
        std::filesystem::copy_file(path(WENDELGRAM_TEST_FIXTURES) / "presets/kinds/ours.fxp",
                                   file("Bass/b3.fxp"));
        writeH2p("Bass2/c1.h2p", "Bob", "Roots");
        writeH2p("Bass2/c2.h2p", "", "");
        writeH2p("O'Neil [*]/q1.h2p", "Cy", "Dubs");
        writeH2p("Misc/m1.h2p", "", "");
        writeH2p("Misc/m2.h2p", "_Echo", "zed");
        writeH2p("Misc/m3.h2p", "\xC3\x89mile", "Zed");
        list = rig.create("Presets", "main");
        ready = PresetLibraryRig::tickUntilReady(*list);
        if (ready) impl().presetRows().setPresetField(id("Misc/m1.h2p"), 1, "[no Author]");
    }
    void writeH2p(const std::string& relative, const std::string& author, const std::string& bank) const {
        std::filesystem::create_directories(file(relative).parent_path());
        std::ofstream out(file(relative), std::ios::binary);
        out << "/*@Meta\n";
        if (!author.empty()) out << "Author:\n'" << author << "'\n";
        if (!bank.empty()) out << "Bank:\n'" << bank << "'\n";
        out << "*/\n#AM=Wendelgram\n#cm=main\n";
    }
    path file(const std::string& relative) const { return rig.data / "Presets/Wendelgram" / relative; }
    AM_Presets::DatabaseImpl& impl() const { return list->getDatabase()->getImpl(); }
    int64_t id(const std::string& relative) const {
        return impl().presetRows().getPresetID(file(relative)).value_or(-1);
    }
    PresetFolder* folder(const std::string& treePath) const {
        return list->getRootFolder()->findFolderByPath(treePath, false);
    }
    // Hangs `folder` below the root and answers it.
    template <class Folder> Folder* attach(std::unique_ptr<Folder> folder) {
        Folder* attached = folder.get();
        list->getRootFolder()->adoptChild(std::move(folder));
        return attached;
    }
    // What the sqlite3 tool reads from the library's database file.
    std::string sqlite(const std::string& sql) const { return sqliteDump(rig.databaseFile(), sql); }

    PresetLibraryRig rig;
    std::unique_ptr<ModulePresetList> list;
    bool ready = false;
};

// The folder view of a list, as a drag source: it drags `folder`.
class VirtualFolderDragView : public AM_Clipboard::Initiator, public AM_PresetFolderDragSource {
public:
    VirtualFolderDragView(ModulePresetList* list, PresetFolder* folder) : list(list), folder(folder) {}
    void provideItems(AM_Clipboard::Clipboard&) override {}
    int32_t getAllowedOperations() override { return PresetFolder::kDefaultOperations; }
    ModulePresetList* getDraggedFolderList() override { return list; }
    PresetFolder* getDraggedFolder() override { return folder; }

private:
    ModulePresetList* list;
    PresetFolder* folder;
};

// A drag made in code: its items, the operations its source allows (those of a folder view) and, for a
// drag from a folder view, that view.
struct VirtualFolderDrag {
    VirtualFolderDrag() { core.getClipboard().allowedOperations = PresetFolder::kDefaultOperations; }
    VirtualFolderDrag& withPaths(AM_Clipboard::Type type, std::vector<std::filesystem::path> paths) {
        core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(type, std::move(paths)));
        return *this;
    }
    VirtualFolderDrag& withPromise(AM_Clipboard::Type type, AM_Clipboard::Promiser* promiser = nullptr) {
        core.getClipboard().items.push_back(std::make_unique<AM_Clipboard::Item>(promiser, type));
        return *this;
    }
    // A folder dragged from the folder view of `list`: a promised folder item.
    VirtualFolderDrag& ofFolder(ModulePresetList* list, PresetFolder* folder) {
        view = std::make_unique<VirtualFolderDragView>(list, folder);
        core.getClipboard().initiator = view.get();
        return withPromise(AM_Clipboard::kTypeFolder);
    }

    std::unique_ptr<VirtualFolderDragView> view;
    AM_DragDrop::SessionCore core;
    AM_DragDrop::Session session{core};
};

// The main presets' clipboard type.
constexpr AM_Clipboard::Type kVirtualFolderPresetType = 3;
