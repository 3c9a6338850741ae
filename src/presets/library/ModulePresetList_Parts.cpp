// The list as its parts see it: each part's List interface answered by the list's own calls and members.
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetDatabaseView.h"

// Can be null, as for a list without an editor; the list's own code tests it before use, and a
// part has to do the same.
AM_PresetListOwner* ModulePresetList::Parts::getOwner() const {
    return list.getOwner();
}

const std::string& ModulePresetList::Parts::getName() const {
    return list.getName();
}

const std::string& ModulePresetList::Parts::getGroupName() const {
    return list.getGroupName();
}

const std::string& ModulePresetList::Parts::getProductName() const {
    return list.getProductName();
}

PresetListKind ModulePresetList::Parts::getKind() const {
    return list.getKind();
}

int32_t ModulePresetList::Parts::getMaxNameLength() const {
    return list.getMaxNameLength();
}

std::optional<int32_t> ModulePresetList::Parts::getModuleNameParameter() const {
    return list.getModuleNameParameter();
}

// Gives out the list's own object, not a copy: what a part changes through the reference holds for
// the list at once, and nothing is announced by this call.
PresetListFlags& ModulePresetList::Parts::getFlags() {
    return list.getFlags();
}

PresetBrowserPreferences& ModulePresetList::Parts::getPreferences() {
    return list.getPreferences();
}

const std::string& ModulePresetList::Parts::getCurrentPresetName() const {
    return list.getCurrentPresetName();
}

const std::string& ModulePresetList::Parts::getCurrentPresetExtension() const {
    return list.getCurrentPresetExtension();
}

// Empty when the current preset has no known ID, for instance after forgetCurrentPresetId; test it
// before use.
std::optional<int64_t> ModulePresetList::Parts::getCurrentPresetId() const {
    return list.getCurrentPresetId();
}

const std::string& ModulePresetList::Parts::getCurrentFolderPath() const {
    return list.getCurrentFolderPath();
}

const std::string& ModulePresetList::Parts::getDisplayFolderPath() const {
    return list.getDisplayFolderPath();
}

// Can differ from the current folder's path, since the user may browse elsewhere while a preset
// stays loaded. revertToLoadedState compares the two to decide whether the shown folder has to
// change.
const std::string& ModulePresetList::Parts::getCurrentPresetFolderPath() const {
    return list.getCurrentPresetFolderPath();
}

bool ModulePresetList::Parts::hasDatabase() const {
    return list.hasDatabase();
}

bool ModulePresetList::Parts::isDatabaseReady() const {
    return list.isDatabaseReady();
}

bool ModulePresetList::Parts::isDatabaseUsable() const {
    return list.isDatabaseUsable();
}

bool ModulePresetList::Parts::showsJunk() const {
    return list.showsJunk();
}

AM_Presets::DatabaseView ModulePresetList::Parts::databaseView() const {
    return list.databaseView();
}

// Can be null while there is no tree; updateFolderCounts and refreshLibrary test for it.
PresetRootFolder* ModulePresetList::Parts::getRootFolder() const {
    return list.getRootFolder();
}

PresetFolder* ModulePresetList::Parts::getCurrentFolder() {
    return list.getCurrentFolder();
}

std::vector<PresetFileFolder*> ModulePresetList::Parts::getDomainFolders() {
    return list.getDomainFolders();
}

// The mutex is recursive: a part that holds it can still call back into list methods that lock it
// on the same thread.
std::recursive_mutex& ModulePresetList::Parts::getListMutex() {
    return list.getListMutex();
}

bool ModulePresetList::Parts::checkFileExists(const std::filesystem::path& path, bool report) {
    return list.checkFileExists(path, report);
}

PresetListItem* ModulePresetList::Parts::findPresetItem(const std::filesystem::path& file) {
    return list.findPresetItem(file);
}

// The item is null when the current preset isn't found, so test it before using the item or the
// index. The pointer is meant for immediate use, as a reload of the folder may replace the listed
// items.
std::pair<PresetListItem*, int> ModulePresetList::Parts::findCurrentPreset() {
    return list.findCurrentPreset();
}

void ModulePresetList::Parts::setCurrentPreset(const char* presetName, const char* extension,
                                               std::optional<int64_t> presetId) {
    list.setCurrentPreset(presetName, extension, presetId);
}

void ModulePresetList::Parts::showFolder(PresetFolder* folder, bool notify) {
    list.showFolder(folder, notify);
}

void ModulePresetList::Parts::reloadCurrentFolder(bool notify) {
    list.reloadCurrentFolder(notify);
}

