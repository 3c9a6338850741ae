// The button's menus: the links menu of a '_web' button, the menu the engine leaves pending on the
// "Context Menu" port, and the edit menu.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/Controls/values/View_AbstractButtonActionProvider.h"
#include "AM_View/Controls/values/View_ButtonAction.h"
#include "AM_View/base/AM_Menu.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ShellOpen.h"

namespace fs = std::filesystem;

namespace {

// Both menus' own items carry this tag; the item index tells them apart.
constexpr int32_t kButtonTag = 5;

// The edit menu's items.
constexpr int32_t kNavigationCommandItem = 1;
// Every entry of the "Button Actions" submenu has this same index; the action's pointer in the
// entry's user data tells which one was chosen.
constexpr int32_t kButtonActionItem = 2;
constexpr int32_t kPushOnlyItem = 100;

// The links menu's items. The user guide and the documentation folder share one index: the guide's item
// carries the button as its data.
constexpr int32_t kMakerSiteItem = 616;
constexpr int32_t kDocumentsItem = 621;
constexpr int32_t kCreateReportItem = 622;
constexpr int32_t kInstallSoundsetItem = 623;

// One page of the links menu: the index is what the menu sends back, the address is what
// performLinksCommand hands to the button's command.
struct MakerPage {
    int32_t index;
    const char* text;
    const char* address;
};
// The indexes must stay between kMakerSiteItem and kInstallSoundsetItem, because
// performMenuCommand passes only that range on to performLinksCommand.
constexpr MakerPage kMakerPages[] = {
    {617, "Support Forum", "https://zivo.example/forum"},
    {618, "zivo on Twitter", "https://twitter.com/zivo"},
    {619, "zivo on Facebook", "https://www.facebook.com/zivo"},
    {620, "zivo on YouTube", "https://www.youtube.com/zivo"},
};

// Compared with case, anywhere in the file name: "Synth user guide.pdf" matches, "Synth User
// Guide.pdf" does not.
constexpr const char* kUserGuideSuffix = "user guide.pdf";

// Packs the index into the upper 16 bits and the tag into the lower: 616 becomes 616 * 65536 + 5 =
// 40370181. performMenuCommand takes the two apart again, so an index must fit in 16 bits.
constexpr int32_t buttonCommand(int32_t index) {
    return (index << 16) | kButtonTag;
}

// A null text equals nothing, not even another null, so two providers without a name are not taken
// for the same one.
bool sameText(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// Whether `candidate` repeats an action already listed: the same name, and either both named by the same
// provider type or both of providers of the same name.
bool repeatsListed(const std::vector<View_ButtonAction*>& listed, View_ButtonAction& candidate) {
    View_AbstractButtonActionProvider* provider = candidate.getProvider();
    for (View_ButtonAction* action : listed) {
        if (action->getActionName() != candidate.getActionName()) continue;
        View_AbstractButtonActionProvider* other = action->getProvider();
        // Without a provider on both sides there is nothing to compare, so the two actions count
        // as different even under one name.
        if (provider == nullptr || other == nullptr) continue;
        // For actions named by their type, one entry stands for all providers of that type,
        // whatever the single providers are called.
        if (action->usesTypeName() && candidate.usesTypeName() &&
            sameText(other->getProviderTypeName(), provider->getProviderTypeName()))
            return true;
        if (sameText(other->getProviderName(), provider->getProviderName())) return true;
    }
    return false;
}

// A control, then its children, then its following siblings.
void collectActions(AM_Tree* node, const char* clientName, std::vector<View_ButtonAction*>& listed) {
    // Siblings are walked by the loop and only children by recursion, so the stack grows with the
    // depth of the tree and not with the number of controls on one level.
    for (; node != nullptr; node = node->getNextSibling()) {
        // A node that is no view control offers nothing, but its children are still visited below.
        auto* control = dynamic_cast<AM_ViewControl*>(node);
        View_AbstractButtonActionProvider* provider =
            control != nullptr ? control->getButtonActionProvider() : nullptr;
        // Leaves out the asking control's own actions. The test is by name, so another provider
        // with the same name is left out too.
        if (provider != nullptr && !sameText(provider->getProviderName(), clientName)) {
            std::vector<View_ButtonAction*> offered;
            provider->getButtonActions(offered);
            for (View_ButtonAction* action : offered)
                if (action != nullptr && !repeatsListed(listed, *action)) listed.push_back(action);
        }
        collectActions(node->getFirstChild(), clientName, listed);
    }
}

} // namespace

// ---- The links menu

std::optional<fs::path> AM_View_Button::findUserGuide(const fs::path& folder, const std::string& product) {
    // The error code overloads keep a missing or unreadable folder from throwing: the loop then
    // does not start, or stops, and the result is what was found up to there.
    std::error_code error;
    const fs::path named = folder / (product + " " + kUserGuideSuffix);
    // An empty product would give the name " user guide.pdf", so only the search below is used for
    // it.
    if (!product.empty() && fs::exists(named, error)) return named;
    std::optional<fs::path> found;
    // The order of directory entries is unspecified, so taking the first of several matches could
    // pick a different guide on another machine. The search therefore goes on after a match to
    // learn whether it is the only one.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (entry->path().filename().string().find(kUserGuideSuffix) == std::string::npos) continue;
        // Two candidates: none is the product's.
        if (found) return std::nullopt;
        found = entry->path();
    }
    return found;
}

