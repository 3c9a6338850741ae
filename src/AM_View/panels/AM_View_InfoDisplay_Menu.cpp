// The status panel's popup and its commands, the initial state and preset files dropped on it.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>

#include "AM_View/AM_GuiObject.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/panels/AM_View_InfoDisplay.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_TextUtils.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"

namespace {

// The host channel layouts of "PCore" "ChLay" and the surround options of "SurrO", by value.
const char* const kInfoDisplayLayouts[] = {"auto/surround", "multichannel",    "stereo 1+2",
                                           "stereo 3+4",    "stereo 5+6",      "stereo 7+8",
                                           "mono",          "stereo-surround", "mono-surround"};
// The index in this table is the parameter value: addChannelItems ticks the entry whose index
// equals "SurrO", and performPopupCommand sends that index back. Reordering the texts would
// therefore give stored values another meaning.
const char* const kInfoDisplaySurround[] = {"all channels", "no lfe", "dry c + lfe"};
constexpr uint32_t kInfoDisplayContext = AM_ViewInput::kControl;

// Packs the kind into the low 16 bits and the value above them; performMenuCommand splits them
// again. popupCommand(5, 400) gives 26214405, which comes apart as 5 and 400. A kind of 65536 or
// more would run into the value.
constexpr int32_t popupCommand(int32_t kind, int32_t value) {
    return kind | (value << 16);
}

// The drag's one file path of a preset kind (main preset first, then host preset); null otherwise.
const std::filesystem::path* singlePresetPath(AM_DragDrop::Session& session) {
    // The returned pointer looks into the clipboard's own item, so it must not be kept beyond the
    // life of that item.
    const AM_Clipboard::Clipboard& clipboard = session.getCore().getClipboard();
    if (clipboard.countPaths() != 1) return nullptr;
    // The kind is the outer loop, so an item of type 3 wins over one of type 4 wherever the two
    // stand in the clipboard.
    for (const AM_Clipboard::Type kind : {3, 4})
        for (const auto& item : clipboard.items)
            if (item->getType() == kind && item->getPaths() != nullptr && item->getPaths()->size() == 1)
                return &item->getPaths()->front();
    return nullptr;
}

} // namespace

// ---- The two button actions

class AM_View_InfoDisplay::InitAction : public View_ButtonAction {
public:
    // The action keeps a plain reference to the panel. That holds because the panel owns its
    // actions through unique_ptr and so outlives them.
    InitAction(AM_View_InfoDisplay& display, const char* name, bool confirm)
        : View_ButtonAction(&display, name, false), display(display), confirm(confirm) {
        setActionName(name);
    }
    void perform(View_ButtonActionClient*) override {
        if (!confirm) {
            display.initPluginState();
            return;
        }
        // The confirming variant resets nothing here; it hands the panel to the host, and without
        // a host the click has no effect.
        if (AM_ViewControlHost* host = display.getControlHost()) host->confirmInitPluginState(&display);
    }

private:
    AM_View_InfoDisplay& display;
    bool confirm;
};

// The constructor does not add the two actions, so a panel made without this function offers no
// button actions. `bounds` is dereferenced unchecked and must not be null.
AM_ViewControl* AM_View_InfoDisplay::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    auto* display = new AM_View_InfoDisplay(host, *bounds);
    display->actions.push_back(std::make_unique<InitAction>(*display, kActionInit, false));
    display->actions.push_back(std::make_unique<InitAction>(*display, kActionInitConfirm, true));
    return display;
}

// Appends to whatever the list already holds. The pointers stay owned by the panel and end with
// it.
void AM_View_InfoDisplay::getButtonActions(std::vector<View_ButtonAction*>& list) {
    for (const auto& action : actions)
        list.push_back(action.get());
}

// ---- Popup

ModulePresetList* AM_View_InfoDisplay::presetList() const {
    // The list is looked up anew on each call instead of being stored, and it can be null, so
    // callers check it before use.
    AM_View_Interface* link = bridge();
    return link != nullptr ? link->getModulePresetList("Presets") : nullptr;
}

// The host is checked here because openPopup and the functions that add its items dereference it
// without a test. The result is false even when the popup was opened.
bool AM_View_InfoDisplay::mouseDown(AM_Point point, uint32_t modifiers) {
    if (isEditMode() || getControlHost() == nullptr) return false;
    openPopup(point, modifiers);
    return false;
}

