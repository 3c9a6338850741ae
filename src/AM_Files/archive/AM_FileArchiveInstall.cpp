/*
 * Installs the members of archives into the folders a product reads them from. Work goes in two
 * passes: every archive is first compared with the disk and turned into a plan, then, once
 * conflicts are decided, the plans are carried out file by file through a temporary name.
 * InstallThreadContext runs through both passes and collects the decision, the counts, the first
 * error and the changed presets, which the completion and the final message use. Errors of a
 * single member are counted and the rest goes on; an old file that cannot be kept throws and ends
 * the whole installation.
 */
#include "AM_Files/archive/AM_FileArchiveInstall.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <system_error>

#include <zlib.h>

#include "AM_Files/archive/AM_FileArchiveKinds.h"
#include "AM_Files/archive/AM_FileArchiveManifest.h"
#include "AM_Files/archive/AM_FileArchiveUnpack.h"
#include "AM_Files/folders/AM_DataFolder.h"
#include "AM_Files/fs/AM_FileView.h"
#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AM_Files/fs/AM_PathUtils.h"
#include "platform/posix/FileAccess.h"
#include "platform/posix/FileBackup.h"
#include "platform/posix/FileReplacement.h"
#include "platform/posix/FileStatus.h"
#include "platform/posix/Trash.h"

