#include "presets/library/PresetFolderDragDrop.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <fmt/format.h>
#include <set>
#include <system_error>

#include "AM_Files/archive/AM_FileArchiveInstall.h"
#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AM_Files/fs/AM_PathUtils.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/midi/AM_MidiPrograms.h"
#include "presets/files/AM_TypeScanner.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/ModulePresetList.h"

namespace fs = std::filesystem;

namespace {

constexpr char kDragDropError[] = "Drag & Drop Error";
constexpr char kImportError[] = "Import Error";

// Scan verdicts a drop accepts: a preset of this product and module, and a file that belongs with one.
bool isAcceptedVerdict(int code) {
    return code == 0 || code == 3;
}

void logDropLine(const std::string& line) {
    AM_STD::debugPrint(line.c_str());
}

// The path as the disk resolves it (symbolic links of the existing part followed), for comparisons.
fs::path resolvedPath(const fs::path& path) {
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    if (error) resolved = path.lexically_normal();
    if (resolved.has_filename() || resolved == resolved.root_path()) return resolved;
    return resolved.parent_path();
}

// The regular files below `folder` in walk order, without hidden files and without entering hidden
// folders; symbolic links to folders are not followed, so a link loop ends nowhere.
std::vector<fs::path> visibleFilesBelow(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        const bool hidden = walk->path().filename().string().starts_with('.');
        std::error_code typeError;
        if (walk->is_directory(typeError) && !walk->is_symlink(typeError)) {
            if (hidden) walk.disable_recursion_pending();
            continue;
        }
        if (!hidden && walk->is_regular_file(typeError)) files.push_back(walk->path());
    }
    if (error) logDropLine(fmt::format("Warning: could not walk {} - {}", folder.string(), error.message()));
    return files;
}

std::string presetRefusal(int code) {
    switch (code) {
    case 1:
        return "Presets in drag are designed for a different product.";
    case 2:
        return "Presets in drag are designed for a different module.";
    case 5:
        return "Files can't be accessed.";
    default:
        return "Files of unknown format.";
    }
}

std::string folderRefusal(int code) {
    switch (code) {
    case 1:
        return "Folder contains presets designed for a different product.";
    case 2:
        return "Folder contains presets designed for a different module.";
    case 5:
        return "Folder files can't be accessed.";
    default:
        return "Folder contains files of unknown format.";
    }
}

// ---- Unpacking

// Bounds of a ZIP dropped on a folder, checked before anything is written. The type scan
// reads a member's first bytes only (a preset's header ends long before); a member larger than the engine
// reads as a preset is no preset; the count and total keep the unpack short.
constexpr std::size_t kTypeScanBytes = std::size_t{64} << 10;
constexpr std::uint64_t kMaxDroppedMemberBytes = kMaxPresetFileBytes;
constexpr std::size_t kMaxDroppedMembers = 100000;
constexpr std::uint64_t kMaxDroppedBytes = std::uint64_t{2} << 30;
// How many left-out members the message names; the rest are counted.
constexpr std::size_t kNamedLeftOut = 8;

// What the check pass of an archive found: the files it accepted, the folders that hold them (every
// ancestor of each), and the members left out with their reasons (files of unknown type are left out
// without one: an archive of presets may carry a read-me).
struct ArchiveCheck {
    std::uint64_t acceptedBytes = 0;
    std::set<std::string> acceptedFiles;
    std::set<std::string> presetDirectories;
    std::vector<std::string> leftOut;
};

bool isLeftOut(const AM_FileArchive::Entry& entry) {
    const std::string first = AM_FilesystemSupport::splitFirstElement(entry.name).first.string();
    return AM_FileArchive::isIgnoredEntry(entry.name) || AM_FileArchive::isIgnoredEntry(first);
}