// Builds the popup from top to bottom: controller submenu, presets, "init", channel entries,
// modes. Holding the control modifier swaps the preset part for the others, so one popup does not
// show presets and modes together.
void AM_View_InfoDisplay::openPopup(AM_Point point, uint32_t modifiers) {
    AM_ViewControlHost& host = *getControlHost();
    const bool context = (modifiers & kInfoDisplayContext) != 0;
    const bool channelOpen = channelMenu && context;
    host.beginMenu(0, point, 0);
    // The preselection below turns a path's index into a menu position, so paths left from an
    // earlier popup would shift it.
    popupPaths.clear();
    if (AM_GuiObject::findByName(host.getRootControl(), "MidiLearnPane") == nullptr)
        addControllerMenu(modifiers);
    // With the control modifier and a parameter on port 0 the list stays null, which also switches
    // off the search for a preselected preset further down.
    ModulePresetList* list = context && getParamInfo(0) != nullptr ? nullptr : presetList();
    int32_t preselected = 0;
    if (!channelOpen && !context && list != nullptr && !list->getPresets().empty()) {
        addPresetItems(*list);
        host.addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    }
    host.addMenuItem(0, popupCommand(kCommandPopup, kPopupInit), "init", this, 0, nullptr);
    if (channelOpen) addChannelItems();
    if (context && getParamInfo(0) != nullptr) {
        host.addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
        // addModeItems works from modeTexts and currentMode, so the mode is read before the
        // entries are added.
        readMode();
        addModeItems();
    }
    // The checked preset, else the checked mode, is where the popup opens.
    for (std::size_t i = 0; i < popupPaths.size() && preselected == 0; ++i)
        if (list != nullptr &&
            std::filesystem::path(popupPaths[i]).stem().string() == list->getCurrentPresetName())
            preselected = static_cast<int32_t>(i) + 1;
    // The position counts from 1, and 0 means no match: if the third path has the current preset's
    // name as its file stem, i is 2 and 3 is passed. This fits because presets are listed without
    // the control modifier, when addControllerMenu adds nothing above them.
    host.showPopupMenu(preselected, 0);
}

// Adds the submenu just when the control modifier is held and ports 1 and 2 both have a parameter;
// port 3 is optional and adds one more entry.
void AM_View_InfoDisplay::addControllerMenu(uint32_t modifiers) {
    AM_ViewControlHost& host = *getControlHost();
    ParamInfo* mode = getParamInfo(1);
    ParamInfo* type = getParamInfo(2);
    if ((modifiers & kInfoDisplayContext) == 0 || mode == nullptr || type == nullptr) {
        AM_STD::debugPrint(
            "( inModifiers & AM_ctrl && ports[ 1 ].ParamInfo != NULL && ports[ 2 ].ParamInfo != NULL "
            ") false");
        return;
    }
    const int32_t sub = host.addSubMenu(0, "MIDI Controllers", this, false);
    for (int32_t port = 1; port <= 2; ++port) {
        ParamInfo* info = getParamInfo(port);
        const float current = getValue(port);
        const std::vector<std::string>& texts = controllerTexts[port - 1];
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // The texts are numbered from the parameter's minimum: with a minimum of 1, three
            // texts stand for 1, 2 and 3. The command thus carries the final value, and
            // performMenuCommand adds no offset.
            const auto value = static_cast<int32_t>(info->minValue) + static_cast<int32_t>(i);
            // This is an exact comparison, so a current value between two whole numbers leaves the
            // port's entries unticked.
            const uint32_t checked = static_cast<float>(value) == current ? kMenuChecked : 0;
            // The parameter record travels as the entry's user data, which is how
            // performMenuCommand knows which port's parameter to set.
            host.addMenuItem(sub, popupCommand(kCommandController, value), texts[i].c_str(), this,
                             kMenuCheckable | checked | kMenuCopyText, info);
        }
        host.addMenuItem(sub, 0, "-", nullptr, kMenuSeparator, nullptr);
    }
    if (ParamInfo* pages = getParamInfo(3)) {
        // The entry carries the value to be set, not the present one: while the parameter is 1 the
        // command holds 0, so choosing it toggles.
        const bool on = getValue(3) == 1.0f;
        host.addMenuItem(sub, popupCommand(kCommandController, on ? 0 : 1), "Show Midi pages", this,
                         kMenuCheckable | (on ? kMenuChecked : 0), pages);
    }
    // This separator goes into the main menu (0), not the submenu, and divides it from the entries
    // openPopup adds next.
    host.addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
}

