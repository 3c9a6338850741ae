// The wavetable menu: the tree nested, or for a large collection a flat list of its folders (a click in
// the upper half) or the files of one folder (the lower half); then the fixed commands.
#include <cstdint>
#include <filesystem>
#include <system_error>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/wavetable/AM_View_WavetableSelector.h"
#include "AM_View/wavetable/AM_WaveTableTree.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ShellOpen.h"

namespace fs = std::filesystem;

namespace {

// The edit menu's command that the selector reports handled without doing anything.
constexpr int32_t kWavetableIgnoredEditCommand = 16;

bool hasOneChild(const WaveTableTree* node) {
    return node->firstChildNode() != nullptr && node->firstChildNode()->nextSiblingNode() == nullptr;
}

// The node the menu starts from: below a root of one child, the first node down that chain that has not
// exactly one child.
const WaveTableTree* wavetableMenuTop(const WaveTableTree* root) {
    // Skips folders that would each open onto a single entry. If the root holds just Pack, and
    // Pack holds Bass and Lead, the menu starts at Pack. If the root holds a single file, the
    // result is that file, so callers must expect a node without children.
    if (!hasOneChild(root)) return root;
    const WaveTableTree* top = root->firstChildNode();
    while (hasOneChild(top))
        top = top->firstChildNode();
    return top;
}

// Stored as index + 1, so that item 0 differs from a null pointer. performMenuCommand subtracts
// the 1 again.
void* wavetableItemData(std::size_t index) {
    return reinterpret_cast<void*>(static_cast<intptr_t>(index + 1));
}

} // namespace

bool AM_View_WavetableSelector::mouseDown(AM_Point point, uint32_t) {
    openMenu(point);
    return true;
}

void AM_View_WavetableSelector::doubleClick(AM_Point point, uint32_t) {
    openMenu(point);
}

void AM_View_WavetableSelector::addItem(int32_t parent, const WaveTableTree* node, bool checked) {
    // The strings are copied out of the tree, because a refresh may replace its nodes before the
    // item is chosen.
    menuNodes.push_back(
        {node->getFullPath().string(), node->getRelativePath(), node->displayName(), node->isFolder()});
    const uint32_t flags = kMenuCheckable | (checked ? kMenuChecked : 0u);
    // The title pointer refers into menuNodes. push_back on a deque leaves existing elements in
    // place, so earlier titles stay valid while the menu grows; a vector would move them. The host
    // is used unchecked here, as openMenu has already tested it.
    getControlHost()->addMenuItem(parent, kCommandNode, menuNodes.back().title.c_str(), this, flags,
                                  wavetableItemData(menuNodes.size() - 1));
}

// Siblings in a loop, folders by recursion: the depth is the scan's, bounded.
void AM_View_WavetableSelector::addNestedItems(int32_t parent, const WaveTableTree* first,
                                               const WaveTableTree* current) {
    AM_ViewControlHost* host = getControlHost();
    for (const WaveTableTree* node = first; node != nullptr; node = node->nextSiblingNode()) {
        // The scan drops folders without wavetables, so a childless folder here is an empty root,
        // which becomes the single item.
        if (!node->isFolder() || node->firstChildNode() == nullptr) {
            addItem(parent, node, node == current);
            continue;
        }
        // Submenus take a slot in menuNodes as well, to keep their title alive. Items are numbered
        // by their position in the deque, so the extra entries do not disturb the indexes.
        menuNodes.push_back(
            {node->getFullPath().string(), node->getRelativePath(), node->displayName(), true});
        const int32_t sub = host->addSubMenu(parent, menuNodes.back().title.c_str(), this, false);
        addNestedItems(sub, node->firstChildNode(), current);
    }
}

void AM_View_WavetableSelector::openMenu(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    const std::shared_ptr<const WaveTableTree> shared = tree();
    const WaveTableTree* root = shared.get();
    const WaveTableTree* current = WaveTableTree::findByFullPath(root, currentPath);
    if (current == nullptr) AM_STD::debugPrint("current == nullptr");
    // The match can be a root that is not a folder, which happens when there is no wavetables
    // folder. There is nothing to list, so no menu opens.
    if (current != nullptr && current->parentNode() == nullptr && !current->isFolder()) {
        AM_STD::debugPrint("current still == nullptr");
        return;
    }
    // Cleared once the menu is certain to open; from here on indexes from the previous menu no
    // longer apply.
    menuNodes.clear();
    host->beginMenu(0, point, 0);
    const WaveTableTree* top = wavetableMenuTop(root);
    // Null when the path was not found or is the root itself. The lists below then fall back to
    // top or check nothing.
    const WaveTableTree* currentFolder = current != nullptr ? current->parentNode() : nullptr;
    if (!AM_WaveTableLibrary::isLargeCollection()) {
        // Starts with the children of top, or with top itself when it is a lone file or an empty
        // root.
        addNestedItems(0, top->firstChildNode() != nullptr ? top->firstChildNode() : top, current);
    } else if (point.y < getBounds().y + getBounds().height / 2) {
        // Lists the folders of all levels in one flat menu, top included. Choosing one sets the
        // folder that the lower half lists.
        for (const WaveTableTree* node = top; node != nullptr; node = node->nextInWalk(top))
            if (node->isFolder() && node->firstChildNode() != nullptr)
                addItem(0, node, node == currentFolder);
    } else {
        // Looked up by path each time, since the tree may have been rebuilt after the folder was
        // chosen. If it is gone, the current table's folder is listed, and failing that top.
        const WaveTableTree* listed =
            browsingFolder ? WaveTableTree::findByFullPath(root, browsedFolderPath) : nullptr;
        if (listed == nullptr) listed = currentFolder != nullptr ? currentFolder : top;
        for (const WaveTableTree* node = listed->firstChildNode(); node != nullptr;
             node = node->nextSiblingNode())
            if (!node->isFolder()) addItem(0, node, node == current);
    }
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    host->addMenuItem(0, kCommandRefresh, "Refresh Wavetables", this, 0, nullptr);
    host->addMenuItem(0, kCommandShowFolder, "Show in File Manager", this, 0, nullptr);
    // Offered only while there is something to unload; after unload() the kind is kNothing.
    if (currentValue.kind != WavetableFileRecord::kNothing)
        host->addMenuItem(0, kCommandUnload, "Unload Current", this, 0, nullptr);
    host->showPopupMenu(0, 0);
}