std::optional<fs::path> AM_View_Button::documentationFolder() {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return std::nullopt;
    return SFindPluginDirectory(AM_FolderType::kDocumentation, 1, host->getPresetLibraryIdentity(),
                                AM_LookupMode::kMustExist);
}

// Looks the guide up on disk again at each call, once when the menu opens and once when the item
// is chosen, so a guide that was removed in between is not opened from an old path.
std::optional<fs::path> AM_View_Button::userGuide() {
    const std::optional<fs::path> folder = documentationFolder();
    AM_ViewControlHost* host = getControlHost();
    const ProcessDescription* identity = host != nullptr ? host->getPresetLibraryIdentity() : nullptr;
    if (!folder || identity == nullptr) return std::nullopt;
    // The length is bounded by the array, so a product name that fills it without a terminator is
    // not read past its end.
    const std::string product(identity->productName,
                              strnlen(identity->productName, sizeof identity->productName));
    return findUserGuide(*folder, product);
}

bool AM_View_Button::openLinksMenu(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return false;
    host->beginMenu(0, point, 0);
    host->addMenuItem(0, buttonCommand(kMakerSiteItem), "Visit zivo.example", this, 0, nullptr);
    // Left out when no guide is found, while the folder's item below is added in any case. The
    // last argument is the mark performLinksCommand looks for to tell the two apart.
    if (userGuide()) host->addMenuItem(0, buttonCommand(kDocumentsItem), "User Guide", this, 0, this);
    host->addMenuItem(0, buttonCommand(kDocumentsItem), "Docs Folder", this, 0, nullptr);
    for (const MakerPage& page : kMakerPages)
        host->addMenuItem(0, buttonCommand(page.index), page.text, this, 0, nullptr);
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    // Installing waits for a running sound-set task and for the library's scan, which it would disturb.
    const bool busy = host->isArchiveTaskRunning() || host->isPresetScanRunning();
    host->addMenuItem(0, buttonCommand(kInstallSoundsetItem), "Install Soundset...", this,
                      busy ? kMenuDisabled : 0u, nullptr);
    host->showPopupMenu(0, 0);
    return false;
}

// True is returned on each path, even without a host, so a links command is not passed on to the
// base class.
bool AM_View_Button::performLinksCommand(int32_t index, const AM_MenuEntry& entry) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return true;
    if (index == kMakerSiteItem) {
        // A button named after an address opens that address, any other the maker's home page.
        runCommand(actionId, std::strncmp(getName(), "http", 4) == 0 ? getName() : nullptr);
    } else if (index == kDocumentsItem) {
        // The item's user data decides: this button means the guide, null means the folder. Either
        // may be gone by now, and then nothing is opened.
        const std::optional<fs::path> target = entry.userData == this ? userGuide() : documentationFolder();
        if (target && platform::openWithDesktop(*target))
            AM_STD::debugPrintf("AM_View_Button: could not open %s", target->c_str());
    } else if (index == kCreateReportItem) {
        if (AM_View_Interface* link = host->getViewInterface())
            link->sendInterComMessage("AudioMan", "create report", "for me");
    } else if (index == kInstallSoundsetItem) {
        host->selectAndInstallSoundset();
    } else {
        // The address goes out as the argument of whatever command the button has at the moment,
        // so it is actionId that decides what is done with it.
        for (const MakerPage& page : kMakerPages)
            if (page.index == index) runCommand(actionId, page.address);
    }
    return true;
}

// ---- The pending menu