void AM_View_InfoDisplay::addPresetItems(ModulePresetList& list) {
    AM_ViewControlHost& host = *getControlHost();
    // This has to be a reference: the tick below compares item addresses with the one from
    // findCurrentPreset, and a copied vector would have other addresses.
    const std::vector<PresetListItem>& presets = list.getPresets();
    const auto current = list.findCurrentPreset();
    const auto room = static_cast<std::size_t>(kMaxPopupPresets);
    // The closing entry takes one place itself. With room for 10, a list of 10 shows in full,
    // while a list of 11 shows 9 presets and the closing entry.
    const std::size_t shown = presets.size() > room ? room - 1 : presets.size();
    popupPaths.reserve(shown);
    for (std::size_t i = 0; i < presets.size(); ++i) {
        // The menu table holds 8,191 items: a list that does not fit ends in a disabled entry.
        if (i == shown) {
            host.addMenuItem(0, 0, "\xE2\x80\xA6", nullptr, kMenuDisabled, nullptr);
            break;
        }
        const PresetListItem& item = presets[i];
        const uint32_t checked = &item == current.first ? kMenuChecked : 0;
        // The preset entries share one command and differ in their user data, which holds an index
        // into popupPaths disguised as a pointer. It must never be dereferenced.
        host.addMenuItem(0, popupCommand(kCommandPopup, kPopupPreset), item.getListName().c_str(), this,
                         kMenuCheckable | checked | kMenuCopyText,
                         reinterpret_cast<void*>(static_cast<intptr_t>(popupPaths.size())));
        // The path is added after its menu entry, because the entry took the size before this push
        // as its index: the first entry gets 0 and finds its path at 0.
        popupPaths.push_back(item.getPath().string());
    }
}

// Each parameter that is found brings its own separator and entries, so a plug-in with just one of
// the two gets no empty section.
void AM_View_InfoDisplay::addChannelItems() {
    AM_ViewControlHost& host = *getControlHost();
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    if (ParamInfo* layout = link->findParameter("PCore", "ChLay")) {
        // The index is added to the command's base and taken off again in performPopupCommand:
        // "mono" has index 6, goes out as 206 and is set as 6.0.
        const float current = link->getParameterValue(layout->ParamID, false);
        host.addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
        for (int32_t value = 0; value < static_cast<int32_t>(std::size(kInfoDisplayLayouts)); ++value)
            host.addMenuItem(
                0, popupCommand(kCommandPopup, kPopupChannelLayout + value), kInfoDisplayLayouts[value], this,
                kMenuCheckable | (static_cast<float>(value) == current ? kMenuChecked : 0), nullptr);
    }
    if (ParamInfo* surround = link->findParameter("PCore", "SurrO")) {
        const float current = link->getParameterValue(surround->ParamID, false);
        host.addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
        for (int32_t value = 0; value < static_cast<int32_t>(std::size(kInfoDisplaySurround)); ++value)
            host.addMenuItem(
                0, popupCommand(kCommandPopup, kPopupSurround + value), kInfoDisplaySurround[value], this,
                kMenuCheckable | (static_cast<float>(value) == current ? kMenuChecked : 0), nullptr);
    }
}

// The index sent here counts from 0, as currentMode does; performMenuCommand adds the parameter's
// minimum when the entry is chosen.
void AM_View_InfoDisplay::addModeItems() {
    AM_ViewControlHost& host = *getControlHost();
    for (std::size_t i = 0; i < modeTexts.size(); ++i)
        host.addMenuItem(0, popupCommand(kCommandMode, static_cast<int32_t>(i)), modeTexts[i].c_str(), this,
                         kMenuCheckable | kMenuCopyText |
                             (static_cast<int32_t>(i) == currentMode ? kMenuChecked : 0),
                         nullptr);
}

void AM_View_InfoDisplay::buildEditMenu(AM_Point point, bool open) {
    const AM_View_EditMenuScope scope(*this, point, open);
    if (scope.host() == nullptr) return;
    AM_ViewControlHost& host = *scope.host();
    // The values 1 and 2 of the first two entries are also their bits in infoKindMask, so the same
    // constant picks the tick and flips the bit. "channel info" is a separate flag outside the
    // mask.
    host.addMenuItem(0, popupCommand(kCommandPopup, kEditParameterInfo), "parameter info", this,
                     kMenuCheckable | ((infoKindMask & 1u) != 0 ? kMenuChecked : 0), nullptr);
    host.addMenuItem(0, popupCommand(kCommandPopup, kEditEditInfo), "edit info", this,
                     kMenuCheckable | ((infoKindMask & 2u) != 0 ? kMenuChecked : 0), nullptr);
    host.addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    host.addMenuItem(0, popupCommand(kCommandPopup, kEditChannelInfo), "channel info", this,
                     kMenuCheckable | (channelMenu ? kMenuChecked : 0), nullptr);
}

