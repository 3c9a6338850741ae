// The folder view's context menu, its commands and the text inputs they open (new folder, rename, the
// new author or bank a drop asks for).
#include <array>
#include <string>
#include <vector>

#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/browser/AM_View_PresetManager.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetBrowserPreferences.h"
#include "presets/library/PresetConsolidation.h"
#include "presets/library/PresetFileFolder.h"

namespace {

// The value the folder menu carries, told apart from the edit menu's.
constexpr int32_t kFolderMenuTag = 0x464D; // "FM"
// With this modifier bit the menu offers Show in File Manager in place of Open in File Manager,
// and Consolidate Library in place of Refresh where the preference for consolidating is on.
constexpr uint32_t kFolderMenuControl = 4;
constexpr const char* kExpansionCategory = "PresetManager";
constexpr const char* kExpansionKey = "Folder Expansion Level";
// Entry i belongs to command kCommandExpansionFirst + i, so the six titles fill commands 50 to 55.
// The title itself is what gets stored as the preference; rewording one means a value stored
// earlier no longer matches a menu entry.
constexpr std::array<const char*, 6> kExpansionTitles = {"none",     "top level only", "one down",
                                                         "two down", "three down",     "all levels"};

// An entry that cannot run is still added, only disabled, so the menu keeps its layout whatever
// the folder allows.
uint32_t menuFlags(bool enabled) {
    return (enabled ? 0u : kMenuDisabled) | kMenuCopyText;
}

bool managerIsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Cuts from the first to the last character that is not blank: in "  Bass " these are at 2 and 5,
// so 5 - 2 + 1 = 4 characters remain. Blank text has no such character and returns empty before
// substr could be given npos, which would throw.
std::string managerTrimmed(const std::string& text) {
    const std::size_t from = text.find_first_not_of(" \t\r\n");
    if (from == std::string::npos) return {};
    return text.substr(from, text.find_last_not_of(" \t\r\n") - from + 1);
}

} // namespace

// Falls back to "top level only" when there is no host, no storage or no stored value, so callers
// get a usable text in each case.
std::string AM_View_PresetManager::expansionLevelText() const {
    AM_ViewControlHost* host = getControlHost();
    AM_IPreferencesStorage* storage = host != nullptr ? host->getPreferenceStorage() : nullptr;
    const char* stored =
        storage != nullptr ? storage->getPreference(kExpansionCategory, kExpansionKey, 0) : nullptr;
    return stored != nullptr ? stored : kExpansionTitles[1];
}