// Does more than rebuildFolderTree below: it also clears the list's mark for a missing folder and
// logs the time taken.
void ModulePresetList::Parts::updateFolderList() {
    list.updateFolderList();
}

void ModulePresetList::Parts::rebuildFolderTree() {
    list.rebuildFolderTree();
}

void ModulePresetList::Parts::storePresetFolder(PresetFolder* folder) {
    list.storePresetFolder(folder);
}

void ModulePresetList::Parts::storeDisplayFolder() {
    list.storeDisplayFolder();
}

// The states belong to updateFolderCounts: 0 means nothing is left to count, 1 has it collect the
// built folders anew, 2 has it go on with those collected. After a change to the tree, set 1,
// since state 2 would go on using the folder pointers gathered before.
void ModulePresetList::Parts::setCountState(int32_t state) {
    list.setCountState(state);
}

void ModulePresetList::Parts::selectOnlyPreset(const PresetListItem* item) {
    list.selectOnlyPreset(item);
}

void ModulePresetList::Parts::loadPreset(const PresetListItem& item) {
    list.loadPreset(item);
}

// Standard exceptions are caught in the list's method, so a part learns of a failed load from the
// false result.
bool ModulePresetList::Parts::loadFile(const std::filesystem::path& file) {
    return list.loadFile(file);
}

void ModulePresetList::Parts::sendPresetNameToAudioMan(const char* presetName, const char* extension) {
    list.sendPresetNameToAudioMan(presetName, extension);
}

void ModulePresetList::Parts::notifyListChanged(int32_t value) {
    list.notifyListChanged(value);
}

void ModulePresetList::Parts::notifyBrowser(int32_t message, int32_t value) {
    list.notifyBrowser(message, value);
}

// ---- What the parts change of the list beyond its public calls

void ModulePresetList::Parts::setCurrentPresetIdOnly(std::optional<int64_t> presetId) {
    // Changes the ID alone: name, extension and folder path stay, and nobody is notified. Use
    // setCurrentPreset when another preset becomes the current one.
    list.currentPresetId = presetId;
}

void ModulePresetList::Parts::setCurrentPresetNameOnly(const std::string& presetName) {
    list.currentPresetName = presetName;
}

// The list's own vector. Adding or removing items can invalidate pointers to them, such as the one
// findCurrentPreset returned, so look items up again after a change.
std::vector<PresetListItem>& ModulePresetList::Parts::listedPresets() {
    return list.presets;
}

// Changes made through this reference reach the browser only if the caller notifies it, as
// revertToLoadedState does with kSelectionChanged after clearing the selection.
PresetSelection& ModulePresetList::Parts::selectedFiles() {
    return list.selection;
}

// Calls rewrite once for each of the three paths, which it edits in place. It has to leave alone a
// path it isn't meant for, and cope with an empty one: if folder "A" becomes "B", "A/x" turns into
// "B/x" while "C/y" must come out as it was.
void ModulePresetList::Parts::rewriteFolderPaths(const std::function<void(std::string&)>& rewrite) {
    rewrite(list.currentFolderPath);
    rewrite(list.displayFolderPath);
    rewrite(list.currentPresetFolderPath);
}

// For a current preset that was renamed or moved: an empty folderPath means that it stayed in its
// folder, so the old path is kept. Extension and ID aren't touched.
void ModulePresetList::Parts::followCurrentPreset(const std::string& newName, const std::string& folderPath) {
    list.currentPresetName = newName;
    if (!folderPath.empty()) list.currentPresetFolderPath = folderPath;
}

void ModulePresetList::Parts::forgetCurrentPresetId() {
    list.currentPresetId.reset();
}

void ModulePresetList::Parts::presetsChangedHere() {
    list.onPresetsChanged();
}

void ModulePresetList::Parts::foldersChangedHere() {
    list.onFoldersChanged();
}

void ModulePresetList::Parts::tellFoldersChanged() {
    list.tellFoldersChanged();
}

void ModulePresetList::Parts::tellFolderCacheChanged() {
    list.tellFolderCacheChanged();
}

void ModulePresetList::Parts::tellPresetFieldChanged(int field) {
    list.tellPresetFieldChanged(field);
}

void ModulePresetList::Parts::renameFileFolder(PresetFileFolder& folder, const std::string& newName) {
    list.fileOperations.renameFolder(folder, newName);
}

bool ModulePresetList::Parts::deleteFileFolder(PresetFileFolder& folder) {
    // The second argument is fixed here, so a part can't choose it; the result is handed back for
    // the part to test.
    return list.fileOperations.deleteFolder(folder, false);
}