// Splits the command and passes it on by kind. How the user data is read depends on that kind: an
// index for a preset, a parameter record for a controller. Mixing them up would turn an index into
// a pointer.
bool AM_View_InfoDisplay::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    // A null entry means there is no choice to carry out; the remembered paths are dropped and the
    // call counts as handled.
    if (entry == nullptr) {
        popupPaths.clear();
        return true;
    }
    const int32_t kind = entry->value & 0xFFFF;
    // The shift is done unsigned so that a value with its top bit set does not come back negative.
    const int32_t value = static_cast<int32_t>(static_cast<uint32_t>(entry->value) >> 16);
    // The tag must be tested before the kind: value 2 is "edit info" in the edit menu but a preset
    // in the popup, and both use kind 5.
    if (tag == kEditMenuTag) {
        if (kind != kCommandPopup ||
            (value != kEditParameterInfo && value != kEditEditInfo && value != kEditChannelInfo))
            return AM_FontControl::performMenuCommand(a, tag, c, entry);
        // The other two values flip their bit: choosing "edit info" turns a mask of 0xffff into
        // 0xfffd, and choosing it again restores it.
        if (value == kEditChannelInfo)
            channelMenu = !channelMenu;
        else
            infoKindMask ^= static_cast<uint32_t>(value);
        redraw();
        return true;
    }
    if (kind == kCommandPopup) {
        // After the load the value still goes to performPopupCommand, where 2 lies in no range, so
        // nothing more happens than the return of true.
        if (value == kPopupPreset)
            loadRememberedPreset(static_cast<std::size_t>(reinterpret_cast<intptr_t>(entry->userData)));
        return performPopupCommand(value);
    }
    if (kind == kCommandMode) {
        const ParamInfo* info = getParamInfo(0);
        if (info == nullptr) return true;
        // Undoes the zero-based numbering of addModeItems: with a minimum of 1, the third entry
        // carries 2 and sets 3.
        const float mode = info->minValue + static_cast<float>(value);
        setValueFromUser(0, &mode);
        modeRefreshCountdown = 10;
        return true;
    }
    if (kind == kCommandController) {
        auto* info = static_cast<ParamInfo*>(entry->userData);
        AM_View_Interface* link = bridge();
        if (info == nullptr || link == nullptr) return true;
        AM_STD::debugPrintf("setting Param %d to %d", info->ParamID, value);
        const auto chosen = static_cast<float>(value);
        link->view_setParameter(info->ParamID, &chosen);
        return true;
    }
    return AM_FontControl::performMenuCommand(a, tag, c, entry);
}

// Each group owns ten values from its base, 200 to 209 and 300 to 309, so an added layout must
// stay below index 10. Values outside these ranges still return true.
bool AM_View_InfoDisplay::performPopupCommand(int32_t value) {
    if (value >= kPopupChannelLayout && value < kPopupChannelLayout + 10)
        setCoreValue("ChLay", static_cast<float>(value - kPopupChannelLayout));
    else if (value >= kPopupSurround && value < kPopupSurround + 10)
        setCoreValue("SurrO", static_cast<float>(value - kPopupSurround));
    else if (value == kPopupInit)
        initPluginState();
    return true;
}

// Does nothing when the bridge or the parameter is missing. A found parameter implies a bridge,
// which is why the last line tests just `info`.
void AM_View_InfoDisplay::setCoreValue(const char* name, float value) {
    AM_View_Interface* link = bridge();
    ParamInfo* info = link != nullptr ? link->findParameter("PCore", name) : nullptr;
    if (info != nullptr) link->view_setParameter(info->ParamID, &value);
}

void AM_View_InfoDisplay::loadRememberedPreset(std::size_t index) {
    // The index comes back from the menu: only a path remembered by this popup is loaded.
    ModulePresetList* list = presetList();
    // A negative index turns into a huge one in the cast to size_t, so this single comparison
    // rejects it too.
    if (list == nullptr || index >= popupPaths.size()) return;
    // The path is copied because the next line destroys the string it comes from. Clearing also
    // makes the popup's other indexes invalid, so one popup loads one preset at most.
    const std::filesystem::path path = popupPaths[index];
    popupPaths.clear();
    // The file may have been deleted or moved while the popup was open.
    if (!std::filesystem::exists(path)) {
        AM_STD::debugPrintf("InfoDisplay: preset %s is gone", path.string().c_str());
        return;
    }
    list->loadPresetFile(path);
}