// Builds the menu for one folder and remembers that folder by path. The choice comes back through
// performMenuCommand, and runCommand then looks the folder up again.
void AM_View_PresetManager::showContextMenu(AM_Point point, uint32_t modifiers, PresetFolder* folder) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    // The path is set before the redraw, because painting finds the row to frame through
    // getMenuTarget. A null folder clears the path left by an earlier menu.
    menuTargetPath.reset();
    if (folder != nullptr) menuTargetPath = folder->getPath();
    redraw();
    const bool control = (modifiers & kFolderMenuControl) != 0;
    const bool enabled = databaseAcceptsActions();
    const bool consolidate =
        list != nullptr && list->getPreferences().get(PresetBrowserPreference::consolidateLibrary);
    // Null for a null folder as well as for one that is no folder on disk; both disable the entry
    // for the file manager, which needs a directory.
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(folder);
    host->beginMenu(0, point, kFolderMenuTag);
    // Refresh gives way only when the preference is on and the modifier is held; with either
    // missing, Refresh is shown and Consolidate Library is not.
    if (!consolidate || !control)
        host->addMenuItem(0, kCommandRefresh, "Refresh", this, menuFlags(enabled), nullptr);
    if (consolidate && control)
        host->addMenuItem(0, kCommandConsolidate, "Consolidate Library", this, menuFlags(enabled), nullptr);
    host->addMenuItem(0, kCommandCreate, "Create New...", this,
                      menuFlags(enabled && folder != nullptr && folder->canCreateSubFolder()), nullptr);
    host->addMenuItem(0, kCommandRename, "Rename ...", this,
                      menuFlags(enabled && folder != nullptr && folder->canRename()), nullptr);
    host->addMenuItem(0, control ? kCommandReveal : kCommandOpen,
                      control ? "Show in File Manager" : "Open in File Manager", this,
                      menuFlags(enabled && fileFolder != nullptr), nullptr);
    host->addMenuItem(0, 0, "", this, kMenuSeparator, nullptr);
    // The label is more than a caption: runCommand passes the entry's text to performMenuAction,
    // so it has to be a text the folder knows as an action. An absent or empty label is replaced
    // by kDeleteLabel.
    const char* deleteLabel = folder != nullptr ? folder->getDeleteLabel() : nullptr;
    if (deleteLabel == nullptr || *deleteLabel == '\0') deleteLabel = PresetFolder::kDeleteLabel;
    host->addMenuItem(0, kCommandDelete, deleteLabel, this,
                      menuFlags(enabled && folder != nullptr && folder->canRunDeleteAction()), nullptr);
    host->addMenuItem(0, 0, "", this, kMenuSeparator, nullptr);
    const int32_t levels = host->addSubMenu(0, "On Open Expand to", this, false);
    const std::string stored = expansionLevelText();
    // The check mark comes from comparing texts, so a stored value equal to none of the titles
    // leaves the whole submenu unchecked.
    for (std::size_t i = 0; i < kExpansionTitles.size(); ++i)
        host->addMenuItem(levels, kCommandExpansionFirst + static_cast<int32_t>(i), kExpansionTitles[i], this,
                          kMenuCheckable | (stored == kExpansionTitles[i] ? kMenuChecked : 0u), nullptr);
    if (folder != nullptr && !folder->getMenuActions().empty()) {
        host->addMenuItem(0, 0, "", this, kMenuSeparator, nullptr);
        // The folder's own actions share one command number and are told apart by their text
        // alone.
        for (const std::string& action : folder->getMenuActions())
            host->addMenuItem(0, kCommandFolderAction, action.c_str(), this, kMenuCopyText, nullptr);
    }
    if (list != nullptr && host->getGraphic("BrowserIcon-FileFolder") != nullptr) {
        host->addMenuItem(0, 0, "", this, kMenuSeparator, nullptr);
        const bool icons = list->getPreferences().get(PresetBrowserPreference::showFolderIcons);
        host->addMenuItem(0, kCommandIcons, "Show Folder Icons", this,
                          kMenuCheckable | (icons ? kMenuChecked : 0u), nullptr);
    }
    host->showPopupMenu(0, 0);
}

// An entry that does not carry the folder menu's tag, such as one of the edit menu, belongs to the
// base class.
bool AM_View_PresetManager::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr || tag != kFolderMenuTag)
        return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    return runCommand(entry->value, *entry);
}

// Returns true for a known command even when it had nothing to act on, for instance because the
// folder has gone; false is left for numbers it does not know.
bool AM_View_PresetManager::runCommand(int32_t command, const AM_MenuEntry& entry) {
    // The folder is looked up by its path: the tree may have been rebuilt while the menu was open.
    PresetFolder* folder = getMenuTarget();
    // Cleared after the lookup above, which reads it, and before the redraw, which then paints the
    // row without its frame.
    menuTargetPath.reset();
    redraw();
    // Handled ahead of the test for a list, since the expansion level needs only the preference
    // storage. Command 52 gives index 2 and stores "one down".
    if (command >= kCommandExpansionFirst && command <= kCommandExpansionLast) {
        AM_ViewControlHost* host = getControlHost();
        if (AM_IPreferencesStorage* storage = host != nullptr ? host->getPreferenceStorage() : nullptr)
            storage->setPreference(
                kExpansionCategory, kExpansionKey,
                kExpansionTitles[static_cast<std::size_t>(command - kCommandExpansionFirst)], 0, 0, true);
        return true;
    }
    if (list == nullptr) return true;
    auto* fileFolder = dynamic_cast<PresetFileFolder*>(folder);
    switch (command) {
    case kCommandRefresh:
        list->refreshLibrary();
        break;
    case kCommandConsolidate:
        if (folder != nullptr) list->getConsolidation().start({folder});
        break;
    case kCommandCreate:
        if (fileFolder != nullptr) openInput(kInputCreate, fileFolder->getDirectory().string(), "new");
        break;
    case kCommandRename:
        if (folder != nullptr) {
            const std::string& name = folder->getArchiveName();
            // The proposed name is cut to at most 63 bytes, one less than kInputBytes, without
            // splitting a character.
            openInput(kInputRename, folder->getPath(),
                      name.substr(0, AM_View_Text::cutLength(name.c_str(), kInputBytes - 1)));
        }
        break;
    case kCommandOpen:
    case kCommandReveal:
        if (fileFolder != nullptr) AM_FilesystemSupport::revealFileOrFolder(fileFolder->getDirectory());
        break;
    case kCommandDelete:
    case kCommandFolderAction:
        // Deleting and the folder's own actions take the same path: the entry's text names the
        // action, and no values go with it.
        if (folder != nullptr && entry.text != nullptr) folder->performMenuAction(entry.text, {});
        break;
    case kCommandIcons: {
        auto& icons = list->getPreferences()[PresetBrowserPreference::showFolderIcons];
        icons.set(!icons.get());
        break;
    }
    default:
        return false;
    }
    return true;
}