namespace AM_FileArchive {
namespace {

namespace fs = std::filesystem;

constexpr char kThreadName[] = "com.zivo.install-soundarchive";
constexpr char kPresetsFolder[] = "Presets";
constexpr char kModulesFolder[] = "Modules";
constexpr char kNksPresetsFolder[] = "NKS Presets";
constexpr char kBackupTag[] = "install";
// Numbered variants of a name keep its base up to the longest name the usual file systems take (255
// bytes; counted here in characters, so a name of many multibyte characters may still be refused, as an
// error). A limit of 0 would cut the base to nothing.
constexpr int kMaxNameLength = 255;
constexpr char kOtherKind[] = "'{}' was not installed: '{}' is in its way and stays as it is";
constexpr char kOutsideFolder[] = "'{}' would be written outside '{}' through a link";
constexpr char kNoBackupFolder[] = "'{}' was not replaced: there is no backup folder to keep it in";

std::int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// index / (count - 1) x 100; a single step is complete at once.
float stepPercent(std::size_t index, std::size_t count) {
    // Guards the division as well: a count of 1 would divide by 0. Index 2 of 5 gives 2 / 4, so
    // 50, and the last index gives 100.
    if (count <= 1) return 100.0f;
    return 100.0f * static_cast<float>(index) / static_cast<float>(count - 1);
}

std::vector<std::string> pathElementsOf(std::string_view path) {
    std::vector<std::string> elements;
    std::size_t start = 0;
    // "a//b\" gives "a" and "b": the empty pieces between and after separators are dropped, so
    // callers may read front() of each element.
    while (start <= path.size()) {
        const std::size_t end = path.find_first_of("/\\", start);
        const std::string_view element =
            path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!element.empty()) elements.emplace_back(element);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return elements;
}

bool startsWithElement(std::string_view path, std::string_view element) {
    const std::vector<std::string> elements = pathElementsOf(path);
    // Compares a whole element: "Presets/x" starts with "Presets", "PresetsOld/x" does not.
    return !elements.empty() && elements.front() == element;
}

std::string extensionOf(std::string_view path) {
    const std::vector<std::string> elements = pathElementsOf(path);
    if (elements.empty()) return {};
    // Only the last element counts: "a.b/c" has no extension. Nor has a name like ".json", whose
    // dot comes first; isIgnoredEntry catches that one by its dot. Case is kept, so ".JSON"
    // differs from ".json".
    return fs::path(elements.back()).extension().string();
}

std::optional<std::int64_t> lastWriteSeconds(const fs::path& path) {
    const platform::FileStatus status = platform::statPath(path);
    if (!status.exists) return std::nullopt;
    return status.modifiedSeconds;
}

std::uint32_t fileCrc(const fs::path& path) {
    const AM_FileView::FileMap map(path);
    uLong crc = crc32(0L, Z_NULL, 0);
    const std::uint8_t* data = map.data();
    for (std::uint64_t done = 0; data != nullptr && done < map.size();) {
        // zlib takes a 32-bit length, so a large file goes in pieces of at most 1 GiB: 2.5 GiB
        // takes three rounds of 1, 1 and 0.5.
        const auto chunk = static_cast<uInt>(std::min<std::uint64_t>(map.size() - done, 1u << 30));
        crc = crc32(crc, data + done, chunk);
        done += chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

// Whether the item's destination, links on the way resolved, lies below its enclosing folder (or is that
// folder itself, which no link below it can lead away from).
bool staysInside(const InstallItem& item) {
    // For the enclosing folder "/d" and the destination "/d/Presets/a" this is "Presets/a". A
    // destination beside the folder gives a path starting with "..", which resolveInside refuses.
    const fs::path relative = item.destination().lexically_relative(item.enclosingFolder);
    if (relative.empty() || relative == ".") return true;
    return resolveInside(item.enclosingFolder, relative.generic_string()).has_value();
}

// Whether something of the other kind stands in the item's way: anything but a folder where a folder goes
// or on the way to the item, anything but a plain file where a file goes. Links on the way were found to
// stay inside the enclosing folder already and are followed.
bool meetsOtherKind(const InstallItem& item) {
    // Each folder from the destination folder down to the item itself: "/d" with "a/b.wav" gives
    // "/d", "/d/a" and "/d/a/b.wav".
    std::vector<fs::path> steps{item.destinationFolder};
    for (const fs::path& element : item.relativePath)
        if (!element.empty()) steps.push_back(steps.back() / element);
    for (std::size_t index = 0; index < steps.size(); ++index) {
        std::error_code error;
        const fs::file_status status = fs::status(steps[index], error);
        // Below a step that does not exist nothing can stand in the way, so the walk ends here.
        if (!fs::exists(status)) return false;
        const bool last = index + 1 == steps.size();
        // Only the last step of a file may be a file; each step before it, and the last one of a
        // folder item, has to be a folder.
        if (last && !item.isFolder) return !fs::is_regular_file(status);
        if (!fs::is_directory(status)) return true;
    }
    return false;
}

void planFolder(InstallItem item, bool quiet, InstallPlan& plan) {
    const fs::path destination = item.destination();
    std::error_code error;
    if (fs::exists(fs::symlink_status(destination, error))) {
        if (!quiet) logDebug("nothing to do for {} - directory already exists.", destination);
        // A folder that is there already stays out of the plan and so out of the item count, which
        // finalMessage and the progress use.
        return;
    }
    if (!quiet) logDebug("marking directory {} for creation.", destination);
    plan.items.push_back(std::move(item));
}

void planFile(InstallItem item, Reader& reader, const Entry& entry, bool quiet, std::int64_t rangeStart,
              std::int64_t rangeEnd, InstallPlan& plan) {
    const fs::path destination = item.destination();
    std::error_code error;
    // Asks about the name itself without following a link, so that a dangling link counts as
    // existing too.
    const bool exists = fs::exists(fs::symlink_status(destination, error));
    item.exists = exists;
    if (exists) {
        const auto written = lastWriteSeconds(destination);
        // A file last written while the recorded installation ran counts as unchanged, which
        // spares reading it: with a range of 1000 to 1060 a time of 1030 is enough, while 2000
        // leads to the checksums. A rangeEnd of 0 stands for no receipt.
        if (written && *written >= rangeStart && *written <= rangeEnd && rangeEnd != 0)
            item.identical = true;
        else
            item.identical = reader.entryCrc(entry) == std::optional<std::uint32_t>(fileCrc(destination));
        if (!item.identical) ++plan.conflicts;
    }
    // New files and differing ones both count here; `conflicts` counts only those that would
    // replace something.
    if (!item.identical) ++plan.toCopy;
    if (!quiet)
        logDebug("marking file {} to install{}", destination,
                 !exists          ? "."
                 : item.identical ? ", file already exists, but is identical."
                                  : ", file already exists.");
    plan.items.push_back(std::move(item));
}

void countError(InstallThreadContext& context, const std::string& text) {
    ++context.errorCount;
    // Later errors only raise the count, so the text kept is that of the first.
    if (context.firstError.empty()) context.firstError = text;
}

// Gives the file at `from` the further name `to` (its folders created) and leaves it in place: a hard
// link, or a copy on another volume; a name taken already gets a numbered variant. Throws when the file
// cannot be kept there.
void keepAside(const fs::path& from, const fs::path& to) {
    std::error_code error;
    fs::create_directories(to.parent_path(), error);
    if (error)
        throw std::runtime_error(
            formatMessage("could not create the backup folder '{}' - {}", to.parent_path(), error.message()));
    fs::path target = to;
    if (fs::exists(fs::symlink_status(target, error)))
        target = AM_STD::uniqueCountedPath(to.parent_path(), to.stem().string(), kMaxNameLength,
                                           to.extension().string());
    try {
        // A name taken between the check above and this call is refused too, so an earlier backup
        // is not replaced.
        platform::addFileName(from, target, platform::NameInUse::refuse);
    } catch (const std::system_error& failure) {
        // Told anew with both paths, as installSoundsets shows the user nothing but what().
        throw std::runtime_error(
            formatMessage("could not keep '{}' as '{}' - {}", from, target, failure.code().message()));
    }
}

void createFolder(const fs::path& destination, InstallThreadContext& context) {
    std::error_code error;
    if (fs::exists(destination, error)) return;
    // The parent's permissions are seen to before the folder is made in it, and only when there is
    // a parent: create_directories makes the missing ones.
    if (fs::exists(destination.parent_path(), error))
        AM_FilesystemSupport::fixPermissions(destination.parent_path());
    fs::create_directories(destination, error);
    if (!error) return;
    // Counted, not thrown: the other items of the plan are still tried.
    countError(context, error.message());
    logDebug("Error: Could not create directory at '{}', error: '{}'.", destination, error.message());
}

// Whether the file that existed when planned is replaced, as the overwrite mode says: never with Skip,
// and with Replace only where a backup folder takes the old one. Throws for a mode that is none of these.
bool mayReplace(const InstallItem& item, const InstallOptions& options) {
    InstallThreadContext& context = *options.context;
    switch (options.overwriteMode) {
    case static_cast<int>(ConflictDecision::Skip):
        if (!options.quiet) logDebug("skipping file {}.", item.entryPath);
        ++context.keptFiles;
        return false;
    case static_cast<int>(ConflictDecision::ReplaceWithoutBackup):
        return true;
    case static_cast<int>(ConflictDecision::Replace):
        // makeBackupFolder may have failed or had no base folder. The old file then stays, and
        // this counts as an error, unlike Skip, which the user chose.
        if (options.backupFolder) return true;
        ++context.keptFiles;
        countError(context, formatMessage(kNoBackupFolder, item.destination()));
        return false;
    default:
        throw std::runtime_error("ERROR: overwrite mode invalid.");
    }
}

// Keeps the old file at the item's destination as the overwrite mode says, while it still has its name:
// a second name in the backup folder, or in the desktop's trash (without a backup it is never deleted
// straight away). Throws when it cannot be kept.
void keepReplacedFile(const InstallItem& item, const InstallOptions& options) {
    const fs::path destination = item.destination();
    if (options.overwriteMode == static_cast<int>(ConflictDecision::ReplaceWithoutBackup)) {
        if (!options.quiet) logDebug("moving old file {} to the trash.", destination);
        try {
            platform::keepInTrash(destination);
        } catch (const std::system_error& failure) {
            throw std::runtime_error(formatMessage("could not move '{}' to the trash - {}", destination,
                                                   failure.code().message()));
        }
        return;
    }
    // The backup repeats the member's path in the archive: "Presets/a" is kept as "Presets/a"
    // below the backup folder, so files of the same name from different folders do not meet.
    const auto backup = resolveInside(*options.backupFolder, item.entryPath);
    if (!backup) throw std::runtime_error("backup path outside the backup folder");
    if (!options.quiet) logDebug("keeping old file {} as {}.", destination, *backup);
    keepAside(destination, *backup);
}

// Writes the item's member into place, new or over the old file, which is kept first. Temporary files of
// killed installs in the destination's folder go the first time the folder is written to. Throws when an
// old file cannot be kept.
void installFile(const InstallItem& item, Reader& reader, const InstallOptions& options,
                 std::set<fs::path>& cleanedFolders) {
    InstallThreadContext& context = *options.context;
    const fs::path destination = item.destination();
    const fs::path parent = destination.parent_path();
    std::error_code error;
    if (!fs::is_directory(parent, error)) fs::create_directories(parent, error);
    // Both are asked: create_directories may report no error of use while something other than a
    // folder holds the name.
    if (error || !fs::is_directory(parent)) {
        const std::string text = formatMessage("Destination parent directory '{}' could not be "
                                               "created. Could not copy '{}', error: '{}'",
                                               parent, item.entryPath, error.message());
        countError(context, text);
        logDebug("Error: {}", text);
        return;
    }
    AM_FilesystemSupport::fixPermissions(parent);
    // insert answers true only the first time, so a folder that takes 100 files is swept once,
    // before the first of them is written.
    if (cleanedFolders.insert(parent).second) platform::removeStaleTemporariesIn(parent);
    std::string reason;
    // Whether this function is empty decides how the file is published: empty,
    // extractEntryAtomically refuses a target that exists; set, it runs the function and renames
    // over the old file. A file that appeared since the plan was made therefore ends as an error
    // and is not overwritten.
    const std::function<void()> keepOld =
        item.exists ? std::function<void()>([&] { keepReplacedFile(item, options); })
                    : std::function<void()>();
    // An install replaces what a reinstall would need: what it put in place survives a power loss.
    if (!extractEntryAtomically(reader, item.entryPath, destination, reason, Durability::powerLoss,
                                keepOld)) {
        // Covers failed extraction only. An exception from keepReplacedFile passes through here up
        // to installSoundsets.
        countError(context, reason);
        return;
    }
    ++context.copiedFiles;
    // The completion wants presets only, sorted into replaced and new, by the member's path in the
    // archive and not by the destination.
    if (!startsWithElement(item.entryPath, kPresetsFolder)) return;
    (item.exists ? context.replacedPresetFiles : context.newPresetFiles).push_back(destination.string());
}

bool hasInstallNks(const Reader& reader, const FolderMap& map, const std::vector<std::string>& subProducts) {
    // Either the manifest asks for this content, or a folder for it is already there for one of
    // the sub-products, which is enough.
    if (reader.hasUserData(ManifestKey::kInstallNksContent)) return true;
    for (const std::string& subProduct : subProducts) {
        const FolderMapEntry* row = map.findRow(kNksPresetsFolder, subProduct);
        std::error_code error;
        if (row != nullptr && fs::is_directory(row->target, error)) return true;
    }
    return false;
}

std::pair<std::int64_t, std::int64_t> receiptRange(const ProductNames& names, const std::string& title) {
    const auto receipt = readInstallReceipt(names.maker, names.product, title);
    // {0, 0} makes planFile skip the comparison of times and go by checksums.
    if (!receipt || !receipt->is_object()) return {0, 0};
    const auto started = receipt->find("LastInstallDateStarted");
    if (started == receipt->end() || !started->is_number_integer()) return {0, 0};
    const auto start = started->get<std::int64_t>();
    const auto finished = receipt->find("LastInstallDateFinished");
    // A start without an end narrows the range to that one second: {1000, 1000} matches only a
    // file written at 1000.
    if (finished == receipt->end() || !finished->is_number_integer()) return {start, start};
    return {start, finished->get<std::int64_t>()};
}

// The conflict question, run on the GUI thread.
void askAboutConflicts(InstallThreadContext& context, int conflicts, int items) {
    context.askGui([&context, conflicts, items] {
        const std::optional<std::string> answer = context.ask(
            "Items already exist in the location. Do you want to replace them?",
            "Replaced files will loose all user defined edits and tags.", {"Replace", "Skip", "Stop"});
        // Without an answer the decision stays Ask, a mode mayReplace throws for as soon as it
        // meets a differing file.
        if (!answer) return;
        if (*answer == "Replace") {
            logDebug("installing soundset overwriting {} of {} files.", conflicts, items);
            context.decision = static_cast<int>(ConflictDecision::Replace);
        } else if (*answer == "Skip") {
            logDebug("installing soundset skipping {} of {} files, that already exist.", conflicts, items);
            context.decision = static_cast<int>(ConflictDecision::Skip);
        } else {
            logDebug("installing soundset aborted by user. {} of {} files already exist.", conflicts, items);
            context.decision = static_cast<int>(ConflictDecision::Stop);
        }
    });
}

template <class T> std::optional<T> manifestValue(const Reader& reader, const std::string& key) {
    if (!reader.hasUserData(key)) return std::nullopt;
    // Any type but int is read as unsigned. A missing key gives nothing, which leaves the default
    // to the caller.
    if constexpr (std::is_same_v<T, int>)
        return reader.getInt(key);
    else
        return reader.getUnsigned(key);
}

// What the task did, with its counts.
std::string finalMessage(const InstallThreadContext& task, int conflicts, std::size_t items) {
    if (task.decision == static_cast<int>(ConflictDecision::Stop))
        return formatMessage(
            "soundset installation aborted ({} of {} items exist already, nothing installed)", conflicts,
            items);
    // One copied file is enough for "installed", even beside errors, which the counts then show.
    // With nothing copied and no error the set reads as already installed, also when the user
    // chose to skip the differing files.
    const char* headline = task.copiedFiles != 0                ? "soundsets installed"
                           : items != 0 && task.errorCount == 0 ? "soundset already installed"
                                                                : "could not install soundset";
    return formatMessage("{} (copied {}, unchanged {}, kept {}, errors {})", headline, task.copiedFiles,
                         task.unchangedFiles, task.keptFiles, task.errorCount);
}

} // namespace

InstallCompletion databaseUpdateFunction(std::shared_ptr<PresetFileChanges> database) {
    // The returned function shares ownership of the database, so it stays alive until the
    // installation has run, possibly long after the caller has returned.
    return [database = std::move(database)](InstallThreadContext& context, Progress& progress) {
        if (!database || (context.replacedPresetFiles.empty() && context.newPresetFiles.empty())) return;
        progress.setMessage("scanning");
        database->applyFileChanges(
            context.replacedPresetFiles, context.newPresetFiles, [&progress](int lastIndex, int index) {
                // The callback gives the last index, stepPercent wants a count: 9 and 3 become 3
                // of 10, so 33.3. Negative values are raised to 0 first, as the conversion to
                // size_t would make them huge.
                progress.setProgress(stepPercent(static_cast<std::size_t>(std::max(index, 0)),
                                                 static_cast<std::size_t>(std::max(lastIndex, 0)) + 1));
            });
    };
}

bool isIgnoredEntry(std::string_view entryPath) {
    if (extensionOf(entryPath) == ".json") return true;
    const std::vector<std::string> elements = pathElementsOf(entryPath);
    if (!elements.empty() && elements.front() == "__MACOSX") return true;
    for (const std::string& element : elements)
        if (element.front() == '.') return true;
    return false;
}

// Turns the listing into a plan without writing a member. An entry passes the name filters, then
// the folder map, then the check for links, and only then is the disk asked what stands at its
// destination. What drops out on the way is not in plan.items; only the entries led outside by a
// link are counted, in plan.refused.
InstallPlan buildInstallPlan(Reader& reader, bool quiet, const FolderMap& map,
                             std::set<std::string>& changedModules, bool installNks, std::int64_t rangeStart,
                             std::int64_t rangeEnd) {
    const std::vector<std::string> subProducts = reader.getStringList(ManifestKey::kSubProduct);
    InstallPlan plan;
    for (const Entry& entry : *reader.getEntries()) {
        if (isIgnoredEntry(entry.name)) {
            if (!quiet) logDebug("note: skipping {} by name filter.", entry.name);
            continue;
        }
        const std::string extension = extensionOf(entry.name);
        if (extension == ".plist" || extension == ".xml") continue;
        const auto mapped = map.mapEntry(fs::path(entry.name), subProducts, installNks);
        if (!mapped) continue;
        const std::vector<std::string> elements = pathElementsOf(entry.name);
        const FolderMapEntry* row = map.findRow(elements.front(), elements.size() > 1 ? elements[1] : "");
        // Below the data folder that holds the content folder, or the content folder itself.
        fs::path enclosing = row != nullptr && !row->dataFolder.empty() ? row->dataFolder : mapped->first;
        InstallItem item{entry.name, mapped->first, mapped->second, entry.isDirectory,
                         false,      false,         false,          std::move(enclosing)};
        // Has to come before meetsOtherKind, which follows links and relies on their having been
        // found to stay inside.
        if (!staysInside(item)) {
            ++plan.refused;
            continue;
        }
        // For "Modules/Foo/a" this records "Foo", whether or not the file turns out to be
        // identical later.
        if (elements.size() >= 2 && elements.front() == kModulesFolder) changedModules.insert(elements[1]);

        if (meetsOtherKind(item)) {
            if (!quiet)
                logDebug("marking {} as a conflict: a {} stands in its way.", item.destination(),
                         item.isFolder ? "file" : "folder");
            // Planned although it cannot be installed, so that it takes part in the conflict
            // question; executeInstallPlan keeps what is there.
            item.exists = true;
            item.otherKind = true;
            ++plan.conflicts;
            plan.items.push_back(std::move(item));
        } else if (item.isFolder) {
            planFolder(std::move(item), quiet, plan);
        } else {
            planFile(std::move(item), reader, entry, quiet, rangeStart, rangeEnd, plan);
        }
    }
    return plan;
}

std::optional<fs::path> makeBackupFolder(const fs::path& base, const std::string& tag,
                                         const std::string& title) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The _r form fills our own struct; plain localtime shares one buffer among all threads, and
    // this runs on a task thread.
    if (::localtime_r(&now, &local) == nullptr) return std::nullopt;
    const std::string name =
        formatMessage("Y{}M{}D{}h{}m{}s{}-{}-{}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min, local.tm_sec, tag, titleFileName(title));
    std::error_code error;
    fs::path folder = base / name;
    // Two installations of one title within the same second would get the same name; the second
    // takes a numbered variant and does not mix its files with the first.
    if (fs::exists(fs::symlink_status(folder, error)))
        folder = AM_STD::uniqueCountedPath(base, name, kMaxNameLength, "");
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder, error)) {
        logDebug("ERROR: could not create the backup folder {} - {}", folder, error.message());
        return std::nullopt;
    }
    return folder;
}

// Writes the member under a temporary name and gives it its real name only when it is complete, so
// a reader of the target sees the old file, the new one or none, but not a part. With keepOld the
// old file is kept and then replaced; without it an existing target is refused. A failure comes
// back as false with `error` set, while an exception from keepOld is passed on after the temporary
// file is removed.
bool extractEntryAtomically(Reader& reader, std::string_view entryPath, const fs::path& target,
                            std::string& error, Durability durability, const std::function<void()>& keepOld) {
    std::error_code status;
    // An early answer that spares the extraction; the hard link below decides for a file that
    // appears later.
    if (!keepOld && fs::exists(fs::symlink_status(target, status))) {
        error = formatMessage(Message::kDestinationExists, target);
        return false;
    }
    // A hidden name beside the target that carries this process's id, so that a leftover of a killed
    // install is never installed or listed, and the next install or scan knows it as stale.
    const fs::path temporary = platform::temporaryPathFor(target);
    if (!reader.extractEntry(entryPath, temporary)) {
        error = reader.getLastError();
        return false;
    }
    std::error_code ignored;
    const bool flush = durability == Durability::powerLoss;
    // On the disk before it takes the name: a power loss after the rename must not leave an empty or cut
    // file there.
    if (const std::error_code flushed = flush ? platform::flushToDisk(temporary) : std::error_code()) {
        fs::remove(temporary, ignored);
        error = flushed.message();
        return false;
    }
    platform::reportReplacementStep(platform::ReplacementStep::written);
    if (keepOld) {
        try {
            // Runs only once the new file is complete: a member that cannot be read leaves the old
            // file and the backup folder untouched. Should it throw, the target still has its old
            // content.
            keepOld();
        } catch (...) {
            fs::remove(temporary, ignored);
            throw;
        }
        // Replaces the old name in one step, so there is no moment without a file at the target.
        // The old content lives on under the name keepOld gave it.
        fs::rename(temporary, target, status);
    } else {
        // A second name for the complete file, which fails when the target exists: a file that appeared
        // there meanwhile is somebody's and stays. Where the file system has no hard links, a rename after
        // a check.
        fs::create_hard_link(temporary, target, status);
        if (status && status != std::errc::file_exists && !fs::exists(fs::symlink_status(target, ignored))) {
            status.clear();
            fs::rename(temporary, target, status);
        }
    }
    // After a link this takes away the spare name and leaves the target; after a failure it
    // removes the leftover. After a rename there is nothing left to remove, and that error is
    // ignored.
    fs::remove(temporary, ignored);
    if (status) {
        error = status.message();
        return false;
    }
    // The new name is part of the folder, not of the file flushed above, so the folder is flushed
    // on its own.
    if (flush) platform::flushToDisk(target.parent_path());
    platform::reportReplacementStep(platform::ReplacementStep::published);
    return true;
}

// Carries out one plan in its order. The disk may have changed since planning, above all while the
// conflict question stood open, so links and things in the way are looked at again for each item
// that is to be written.
void executeInstallPlan(const InstallPlan& plan, Reader& reader, const InstallOptions& options) {
    InstallThreadContext& context = *options.context;
    std::set<fs::path> cleanedFolders;
    for (std::size_t index = 0; index < plan.items.size(); ++index) {
        const InstallItem& item = plan.items[index];
        if (item.identical) {
            ++context.unchangedFiles;
            if (!options.quiet) logDebug("skipping identical file {}.", item.entryPath);
        } else if (!staysInside(item)) {
            // A link that appeared on the way since the plan was made.
            countError(context, formatMessage(kOutsideFolder, item.entryPath, item.enclosingFolder));
        } else if (item.otherKind || meetsOtherKind(item)) {
            // Only a file is ever replaced: a folder of the user's never moves for a member of the same name.
            ++context.keptFiles;
            // With Skip the user has accepted that what exists stays, so it counts as kept only;
            // in the other modes it is an error as well.
            if (options.overwriteMode != static_cast<int>(ConflictDecision::Skip))
                countError(context, formatMessage(kOtherKind, item.entryPath, item.destination()));
        } else if (item.isFolder) {
            createFolder(item.destination(), context);
        } else if (!item.exists || mayReplace(item, options)) {
            installFile(item, reader, options, cleanedFolders);
        }
        // Moves on for each item, installed or not, so the last one brings it to 100.
        if (options.progress) options.progress->setProgress(stepPercent(index, plan.items.size()));
    }
}

// All archives are planned before the first member is written, so one question covers the
// conflicts of all of them and Stop leaves the files as they were. False means that nothing was
// begun or that an exception ended the work; true may still come with counted errors, which the
// final message tells.
bool installSoundsets(bool quiet, std::vector<std::unique_ptr<Reader>>& readers,
                      const std::shared_ptr<Progress>& progress,
                      const std::shared_ptr<InstallThreadContext>& context,
                      const InstallCompletion& completion) {
    const TaskExitGuard exitGuard(progress, context);
    try {
        progress->setMessage("preparing installation");
        InstallThreadContext& task = *context;
        const ProductNames& names = task.names;
        std::vector<InstallPlan> plans;
        int conflicts = 0;
        std::size_t itemCount = 0;
        for (const auto& reader : readers) {
            // Without a sub-product no folder can be mapped. One such archive ends the
            // installation for all, while nothing is written yet.
            if (!reader->hasUserData(ManifestKey::kSubProduct)) {
                const std::string& problem = reader->getManifestProblem();
                progress->setMessage(
                    problem.empty()
                        ? formatMessage(
                              "could not install soundset: '{}' names no sub_product in its manifest",
                              reader->getPath())
                        : formatMessage("could not install soundset: the manifest of '{}' {}",
                                        reader->getPath(), problem));
                return false;
            }
            const std::vector<std::string> subProducts = reader->getStringList(ManifestKey::kSubProduct);
            const FolderMap map = FolderMap::resolve(names.maker, names.product, subProducts);
            const bool installNks = hasInstallNks(*reader, map, subProducts);
            const std::string title = reader->getTitle();
            // Members refused when the archive was opened, each with its reason.
            for (const std::string& rejection : reader->getRejections())
                countError(task, rejection);
            const auto [rangeStart, rangeEnd] = receiptRange(names, title);
            plans.push_back(
                buildInstallPlan(*reader, quiet, map, task.changedModules, installNks, rangeStart, rangeEnd));
            // The plan holds only a number of refused members, so each is turned into a counted
            // error here.
            for (int refused = 0; refused < plans.back().refused; ++refused)
                countError(task, formatMessage("archive '{}' holds a member whose target leads out of the "
                                               "data folder through a link",
                                               reader->getPath()));
            conflicts += plans.back().conflicts;
            itemCount += plans.back().items.size();
            // titles[i], plans[i] and readers[i] belong together in the second loop, so the
            // context has to arrive with no titles in it.
            task.titles.push_back(title);
        }
        if (conflicts != 0) {
            task.hadConflicts = true;
            // A decision set beforehand is taken as it is; only Ask leads to the question.
            if (task.decision == static_cast<int>(ConflictDecision::Ask))
                askAboutConflicts(task, conflicts, static_cast<int>(itemCount));
            if (task.decision == static_cast<int>(ConflictDecision::Stop)) {
                progress->setMessage(finalMessage(task, conflicts, itemCount));
                return false;
            }
        }
        const auto backups = SFindDirectory(AM_FolderType::kBackups, 1, names.maker, names.product,
                                            names.subProduct, AM_LookupMode::kCreate);
        progress->setItemCount(static_cast<int>(readers.size()));
        for (std::size_t i = 0; i < readers.size(); ++i) {
            Reader& reader = *readers[i];
            const std::string& title = task.titles[i];
            // Taken before the first file is written, with `finished` after the last: this span
            // goes into the receipt, and the next installation recognises its own files by a
            // modification time within it.
            const std::int64_t started = nowSeconds();
            progress->setCurrentItem(static_cast<int>(i + 1));
            progress->setMessage(formatMessage("installing '{}'", title));
            InstallOptions options{std::nullopt, task.decision, quiet, &task, progress.get()};
            // One folder for each archive, named after its title. If it cannot be made, the option
            // stays empty and mayReplace keeps the old files.
            if (backups && task.decision == static_cast<int>(ConflictDecision::Replace) && conflicts != 0)
                options.backupFolder = makeBackupFolder(*backups, kBackupTag, title);
            // The counters run on over all archives, so only the difference tells about this one:
            // 4 before and 4 after means that nothing of it is in place.
            const int doneBefore = task.copiedFiles + task.unchangedFiles;
            executeInstallPlan(plans[i], reader, options);
            const std::int64_t finished = nowSeconds();
            // A receipt says the set is installed: none for an install of which no file is in place.
            if (task.copiedFiles + task.unchangedFiles == doneBefore) {
                logDebug("nothing of '{}' was installed: no receipt is written.", title);
                continue;
            }
            writeInstallReceipt(
                names.maker, names.product, names.subProduct,
                manifestValue<std::uint32_t>(reader, ManifestKey::kMinProductVersion).value_or(0), title,
                manifestValue<int>(reader, ManifestKey::kRevision).value_or(0), {started, finished});
            progress->setMessage(formatMessage("'{}' installed", title));
        }
        progress->setItemCount(0);
        progress->setCurrentItem(0);
        // Runs once after the last archive, when the lists of replaced and new presets are
        // complete, and before the final message, which would otherwise be covered by its own.
        if (completion) completion(task, *progress);
        progress->setMessage(finalMessage(task, conflicts, itemCount));
        return true;
    } catch (const std::exception& error) {
        // Nothing is rolled back: files already in place stay, and the message says how many.
        // Archives finished before have their receipts, the one that failed gets none.
        logDebug("{}", error.what());
        progress->setMessage(formatMessage("soundset installation failed: {}; {} files copied before",
                                           error.what(), context->copiedFiles));
        return false;
    }
}

// Opens every archive before installing from any, so one that cannot be read stops the
// installation while the disk is still unchanged. The readers live in this function's vector until
// installSoundsets returns.
bool installArchives(const std::vector<fs::path>& paths, bool quiet,
                     const std::shared_ptr<Progress>& progress,
                     const std::shared_ptr<InstallThreadContext>& context,
                     const InstallCompletion& completion) {
    const TaskExitGuard exitGuard(progress, context);
    std::vector<std::unique_ptr<Reader>> readers;
    for (const fs::path& path : paths) {
        std::unique_ptr<Reader> reader = createReader(path);
        if (!reader) {
            logDebug("ERROR: install failed, archive path '{}' has no reader.", path);
            progress->setMessage(formatMessage("could not install soundset: '{}' is no archive", path));
            return false;
        }
        // Listed without the root's own name, since the folder map goes by the first element:
        // "Presets/a" and not "Set/Presets/a". No entry is filtered here; buildInstallPlan does
        // that.
        if (!reader->open(path, false, keepAllEntries)) {
            logDebug("ERROR: install failed to load archive at path '{}'.", path);
            progress->setMessage(formatMessage("could not install soundset: '{}' could not be read", path));
            return false;
        }
        readers.push_back(std::move(reader));
    }
    return installSoundsets(quiet, readers, progress, context, completion);
}

bool startInstallThread(const std::vector<fs::path>& paths, const std::shared_ptr<Progress>& progress,
                        const std::shared_ptr<InstallThreadContext>& context, InstallCompletion completion) {
    return startTask(context, progress, kThreadName,
                     [paths, progress, context, completion = std::move(completion)] {
                         // Quiet, which turns off the log line for each member; errors are logged
                         // and counted all the same.
                         installArchives(paths, true, progress, context, completion);
                     });
}

} // namespace AM_FileArchive