// ---- The initial state

std::string AM_View_InfoDisplay::buildInitPatchText(const std::string& instanceName) {
    // Without a name the whole header is left out, instead of naming an empty author.
    if (instanceName.empty()) return "\n#cm=main\nCcOp=100.00\n \n";
    // Escaped, the name can neither end its quotes nor the header, nor add lines to the patch.
    return "\n/*@meta\nAuthor:\n'" + AM_STD::escapeString(instanceName) + "'\n*/\n#cm=main\nCcOp=100.00\n \n";
}

// Both null checks stand before beginUndo, and nothing returns between beginUndo and endUndo. Keep
// it so, or an undo step would stay open.
void AM_View_InfoDisplay::initPluginState() {
    AM_ViewControlHost* host = getControlHost();
    AM_View_Interface* link = bridge();
    if (host == nullptr || link == nullptr) return;
    ModulePresetList* list = presetList();
    // The position is taken before anything changes and put back at the end. Without a list the
    // empty position is just a placeholder that is not restored.
    const ModulePresetList::Position position =
        list != nullptr ? list->takePosition() : ModulePresetList::Position{};
    host->beginUndo(new AM_ViewControl_StateUndo(host, "preset", this));
    if (ParamInfo* file = link->findParameter("PCore", "PFile")) link->setStringParameter(file, "....h2p");
    if (ParamInfo* folder = link->findParameter("PCore", "PFold")) link->setStringParameter(folder, "/");
    const std::string instance = host->getInstanceName();
    const std::string patch = buildInitPatchText(instance);
    // The bytes are copied from begin to end, so the patch is passed without a terminating zero.
    link->setStateInfo(std::vector<uint8_t>(patch.begin(), patch.end()), nullptr, 0);
    link->refreshAllControls();
    link->sendInterComMessage("AudioMan", "SET_PLUGIN_INIT_STATE", instance.c_str());
    if (list != nullptr) list->restorePosition(position);
    host->endUndo();
}

// ---- Drops

AM_DragDrop::DropAction AM_View_InfoDisplay::dragOver(AM_DragDrop::Session& session) {
    // The untouched answer is the refusal: drop takes operation 0 as "not accepted".
    AM_DragDrop::DropAction answer;
    ModulePresetList* list = presetList();
    // The cast gives null for other kinds of folder as well, so even plain loading needs a file
    // folder to be current.
    auto* folder = list != nullptr ? dynamic_cast<PresetFileFolder*>(list->getCurrentFolder()) : nullptr;
    // Until the editor has an archive receiver, no drag is taken by one before this panel.
    if (folder == nullptr || singlePresetPath(session) == nullptr) return answer;
    answer.itemCount = 1;
    // Ctrl over a folder with an empty directory does not refuse the drop; it falls back to plain
    // loading.
    const bool copy =
        (session.getCore().modifiers & AM_DragDrop::kModifierCtrl) != 0 && !folder->getDirectory().empty();
    if (copy) {
        answer.actionText = "Load & Copy to %1";
        answer.insertText = folder->getPath();
        answer.operation = AM_DragDrop::kOperationCopy;
    } else {
        answer.actionText = "Load Preset";
        answer.operation = AM_DragDrop::kOperationAny;
    }
    return answer;
}

bool AM_View_InfoDisplay::drop(AM_DragDrop::Session& session) {
    // The decision is made again at the moment of the drop, so the Ctrl state at release counts,
    // not that of an earlier drag move.
    const AM_DragDrop::DropAction answer = dragOver(session);
    const std::filesystem::path* path = singlePresetPath(session);
    ModulePresetList* list = presetList();
    if (answer.operation == 0 || path == nullptr || list == nullptr) return false;
    // The operation chosen in dragOver doubles as the signal here: kOperationAny loads the file
    // where it lies, and the rest of the function handles the copy.
    if (answer.operation == AM_DragDrop::kOperationAny) return list->loadFile(*path);
    auto* folder = dynamic_cast<PresetFileFolder*>(list->getCurrentFolder());
    if (folder == nullptr) return false;
    const std::optional<std::filesystem::path> copy = list->newFiles().copyFileIntoFolder(*path, *folder);
    // Loads the new copy, not the dragged original; if copying failed, nothing is loaded and the
    // drop reports false.
    return copy && list->loadFile(*copy);
}