// A name with a newline, a tab or another control character is refused, as a rename refuses it.
bool holdsControlCharacter(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

// The member's name as a message shows it: control characters as "?".
std::string shownName(std::string_view name) {
    std::string shown(name);
    for (char& c : shown)
        if (holdsControlCharacter(std::string_view(&c, 1))) c = '?';
    return shown;
}

// The members left out, one a line after `headline`, the first kNamedLeftOut named and the rest counted.
std::string leftOutText(const std::string& headline, const std::vector<std::string>& leftOut) {
    std::string text = headline;
    for (std::size_t index = 0; index < leftOut.size() && index < kNamedLeftOut; ++index)
        text += "\n" + leftOut[index];
    if (leftOut.size() > kNamedLeftOut) text += fmt::format("\nand {} more.", leftOut.size() - kNamedLeftOut);
    return text;
}

// Whether the one who started the unpack has told it to stop (the editor closes).
bool isStopped(const std::atomic<bool>* stop) {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
}

// Checks every member by its first bytes; false (the user told) when the archive is refused whole, and
// false without a word when `stop` was set.
bool checkArchive(AM_FileArchive::Reader& reader, const std::string& product, const std::string& module,
                  const DropRefusal& refuse, ArchiveCheck& check, const std::atomic<bool>* stop) {
    const std::string archiveName = reader.getPath().filename().string();
    if (reader.getEntries()->size() > kMaxDroppedMembers) {
        refuse(kImportError,
               fmt::format("The ZIP archive '{}' holds {} members, more than the {} a drop takes.",
                           archiveName, reader.getEntries()->size(), kMaxDroppedMembers));
        return false;
    }
    for (const std::string& rejection : reader.getRejections())
        check.leftOut.push_back(rejection);
    for (const AM_FileArchive::Entry& entry : *reader.getEntries()) {
        if (isStopped(stop)) return false;
        if (entry.size == 0 || entry.isDirectory || isLeftOut(entry)) continue;
        if (holdsControlCharacter(entry.name)) {
            check.leftOut.push_back(
                fmt::format("'{}': its name holds a control character", shownName(entry.name)));
            continue;
        }
        const std::optional<std::vector<std::uint8_t>> start =
            reader.loadEntryStart(entry.name, kTypeScanBytes);
        if (!start) {
            check.leftOut.push_back(fmt::format("'{}': it cannot be read", shownName(entry.name)));
            continue;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(start->data()), start->size());
        const AM_Parser::DropVerdict verdict =
            AM_Parser::scanTypeFromData(entry.name, bytes, product, module, false, true);
        if (verdict.code == 1 || verdict.code == 2) {
            refuse(kImportError,
                   verdict.code == 1
                       ? "Presets inside of the ZIP archive are designed for a different product."
                       : "Presets inside of the ZIP archive are designed for a different module.");
            return false;
        }
        if (!isAcceptedVerdict(verdict.code)) continue;
        if (entry.size > kMaxDroppedMemberBytes) {
            check.leftOut.push_back(fmt::format("'{}': it is larger than {} MiB, more than a preset holds",
                                                shownName(entry.name), kMaxDroppedMemberBytes >> 20));
            continue;
        }
        check.acceptedBytes += entry.size;
        if (check.acceptedBytes > kMaxDroppedBytes) {
            refuse(kImportError, fmt::format("The presets of the ZIP archive '{}' hold more than {} GiB.",
                                             archiveName, kMaxDroppedBytes >> 30));
            return false;
        }
        check.acceptedFiles.insert(entry.name);
        for (fs::path up = fs::path(entry.name).parent_path(); !up.empty(); up = up.parent_path())
            check.presetDirectories.insert(up.generic_string());
    }
    if (!check.acceptedFiles.empty()) return true;
    refuse(kImportError,
           check.leftOut.empty()
               ? std::string("Nothing to install.")
               : leftOutText(fmt::format("Nothing to install from '{}':", archiveName), check.leftOut));
    return false;
}

// Writes the members that passed the check below `destination`. Each top-level name gets a free name
// there the first time it is met (a folder or a file), so that nothing that exists is written into or
// replaced.
class ArchiveExtraction {
public:
    ArchiveExtraction(AM_FileArchive::Reader& reader, const fs::path& destination, const fs::path& archive,
                      ArchiveCheck& check, std::vector<fs::path>& written)
        : reader(reader), destination(destination), archive(archive), check(check), written(written) {}

    // Stops between two members once `stop` is set: each member written is whole.
    void run(const std::atomic<bool>* stop) {
        for (const AM_FileArchive::Entry& entry : *reader.getEntries()) {
            if (isStopped(stop)) return;
            extract(entry);
        }
    }

private:
    void extract(const AM_FileArchive::Entry& entry) {
        const auto [first, rest] = AM_FilesystemSupport::splitFirstElement(entry.name);
        if (AM_FileArchive::isIgnoredEntry(first.string())) return;
        if (AM_FileArchive::isIgnoredEntry(entry.name)) {
            logDropLine("Skipping " + entry.name);
            return;
        }
        if (entry.isDirectory || entry.size == 0) {
            if (entry.isDirectory && check.presetDirectories.count(fs::path(entry.name).generic_string()))
                makeDirectory(first, rest);
            return;
        }
        if (!check.acceptedFiles.count(entry.name)) return;
        if (rest.empty()) {
            extractTopLevelFile(entry, first);
            return;
        }
        const std::optional<fs::path> folder = mappedFolder(first);
        if (!folder) return;
        const fs::path target = *folder / rest;
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        extractTo(entry, target);
    }

    // The folder of the top-level name `first` at the destination, made under a free name when it is met
    // first; none when no name is free or it cannot be made.
    std::optional<fs::path> mappedFolder(const fs::path& first) {
        const auto found = folderNames.find(first.string());
        if (found != folderNames.end()) return destination / found->second;
        const std::string name = first.string();
        const std::optional<fs::path> free = AM_STD::uniquePath(
            destination, name, [&](int number) { return fmt::format("{} {}", name, number); }, 2);
        if (!free) {
            logDropLine("ERROR: failed to makeUniquePath for " + name);
            return std::nullopt;
        }
        std::error_code error;
        if (!fs::create_directory(*free, error)) {
            logDropLine(
                fmt::format("ERROR: could not create directory {}:{}.", archive.string(), free->string()));
            return std::nullopt;
        }
        folderNames.emplace(name, free->filename().string());
        written.push_back(*free);
        return *free;
    }

    void makeDirectory(const fs::path& first, const fs::path& rest) {
        const std::optional<fs::path> folder = mappedFolder(first);
        if (!folder || rest.empty()) return;
        std::error_code error;
        const fs::path directory = *folder / rest;
        if (!fs::create_directories(directory, error) && !fs::is_directory(directory))
            logDropLine(error ? fmt::format("ERROR: could not create directory {}.", error.message())
                              : fmt::format("ERROR: could not create directory {}:{}.", archive.string(),
                                            directory.string()));
    }

    void extractTopLevelFile(const AM_FileArchive::Entry& entry, const fs::path& first) {
        const std::string stem = first.stem().string();
        const std::string extension = first.extension().string();
        const std::optional<fs::path> target = AM_STD::uniquePath(
            destination, first.string(),
            [&](int number) { return fmt::format("{} {}{}", stem, number, extension); }, 2);
        if (!target) {
            logDropLine("ERROR: failed to makeUniquePath for " + first.string());
            return;
        }
        if (extractTo(entry, *target)) written.push_back(*target);
    }

    // The target is checked to lie below the destination with the links on the way resolved, and the
    // member never replaces an existing file. It is written beside its name and renamed in, so that a kill
    // in the middle leaves no cut preset under a name the library lists.
    bool extractTo(const AM_FileArchive::Entry& entry, const fs::path& target) {
        const std::string relative = target.lexically_relative(destination).generic_string();
        std::string reason = "its name leads outside the folder";
        if (!AM_FileArchive::resolveInside(destination, relative) ||
            !AM_FileArchive::extractEntryAtomically(reader, entry.name, target, reason,
                                                    AM_FileArchive::Durability::processEnd)) {
            logDropLine(fmt::format("ERROR: could not copy file {}:{} to {}.", archive.string(), entry.name,
                                    target.string()));
            check.leftOut.push_back(
                fmt::format("'{}': it could not be written - {}", shownName(entry.name), reason));
            return false;
        }
        return true;
    }

    AM_FileArchive::Reader& reader;
    const fs::path& destination;
    const fs::path& archive;
    ArchiveCheck& check;
    std::vector<fs::path>& written;
    std::map<std::string, std::string> folderNames;
};

} // namespace