void AM_View_Button::showPendingMenu(AM_Point point) {
    const AM_ViewControl_Port* port = getPortRecord(2);
    const ParamInfo* info = port != nullptr ? port->parameter : nullptr;
    AM_ViewControlHost* host = getControlHost();
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    AM_View_ControlServices* services = AM_View_ControlServices::of(host);
    if (info == nullptr || link == nullptr || services == nullptr || !AM_Menu::holdsPendingMenu(*info))
        return;
    void* block = link->getParameterRecord(info->ParamID);
    // The record arrives as a raw address. Reading it as a PendingMenu is valid only at a multiple
    // of that type's alignment, so any other address is ignored.
    if (block == nullptr || reinterpret_cast<uintptr_t>(block) % alignof(AM_Menu::PendingMenu) != 0) return;
    auto* record = static_cast<AM_Menu::PendingMenu*>(block);
    if (!record->pending) return;
    // Cleared before the menu is moved out and shown: a further press while the menu is open finds
    // nothing pending and does not show the emptied record.
    record->pending = false;
    services->showObjectMenu(point, AM_Menu::Menu(std::move(record->menu)));
}

// ---- The edit menu

std::vector<View_ButtonAction*> AM_View_Button::offeredActions() {
    std::vector<View_ButtonAction*> listed;
    AM_ViewControlHost* host = getControlHost();
    if (AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr)
        collectActions(root, getClientName(), listed);
    return listed;
}

// The host is used without a test, so the caller must have checked it, as buildEditMenu does.
void AM_View_Button::addButtonActionsMenu(int32_t parent) {
    AM_ViewControlHost* host = getControlHost();
    const int32_t menu = host->addSubMenu(parent, "Button Actions", this, false);
    for (View_ButtonAction* action : offeredActions()) {
        // The qualified id follows the provider's current name.
        const std::string name = action->getActionName();
        action->setActionName(name.c_str());
        const uint32_t flags = hasButtonAction(action) ? kMenuCheckable | kMenuChecked : 0u;
        host->addMenuItem(menu, buttonCommand(kButtonActionItem), action->getQualifiedId().c_str(), this,
                          flags | kMenuCopyText, action);
    }
}

void AM_View_Button::buildEditMenu(AM_Point point, bool open) {
    AM_View_EditMenuScope menu(*this, point, open);
    AM_ViewControlHost* host = menu.host();
    if (host == nullptr) return;
    host->addMenuItem(0, buttonCommand(kPushOnlyItem), "Push Only", this,
                      kMenuCheckable | (pushOnly ? kMenuChecked : 0u), nullptr);
    const AM_ViewControl* attached[] = {clientPane};
    menu.addAttachPaneMenu(kMessageListPanes, attached, 1);
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(host))
        services->addNavigationMenuItems(0, buttonCommand(kNavigationCommandItem), this);
    addButtonActionsMenu(0);
    menu.addValueToStringMenu(0);
}

// Pane and "Value To String" entries are asked about first, since the scope's helpers recognise
// them without this button's tag. False means the entry was not one of the edit menu's, and
// performMenuCommand goes on looking.
bool AM_View_Button::performEditCommand(int32_t index, const AM_MenuEntry& entry) {
    if (AM_ViewControl* pane = AM_View_EditMenuScope::chosenPane(*this, entry)) {
        attachClientPane(pane);
        redraw();
        return true;
    }
    if (AM_View_EditMenuScope::chooseValueToString(*this, 0, entry)) return true;
    if ((entry.value & 0xFFFF) != kButtonTag) return false;
    switch (index) {
    case kNavigationCommandItem:
        // The user data is not an address here but the command code itself, carried in the
        // pointer's bits.
        actionId = static_cast<int32_t>(reinterpret_cast<uintptr_t>(entry.userData));
        return true;
    case kButtonActionItem: {
        // Only an action still offered (or still in the list) is touched: its provider may have gone since.
        auto* action = static_cast<View_ButtonAction*>(entry.userData);
        // The list is collected afresh and searched by address, so a pointer kept in an old menu
        // entry is compared with live actions before it is toggled.
        const std::vector<View_ButtonAction*> offered = offeredActions();
        if (hasButtonAction(action) || std::find(offered.begin(), offered.end(), action) != offered.end())
            toggleButtonAction(action);
        return true;
    }
    case kPushOnlyItem:
        pushOnly = !pushOnly;
        return true;
    default:
        return false;
    }
}

bool AM_View_Button::performMenuCommand(int32_t a, int32_t b, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    // The mask removes the sign bits that the right shift of a negative value would bring in.
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    if (b == kEditMenuTag && performEditCommand(index, *entry)) return true;
    // The context b separates the two menus that share the tag: with b at 0, index 621 goes to the
    // links menu, while index 100 goes to the base class.
    if (b == 0 && (entry->value & 0xFFFF) == kButtonTag && index >= kMakerSiteItem &&
        index <= kInstallSoundsetItem)
        return performLinksCommand(index, *entry);
    return AM_ViewControl::performMenuCommand(a, b, c, entry);
}
