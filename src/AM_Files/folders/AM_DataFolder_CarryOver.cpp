// The user's content folders moved out of an older data folder, which kept them beside the plug-in's own
// files, where an install or an update removed them with the plug-in.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileAccess.h"
#include "platform/posix/FileLock.h"
#include "platform/posix/FileReplacement.h"
#include "platform/posix/KnownFolders.h"

namespace {

namespace fs = std::filesystem;

// Bounds of one carry-over, against a folder that loops through links or never ends.
constexpr int kMaxDepth = 32;
constexpr int kMaxNameTries = 1000;
constexpr std::size_t kChunk = 64 * 1024;
constexpr std::uintmax_t kMaxMarkerBytes = 256 * 1024;
// A preferences or MIDI assignment file is a few kilobytes; anything near this size is not one.
constexpr std::uint64_t kMaxSettingsBytes = 4 * 1024 * 1024;
// How many entries that stayed behind the message names; the log names all of them.
constexpr std::size_t kNamedInMessage = 8;
// A lookup never waits for the carry-over's lock: a carry-over that finds it taken is done later by a
// thread of its own, which waits this long for it, trying this often, and then leaves it to the next lookup.
constexpr auto kLockPatience = std::chrono::seconds(60);
constexpr auto kLockRetry = std::chrono::milliseconds(50);
constexpr char kLockName[] = ".carry-over.lock";
// A settings file the carry-over merged is kept beside the merged one under its name and this.
constexpr char kMergedSuffix[] = ".merged";

// The files of a database journal that belong to the database named before the suffix: SQLite replays a
// "-wal" into whatever database has the name in front of it, so a database and these travel together.
constexpr const char* kCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// What the process notes for the user and the folders it has seen. A host may open or close an editor, and
// so look its folders up, from an exit handler after the library's statics are destroyed: `notesGone`, which
// needs no destruction, says so, and the notes are left alone from then on. (Notes that are never destroyed
// would stay behind as leaks once a host unloads the library.)
std::atomic<bool> notesGone{false};
struct Notes {
    std::mutex mutex;
    std::string pending;              // under mutex
    std::set<fs::path> cleaned, told; // under mutex
    // The data folders whose carry-over ran in this process (each runs once per process start, whatever
    // it left behind), and the user content folders whose unusable lock or marker the user was told of.
    std::set<fs::path> carried, lockTold, markerTold; // under mutex
    Notes() = default;
    Notes(const Notes&) = delete;
    Notes& operator=(const Notes&) = delete;
    ~Notes() { notesGone = true; }
};
Notes notes;

void addNotice(const std::string& text) {
    if (notesGone) return;
    const std::lock_guard<std::mutex> guard(notes.mutex);
    if (!notes.pending.empty()) notes.pending += "\n\n";
    notes.pending += text;
}

// Whether `user` is new to `seen` (one of the notes' sets), noting it there; false once the notes are gone.
bool firstTimeIn(std::set<fs::path> Notes::*seen, const fs::path& user) {
    if (notesGone) return false;
    const std::lock_guard<std::mutex> guard(notes.mutex);
    return (notes.*seen).insert(user).second;
}

bool anythingAt(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

bool isFolderOrLinkToOne(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool sameFile(const fs::path& a, const fs::path& b) {
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

bool sameContent(const fs::path& a, const fs::path& b) {
    if (sameFile(a, b)) return true;
    std::error_code error;
    if (!fs::is_regular_file(fs::symlink_status(b, error)) ||
        fs::file_size(a, error) != fs::file_size(b, error) || error)
        return false;
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::vector<char> left(kChunk);
    std::vector<char> right(kChunk);
    while (first && second) {
        first.read(left.data(), static_cast<std::streamsize>(kChunk));
        second.read(right.data(), static_cast<std::streamsize>(kChunk));
        if (first.gcount() != second.gcount() ||
            !std::equal(left.begin(), left.begin() + first.gcount(), right.begin()))
            return false;
    }
    return first.eof() && second.eof();
}

// `name`, then "<stem> (n)<extension>" for n from 2: the names a carried entry may take.
std::string candidateName(const fs::path& name, int n) {
    if (n < 2) return name.string();
    return name.stem().string() + " (" + std::to_string(n) + ")" + name.extension().string();
}

// The number n of `name` when it is candidateName(`original`, n) for an n from 2; nothing otherwise.
std::optional<int> candidateNumber(const fs::path& original, const std::string& name) {
    const std::string head = original.stem().string() + " (";
    const std::string tail = ")" + original.extension().string();
    if (name.size() <= head.size() + tail.size() || !name.starts_with(head) || !name.ends_with(tail))
        return std::nullopt;
    const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    if (digits.size() > 4 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int n = std::stoi(digits);
    if (n < 2 || n >= kMaxNameTries || candidateName(original, n) != name) return std::nullopt;
    return n;
}

// Causes that pass (a full disk, an input/output error, a shortage of the system's): an entry left behind
// for one of these is carried at the next start. Anything else (a name in the way, something that is no file)
// stays as it is until the user acts.
bool isPassing(const std::error_code& error) {
    static const std::errc kPassing[] = {std::errc::no_space_on_device,
                                         std::errc::io_error,
                                         std::errc::resource_unavailable_try_again,
                                         std::errc::interrupted,
                                         std::errc::not_enough_memory,
                                         std::errc::device_or_resource_busy,
                                         std::errc::too_many_files_open,
                                         std::errc::too_many_files_open_in_system,
                                         std::errc::text_file_busy};
    if (error.value() == EDQUOT) return true;
    return std::any_of(std::begin(kPassing), std::end(kPassing),
                       [&error](std::errc passing) { return error == passing; });
}

bool isPassing(const std::exception& failure) {
    const auto* system = dynamic_cast<const std::system_error*>(&failure);
    return system != nullptr && isPassing(system->code());
}

// What one carry-over could not do (each entry left in the older folder, with its cause) and the settings
// files it merged.
struct Outcome {
    std::vector<std::string> leftBehind;
    bool anyPassing = false; // some entry is left behind for a passing cause
    std::vector<std::string> merged;
    void fail(const fs::path& path, const std::string& cause, bool passing = false) {
        AM_STD::debugPrintf("ERROR: carrying %s over - %s", path, cause);
        leftBehind.push_back(path.string() + " (" + cause +
                             (passing ? "; tried again at the next start)" : ")"));
        anyPassing = anyPassing || passing;
    }
    void fail(const fs::path& path, const std::exception& failure) {
        fail(path, failure.what(), isPassing(failure));
    }
    void fail(const fs::path& path, const std::error_code& error) {
        fail(path, error.message(), isPassing(error));
    }
};

// Copies `source` whole to a new file at `target` (written beside it, flushed, then given its name only
// when nothing has it), with the source's modification time. False when the name was taken meanwhile;
// failures throw.
bool copyWhole(const fs::path& source, const fs::path& target) {
    std::ifstream in(source, std::ios::binary);
    if (!in) throw std::system_error(errno, std::generic_category(), "cannot read " + source.string());
    platform::FileReplacement replacement(target);
    std::vector<char> buffer(kChunk);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(kChunk));
        replacement.write(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
    }
    if (in.bad()) throw std::system_error(EIO, std::generic_category(), "cannot read " + source.string());
    replacement.finish();
    std::error_code error;
    fs::last_write_time(replacement.temporaryPath(), fs::last_write_time(source, error), error);
    return replacement.publishWithoutReplacing();
}

// A database with its journal files, or a single file (a unit of one): what is carried as a whole or not
// at all. `base` is the name of the main file, which need not exist (a journal left alone).
struct Unit {
    fs::path folder;
    std::string base;
    std::vector<std::string> suffixes; // of the members present: "" for the main file, the journals'
};

// Whether the unit may take `name` in `target`: every name it would use is free or holds that member
// already (an earlier carry-over that was stopped after placing it), and no journal file of that name is
// there without its counterpart in the unit (a journal that is not the unit's must never meet its main file),
// unless the unit's main file is there already: then an earlier carry-over placed both and was stopped
// after it removed the journal here, before the main file.
bool nameFits(const Unit& unit, const fs::path& target, const std::string& name) {
    const auto inUnit = [&unit](const std::string& suffix) {
        return std::find(unit.suffixes.begin(), unit.suffixes.end(), suffix) != unit.suffixes.end();
    };
    const bool mainPlaced = inUnit("") && sameContent(unit.folder / unit.base, target / name);
    std::vector<std::string> all{""};
    all.insert(all.end(), std::begin(kCompanionSuffixes), std::end(kCompanionSuffixes));
    for (const std::string& suffix : all) {
        const fs::path to = target / (name + suffix);
        if (!anythingAt(to)) continue;
        if (inUnit(suffix) ? !sameContent(unit.folder / (unit.base + suffix), to) : !mainPlaced) return false;
    }
    return true;
}

std::optional<std::string> unitName(const Unit& unit, const fs::path& target) {
    for (int n = 1; n < kMaxNameTries; ++n) {
        const std::string name = candidateName(unit.base, n);
        if (nameFits(unit, target, name)) return name;
    }
    return std::nullopt;
}

// Gives the member its new name by a hard link (the same file under two names; no byte is copied), or a
// copy where the two folders lie on different volumes or the file system has no hard links. A name that
// has the member already is left as it is.
void placeMember(const fs::path& from, const fs::path& to) {
    if (anythingAt(to)) return;
    std::error_code linked;
    fs::create_hard_link(from, to, linked);
    if (!linked) return;
    const int error = linked.value();
    if (error != EXDEV && error != EPERM && error != EMLINK && error != ENOTSUP)
        throw std::system_error(linked, "cannot link " + to.string());
    if (!copyWhole(from, to))
        throw std::system_error(EEXIST, std::generic_category(), "cannot write " + to.string());
}

// A single file goes by one rename where both folders lie on the same volume, by a copy elsewhere.
void carrySingle(const fs::path& from, const fs::path& to) {
    const std::error_code renamed = platform::renameNoReplace(from, to);
    if (!renamed) return;
    if (renamed != std::errc::cross_device_link)
        throw std::system_error(renamed, "cannot move " + from.string() + " to " + to.string());
    if (!copyWhole(from, to))
        throw std::system_error(EEXIST, std::generic_category(), "cannot write " + to.string());
    std::error_code error;
    fs::remove(from, error);
}

// The journals are placed before the main file and removed before it, so that whichever step ends a
// carry-over, the main file is never left on either side without them, and the next run finds every member
// that was placed already by its content.
void carryUnit(const Unit& unit, const fs::path& target) {
    const auto name = unitName(unit, target);
    if (!name) throw std::system_error(EEXIST, std::generic_category(), "no free name in " + target.string());
    if (unit.suffixes.size() == 1 && !anythingAt(target / (*name + unit.suffixes.front()))) {
        carrySingle(unit.folder / (unit.base + unit.suffixes.front()),
                    target / (*name + unit.suffixes.front()));
        return;
    }
    std::vector<std::string> order = unit.suffixes;
    std::stable_partition(order.begin(), order.end(),
                          [](const std::string& suffix) { return !suffix.empty(); });
    for (const std::string& suffix : order)
        placeMember(unit.folder / (unit.base + suffix), target / (*name + suffix));
    for (const std::string& suffix : order) {
        std::error_code removed;
        fs::remove(unit.folder / (unit.base + suffix), removed);
        if (removed)
            throw std::system_error(removed,
                                    "cannot remove " + (unit.folder / (unit.base + suffix)).string());
    }
}

std::string readSetting(const fs::path& file) {
    const std::vector<std::uint8_t> bytes = platform::readWholeFile(file, kMaxSettingsBytes);
    return {bytes.begin(), bytes.end()};
}

struct Walk {
    fs::path sourceRoot; // data/<top>
    fs::path targetRoot; // user/<top>
    fs::path dataRoot;   // data
    fs::path userRoot;   // user
    Outcome outcome;
};

// The first free name of "<name>.merged", "<name> (2).merged" and so on in `folder`.
fs::path mergedAsideName(const fs::path& folder, const std::string& name) {
    for (int n = 1; n < kMaxNameTries; ++n) {
        const fs::path aside = folder / candidateName(fs::path(name + kMergedSuffix), n);
        if (!anythingAt(aside)) return aside;
    }
    throw std::system_error(EEXIST, std::generic_category(), "no free name in " + folder.string());
}

// Words for the user: which settings a file holds, never the file's own name.
std::string settingsNoun(const fs::path& file) {
    return file.filename().string().ends_with(".midiassign.txt") ? "MIDI assignments" : "preferences";
}

// What the merge of one settings file did, in the user's words: how many records it added, and each record
// that lost to the other version's of the same key, whole.
std::string mergeNotice(const fs::path& data, const fs::path& file, const AM_DataFolder::SettingsMerge& merge,
                        bool olderPlaceWon) {
    std::string text = "Your " + settingsNoun(file) + " from " + data.string() +
                       " were merged with those in use: " + std::to_string(merge.added) + " added.";
    if (merge.dropped.empty()) return text;
    const std::string kept = olderPlaceWon ? "those from " + data.string() : std::string("those in use");
    const std::string lost = olderPlaceWon ? std::string("in use were replaced")
                                           : "from " + data.string() + " were not taken over";
    text +=
        " Where both held the same one, the one changed last was kept (" + kept + "); these " + lost + ":";
    for (const std::string& record : merge.dropped)
        text += "\n  " + record;
    return text;
}

// Both versions of a settings file become one at the new place: where both hold a record of the same key,
// the version the user changed last keeps its record (the file at the new place counts from its noted
// change, not from the plug-in's own rewrites), and the merge is noted with that time, so that a third
// version met later is weighed against the newest of the two. The older version is kept beside it as
// "<name>.merged" once the merged file is in place, so nothing of it is lost; a merge stopped before that
// gives the same file again when it is done once more.
void mergeSetting(const fs::path& from, const fs::path& to, const Walk& walk, Outcome& outcome) {
    const std::string source = readSetting(from);
    const std::string target = readSetting(to);
    const fs::file_time_type fromTime = fs::last_write_time(from);
    const fs::file_time_type toTime = AM_DataFolder::settingsChangeTime(walk.userRoot, to, target);
    const bool fromNewer = toTime < fromTime;
    const AM_DataFolder::SettingsMerge merge =
        AM_DataFolder::mergeSettings(to, fromNewer ? source : target, fromNewer ? target : source);
    platform::FileReplacement replacement(to);
    replacement.write(merge.text);
    replacement.finish();
    fs::last_write_time(replacement.temporaryPath(), std::max(fromTime, toTime));
    replacement.publish();
    AM_DataFolder::noteSettingsChange(walk.userRoot, to, merge.text, std::max(fromTime, toTime));
    carrySingle(from, mergedAsideName(to.parent_path(), to.filename().string()));
    AM_STD::debugPrintf("Merged %s into %s: %d added, %d replaced, %s changed last", from, to, merge.added,
                        static_cast<int>(merge.dropped.size()), fromNewer ? from : to);
    outcome.merged.push_back(mergeNotice(walk.dataRoot, to, merge, fromNewer));
}

// A settings file carried whole keeps the time of its last change in the note, so that the plug-in's own
// rewrite of it later does not count as one.
void noteCarriedSetting(const fs::path& file, const Walk& walk) {
    std::error_code error;
    if (!AM_DataFolder::isMergedSetting(file) || !fs::is_regular_file(fs::symlink_status(file, error)))
        return;
    try {
        const std::string text = readSetting(file);
        AM_DataFolder::noteSettingsChange(walk.userRoot, file, text,
                                          AM_DataFolder::settingsChangeTime(walk.userRoot, file, text));
    } catch (const std::exception& failure) {
        // The file is carried; without a note its own time counts.
        AM_STD::debugPrintf("ERROR: the time of %s could not be noted - %s", file, failure.what());
    }
}

bool mergesWith(const fs::path& from, const fs::path& to) {
    std::error_code error;
    return AM_DataFolder::isMergedSetting(from) && fs::is_regular_file(fs::symlink_status(to, error)) &&
           !sameContent(from, to);
}

// The units of the regular files in `folder`.
std::vector<Unit> unitsOf(const fs::path& folder, const std::vector<fs::path>& files) {
    std::map<std::string, Unit> units;
    for (const fs::path& file : files) {
        const std::string name = file.filename().string();
        std::string base = name;
        std::string suffix;
        for (const char* companion : kCompanionSuffixes) {
            const std::string_view tail = companion;
            if (name.size() > tail.size() && name.ends_with(tail)) {
                base = name.substr(0, name.size() - tail.size());
                suffix = companion;
            }
        }
        Unit& unit = units[base];
        unit.folder = folder;
        unit.base = base;
        unit.suffixes.push_back(suffix);
    }
    std::vector<Unit> result;
    for (auto& [base, unit] : units)
        result.push_back(std::move(unit));
    return result;
}

// What a carried link names: a relative link that leaves the carried folder would name something else (or
// nothing) at its new place, so it names its old target by its absolute path; inside the folder, whose
// layout is kept, it stays as it was.
fs::path carriedLinkTarget(const fs::path& source, const fs::path& sourceRoot) {
    const fs::path target = fs::read_symlink(source);
    if (target.is_absolute()) return target;
    const fs::path resolved = (source.parent_path() / target).lexically_normal();
    const fs::path inside = resolved.lexically_relative(sourceRoot.lexically_normal());
    if (!inside.empty() && *inside.begin() != "..") return target;
    return resolved;
}

void carryLink(const fs::path& source, const fs::path& target, const Walk& walk) {
    const fs::path linked = carriedLinkTarget(source, walk.sourceRoot);
    std::error_code error;
    for (int n = 1; n < kMaxNameTries; ++n) {
        const fs::path to = target.parent_path() / candidateName(target.filename(), n);
        if (anythingAt(to)) {
            if (fs::read_symlink(to, error) != linked) continue;
        } else {
            fs::create_symlink(linked, to);
        }
        fs::remove(source);
        return;
    }
    throw std::system_error(EEXIST, std::generic_category(),
                            "no free name in " + target.parent_path().string());
}

void carryFolder(const fs::path& source, const fs::path& target, int depth, Walk& walk);

void carryEntries(const fs::path& source, const fs::path& target, int depth, Walk& walk) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator entry(source, error), end; !error && entry != end; entry.increment(error)) {
        const fs::file_status status = entry->symlink_status(error);
        const fs::path to = target / entry->path().filename();
        try {
            if (fs::is_symlink(status))
                carryLink(entry->path(), to, walk);
            else if (fs::is_directory(status))
                carryFolder(entry->path(), to, depth + 1, walk);
            else if (fs::is_regular_file(status))
                files.push_back(entry->path());
            else
                walk.outcome.fail(entry->path(), "not a file or a folder");
        } catch (const std::exception& failure) {
            walk.outcome.fail(entry->path(), failure);
        }
    }
    if (error) walk.outcome.fail(source, error);
    for (const Unit& unit : unitsOf(source, files)) {
        try {
            const bool single = unit.suffixes == std::vector<std::string>{""};
            if (single && mergesWith(source / unit.base, target / unit.base)) {
                mergeSetting(source / unit.base, target / unit.base, walk, walk.outcome);
            } else {
                carryUnit(unit, target);
                if (single) noteCarriedSetting(target / unit.base, walk);
            }
        } catch (const std::exception& failure) {
            walk.outcome.fail(source / unit.base, failure);
        }
    }
}

void carryFolder(const fs::path& source, const fs::path& target, int depth, Walk& walk) {
    if (depth > kMaxDepth) {
        walk.outcome.fail(source, "folders nested too deep");
        return;
    }
    std::error_code error;
    if (anythingAt(target) && !isFolderOrLinkToOne(target)) {
        walk.outcome.fail(source, "a file of that name is in the way at " + target.string());
        return;
    }
    fs::create_directories(target, error);
    if (error) {
        walk.outcome.fail(source, error);
        return;
    }
    // A copy of an earlier carry-over that was killed left its temporary file here.
    platform::removeStaleTemporariesIn(target);
    carryEntries(source, target, depth, walk);
    fs::remove(source, error); // only when it is empty now: whatever could not move stays where it was
}

// An older top folder that is a symbolic link (the user keeps the presets on another disk) is carried as
// the link, when the new layout has nothing of that name yet; otherwise it stays and the message names it.
void carryLinkedTop(const fs::path& source, const fs::path& target, Walk& walk) {
    if (anythingAt(target)) {
        std::error_code error;
        walk.outcome.fail(source, "a link to " + fs::read_symlink(source, error).string() +
                                      ", left as it is because " + target.string() + " exists");
        return;
    }
    try {
        std::error_code error;
        fs::create_directories(target.parent_path(), error);
        carryLink(source, target, walk);
    } catch (const std::exception& failure) {
        walk.outcome.fail(source, failure);
    }
}

// The data folders carried already, one path a line, in the user content folder.
fs::path markerOf(const fs::path& user) {
    return user / ".carried-over";
}

std::vector<std::string> carriedFolders(const fs::path& user) {
    std::vector<std::string> lines;
    std::error_code error;
    if (fs::file_size(markerOf(user), error) > kMaxMarkerBytes || error) return lines;
    std::ifstream in(markerOf(user));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool isCarried(const fs::path& user, const std::string& key) {
    const auto lines = carriedFolders(user);
    return std::find(lines.begin(), lines.end(), key) != lines.end();
}

// Notes the data folder `key` as carried; the cause when the marker cannot be written.
std::optional<std::string> markCarried(const fs::path& user, const std::string& key) {
    std::string text;
    for (const std::string& line : carriedFolders(user))
        text += line + "\n";
    text += key + "\n";
    try {
        platform::FileReplacement marker(markerOf(user));
        marker.write(text);
        marker.commit();
        return std::nullopt;
    } catch (const std::exception& failure) {
        AM_STD::debugPrintf("ERROR: the carry-over of %s could not be noted - %s", key, failure.what());
        return failure.what();
    }
}

std::string keyOf(const fs::path& data) {
    std::error_code error;
    const fs::path canonical = fs::canonical(data, error);
    return (error ? data : canonical).string();
}

// A carry-over killed while it noted itself done leaves the note's temporary file in the user content
// folder, and may have carried everything before: no later carry-over would run to remove it. Looked for
// once per folder and process, not at every lookup.
void removeStaleNotesOnce(const fs::path& user) {
    if (!firstTimeIn(&Notes::cleaned, user)) return;
    platform::removeStaleTemporariesIn(user);
}

void tell(const fs::path& data, const fs::path& user, const Outcome& outcome) {
    std::string text;
    for (const std::string& merged : outcome.merged)
        text += (text.empty() ? "" : "\n\n") + merged;
    if (!outcome.leftBehind.empty()) {
        if (!text.empty()) text += "\n\n";
        text += "Your presets, preferences and preset database were moved from " + data.string() + " to " +
                user.string() + ". These could not be moved and stay in " + data.string() + ":";
        for (std::size_t i = 0; i < outcome.leftBehind.size() && i < kNamedInMessage; ++i)
            text += "\n" + outcome.leftBehind[i];
        if (outcome.leftBehind.size() > kNamedInMessage)
            text += "\nand " + std::to_string(outcome.leftBehind.size() - kNamedInMessage) +
                    " more (see the log)";
    }
    if (!text.empty()) addNotice(text);
}

void carryAll(const fs::path& data, const fs::path& user, Outcome& outcome) {
    for (const char* top : AM_DataFolder::kUserContentFolders) {
        const fs::path source = data / top;
        std::error_code error;
        const fs::file_status status = fs::symlink_status(source, error);
        Walk walk{source, user / top, data, user, {}};
        if (fs::is_symlink(status))
            carryLinkedTop(source, user / top, walk);
        else if (fs::is_directory(status) && platform::mayWrite(source))
            carryFolder(source, user / top, 0, walk);
        outcome.leftBehind.insert(outcome.leftBehind.end(), walk.outcome.leftBehind.begin(),
                                  walk.outcome.leftBehind.end());
        outcome.merged.insert(outcome.merged.end(), walk.outcome.merged.begin(), walk.outcome.merged.end());
        outcome.anyPassing = outcome.anyPassing || walk.outcome.anyPassing;
    }
}

bool hasUserContent(const fs::path& data) {
    for (const char* top : AM_DataFolder::kUserContentFolders)
        if (anythingAt(data / top)) return true;
    return false;
}

// Whether the carry-over of `data` ran in this process already.
bool wasCarriedInThisProcess(const fs::path& data) {
    if (notesGone) return true;
    const std::lock_guard<std::mutex> guard(notes.mutex);
    return notes.carried.contains(fs::path(keyOf(data)));
}

void noteCarriedInThisProcess(const fs::path& data) {
    firstTimeIn(&Notes::carried, fs::path(keyOf(data)));
}

void tellUnusableLock(const fs::path& data, const fs::path& user, const std::string& cause) {
    AM_STD::debugPrintf("ERROR: the carry-over lock %s cannot be used - %s", user / kLockName, cause);
    if (!firstTimeIn(&Notes::lockTold, user)) return;
    addNotice("Your presets, preferences and preset database cannot be moved from " + data.string() + " to " +
              user.string() + ": the file " + (user / kLockName).string() +
              " that guards the move cannot be used (" + cause + "). They stay in " + data.string() +
              " for now; remove that file to let the move run at the next start.");
}

// The carry-over proper, by the holder of its lock: once per process and data folder. The data folder is
// noted as carried unless an entry stayed behind for a passing cause (then the next start carries it); a
// marker that cannot be written is told once, and this process does not carry the folder again.
void carryHolding(const fs::path& data, const fs::path& user) {
    const std::string key = keyOf(data);
    if (isCarried(user, key) || wasCarriedInThisProcess(data)) return; // done while this one waited
    noteCarriedInThisProcess(data);
    AM_STD::debugPrintf("Carrying the user's folders of %s over to %s", data, user);
    Outcome outcome;
    carryAll(data, user, outcome);
    if (!outcome.anyPassing) {
        if (const auto cause = markCarried(user, key); cause && firstTimeIn(&Notes::markerTold, user))
            addNotice("The move of your presets, preferences and preset database from " + data.string() +
                      " could not be noted in " + user.string() + " (" + *cause +
                      "): it is looked at again at the next start.");
    }
    tell(data, user, outcome);
}

// The carry-overs that found their lock taken, done by a thread of their own that waits for the lock, so
// that no lookup waits on another process. The thread ends when the library's statics go.
class LaterCarries {
public:
    LaterCarries() = default;
    LaterCarries(const LaterCarries&) = delete;
    LaterCarries& operator=(const LaterCarries&) = delete;
    ~LaterCarries() {
        {
            const std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable()) worker.join();
    }

    void add(const fs::path& data, const fs::path& user) {
        const std::lock_guard<std::mutex> guard(mutex);
        if (stopping || std::find(queue.begin(), queue.end(), std::pair{data, user}) != queue.end()) return;
        queue.emplace_back(data, user);
        if (!worker.joinable()) worker = std::thread([this] { run(); });
        wake.notify_all();
    }

private:
    void run() {
        std::unique_lock<std::mutex> guard(mutex);
        while (!stopping) {
            if (queue.empty()) {
                wake.wait(guard, [this] { return stopping || !queue.empty(); });
                continue;
            }
            const auto [data, user] = queue.front();
            guard.unlock();
            carryWhenFree(data, user);
            guard.lock();
            queue.erase(queue.begin());
        }
    }

    void carryWhenFree(const fs::path& data, const fs::path& user) {
        platform::FileLock lock(user / kLockName);
        const auto until = std::chrono::steady_clock::now() + kLockPatience;
        for (;;) {
            switch (lock.tryLock()) {
            case platform::FileLock::Attempt::taken:
                carryHolding(data, user);
                return;
            case platform::FileLock::Attempt::unusable:
                tellUnusableLock(data, user, lock.failure());
                return;
            case platform::FileLock::Attempt::busy:
                break;
            }
            std::unique_lock<std::mutex> guard(mutex);
            if (wake.wait_until(guard, std::min(until, std::chrono::steady_clock::now() + kLockRetry),
                                [this] { return stopping; }) ||
                std::chrono::steady_clock::now() >= until)
                return; // the next lookup tries again
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::pair<fs::path, fs::path>> queue; // under mutex; the front one is being carried
    bool stopping = false;                            // under mutex
    std::thread worker;
};
// After `notes`, which it uses: destroyed (and its thread ended) before them.
LaterCarries laterCarries;

} // namespace

namespace AM_DataFolder {

std::optional<fs::path> getUserContentFolder(const std::string& product) {
    return platform::userContentFolder(product);
}

bool isUserContent(const fs::path& top) {
    for (const char* folder : kUserContentFolders)
        if (top == folder) return true;
    return false;
}

bool isUserContentUsable(const fs::path& user) {
    // The folder need not exist yet: then the nearest folder that does must let it be made.
    fs::path existing = user;
    while (!anythingAt(existing) && existing.has_relative_path())
        existing = existing.parent_path();
    return isFolderOrLinkToOne(existing) && platform::mayWriteInto(existing);
}

bool carryOverUserContent(const fs::path& data, const fs::path& user) {
    removeStaleNotesOnce(user);
    // A data folder the user may not change (a machine-wide install) keeps its files: moving them would
    // leave a copy behind at every lookup.
    if (!platform::mayWrite(data) || !hasUserContent(data)) return true;
    if (isCarried(user, keyOf(data)) || wasCarriedInThisProcess(data)) return true;
    std::error_code error;
    fs::create_directories(user, error);
    platform::FileLock lock(user / kLockName);
    switch (lock.tryLock()) {
    case platform::FileLock::Attempt::taken:
        carryHolding(data, user);
        return true;
    case platform::FileLock::Attempt::busy:
        // Another process (or another lookup of this one) carries the folder now: what it has carried is
        // in `user` already, and a thread of this process goes on when it is done.
        laterCarries.add(data, user);
        return true;
    case platform::FileLock::Attempt::unusable:
        tellUnusableLock(data, user, lock.failure());
        return false;
    }
    return false;
}

std::vector<fs::path> carriedBeside(const fs::path& database) {
    std::map<int, fs::path> found;
    std::error_code error;
    for (fs::directory_iterator entry(database.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code statusError;
        // Whatever else lies under such a name (a link, a pipe) is listed too: the merge refuses it and
        // says so, where passing it over would leave it unmentioned at every start.
        if (fs::is_directory(entry->symlink_status(statusError))) continue;
        if (const auto n = candidateNumber(database.filename(), entry->path().filename().string()))
            found.emplace(*n, entry->path());
    }
    std::vector<fs::path> files;
    for (auto& [n, file] : found)
        files.push_back(std::move(file));
    return files;
}

void noteOlderLayoutUsed(const fs::path& data, const fs::path& user) {
    if (!firstTimeIn(&Notes::told, user)) return;
    const std::string text = "Your presets, preferences and preset database could not be kept in " +
                             user.string() + " (it cannot be created or written); they stay in " +
                             data.string() + " for now.";
    AM_STD::debugPrintf("ERROR: %s", text);
    addNotice(text);
}

std::string takeUserNotice() {
    if (notesGone) return {};
    const std::lock_guard<std::mutex> guard(notes.mutex);
    return std::exchange(notes.pending, std::string());
}

} // namespace AM_DataFolder
