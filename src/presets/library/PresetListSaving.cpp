// Saving the engine's state as a preset file: the name, the save folder and format, the question about a
// file that exists (answered on a later tick in an editor), a write that never destroys the file it
// replaces, and the database and the browser brought up to date afterwards.
#include <algorithm>
#include <cerrno>
#include <exception>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <system_error>
#include <utility>

#include <RIFF.h>
#include <fmt/format.h>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AM_Files/fs/AM_PathUtils.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Dialog.h"
#include "platform/posix/FileAccess.h"
#include "presets/db/AM_DatabaseRows.h"
#include "presets/db/AM_PresetDatabase.h"
#include "presets/db/AM_TagCatalogue.h"
#include "presets/db/NKS_PresetConverter.h"
#include "presets/files/AM_PresetTypes.h"
#include "presets/library/AM_PresetListMessage.h"
#include "presets/library/AM_PresetListOwner.h"
#include "presets/library/PresetBrowserPreferences.h"
#include "presets/library/PresetDatabaseView.h"
#include "presets/library/PresetFileBackup.h"
#include "presets/library/PresetFileFolder.h"
#include "presets/library/PresetListFileOps.h"
#include "presets/library/PresetListMetaValues.h"
#include "presets/library/PresetListSaving.h"
#include "presets/library/PresetListTags.h"
#include "presets/library/PresetStateFile.h"
#include "presets/nks/NKS_File.h"