bool AM_View_WavetableSelector::performMenuCommand(int32_t a, int32_t tag, int32_t c,
                                                   const AM_MenuEntry* entry) {
    if (entry == nullptr) return false;
    // Tested before the values, so that a value from the edit menu is not taken for one of the
    // commands below.
    if (tag == kEditMenuTag) {
        if (entry->value == kWavetableIgnoredEditCommand) return true;
        return AM_FontControl::performMenuCommand(a, tag, c, entry);
    }
    AM_ViewControlHost* host = getControlHost();
    switch (entry->value) {
    case kCommandNode: {
        const auto index = static_cast<std::size_t>(reinterpret_cast<intptr_t>(entry->userData)) - 1;
        // Null user data becomes the largest size_t after the subtraction, so this one test
        // catches it together with an index beyond the list.
        if (index >= menuNodes.size()) return AM_FontControl::performMenuCommand(a, tag, c, entry);
        return performNodeCommand(menuNodes[index], a, tag, c, entry);
    }
    case kCommandEnterTerm:
        // The item text must match as well as the number; otherwise the command goes to the base
        // class.
        if (host == nullptr || entry->text == nullptr || std::string(entry->text) != "Enter Term") break;
        host->beginTextInput(this, static_cast<int32_t>(WavetableFileRecord::kPathSize), formulaInput.path,
                             formulaInput.path, false);
        return true;
    case kCommandRefresh:
        // currentPath is kept, so the same file is found again in the new tree if it still exists.
        AM_WaveTableLibrary::rebuild(host != nullptr ? host->getPresetLibraryIdentity() : nullptr);
        redraw();
        return true;
    case kCommandShowFolder:
        showFolder();
        return true;
    case kCommandUnload:
        unload();
        return true;
    default:
        break;
    }
    return AM_FontControl::performMenuCommand(a, tag, c, entry);
}

bool AM_View_WavetableSelector::performNodeCommand(const MenuNode& node, int32_t a, int32_t tag, int32_t c,
                                                   const AM_MenuEntry* entry) {
    if (!node.folder) {
        // Picking a table ends browsing, so the upper line and the lower half's list follow the
        // current table again.
        browsingFolder = false;
        currentPath = node.fullPath;
        AM_STD::debugPrintf("before pathChanged() %s", currentPath.c_str());
        AM_STD::debugPrintf("relative File %s", node.relativePath.c_str());
        // The entry may go with the menu the sent value rebuilds: the path is kept first.
        const std::string relative = node.relativePath;
        selectFile(relative);
        redraw();
        return true;
    }
    // In a small collection folders are submenus, so a folder arrives here just as the item of an
    // empty root.
    if (!AM_WaveTableLibrary::isLargeCollection()) {
        AM_STD::debugPrint("user chose wavtebale directory... why?");
        return AM_FontControl::performMenuCommand(a, tag, c, entry);
    }
    // Choosing a folder sends nothing to the module. It changes the upper line and what the next
    // click in the lower half lists.
    browsingFolder = true;
    browsedFolderPath = node.fullPath;
    AM_View_Text::copy(browsedFolderName, sizeof browsedFolderName, node.title.c_str());
    redraw();
    return true;
}

void AM_View_WavetableSelector::showFolder() {
    // For "/w/Pads/Air.wav" this is "/w/Pads". After a formula or an unload the path is empty, so
    // the parent is empty too and nothing opens.
    const fs::path folder = fs::path(currentPath).parent_path();
    std::error_code error;
    // The error_code form makes a folder that cannot be read count as no directory instead of
    // throwing.
    if (folder.empty() || !fs::is_directory(folder, error)) return;
    if (const std::error_code opened = platform::openWithDesktop(folder))
        AM_STD::debugPrintf("the wavetable folder could not be shown: %s", opened.message().c_str());
}

void AM_View_WavetableSelector::unload() {
    WavetableFileRecord record = AM_WavetableRecord::fresh();
    record.kind = WavetableFileRecord::kNothing;
    record.location = WavetableFileRecord::kNotFound;
    // The control's own state is cleared before the record is sent, so it does not depend on the
    // module sending the record back.
    currentValue = record;
    currentPath.clear();
    setValueFromUser(0, reinterpret_cast<const float*>(&record));
}