std::string safeFolderName(const std::string& name) {
    std::string cleaned = AM_STD::replaceIllegalFileNameChars(name);
    if (!cleaned.empty() && cleaned.front() == '.') cleaned.front() = '_';
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    const auto first = std::find_if_not(cleaned.begin(), cleaned.end(), isBlank);
    const auto last = std::find_if_not(cleaned.rbegin(), cleaned.rend(), isBlank).base();
    cleaned = first < last ? std::string(first, last) : std::string();
    return cleaned.empty() ? std::string("folder") : cleaned;
}

AM_Clipboard::PathList itemPaths(AM_Clipboard::Item& item, const fs::path& targetDirectory) {
    const std::optional<std::string> produced = item.getString(AM_Clipboard::kKeyPromisedPath);
    if (produced && *produced == targetDirectory.string()) return {fs::path(*produced)};
    if (item.isPromised()) {
        AM_Clipboard::Promiser* promiser = item.getPromiser();
        return promiser != nullptr ? promiser->getPromisedPaths(item, targetDirectory)
                                   : AM_Clipboard::PathList{};
    }
    const AM_Clipboard::PathList* paths = item.getPaths();
    return paths != nullptr ? *paths : AM_Clipboard::PathList{};
}

int countItemPaths(const AM_Clipboard::Item& item) {
    if (item.getItemClass() != AM_Clipboard::kItemClassFile) return 0;
    if (item.isPromised()) return 1;
    const AM_Clipboard::PathList* paths = item.getPaths();
    return paths != nullptr ? static_cast<int>(paths->size()) : 0;
}