// With `open` set this method begins and shows the menu itself; otherwise it adds to one the
// caller has begun. The base is given false in both cases, so that it adds its entries without
// opening a second menu.
void AM_View_PresetManager::buildEditMenu(AM_Point point, bool open) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    if (open) {
        host->beginMenu(0, point, kEditMenuTag);
        host->addMenuItem(0, 0, getName(), this, 0, nullptr);
    }
    AM_ViewControl::buildEditMenu(point, false);
    if (open) host->showPopupMenu(0, 0);
}

// ---- Text inputs

bool AM_View_PresetManager::openInput(InputTag tag, const std::string& path, const std::string& text) {
    AM_ViewControlHost* host = getControlHost();
    // One input at a time: a pending tag refuses the next, which would otherwise overwrite the
    // buffer and path still in use.
    if (host == nullptr || pendingTag != kInputNone) return false;
    AM_View_Text::copy(inputBuffer, sizeof inputBuffer, text.c_str());
    pendingTag = tag;
    pendingPath = path;
    if (host->beginTextInput(this, kInputBytes, inputBuffer, inputBuffer, false)) return true;
    // A refused input has to be undone here, or the tag left behind would block later inputs.
    pendingTag = kInputNone;
    pendingPath.clear();
    return false;
}

void AM_View_PresetManager::finishInput(bool cancelled) {
    // The tag is released for a cancelled input too. The path and action stay until the finishing
    // method has used them and are cleared after it.
    const int32_t tag = std::exchange(pendingTag, kInputNone);
    const std::string typed = inputBuffer;
    if (!cancelled && list != nullptr) {
        if (tag == kInputCreate)
            finishCreate(typed);
        else if (tag == kInputRename)
            finishRename(typed);
        else if (tag == kInputNewValue)
            finishNewValue(typed);
    }
    pendingPath.clear();
    pendingAction.clear();
    redraw();
}

// Expects a list, which finishInput has checked. The parent is found by directory, not by tree
// path, because that is what openInput was given for this tag.
void AM_View_PresetManager::finishCreate(const std::string& typed) {
    PresetRootFolder* root = list->getRootFolder();
    auto* folder = root != nullptr
                       ? dynamic_cast<PresetFileFolder*>(root->findFileFolderByDirectory(pendingPath))
                       : nullptr;
    if (folder == nullptr) {
        AM_STD::debugPrintf("ERORR: Could not find folder '%s' for create folder.", pendingPath.c_str());
        return;
    }
    AM_STD::debugPrintf("New folder '%s'", typed.c_str());
    // Blanks around the name are dropped, and a name of nothing but blanks creates no folder.
    const std::string name = managerTrimmed(typed);
    if (name.empty()) {
        AM_STD::debugPrint("zero length - preset folder creation discarted");
        return;
    }
    list->fileOps().createFolder(*folder, name);
}

// The folder is looked up by the tree path kept when the input opened; if it has gone in the
// meantime, the typed name is dropped.
void AM_View_PresetManager::finishRename(const std::string& typed) {
    PresetFolder* folder = lookUp(pendingPath);
    if (folder == nullptr) {
        AM_STD::debugPrintf("Error: Could not find folder '%s' for rename folder", pendingPath.c_str());
        return;
    }
    if (managerIsBlank(typed) || typed == folder->getName()) {
        AM_STD::debugPrint("zero length - preset folder rename discarted");
        return;
    }
    folder->rename(getControlHost(), typed);
}

// Runs the pending action with the typed text as its single value, where runCommand passes none.
void AM_View_PresetManager::finishNewValue(const std::string& typed) {
    PresetFolder* folder = lookUp(pendingPath);
    if (folder == nullptr) {
        AM_STD::debugPrintf("Error: Could not find folder '%s' to create bank", pendingPath.c_str());
        return;
    }
    folder->performMenuAction(pendingAction, {typed});
}
