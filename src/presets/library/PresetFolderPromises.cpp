// Folders handed out by drag: the items they give, and the promises they fulfil by writing their presets
// as a folder tree or a ZIP archive where the drop target asks.
#include <climits>
#include <deque>
#include <fmt/format.h>
#include <memory>
#include <optional>
#include <set>
#include <system_error>

#include "AM_Files/archive/AM_FileArchiveInstall.h"
#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "AM_Files/archive/AM_FileArchivePack.h"
#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AM_Files/fs/AM_PathUtils.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetFolderDragDrop.h"

namespace fs = std::filesystem;

namespace {

constexpr char kReplace[] = "Replace";
constexpr char kKeepBoth[] = "Keep Both";
constexpr char kStop[] = "Stop";

void logPromiseLine(const std::string& line) {
    AM_STD::debugPrint(line.c_str());
}

bool somethingAt(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

const char* kindLabel(const AM_Clipboard::Item& item) {
    switch (item.getType()) {
    case AM_Clipboard::kTypeFolder:
        return "Folder";
    case AM_Clipboard::kTypeArchive:
        return "ZipArchive";
    default:
        return "File";
    }
}

// Whether a preset of `folder` or of a folder below it lies inside `destination`: replacing the
// destination would take the presets the promise is to write.
bool presetsLieInside(PresetFolder& folder, const fs::path& destination) {
    for (const fs::path& preset : folder.getPresetPaths())
        if (isPathUnder(preset, destination)) return true;
    for (PresetFolder* child : folder.getChildren())
        if (presetsLieInside(*child, destination)) return true;
    return false;
}

// The existing destination goes to the Trash, never away for good. When it cannot, the user hears so and
// the promise writes nothing: writing into it would mix the two.
bool replaceDestination(const AM_Clipboard::Item& item, const fs::path& destination) {
    if (AM_FilesystemSupport::moveToRecycleBin(destination)) return true;
    logPromiseLine(fmt::format("ERROR: Could not delete {} '{}' - {}", kindLabel(item), destination.string(),
                               "it could not be moved to the Trash"));
    AM_Dialog::askMessageBox(
        fmt::format("Error replacing {} {}", kindLabel(item), destination.filename().string()),
        "Make sure target folder can be accessed.", 0, 0, [](std::optional<int32_t>) {});
    return false;
}

// A free name beside `name` in `targetDirectory`: "Leads 2" for a folder, "Leads 2.zip" for a file.
fs::path numberedPath(const fs::path& targetDirectory, const std::string& name, bool folder) {
    if (folder) return AM_STD::uniqueCountedPath(targetDirectory, name, INT_MAX, "");
    const fs::path named(name);
    return AM_STD::uniqueCountedPath(targetDirectory, named.stem().string(), INT_MAX,
                                     named.extension().string());
}

// The options of the question about a taken name: "Replace" only where the destination is of the
// promise's kind (a folder for a folder, a file for a file) and replacing it cannot take the presets the
// promise is to write.
std::vector<std::string> takenNameOptions(PresetFolder& folder, const AM_Clipboard::Item& item,
                                          const fs::path& destination) {
    std::vector<std::string> options;
    const bool folderPromised = item.getType() == AM_Clipboard::kTypeFolder;
    std::error_code error;
    const bool sameKind = fs::is_directory(fs::symlink_status(destination, error)) == folderPromised;
    if (sameKind && (!folderPromised || !presetsLieInside(folder, destination))) options.push_back(kReplace);
    options.insert(options.end(), {kKeepBoth, kStop});
    return options;
}

// Where the user's answer lets the promise write; none for "Stop", a box closed another way, or a
// destination that could not be moved away.
std::optional<fs::path> destinationOfAnswer(const std::string& answer, const AM_Clipboard::Item& item,
                                            const fs::path& targetDirectory, const std::string& name,
                                            const fs::path& destination) {
    if (answer == kReplace)
        return replaceDestination(item, destination) ? std::optional<fs::path>(destination) : std::nullopt;
    if (answer != kKeepBoth) return std::nullopt;
    return numberedPath(targetDirectory, name, item.getType() == AM_Clipboard::kTypeFolder);
}

// How a promise goes on: written at once at `destination`, or after asking about the taken name.
struct PromisePlan {
    std::string name;
    fs::path destination;
    std::vector<std::string> options; // empty: no question
};

// Copies `source` to `target` (which must not exist) and records where the copy came from.
void copyRecorded(AM_Clipboard::Item& item, const fs::path& source, const fs::path& target) {
    std::error_code error;
    if (!fs::copy_file(source, target, fs::copy_options::none, error)) {
        logPromiseLine(fmt::format("ERROR: Could not copy '{}' to '{}' - {}", source.string(),
                                   target.string(), error.message()));
        return;
    }
    item.setUserData(target.string(), source.string());
}

// Adds the files of one archive folder, same-named ones under numbered names.
class ZipFolderPacker {
public:
    ZipFolderPacker(AM_FileArchive::Writer& writer, const fs::path& archive)
        : writer(writer), archive(archive) {}

    void addFile(const fs::path& directory, const std::string& name, const fs::path& source) {
        const std::string member = (directory / name).generic_string();
        if (!writer.addFile(member, source, false)) {
            logPromiseLine(fmt::format("ERROR: Could not add file '{}' to archive '{}'", source.string(),
                                       archive.string()));
            return;
        }
        used.insert(name);
        // The writer keeps what it read until a flush: memory stays bounded, and the archive is not
        // written again after every file.
        if (++pending >= AM_FileArchive::kPackFlushCount) {
            writer.flush();
            pending = 0;
        }
    }

    void addFolderFiles(const fs::path& directory, PresetFolder& folder) {
        used.clear();
        std::vector<fs::path> aside;
        for (const fs::path& source : folder.getPresetPaths()) {
            const std::string name = source.filename().string();
            if (used.count(name))
                aside.push_back(source);
            else
                addFile(directory, name, source);
        }
        for (const fs::path& source : aside) {
            const std::string stem = source.stem().string();
            const std::string extension = source.extension().string();
            std::string name;
            for (int number = 2; name.empty() || used.count(name); ++number)
                name = fmt::format("{} {}{}", stem, number, extension);
            addFile(directory, name, source);
        }
    }

private:
    AM_FileArchive::Writer& writer;
    const fs::path& archive;
    std::set<std::string> used;
    int pending = 0;
};

} // namespace

AM_Clipboard::PathList PresetFolder::getPromisedPaths(const AM_Clipboard::Item& item,
                                                      const fs::path& targetDirectory) {
    // A question answered at once (a provider that blocks) still answers here; a later answer writes on
    // its own, after this has answered nothing.
    auto made = std::make_shared<AM_Clipboard::PathList>();
    fulfilPromise(item, targetDirectory,
                  [made](const AM_Clipboard::PathList& paths, const AM_Clipboard::Item&) { *made = paths; });
    return *made;
}

void PresetFolder::fulfilPromise(const AM_Clipboard::Item& item, const fs::path& targetDirectory,
                                 PromiseDone done) {
    std::optional<PromisePlan> plan;
    try {
        plan.emplace();
        plan->name = item.getString(AM_Clipboard::kKeyDropName).value_or(getArchiveName());
        plan->destination = targetDirectory / plan->name;
        if (somethingAt(plan->destination)) {
            if (item.getType() == AM_Clipboard::kTypeArchive)
                plan->destination = numberedPath(targetDirectory, plan->name, false);
            else
                plan->options = takenNameOptions(*this, item, plan->destination);
        }
    } catch (const std::exception& e) {
        logPromiseLine(fmt::format("Error: getPromisedPaths at '{}' for {} {} failed - {}.",
                                   targetDirectory.string(), kindLabel(item), getName(), e.what()));
        plan.reset();
    }
    if (!plan) {
        done({}, item);
        return;
    }
    if (plan->options.empty()) {
        done(writePromise(item, plan->destination), item);
        return;
    }
    // The drag, its items and maybe the tree are gone when the answer comes: the answer keeps a copy of
    // the item and checks that this folder still exists.
    auto kept = std::make_shared<AM_Clipboard::Item>(item);
    const std::string title =
        fmt::format("At '{}' {} '{}' already exists.", targetDirectory.string(), kindLabel(item), plan->name);
    AM_Dialog::ask(title, "What to do?", plan->options, 0,
                   [alive = lifetimeToken(), self = this, kept, targetDirectory, name = plan->name,
                    destination = plan->destination, done = std::move(done)](const std::string& answer) {
                       if (alive.expired()) {
                           logPromiseLine("promise not written: its folder went before the answer");
                           return;
                       }
                       const std::optional<fs::path> chosen =
                           destinationOfAnswer(answer, *kept, targetDirectory, name, destination);
                       done(chosen ? self->writePromise(*kept, *chosen) : AM_Clipboard::PathList{}, *kept);
                   });
}

AM_Clipboard::PathList PresetFolder::writePromise(const AM_Clipboard::Item& item,
                                                  const fs::path& destination) {
    try {
        const bool written = item.getType() == AM_Clipboard::kTypeArchive
                                 ? packFolderToZip(destination, *this)
                                 : writePromisedContent(item, destination);
        return written ? AM_Clipboard::PathList{destination} : AM_Clipboard::PathList{};
    } catch (const std::exception& e) {
        logPromiseLine(fmt::format("Error: getPromisedPaths at '{}' for {} {} failed - {}.",
                                   destination.parent_path().string(), kindLabel(item), getName(), e.what()));
        return {};
    }
}

std::weak_ptr<bool> PresetFolder::lifetimeToken() {
    if (lifetime == nullptr) lifetime = std::make_shared<bool>(true);
    return lifetime;
}

bool PresetFolder::writePromisedContent(const AM_Clipboard::Item& item, const fs::path& target) {
    ModulePresetList* list = getModulePresetList();
    const int limit = list != nullptr && list->getMaxNameLength() > 0 ? list->getMaxNameLength() : INT_MAX;
    // The session owns its items; the promise records on the item where each copy came from, for the
    // drop side to give the copies their originals' marks.
    copyFolderContent(const_cast<AM_Clipboard::Item&>(item), target, *this, limit);
    return true;
}

void copyFolderContent(AM_Clipboard::Item& item, const fs::path& directory, PresetFolder& folder,
                       int maxNameLength) {
    std::error_code error;
    fs::create_directory(directory, error);
    if (error) throw fs::filesystem_error("could not create the folder", directory, error);
    std::vector<fs::path> taken;
    for (const fs::path& source : folder.getPresetPaths()) {
        const fs::path target = directory / source.filename();
        if (source == target) continue;
        if (somethingAt(target))
            taken.push_back(source);
        else
            copyRecorded(item, source, target);
    }
    for (PresetFolder* child : folder.getChildren())
        copyFolderContent(item, directory / safeFolderName(child->getArchiveName()), *child, maxNameLength);
    for (const fs::path& source : taken)
        copyRecorded(item, source,
                     AM_STD::uniqueCountedPath(directory, source.stem().string(), maxNameLength,
                                               source.extension().string()));
}

fs::path folderNamePath(PresetFolder& folder, const PresetFolder& ancestor) {
    std::vector<std::string> names;
    for (PresetFolder* each = &folder; each != nullptr; each = each->getParent()) {
        names.push_back(safeFolderName(each->getName()));
        if (each == &ancestor) break;
    }
    fs::path joined;
    for (auto name = names.rbegin(); name != names.rend(); ++name)
        joined /= *name;
    return joined;
}

bool packFolderToZip(const fs::path& archive, PresetFolder& folder) {
    const std::unique_ptr<AM_FileArchive::Writer> writer =
        AM_FileArchive::createWriter(AM_FileArchive::ArchiveType::Zip);
    if (writer == nullptr || !writer->create(archive)) {
        logPromiseLine(fmt::format("ERROR: could not create zip archive at '{}'.", archive.string()));
        return false;
    }
    ZipFolderPacker packer(*writer, archive);
    std::deque<PresetFolder*> queue{&folder};
    while (!queue.empty()) {
        PresetFolder* each = queue.front();
        queue.pop_front();
        const fs::path directory = folderNamePath(*each, folder);
        if (!writer->addDirectory(directory.generic_string())) {
            logPromiseLine(fmt::format("ERROR: Could not add dir '{}' to archive '{}'.", directory.string(),
                                       archive.string()));
            return false;
        }
        packer.addFolderFiles(directory, *each);
        for (PresetFolder* child : each->getChildren())
            queue.push_back(child);
    }
    return writer->close();
}

// ---- File folders

void PresetFileFolder::addClipboardItems(std::vector<std::unique_ptr<AM_Clipboard::Item>>& items,
                                         AM_Clipboard::Promiser* promiser, int32_t mode) {
    constexpr int32_t kArchiveMode = 2;
    if (mode == kArchiveMode) {
        PresetFolder::addClipboardItems(items, promiser, mode);
        return;
    }
    if (mode == 0 || mode == 1)
        items.push_back(std::make_unique<AM_Clipboard::Item>(AM_Clipboard::kTypeFolder,
                                                             AM_Clipboard::PathList{directory}));
}

bool PresetFileFolder::writePromisedContent(const AM_Clipboard::Item&, const fs::path& target) {
    try {
        const std::unique_ptr<AM_FileArchive::Writer> writer =
            AM_FileArchive::createWriter(AM_FileArchive::ArchiveType::Zip);
        if (writer == nullptr) {
            logPromiseLine("ERROR: pack failed, could not create writer");
            return false;
        }
        const std::unique_ptr<AM_FileArchive::Reader> reader = AM_FileArchive::createReader(directory);
        if (reader == nullptr) {
            logPromiseLine(
                fmt::format("ERROR: pack failed, source dir '{}' has not archive format or doesn't exists.",
                            directory.string()));
            return false;
        }
        logPromiseLine(fmt::format("packing '{}' into '{}'", directory.string(), target.string()));
        if (!reader->open(directory, false, [](const fs::path& member) {
                return AM_FileArchive::isIgnoredEntry(member.generic_string());
            })) {
            logPromiseLine(fmt::format("ERROR: pack failed, could not load source file list for '{}'.",
                                       directory.string()));
            return false;
        }
        if (!writer->create(target)) {
            logPromiseLine(
                fmt::format("ERROR: pack failed, writer could not create archive at '{}'.", target.string()));
            return false;
        }
        packDirectoryEntries(*reader, *writer, target);
        return writer->close();
    } catch (const std::exception& e) {
        logPromiseLine(fmt::format("ERROR: pack failed, {}.", e.what()));
        return false;
    }
}

void PresetFileFolder::packDirectoryEntries(AM_FileArchive::Reader& reader, AM_FileArchive::Writer& writer,
                                            const fs::path& target) {
    int pending = 0;
    for (const AM_FileArchive::Entry& entry : *reader.getEntries()) {
        if (entry.isDirectory) {
            if (!writer.addDirectory(entry.name))
                logPromiseLine(fmt::format("Error: could not add dir '{}' to archive '{}'.", entry.name,
                                           target.string()));
            continue;
        }
        // An empty file stays an empty file, never a folder of its name.
        if (entry.size == 0) {
            if (!writer.addView(entry.name, nullptr, false))
                logPromiseLine(fmt::format("Error: could not write file '{}' to archive '{}'.", entry.name,
                                           target.string()));
            continue;
        }
        AM_FileArchive::Reader::Loaded loaded = reader.loadEntry(entry.name);
        if (!loaded || *loaded == nullptr) {
            logPromiseLine(
                fmt::format("Error: could not get file '{}' in archive '{}'.", entry.name, target.string()));
            continue;
        }
        if (!writer.addView(entry.name, std::move(*loaded), false))
            logPromiseLine(fmt::format("Error: could not write file '{}' to archive '{}'.", entry.name,
                                       target.string()));
        if (++pending >= AM_FileArchive::kPackFlushCount) {
            writer.flush();
            pending = 0;
        }
    }
}