namespace {

namespace fs = std::filesystem;

// The save format's types (PresetSaveTarget::type).
constexpr int32_t kSaveTypeNative = 0;
// savePresetFile also falls back to this format when the list has no owner to ask, and
// getSaveTarget uses it for every number it has no case for.
constexpr int32_t kSaveTypeH2p = 1;
constexpr int32_t kSaveTypeNks = 3;
constexpr int32_t kSaveTypeRepatch = 45;

constexpr const char* kSaveFailedTitle = "Saving file failed";
constexpr const char* kSaveRefusedText =
    "Sorry, this didn't work. \nPlease check your permissions or contact zivo "
    "support.";
constexpr const char* kInstanceFlag = "0Instnc";
// clearMetaStrings collects the texts in this order and restoreMetaStrings writes them back by
// index, so both have to walk this one array.
constexpr const char* kMetaStringNames[] = {"MetaCat", "MetaF", "MetaCha", "MetaB",
                                            "MetaA",   "MetaD", "MetaH"};

void logSaveLine(const std::string& line) {
    AM_STD::debugPrint(line.c_str());
}

// Strips blanks at both ends and keeps those inside: in "  Bass 1 " the first other character is
// at 2 and the last at 7, so 7 - 2 + 1 = 6 characters remain, "Bass 1". A text of blanks alone
// gives an empty string, which savePreset refuses as a name.
std::string trimmedSaveName(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\n\v\f\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\n\v\f\r") - first + 1);
}

// Something, a dangling link included, stands at `path`.
bool saveTargetExists(const fs::path& path) {
    // symlink_status looks at the link itself, where status would follow it and report a dangling
    // one as absent. The error_code overload keeps a failed look from throwing.
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// The name as the "#pgm=" line of an NKS state carries it: a control character would end the line or add
// one to the stored state, so each becomes a blank.
std::string programLineName(const std::string& name) {
    std::string line = name;
    // The cast matters where char is signed: the bytes of a UTF-8 letter such as "ü" would be
    // negative there, count as below 0x20 and be turned into blanks.
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return line;
}

// Nine characters in the order of the table, as a directory listing shows them: mode 0755 gives
// "rwxr-xr-x". The text goes into the log only; getNKSPresetFolder decides by what the running
// user may do.
std::string permissionsText(fs::perms perms) {
    std::string text;
    const std::pair<fs::perms, char> bits[] = {
        {fs::perms::owner_read, 'r'},  {fs::perms::owner_write, 'w'},  {fs::perms::owner_exec, 'x'},
        {fs::perms::group_read, 'r'},  {fs::perms::group_write, 'w'},  {fs::perms::group_exec, 'x'},
        {fs::perms::others_read, 'r'}, {fs::perms::others_write, 'w'}, {fs::perms::others_exec, 'x'}};
    for (const auto& [bit, letter] : bits)
        text += (perms & bit) != fs::perms::none ? letter : '-';
    return text;
}

// What the box says about a save that failed for `cause`: a full disk, a refused permission and a
// read-only disk in words the user can act on, anything else in the system's own words.
std::string saveFailedText(std::error_code cause) {
    // std::errc has no name for an exhausted disk quota, so the raw error number is compared; to
    // the user it is the same as a full disk.
    if (cause == std::errc::no_space_on_device || cause.value() == EDQUOT)
        return "Sorry, this didn't work: the disk is full.\nPlease make room on it and save again.";
    if (cause == std::errc::read_only_file_system)
        return "Sorry, this didn't work: the disk is read-only.\nPlease save into another folder.";
    // The system has two codes for a refusal, EACCES and EPERM, and both get the same words.
    if (cause == std::errc::permission_denied || cause == std::errc::operation_not_permitted)
        return kSaveRefusedText;
    return fmt::format("Sorry, this didn't work: {}.", cause.message());
}

// "0Instnc" is 1 for the life of a save, and 0 again on every way out.
class SaveInstanceFlag {
public:
    explicit SaveInstanceFlag(AM_PresetListOwner* owner) : owner(owner) {
        if (owner != nullptr) owner->setCoreValue(kInstanceFlag, 1.0f);
    }
    ~SaveInstanceFlag() {
        if (owner != nullptr) owner->setCoreValue(kInstanceFlag, 0.0f);
    }
    SaveInstanceFlag(const SaveInstanceFlag&) = delete;
    SaveInstanceFlag& operator=(const SaveInstanceFlag&) = delete;

private:
    // Not owned, and it has to outlive the scope. With null neither end of the scope does
    // anything.
    AM_PresetListOwner* owner;
};

// Core texts emptied for the life of a scope and put back as they were on every way out.
class SaveCoreTextsEmptied {
public:
    // A name for which the owner has no text is neither emptied nor remembered, so the destructor
    // does not create a text that was not there before.
    SaveCoreTextsEmptied(AM_PresetListOwner* owner, std::initializer_list<const char*> names) : owner(owner) {
        if (owner == nullptr) return;
        for (const char* name : names)
            if (std::optional<std::string> text = owner->getCoreText(name)) {
                kept.emplace_back(name, std::move(*text));
                owner->setCoreText(name, {});
            }
    }
    ~SaveCoreTextsEmptied() {
        for (const auto& [name, text] : kept)
            owner->setCoreText(name, text);
    }
    SaveCoreTextsEmptied(const SaveCoreTextsEmptied&) = delete;
    SaveCoreTextsEmptied& operator=(const SaveCoreTextsEmptied&) = delete;

private:
    AM_PresetListOwner* owner;
    // The names are kept as pointers, not copied: they have to be string literals or otherwise
    // outlive the scope.
    std::vector<std::pair<const char*, std::string>> kept;
};

// A save keeps the display folder: set for the life of a scope, clear again on every way out.
class SaveKeepsDisplayFolder {
public:
    // The end of the scope writes false, not the value found at the start. Scopes do nest, as
    // savePreset's encloses writePresetFile's, and the inner one ends the flag for both; work that
    // needs the flag must not be added after the inner scope has closed.
    explicit SaveKeepsDisplayFolder(bool& flag) : flag(flag) { flag = true; }
    ~SaveKeepsDisplayFolder() { flag = false; }
    SaveKeepsDisplayFolder(const SaveKeepsDisplayFolder&) = delete;
    SaveKeepsDisplayFolder& operator=(const SaveKeepsDisplayFolder&) = delete;

private:
    bool& flag;
};

// The engine's tag texts now, to be put back with putBackTagTexts.
std::vector<std::pair<const char*, std::string>> takeTagTexts(AM_PresetListOwner* owner) {
    std::vector<std::pair<const char*, std::string>> texts;
    if (owner == nullptr) return texts;
    // Names without a text are left out of the list, so putBackTagTexts leaves them alone as well.
    for (const char* name : {"MetaCat", "MetaF", "MetaCha"})
        if (std::optional<std::string> text = owner->getCoreText(name)) texts.emplace_back(name, *text);
    return texts;
}

// The owner needs no null check as long as the texts come from takeTagTexts: for a null owner that
// list is empty and the loop body does not run.
void putBackTagTexts(AM_PresetListOwner* owner,
                     const std::vector<std::pair<const char*, std::string>>& texts) {
    for (const auto& [name, text] : texts)
        owner->setCoreText(name, text);
}

// Stands in when there is no database or its catalogue has no mapping. It is static because
// saveNKSPreset keeps a pointer to it while converting.
const NKS_Mapping& noNksMapping() {
    static const NKS_DefaultMapping empty;
    return empty;
}

} // namespace

// What a save writes, kept by value: the question's answer may come after the folders were rebuilt.
struct PresetListSaving::SaveRequest {
    std::string name;
    std::string folderPath; // the save folder's tree path
    PresetSaveTarget target;
    // A quiet save does not set the current preset again with the saved row's ID and does not show
    // the save folder. Failures are still told in a box.
    bool quiet = false;
    // Empty for a preset file, whose content is fetched only when it is written.
    std::vector<uint8_t> moduleState; // a module list's state, taken when it was asked to save
};

AM_PresetListOwner* PresetListSaving::owner() const {
    return list.getOwner();
}

bool PresetListSaving::savePreset(const std::string& presetName, bool overwriteConfirmed, bool quiet,
                                  PresetFileFolder* folder) {
    // Kept before the checks and as it was typed, so a refused name is remembered too.
    lastSaveRequest = presetName;
    // Two forms of the name are tested: the typed one must be legal as it stands, and the cleaned
    // and trimmed one, which becomes the file name, must not be empty. "." and ".." are refused
    // because they name directories.
    const std::string trimmed = trimmedSaveName(AM_STD::replaceIllegalFileNameChars(presetName));
    if (!AM_STD::isLegalFileName(presetName) || trimmed.empty() || trimmed == "." || trimmed == "..") {
        const std::string text = "The name '" + presetName + "' can't be used.";
        if (owner() != nullptr) owner()->showPresetListMessageBox("Saving preset failed", text.c_str());
        return false;
    }
    const SaveKeepsDisplayFolder keep(list.getFlags().keepDisplayFolder);
    // Kinds 0 and 1 save the whole state as a preset file, a module list saves its module's state
    // into its current folder, and any other kind saves nothing and answers false without a
    // message.
    switch (static_cast<int32_t>(list.getKind())) {
    case 0:
    case 1:
        return savePresetFile(trimmed, overwriteConfirmed, quiet, folder);
    case static_cast<int32_t>(PresetListKind::module):
        return saveModulePreset(trimmed);
    default:
        return false;
    }
}

// Refuses formats for which no file can be written and tells the user why. A native target without
// a path is how getSaveTarget reports that the owner named no extension.
bool PresetListSaving::canWriteFormat(const PresetSaveTarget& target, const std::string& presetName) {
    const char* text = nullptr;
    if (target.type == kSaveTypeRepatch) {
        // Nothing says what such a file holds: none is written rather than one no reader understands.
        AM_STD::debugPrintf("PresetListSaving: '%s' not saved: \".repatch\" files are not written",
                            presetName);
        text = "Presets can't be saved as \".repatch\" files.\nChoose another format in the save menu.";
    } else if (target.type == kSaveTypeNative && !target.path) {
        AM_STD::debugPrintf("PresetListSaving: '%s' not saved: this editor has no host preset format",
                            presetName);
        text = "This host has no preset file format of its own.\nChoose another format in the save menu.";
    }
    if (text == nullptr) return true;
    if (owner() != nullptr) owner()->showPresetListMessageBox("Saving preset failed", text);
    return false;
}

// Settles folder, format and target first and bundles them by value, then either writes at once or
// leaves the writing to the answer of the question. A false result can therefore also mean that
// the question is still open.
bool PresetListSaving::savePresetFile(const std::string& presetName, bool overwriteConfirmed, bool quiet,
                                      PresetFileFolder* folder) {
    folder = saveFolderFor(folder);
    if (folder == nullptr) {
        AM_STD::debugPrintf("PresetListSaving::savePreset: no folder to save '%s' into", presetName);
        return false;
    }
    const int32_t format = owner() != nullptr ? owner()->getPresetSaveFormat() : kSaveTypeH2p;
    SaveRequest request{presetName, folder->getPath(), getSaveTarget(presetName, *folder, format), quiet, {}};
    if (!canWriteFormat(request.target, presetName)) return false;
    // canWriteFormat has already turned away a native target without a path, so only the NKS
    // format can get here without one: its folder was not found or may not be written.
    if (!request.target.path) {
        if (owner() != nullptr) owner()->showPresetListMessageBox("Error", "Can't access NKS directory");
        return false;
    }
    // A confirmed overwrite goes on as `none`: the file is replaced without a backup, and the
    // write test in writePresetFile still runs.
    if (overwriteConfirmed || !saveTargetExists(*request.target.path))
        return writePresetFile(request, ExistingFileAnswer::none);
    // The request is captured by copy because this call may have returned long before the answer
    // comes.
    return askBeforeOverwrite(request, [request](PresetListSaving& saving, ExistingFileAnswer answer) {
        return saving.writePresetFile(request, answer);
    });
}

// Shared by both kinds of save: `write` gets the answer and does the writing. Any choice other
// than the two saving ones, "Cancel" included, writes nothing and counts as a save that did not
// happen.
bool PresetListSaving::askBeforeOverwrite(const SaveRequest& request,
                                          std::function<bool(PresetListSaving&, ExistingFileAnswer)> write) {
    // Shared between this call and the callback, since the callback may outlive the call. It stays
    // empty until an answer has come, which keeps "not answered yet" apart from "answered and
    // failed".
    auto written = std::make_shared<std::optional<bool>>();
    // The callback holds `this` as a plain pointer, so it looks at this weak pointer first and
    // does nothing once the lifetime object is gone. That test has to stay ahead of every use of
    // `this`.
    const std::weak_ptr<bool> alive = lifetime;
    AM_Dialog::ask("Preset exists", "A preset with that filename already exists!\nWhat do you want me to do?",
                   {"Backup + Save", "Overwrite", "Cancel"}, 0,
                   [this, alive, write = std::move(write), written](const std::string& chosen) {
                       if (alive.expired()) return;
                       if (chosen == "Backup + Save")
                           *written = write(*this, ExistingFileAnswer::backup);
                       else if (chosen == "Overwrite")
                           *written = write(*this, ExistingFileAnswer::overwrite);
                       else
                           *written = false;
                   });
    AM_STD::debugPrintf("PresetListSaving: asked about the existing file %s", request.target.path->string());
    // If the dialog answered before ask returned, this is the result of the write. If the answer
    // is still to come it is false, and the later result reaches no caller.
    return written->value_or(false);
}

// The order here matters: look at folder and file again, test, remember what is shown, make the
// target the current preset, write, then update the database. Whatever fails before the current
// preset changes can simply return; a failure after that has to put the old one back.
bool PresetListSaving::writePresetFile(const SaveRequest& request, ExistingFileAnswer answer) {
    const SaveKeepsDisplayFolder keep(list.getFlags().keepDisplayFolder);
    // The answer may come on a later tick: the folder and the file are looked at again.
    PresetFileFolder* folder = fileFolderAt(request.folderPath);
    if (folder == nullptr) {
        AM_STD::debugPrintf("PresetListSaving::savePreset: the folder %s is gone: '%s' not saved",
                            request.folderPath, request.name);
        return false;
    }
    // Set for every request that gets here, because savePresetFile refuses a target without a
    // path.
    const fs::path& path = *request.target.path;
    const bool exists = saveTargetExists(path);
    std::optional<int64_t> existingId;
    if (exists && list.hasDatabase())
        existingId = list.databaseView().rows().findPresetID(
            request.name, AM_Presets::presetTypeFromExtension(request.target.extension), folder->getPath());
    // Only a save that asked nothing is tested beforehand; after an answer, a refusal shows up in
    // the write itself. At this point the current preset is unchanged, so there is nothing to put
    // back.
    if (const std::error_code refused =
            answer == ExistingFileAnswer::none ? testWriteFile(path) : std::error_code()) {
        AM_STD::debugPrintf("Error occured while test writing file: '%s' - %s", path.string(),
                            refused.message());
        tellSaveFailed(refused);
        return false;
    }
    if (answer == ExistingFileAnswer::backup)
        AM_STD::debugPrintf("backing up Patch @ path '%s'", path.string());
    if (answer == ExistingFileAnswer::overwrite)
        AM_STD::debugPrintf("overwriting Patch @ path '%s'", path.string());
    // The user may have asked for a backup of a file that disappeared before the answer came.
    // Without a file the callback stays empty and the save becomes a plain write.
    const bool backUp = answer == ExistingFileAnswer::backup && exists;

    // Both lines have to come before the target is made current and before the write: the first
    // reads the header of the file about to be replaced, and both take the tags as the user sees
    // them now.
    const std::vector<int64_t> rowTags = tagsOfSavedRow(path, existingId);
    const std::vector<std::pair<const char*, std::string>> shownTexts = takeTagTexts(owner());

    // A failed write leaves the current preset as it was.
    const std::string previousName = list.getCurrentPresetName();
    const std::string previousExtension = list.getCurrentPresetExtension();
    const std::optional<int64_t> previousId = list.getCurrentPresetId();
    const std::optional<std::string> previousFolderText =
        owner() != nullptr ? owner()->getCoreText("PFold") : std::nullopt;
    list.storePresetFolder(folder);
    // The file written is the current preset: the one loaded before must not stay current under the new
    // name (a look-up by name keeps the ID it had when it finds none), so the target's own row, or none.
    list.setCurrentPresetIdOnly(existingId);
    list.setCurrentPreset(request.name.c_str(), request.target.extension.c_str(), existingId);
    list.sendPresetNameToAudioMan();
    // Naming the target showed the tags of a row written over: the file gets those the user saw.
    putBackTagTexts(owner(), shownTexts);

    // The engine's texts have to be as the user saw them by now, since the content of the file is
    // fetched from the owner inside the block below.
    std::error_code failure;
    {
        const SaveInstanceFlag doNotSaveInstance(owner());
        // The old file gets its backup name once the new one is complete beside it, and keeps its own
        // until the new one is renamed over it.
        const std::function<void()> backup =
            backUp ? std::function<void()>([&path] { backupPresetFile(path); }) : std::function<void()>();
        // The NKS writer fetches the state itself because it has to empty the folder texts first;
        // the other formats get their finished content from takeSaveContent.
        if (request.target.type == kSaveTypeNks)
            failure = saveNKSPreset(request.name, path, backup);
        else
            failure = writeStateFile(path, takeSaveContent(request.target.type), backup);
        // Only a completed write reaches the database, so a failed one leaves rows and tags alone.
        // It happens inside the block, so the instance flag is still 1 meanwhile.
        if (!failure) indexSavedPreset(request, *folder, existingId, rowTags);
    }
    if (!failure) return true;
    // The old folder text, name, extension and ID go back before the user is told. If the owner
    // had no folder text to begin with, there is none to restore.
    if (previousFolderText && owner() != nullptr) owner()->setCoreText("PFold", *previousFolderText);
    list.setCurrentPreset(previousName.c_str(), previousExtension.c_str(), previousId);
    list.sendPresetNameToAudioMan();
    tellSaveFailed(failure);
    return false;
}

std::vector<uint8_t> PresetListSaving::takeSaveContent(int32_t type) {
    if (owner() == nullptr) return {};
    if (type != kSaveTypeNative) return owner()->getPresetListState(list.getName().c_str());
    // The host keeps the file with its project: the library's meta texts stay out of it, and come back
    // in the engine afterwards, so the loaded preset's author, bank and tags are not lost.
    const std::optional<std::vector<std::string>> cleared = clearMetaStrings();
    std::vector<uint8_t> data;
    // The exception is passed on, but only after the meta texts are back; without the catch a
    // failing host call would leave them empty in the engine. `cleared` without a value means that
    // nothing was emptied.
    try {
        data = owner()->getNativePresetData();
    } catch (...) {
        if (cleared) restoreMetaStrings(*cleared);
        throw;
    }
    if (cleared) restoreMetaStrings(*cleared);
    return data;
}

// Joins the shown tags with those the user gave the old row in the library alone. Say 3 and 8 are
// shown, the row holds 8, 12 and 20, and the old header has 12. Then 8 and 20 are added and the
// result is 3, 8, 20. Tag 12 stays out: it came from the old file and is no longer shown.
std::vector<int64_t> PresetListSaving::tagsOfSavedRow(const fs::path& path,
                                                      std::optional<int64_t> existingId) {
    if (!list.hasDatabase()) return {};
    std::vector<int64_t> tags = listTags.shownTags();
    if (!existingId) return tags;
    // The old file's header is read before the new one replaces it: what its row holds beyond that, the
    // user gave in the library alone. The marks are tags of the "Favourites" group, which the row keeps
    // (reindexPreset).
    const AM_Presets::DatabaseView view = list.databaseView();
    // The binary_search below relies on these being in ascending order.
    const std::vector<int64_t> header = view.headerTags(path);
    // Null when the catalogue has no such group; then no group is left out below.
    const AM_Tags::TagGroup* marks =
        view.tagCatalogue().findGroupByName("Favourites", AM_Tags::compareExactly);
    for (const auto& [group, held] : view.rows().getPresetMeta(*existingId).tags)
        for (const int64_t tag : held)
            if ((marks == nullptr || group != marks->tagGroupID) &&
                !std::binary_search(header.begin(), header.end(), tag))
                tags.push_back(tag);
    // std::unique drops only neighbouring duplicates, so the sort has to come first.
    std::sort(tags.begin(), tags.end());
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    return tags;
}

void PresetListSaving::indexSavedPreset(const SaveRequest& request, PresetFileFolder& folder,
                                        std::optional<int64_t> existingId, const std::vector<int64_t>& tags) {
    const fs::path& path = *request.target.path;
    // Copied before the database work. From here on the folder is looked up again by this path,
    // and the `folder` reference is not used any more.
    const std::string folderPath = folder.getPath();
    std::optional<int64_t> savedId = existingId;
    if (list.hasDatabase()) {
        // A file with a row keeps it and has it read anew. Otherwise a row is added, and its ID
        // counts only if the row is really new and the ID is not 0; failing that, savedId stays
        // empty and the steps that need a row are skipped.
        if (existingId) {
            metaValues.reindexPreset(*existingId, path);
        } else if (const auto [id, added] = list.databaseView().rows().addPresetFile(path);
                   added && id != 0) {
            savedId = id;
        }
        // A host format's file keeps no tags of its own, and a header no tag the library alone holds.
        if (savedId && !tags.empty()) {
            for (const int64_t tag : tags)
                listTags.addPresetTag(*savedId, tag, 0);
            listTags.notifyTagsChanged();
        }
        // For a new file writePresetFile could only name the preset without an ID, as the row did
        // not exist yet. Now the ID is known and is handed over.
        if (savedId && !request.quiet)
            list.setCurrentPreset(request.name.c_str(), request.target.extension.c_str(), savedId);
    }
    // An empty display path or the root's own path both mean that the whole tree is displayed.
    PresetRootFolder* root = list.getRootFolder();
    const std::string& displayPath = list.getDisplayFolderPath();
    PresetFolder* display = root == nullptr || displayPath.empty() || displayPath == root->getPath()
                                ? root
                                : root->findFolderByPath(displayPath, false);
    PresetFileFolder* shown = fileFolderAt(folderPath);
    const bool displayHoldsSaveFolder = display != nullptr && shown != nullptr && display->contains(shown);
    // The database's notice of the new row listed the current folder anew: only a list that did not hear
    // it reads the folder again.
    const PresetListItem* listed = savedId ? findPresetItemByID(*savedId, false) : nullptr;
    // The first look leaves the list as it is; only if that finds nothing is the current folder
    // read again. The second look replaces the listed presets, so pointers into them from before
    // are no longer valid.
    if (savedId && listed == nullptr) listed = findPresetItemByID(*savedId, true);
    // The view moves to the save folder only if the new preset would otherwise be out of sight:
    // the folder lies within the display folder, is not the current one, and the preset is not
    // already listed, for instance by a search. Without a database there is no ID to look for, so
    // the other conditions decide.
    if (displayHoldsSaveFolder && list.getCurrentFolderPath() != folderPath && !request.quiet &&
        listed == nullptr) {
        list.showFolder(shown, false);
        list.notifyBrowser(AM_PresetListMessage::kSaveFolderShown);
    }
    // With a database every list of it heard that presets and folders changed when the row was written;
    // a file in a folder the tree has changes no folder, so the trees are not rebuilt.
    if (!list.hasDatabase()) fileOps.announceFolderCacheChanged();
}

void PresetListSaving::tellSaveFailed(std::error_code cause) {
    if (owner() != nullptr)
        owner()->showPresetListMessageBox(kSaveFailedTitle, saveFailedText(cause).c_str());
}

// Null for an empty path, for the root, for a path the tree does not have and for folders that are
// not file folders: a dynamic_cast of null is null, so one test at the caller covers them all.
PresetFileFolder* PresetListSaving::fileFolderAt(const std::string& treePath) {
    PresetRootFolder* root = list.getRootFolder();
    if (root == nullptr || treePath.empty() || treePath == root->getPath()) return nullptr;
    return dynamic_cast<PresetFileFolder*>(root->findFolderByPath(treePath, true));
}

// ---- Module presets

bool PresetListSaving::saveModulePreset(const std::string& presetName) {
    // The state is taken here and travels in the request, so the file gets the sound as it was
    // when the save was asked for, even if the answer to the question comes later.
    std::vector<uint8_t> state =
        owner() != nullptr ? owner()->getPresetListState(list.getName().c_str()) : std::vector<uint8_t>();
    // Also the case when there is no owner to ask for a state.
    if (state.empty()) {
        AM_STD::debugPrint("Error can't save module preset: state empty.");
        return false;
    }
    // Unlike a preset file, a module preset does not look for another folder: the current one has
    // to be a file folder, or nothing is saved and only the log says so.
    auto* folder = dynamic_cast<PresetFileFolder*>(list.getCurrentFolder());
    if (folder == nullptr) {
        AM_STD::debugPrint("Error can't save module preset: no target folder selected.");
        return false;
    }
    PresetSaveTarget target{".h2p", kSaveTypeH2p,
                            AM_STD::buildFilePath(folder->getDirectory(), presetName, ".h2p")};
    SaveRequest request{presetName, folder->getPath(), std::move(target), false, std::move(state)};
    if (!saveTargetExists(*request.target.path)) return writeModulePreset(request, ExistingFileAnswer::none);
    return askBeforeOverwrite(request, [request](PresetListSaving& saving, ExistingFileAnswer answer) {
        return saving.writeModulePreset(request, answer);
    });
}

bool PresetListSaving::writeModulePreset(const SaveRequest& request, ExistingFileAnswer answer) {
    const SaveKeepsDisplayFolder keep(list.getFlags().keepDisplayFolder);
    const fs::path& path = *request.target.path;
    // The folder is looked up only to make sure it is still in the tree; the path itself was fixed
    // when the save was asked for.
    if (fileFolderAt(request.folderPath) == nullptr) {
        AM_STD::debugPrint("Error can't save module preset: no target folder selected.");
        return false;
    }
    if (const std::error_code refused =
            answer == ExistingFileAnswer::none ? testWriteFile(path) : std::error_code()) {
        AM_STD::debugPrintf("Error occured while test writing file: '%s' - %s", path.string(),
                            refused.message());
        tellSaveFailed(refused);
        return false;
    }
    if (answer == ExistingFileAnswer::backup)
        AM_STD::debugPrintf("backing up Module Patch @ path '%s'", path.string());
    if (answer == ExistingFileAnswer::overwrite)
        AM_STD::debugPrintf("overwriting Module Patch @ path '%s'", path.string());
    // The file is looked for again, as it may have gone while the question was open.
    const bool backUp = answer == ExistingFileAnswer::backup && saveTargetExists(path);
    if (const std::error_code failure = writeStateFile(
            path, request.moduleState,
            backUp ? std::function<void()>([&path] { backupPresetFile(path); }) : std::function<void()>())) {
        tellSaveFailed(failure);
        return false;
    }
    // The folder has to be read again before findPresetItem below, or a newly written file would
    // not be among the listed presets yet.
    list.reloadCurrentFolder(false);
    list.setCurrentPresetNameOnly(request.name);
    // The engine's text for the module's name follows the saved name; a list without such a
    // parameter skips this.
    if (list.getModuleNameParameter() && owner() != nullptr)
        owner()->setParameterText(*list.getModuleNameParameter(), request.name);
    list.selectOnlyPreset(list.findPresetItem(path));
    list.notifyListChanged(0);
    return true;
}

// ---- Folders, targets and names

PresetFileFolder* PresetListSaving::getSaveFolder() {
    PresetRootFolder* root = list.getRootFolder();
    if (root == nullptr) return nullptr;
    const auto rootChild = [root](const char* childName) -> PresetFileFolder* {
        // Only direct children of the root are compared. The first one with the name decides: if
        // it is not a file folder the answer is null and the search does not go on.
        for (PresetFolder* child : root->getChildren())
            if (child->getName() == childName) return dynamic_cast<PresetFileFolder*>(child);
        return nullptr;
    };
    // The first candidate that is a file folder wins: the current folder, the folder of the
    // current preset as its listed entry gives it, the current preset's folder path, the display
    // folder, then "User" and last "Local". A virtual folder fails the cast and passes the choice
    // on.
    auto* chosen = dynamic_cast<PresetFileFolder*>(list.getCurrentFolder());
    if (chosen == nullptr) {
        const auto [item, index] = list.findCurrentPreset();
        if (item != nullptr) chosen = fileFolderAt(item->getEntry()->dbFolder);
    }
    if (chosen == nullptr) chosen = fileFolderAt(list.getCurrentPresetFolderPath());
    if (chosen == nullptr) chosen = fileFolderAt(list.getDisplayFolderPath());
    if (chosen == nullptr) chosen = rootChild("User");
    if (chosen == nullptr) chosen = rootChild("Local");
    if (chosen == nullptr) return nullptr;
    // No fallback from here: without a "User" folder the answer is null and nothing is saved,
    // rather than writing among the shipped presets.
    if (fileOps.isInFactory(chosen->getDirectory())) return rootChild("User");
    // With this preference a choice outside "User" is replaced by "User" itself, while a folder
    // below "User" is kept. If the tree has no "User" folder the choice stands.
    if (list.getPreferences().get(PresetBrowserPreference::alwaysSaveIntoUserFolder) &&
        !list.getFlags().suppressUserFolderRedirect)
        if (PresetFileFolder* user = rootChild("User"); user != nullptr && !user->contains(chosen))
            return user;
    return chosen;
}

// The shipped presets' folder belongs to the installation: a save asked for there goes where others go.
PresetFileFolder* PresetListSaving::saveFolderFor(PresetFileFolder* folder) {
    if (folder == nullptr || fileOps.isInFactory(folder->getDirectory())) return getSaveFolder();
    return folder;
}

// Always fills in the type, even if no path can be given; callers tell from the type and the empty
// path together what went wrong.
PresetSaveTarget PresetListSaving::getSaveTarget(const std::string& presetName, PresetFileFolder& folder,
                                                 int32_t format) {
    PresetSaveTarget target;
    switch (format) {
    case kSaveTypeNative: {
        target.type = kSaveTypeNative;
        const std::string extension =
            owner() != nullptr ? owner()->getNativePresetExtension() : std::string();
        if (extension.empty()) return target;
        // The owner may give the extension with or without its dot: "xyz" becomes ".xyz", while
        // ".xyz" stays as it is.
        target.extension = extension.front() == '.' ? extension : "." + extension;
        break;
    }
    // The chosen folder plays no part in this path: NKS files go into the NKS folder. Without an
    // identity the plug-in counts as an effect and gets ".nksfx".
    case kSaveTypeNks: {
        const ProcessDescription* identity =
            owner() != nullptr ? owner()->getPresetLibraryIdentity() : nullptr;
        target.type = kSaveTypeNks;
        target.extension = identity != nullptr && identity->isInstrument != 0 ? ".nksf" : ".nksfx";
        target.path = getNKSPresetFolder(presetName + target.extension);
        return target;
    }
    case kSaveTypeRepatch:
        target.type = kSaveTypeRepatch;
        target.extension = ".repatch";
        break;
    default:
        target.type = kSaveTypeH2p;
        target.extension = ".h2p";
        break;
    }
    target.path = AM_STD::buildFilePath(folder.getDirectory(), presetName, target.extension);
    return target;
}

// Answers the full path of the file inside the NKS folder, not the folder alone. Nothing is
// answered when there is no identity, when the folder can't be had, or when the user may not read
// and write there.
std::optional<fs::path> PresetListSaving::getNKSPresetFolder(const std::string& fileName) {
    const ProcessDescription* identity = owner() != nullptr ? owner()->getPresetLibraryIdentity() : nullptr;
    const std::optional<fs::path> folder =
        identity != nullptr ? SFindPluginDirectory(AM_FolderType::kNKS, 1, identity, AM_LookupMode::kCreate)
                            : std::nullopt;
    if (!folder) {
        AM_STD::debugPrint("AM_FileErr occurred while trying to get the NKS preset folder");
        return std::nullopt;
    }
    std::error_code error;
    // The error is not looked at because this text is for the log only.
    const std::string permissions = permissionsText(fs::status(*folder, error).permissions());
    logSaveLine(fmt::format("{} - {}", folder->string(), permissions));
    // What the running user may do, not what the owner's bits say.
    if (!platform::mayReadAndWrite(*folder)) {
        logSaveLine(fmt::format("No permission to save in nks preset directory: '{}' - {}", folder->string(),
                                permissions));
        return std::nullopt;
    }
    return *folder / fileName;
}

std::error_code PresetListSaving::saveNKSPreset(const std::string& presetName, const fs::path& path,
                                                const std::function<void()>& beforeReplace) {
    // The folders are this machine's: the file carries none.
    const SaveCoreTextsEmptied folders(owner(), {"PFold", "DFold"});
    try {
        // Has to run after the folder texts were emptied above, or the state would carry them into
        // the file. They come back when this method ends, even if an exception is caught on the
        // way.
        const std::vector<uint8_t> state =
            owner() != nullptr ? owner()->getPresetListState(list.getName().c_str()) : std::vector<uint8_t>();
        const ProcessDescription* identity =
            owner() != nullptr ? owner()->getPresetLibraryIdentity() : nullptr;
        const bool instrument = identity != nullptr && identity->isInstrument != 0;
        RIFF::File file(riffId("NIKS"));
        NKS_File::prepareChunks(&file);
        NKS_Data data;
        const uint32_t pluginId = owner() != nullptr ? owner()->getPresetPluginId() : 0;
        data.pluginInfo.setIntProperty(&PluginInfoChunkProperty::vstMagic, static_cast<int32_t>(pluginId));
        ConvertInput input;
        input.name = presetName;
        input.vendor = "zivo";
        input.deviceType = instrument ? "INST" : "FX";
        input.bankChain = {list.getProductName()};
        // Points into `state` without copying it, so `state` must stay alive and unchanged until
        // convert has run.
        input.text = reinterpret_cast<const char*>(state.data());
        input.textLength = state.size();
        const NKS_Mapping* mapping = &noNksMapping();
        if (list.hasDatabase()) {
            const AM_Tags::Description& catalogue = list.databaseView().tagCatalogue();
            input.catalogue = &catalogue;
            if (catalogue.mapping) mapping = catalogue.mapping.get();
        }
        // A false result is logged and does not stop the save: the file is still written with the
        // plug-in state and whatever metadata is in `data`.
        if (!NKS_PresetConverter::convert(&data, mapping, input))
            AM_STD::debugPrintf("NKS_PresetConverter::convert returned false with Preset %s", presetName);
        data.controllerAssignments = ControllerAssignmentChunk(
            owner() != nullptr ? owner()->getControllerLayout(5, 8) : std::vector<AM_ControllerLayoutPage>());
        // One text line goes ahead of the state: a preset called "Bass 1" gives "#pgm=Bass 1", a
        // line end, then the state's bytes. The length is passed when appending, so zero bytes in
        // the state do not cut it short.
        std::string payload = "#pgm=" + programLineName(presetName) + "\n";
        payload.append(reinterpret_cast<const char*>(state.data()), state.size());
        data.setPluginState(reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
        AM_STD::debugPrintf("saving nks preset %s", path.string());
        NKS_File nks(&file, &data);
        // beforeReplace is the backup step and is empty if no backup is wanted. It is handed to
        // the writer instead of being called here, so that the old file keeps its name while the
        // new one is being written.
        nks.save(path, beforeReplace);
        return {};
    } catch (RIFF::Exception& error) {
        AM_STD::debugPrint("Error while trying to write nks file!\n");
        AM_STD::debugPrintf("RIFF::Exception: %s", error.Message);
    } catch (const std::exception& error) {
        AM_STD::debugPrintf("Error while trying to write nks file! %s\n", error.what());
        return writeFailureCause(error);
    } catch (...) {
        AM_STD::debugPrintf("Error while trying to write nks file! %s\n", "Unknown exception");
    }
    // Reached from the RIFF and the unknown exceptions, which bring no system error along. The
    // caller needs some error to see the failure, and saveFailedText shows this one in the
    // system's words.
    return std::make_error_code(std::errc::io_error);
}

// All or nothing: the texts are all read before the first is emptied. If one is missing the engine
// is left untouched and the empty result tells takeSaveContent that there is nothing to restore.
std::optional<std::vector<std::string>> PresetListSaving::clearMetaStrings() {
    if (owner() == nullptr) return std::nullopt;
    std::vector<std::string> texts;
    for (const char* meta : kMetaStringNames) {
        std::optional<std::string> text = owner()->getCoreText(meta);
        if (!text) return std::nullopt;
        texts.push_back(std::move(*text));
    }
    for (const char* meta : kMetaStringNames)
        owner()->setCoreText(meta, {});
    return texts;
}

// Expects the texts in the order clearMetaStrings returned them; the second bound keeps a longer
// list from running past the names.
void PresetListSaving::restoreMetaStrings(const std::vector<std::string>& texts) {
    if (owner() == nullptr) return;
    for (std::size_t i = 0; i < texts.size() && i < std::size(kMetaStringNames); ++i)
        owner()->setCoreText(kMetaStringNames[i], texts[i]);
}

// Offers the proposed name, else the group name, else "...". Only with the generational
// preference, and if it is not suppressed, is a name that is already taken in the save folder
// exchanged for a counted one.
std::string PresetListSaving::makeSaveName(const std::string& proposed) {
    std::string offered = !proposed.empty()              ? proposed
                          : !list.getGroupName().empty() ? list.getGroupName()
                                                         : "...";
    if (!list.getPreferences().get(PresetBrowserPreference::generationalSave) ||
        list.getFlags().suppressGenerationalName)
        return offered;
    const PresetFileFolder* folder = getSaveFolder();
    if (folder == nullptr) return offered;
    // "host" is a marker and not a file extension, so the search for a free name uses ".h2p" in
    // its place.
    const std::string extension =
        list.getCurrentPresetExtension() == "host" ? ".h2p" : list.getCurrentPresetExtension();
    if (!saveTargetExists(AM_STD::buildFilePath(folder->getDirectory(), offered, extension))) return offered;
    const std::string counted =
        AM_STD::uniqueCountedPath(folder->getDirectory(), offered, list.getMaxNameLength(), extension)
            .filename()
            .string();
    // Takes the extension off again: "Bass 2.h2p" has 10 characters, less 4 leaves "Bass 2". The
    // min keeps the unsigned subtraction from wrapping round if the file name were shorter than
    // the extension.
    return counted.substr(0, counted.size() - std::min(counted.size(), extension.size()));
}

// The result points into the list's own presets and is valid only until they change. With `reread`
// they are first replaced by what the current folder holds; if there is no current folder, the
// list is searched as it stands.
PresetListItem* PresetListSaving::findPresetItemByID(int64_t presetId, bool reread) {
    if (reread)
        if (PresetFolder* folder = list.getCurrentFolder()) list.listedPresets() = folder->getPresets();
    std::vector<PresetListItem>& presets = list.listedPresets();
    const auto found = std::find_if(presets.begin(), presets.end(), [presetId](const PresetListItem& item) {
        return item.getEntry() != nullptr && item.getEntry()->presetID == presetId;
    });
    return found != presets.end() ? &*found : nullptr;
}