std::optional<bool> itemAllOnSameVolume(const AM_Clipboard::Item& item, const fs::path& directory) {
    if (item.getItemClass() != AM_Clipboard::kItemClassFile || item.isPromised()) return std::nullopt;
    const AM_Clipboard::PathList* paths = item.getPaths();
    if (paths == nullptr) return true;
    return std::none_of(paths->begin(), paths->end(), [&](const fs::path& path) {
        return pathsOnSameVolume(path, directory) == std::optional<bool>(false);
    });
}

std::vector<std::optional<fs::path>> findOriginalPaths(const AM_Clipboard::Item& item,
                                                       const std::vector<fs::path>& paths) {
    std::vector<std::optional<fs::path>> originals;
    originals.reserve(paths.size());
    for (const fs::path& path : paths) {
        const std::optional<std::string> original = item.getString(path.string());
        originals.push_back(original ? std::optional<fs::path>(*original) : std::nullopt);
    }
    return originals;
}

bool isPathUnder(const fs::path& directory, const fs::path& path) {
    const fs::path inner = resolvedPath(directory);
    const fs::path outer = resolvedPath(path);
    if (inner == outer) return false;
    auto innerPart = inner.begin();
    for (auto outerPart = outer.begin(); outerPart != outer.end(); ++outerPart, ++innerPart)
        if (innerPart == inner.end() || *innerPart != *outerPart) return false;
    return true;
}

bool validateDroppedPresets(ModulePresetList& list, const AM_Clipboard::Item& item) {
    const AM_Clipboard::PathList* paths = item.getPaths();
    if (paths == nullptr) return false;
    for (const fs::path& path : *paths) {
        const int code = AM_Parser::scanTypeFromFile(path, list.getProductName(), list.getShortName()).code;
        if (isAcceptedVerdict(code)) continue;
        if (AM_PresetListOwner* owner = list.getOwner())
            owner->showPresetListMessageBox(kDragDropError, presetRefusal(code).c_str());
        return false;
    }
    return true;
}

bool validateDroppedFolders(const std::vector<fs::path>& folders, const std::string& product,
                            const std::string& module, const DropRefusal& refuse) {
    for (const fs::path& folder : folders)
        for (const fs::path& file : visibleFilesBelow(folder)) {
            const int code = AM_Parser::scanTypeFromFile(file, product, module).code;
            if (isAcceptedVerdict(code)) continue;
            refuse(kDragDropError, folderRefusal(code));
            return false;
        }
    return true;
}

bool unpackArchiveInto(std::vector<fs::path>& written, const fs::path& destination, const fs::path& archive,
                       const std::string& product, const std::string& module, const DropRefusal& refuse,
                       const std::atomic<bool>* stop) {
    const std::unique_ptr<AM_FileArchive::Reader> reader = AM_FileArchive::createReader(archive);
    if (reader == nullptr) {
        logDropLine(fmt::format("ERROR: unpack failed, source path '{}' has no reader.", archive.string()));
        refuse(kImportError, fmt::format("'{}' is no ZIP archive.", archive.filename().string()));
        return false;
    }
    if (!reader->open(archive, false, AM_FileArchive::keepAllEntries)) {
        logDropLine(
            fmt::format("ERROR: unpack failed, source path '{}' could not be loaded.", archive.string()));
        refuse(kImportError, fmt::format("The ZIP archive '{}' cannot be read: it {}.",
                                         archive.filename().string(), reader->getLastError()));
        return false;
    }
    ArchiveCheck check;
    if (!checkArchive(*reader, product, module, refuse, check, stop)) return false;
    ArchiveExtraction(*reader, destination, archive, check, written).run(stop);
    if (isStopped(stop)) return !written.empty();
    if (!check.leftOut.empty())
        refuse(kImportError, leftOutText(fmt::format("Not unpacked from '{}':", archive.filename().string()),
                                         check.leftOut));
    return true;
}
