/*
 * Shows a preset's name and turns clicks, menu commands, copy and paste, and drops into loads and
 * saves on the preset list named by moduleName. Connecting port 0 sets that name, and the kind
 * derived from it decides what a click does and which dropped file is taken. Menu choices come
 * back through performMenuCommand, with the command in the low 16 bits of the entry's value.
 * Loading, pasting and dropping end in setDisplayName, which updates the parameter and the painted
 * text together. Copied module states sit in one clipboard for the whole process, guarded by a
 * mutex.
 */
#include "AM_View/browser/AM_View_PresetSaver.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <system_error>

#include "AM_Files/fs/AM_FilesystemSupport.h"
#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/Controls/values/AM_View_ValueTexts.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/browser/AM_View_PresetManager.h"
#include "AM_View/browser/AM_View_PresetSelector.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "presets/files/AM_PresetTexts.h"
#include "presets/library/ModulePresetList.h"
#include "presets/library/PresetFileFolder.h"

using AM_ViewSetupWords::is;

namespace {

constexpr int32_t kSaverTextTypes[] = {kParamTypeComplexText};
constexpr int32_t kSaverSteppedTypes[] = {0, 5};
constexpr int32_t kSaverAnyTypes[] = {0, 1, 5};
// The methods below address these ports by literal number: 0 for the name, 1 for the format, 2 for
// the lockable parameter. Renumbering them means changing those calls too.
const AM_ViewControl_PortDescription kSaverPorts[] = {{0, "MPreset", 1, kSaverTextTypes},
                                                      {1, "Format", 2, kSaverSteppedTypes},
                                                      {2, "Lockable", 3, kSaverAnyTypes}};
// getColour takes a position in this table, so its order has to agree with SaverColour.
const AM_Name32 kSaverColourNames[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
const AM_Name32 kSaverGraphicNames[] = {"PresetSaverBackground", "PresetSaverForeGround"};

enum SaverColour : int32_t { kSaverBackground = 0, kSaverBorder, kSaverText };

// Modifier bits of a click.
constexpr uint32_t kSaverShift = 1;
// Asks for a menu in place of the default action: the format menu on a plugin saver, the module
// menu on the others.
constexpr uint32_t kSaverSecondary = 2;
// Read by quickSave, where it loads the previous preset after saving and takes precedence over
// Shift.
constexpr uint32_t kSaverCtrl = 4;
// Saves at once under the current name instead of opening the save form.
constexpr uint32_t kSaverAlt = 8;

// The clipboard item types a saver takes.
constexpr AM_Clipboard::Type kPresetFileType = 3;
constexpr AM_Clipboard::Type kModulePresetType = 5;
constexpr AM_Clipboard::Type kTuneFileType = 6;

// The preset's number in the module menu sits in the command's high 16 bits.
constexpr int32_t kCommandMask = 0xFFFF;

// A module's state copied by one saver for any saver of a module of the same kind, in any instance of
// the process. Hosts may run the editors of different instances on different threads: every access
// holds the lock.
struct ModuleClipboard {
    // Decides whether a saver may paste: it has to equal the key made from that saver's own module
    // name.
    std::string moduleKey;
    // The preset name shown when the copy was made; pasting restores it along with the state.
    std::string displayText;
    std::vector<uint8_t> state;
};

// A function's static is built on first use, and the language makes that safe when several threads
// arrive at once.
std::mutex& moduleClipboardLock() {
    static std::mutex lock;
    return lock;
}

// Call this with moduleClipboardLock held, and do not keep the reference past the lock's release.
// It is empty until the first copy.
std::optional<ModuleClipboard>& moduleClipboard() {
    static std::optional<ModuleClipboard> clipboard;
    return clipboard;
}

// Copying and checking both build the key here, so the two sides cannot drift apart.
std::string moduleKeyOf(const std::string& moduleName) {
    return modulePresetGroupName(moduleName);
}

} // namespace

AM_View_PresetSaver::AM_View_PresetSaver(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("PresetSaver");
    // The colour and graphic counts follow their tables, but the number of ports is written out
    // and has to be changed together with kSaverPorts.
    setup({.numPorts = 3,
           .ports = kSaverPorts,
           .numColours = static_cast<int32_t>(std::size(kSaverColourNames)),
           .colourNames = kSaverColourNames,
           .numGraphics = static_cast<int32_t>(std::size(kSaverGraphicNames)),
           .graphicNames = kSaverGraphicNames});
}

AM_View_PresetSaver::~AM_View_PresetSaver() = default;

AM_ViewControl* AM_View_PresetSaver::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_PresetSaver(host, *bounds);
}

// ---- What the saver serves

ModulePresetList* AM_View_PresetSaver::findList() const {
    // Looks the list up by name at each call, so no list pointer is held between events. Callers
    // have to expect null.
    AM_View_Interface* link = bridge();
    return link != nullptr ? link->getModulePresetList(moduleName.c_str()) : nullptr;
}

AM_ViewControl* AM_View_PresetSaver::findControl(const char* name) const {
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    // A missing host, root or control ends in null, as does a found object that is no
    // AM_ViewControl. The layout may lack the named controls, so callers test the result.
    return dynamic_cast<AM_ViewControl*>(root != nullptr ? findByName(root, name) : nullptr);
}

// Without a connected name, or with the list "Presets", the saver serves the plugin itself.
// Otherwise the parameter's long name decides: "Tuning" makes it a tuning saver, anything else a
// module saver.
int32_t AM_View_PresetSaver::getListKind() {
    const ParamInfo* name = getParamInfo(0);
    if (name == nullptr || moduleName == "Presets") return kKindPlugin;
    return std::strcmp(name->longName, "Tuning") == 0 ? kKindTuning : kKindModule;
}

// A tuning port's long name is just "Tuning", so the name found at connection is returned instead.
// The pointer refers to the saver's or the parameter's own text and is not the caller's to free.
const char* AM_View_PresetSaver::portLabel() {
    const ParamInfo* name = getParamInfo(0);
    if (name == nullptr || getListKind() == kKindTuning) return moduleName.c_str();
    return name->longName;
}

// Port 0 decides which list the saver serves, so the module name and label are settled before the
// base class connects the port. Other ports go straight to the base.
void AM_View_PresetSaver::connectParameterPort(int32_t port, ParamInfo* info) {
    AM_View_Interface* link = bridge();
    if (port == 0 && info != nullptr && link != nullptr) {
        if (std::strcmp(info->longName, "Tuning") != 0) {
            moduleName = info->longName;
            moduleLabel = info->shortName;
            // Creates the module's list if the bridge does not know it yet, so that findList has
            // one to find afterwards.
            if (link->getModulePresetList(moduleName.c_str()) == nullptr)
                link->addModulePresetList(moduleName.c_str(), moduleLabel.c_str(), PresetListKind::module,
                                          static_cast<int32_t>(info->maxValue));
            if (AM_ViewControl* type = findControl("_PresetType")) type->setText(moduleName.c_str());
        } else {
            // All tuning ports share one long name, so the bridge is asked for the name that tells
            // this one apart.
            moduleName = link->getTuningName(info);
            const ModulePresetList* tuning = findList();
            moduleLabel = tuning != nullptr ? tuning->getShortName() : std::string();
            const ModuleInfo* module = link->getModuleInfo(info->moduleIndex);
            // Port 2 is connected only if this module has an "MTunT" parameter; without it the
            // saver still works, but its menu has no MIDI-learn entries.
            if (module != nullptr && link->findParameter(module->shortName, "MTunT") != nullptr)
                connectParameter("Lockable", module->shortName, "MTunT", nullptr);
            else
                AM_STD::debugPrintf("NO TUNINGTBALE FOUND - %s", module != nullptr ? module->shortName : "");
        }
    }
    AM_ViewControl::connectParameterPort(port, info);
    // The bridge hands out no float for a text: the saver reads the name's current text itself.
    if (port != 0 || info == nullptr || link == nullptr) return;
    // Without a record the text shown so far stays.
    if (const void* text = link->getParameterRecord(info->ParamID))
        AM_View_Text::copy(displayText, sizeof displayText, static_cast<const char*>(text));
}

// On port 0 the pointer leads to text, not to a float, which is why it is cast and kept from the
// base class below. Port 1 carries a real number, which goes to the bridge as the format and to
// the base as well.
void AM_View_PresetSaver::setParameterValue(int32_t port, const float* value) {
    if (port == 0 && value != nullptr) {
        AM_View_Text::copy(displayText, sizeof displayText, reinterpret_cast<const char*>(value));
        redraw();
    } else if (port == 1 && value != nullptr) {
        formatIndex = static_cast<int32_t>(*value);
        if (AM_View_Interface* link = bridge()) link->setPresetFormat(formatIndex);
    }
    if (port != 0) AM_ViewControl::setParameterValue(port, value);
}

// Writes the name to the parameter and to the painted buffer in one go. Returns false, changing
// nothing, without a connected name or a bridge.
bool AM_View_PresetSaver::setDisplayName(const std::string& name) {
    const ParamInfo* parameter = getParamInfo(0);
    AM_View_Interface* link = bridge();
    if (parameter == nullptr || link == nullptr) return false;
    // The parameter's text keeps its zero: at most its length less one byte, cut between characters.
    const auto room = static_cast<std::size_t>(std::max(1.0f, parameter->maxValue));
    // A maxValue of 32 leaves 31 bytes for the name. The lower bound of 1 above keeps room - 1
    // from wrapping around to a huge unsigned number; it then gives 0.
    const std::string cut(name, 0, AM_View_Text::cutLength(name.c_str(), room - 1));
    link->setStringParameter(parameter, cut.c_str());
    AM_View_Text::copy(displayText, sizeof displayText, cut.c_str());
    redraw();
    return true;
}

// ---- Painting

void AM_View_PresetSaver::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(0)) background->drawPlain(*context, b, 1.0f);
    if (AM_Colour* background = getColour(kSaverBackground)) {
        context->setPaintColour(background);
        context->fillRect(&b);
    }
    if (AM_Colour* border = getColour(kSaverBorder)) {
        context->setPaintColour(border);
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1.0f, b.height - 1.0f};
        context->frameRect(&frame, 1.0f);
    }
    AM_Colour* text = getColour(kSaverText);
    if (text == nullptr || getParamInfo(0) == nullptr) return;
    context->setPaintColour(text);
    context->setFontSize(fontSize);
    // A copy, since the vertical offset is for the text alone and the bounds must stay as they
    // are.
    AM_Rect area = b;
    area.y += textOffsetY;
    context->drawText(displayText[0] != '\0' ? displayText : "none", &area, textAlignH, textAlignV == 1);
}

// ---- Clicks

bool AM_View_PresetSaver::mouseDown(AM_Point point, uint32_t modifiers) {
    // A module or tuning saver, or one with its name connected, tries the panes first and falls
    // back to the menu. What follows is for the plugin saver without a connected name.
    const int32_t kind = getListKind();
    if (kind != kKindPlugin || getParamInfo(0) != nullptr) {
        if (!showModulePanes(modifiers)) showModuleMenu(point);
        return false;
    }
    if ((modifiers & kSaverSecondary) != 0) {
        AM_View_Interface* link = bridge();
        // The format port is connected on the first secondary click that needs it, and later
        // clicks find it in place.
        if (getParamInfo(1) == nullptr && link != nullptr)
            connectParameterPort(1, link->findParameter("PCore", "PForm"));
        // If no format parameter was found, the click carries on below and saves like a primary
        // one.
        if (getParamInfo(1) != nullptr) {
            showFormatMenu(point);
            return false;
        }
    }
    if ((modifiers & kSaverAlt) != 0)
        quickSave(modifiers);
    else
        openSaveForm();
    return false;
}

// Points the shared folder and preset views at this saver's list. Returns false when the module
// menu should open instead: on a secondary click, without a folder view, or with openBrowserOption
// off.
bool AM_View_PresetSaver::showModulePanes(uint32_t modifiers) {
    auto* folders = dynamic_cast<AM_View_PresetManager*>(findControl("_PresetFolders"));
    if ((modifiers & kSaverSecondary) != 0 || folders == nullptr || !openBrowserOption) return false;
    const std::string label = portLabel();
    folders->setListName(label);
    // A second click on the saver the views already serve closes its pane; a click on another saver
    // leaves an open pane open, now showing that saver's list.
    bool servedAlready = false;
    if (auto* presets = dynamic_cast<AM_View_PresetSelector*>(findControl("_ModulePresets"))) {
        // Has to be read before setPresetSaver below makes this saver the one served; after that
        // the test would be true for each click.
        servedAlready = presets->getPresetSaver() == this;
        presets->setListName(label);
        presets->setPresetSaver(this);
        presets->getList();
        presets->redraw();
    }
    if (AM_ViewControl* type = findControl("_PresetType")) type->setText(moduleName.c_str());
    // Without an attached pane the click still counts as handled, as the views now show this list.
    if (clientPane == nullptr) return true;
    if (!clientPane->isVisible(false))
        clientPane->setVisible(true, kAllLayers, false);
    else if (servedAlready)
        clientPane->setVisible(false, kAllLayers, false);
    return true;
}

// Saves before moving on, because the name used is that of the current preset, which loading a
// neighbour would change. With both Ctrl and Shift held, the previous preset is loaded.
void AM_View_PresetSaver::quickSave(uint32_t modifiers) {
    ModulePresetList* list = findList();
    if (list == nullptr) return;
    if (list->isDatabaseReady())
        list->saving().savePreset(list->getCurrentPresetName(), true, false, nullptr);
    if ((modifiers & kSaverCtrl) != 0)
        list->navigation().loadPreviousPreset();
    else if ((modifiers & kSaverShift) != 0)
        list->navigation().loadNextPreset();
}

// Works on the "Presets" list by name, not on findList, and ends at the dialog: nothing is saved
// here. The proposed name comes from the current preset's name, and the dialog is given the list's
// length limit.
void AM_View_PresetSaver::openSaveForm() {
    AM_View_Interface* link = bridge();
    ModulePresetList* list = link != nullptr ? link->getModulePresetList("Presets") : nullptr;
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (list == nullptr || services == nullptr || !list->isDatabaseReady()) return;
    const std::string proposed = list->saving().makeSaveName(list->getCurrentPresetName());
    services->showSavePresetDialog("Presets", proposed.c_str(), list->getMaxNameLength());
}

void AM_View_PresetSaver::showModuleMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    // Tells performMenuCommand that numbers from kCommandFirstFormat upwards are not formats while
    // this menu is the one shown.
    formatMenuShown = false;
    AM_ControlMenu menu;
    if (canCopyPaste) {
        menu.push_back({AM_ControlMenuEntry::Kind::Item, "Copy", kCommandCopy, 0, nullptr});
        menu.push_back({AM_ControlMenuEntry::Kind::Item, "Paste", kCommandPaste,
                        canPaste() ? 0u : kMenuDisabled, nullptr});
    }
    const std::string label = portLabel();
    // A tuning saver gets no save entry, whatever canSave says.
    if (getListKind() != kKindTuning && canSave)
        menu.push_back(
            {AM_ControlMenuEntry::Kind::Item, "Save " + label + " Settings", kCommandSaveModule, 0, nullptr});
    if (!moduleName.empty())
        menu.push_back(
            {AM_ControlMenuEntry::Kind::Item, "Show in File Manager", kCommandShowInFileManager, 0, nullptr});
    if (ModulePresetList* list = findList()) {
        // The folder is read before the presets are fetched, because the entries below refer to
        // them by position.
        list->readCurrentFolder();
        const std::vector<PresetListItem>& presets = list->getPresets();
        if (!presets.empty()) menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
        // Position 3 becomes 3 << 16 = 196608, combined with the load command in the low half. The
        // limit keeps positions within 16 bits. From 32768 on the value turns negative as an
        // int32_t, but the mask in performMenuCommand recovers the position.
        for (std::size_t i = 0; i < presets.size() && i <= static_cast<std::size_t>(kCommandMask); ++i)
            menu.push_back({AM_ControlMenuEntry::Kind::Item, presets[i].getListName(),
                            static_cast<int32_t>(i << 16) | kCommandLoadPreset, 0, nullptr});
    }
    // MIDI learn needs a parameter to learn for, which is the one on port 2.
    if (getParamInfo(2) != nullptr) {
        menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
        addMidiLearnItems(menu);
    }
    services->showControlMenu(this, point, menu);
}

// Offers the format parameter's value texts with the current one checked and, if the layout has a
// tag pane, an entry that opens or closes it.
void AM_View_PresetSaver::showFormatMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    AM_View_Interface* link = bridge();
    const ParamInfo* format = getParamInfo(1);
    if (services == nullptr || link == nullptr || format == nullptr) return;
    formatMenuShown = true;
    AM_ControlMenu menu;
    const std::vector<AM_Name32> texts = AM_View_ValueTexts::build(getControlHost(), *format);
    const int32_t current = link->getPresetFormat();
    for (std::size_t position = 0; position < texts.size(); ++position) {
        const char* text = texts[position].text;
        // A skipped format leaves a gap in the numbering: later entries keep their original
        // position, so chooseFormat still gets the right one.
        if ((is(text, "nksf") || is(text, "nksfx")) && !link->supportsNKS()) continue;
        // Positions count from 0 and values from minValue: with a minimum of 1, the third text has
        // position 2 and value 3.
        const auto value = static_cast<int32_t>(format->minValue) + static_cast<int32_t>(position);
        const uint32_t checked = value == current ? kMenuItemChecked : 0u;
        menu.push_back({AM_ControlMenuEntry::Kind::Item, text,
                        kCommandFirstFormat + static_cast<int32_t>(position), kMenuItemCheckable | checked,
                        nullptr});
    }
    if (AM_ViewControl* tags = findControl("TagPane")) {
        menu.push_back({AM_ControlMenuEntry::Kind::Separator, {}, 0, 0, nullptr});
        // The pane's state picks one of two entries: closing is possible at any time, tagging only
        // with the database ready.
        if (tags->isVisible(false)) {
            menu.push_back({AM_ControlMenuEntry::Kind::Item, "Close Tags", kCommandCloseTags, 0, nullptr});
        } else {
            const ModulePresetList* presets = link->getModulePresetList("Presets");
            const bool ready = presets != nullptr && presets->isDatabaseReady();
            menu.push_back({AM_ControlMenuEntry::Kind::Item, "Tag this Patch", kCommandTagPatch,
                            ready ? 0u : kMenuDisabled, nullptr});
        }
    }
    services->showControlMenu(this, point, menu);
}

// ---- Menu commands

bool AM_View_PresetSaver::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    // A pane chosen in the edit menu is taken first. The edit menu's remaining entries, and those
    // aimed at another control, go to the base class.
    if (entry != nullptr && tag == kEditMenuTag && attachChosenPane(*entry)) return true;
    if (entry == nullptr || entry->target != this || tag == kEditMenuTag)
        return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    // Drops the preset position from the high half, so a load entry matches its case whichever
    // preset it stands for.
    const int32_t command = entry->value & kCommandMask;
    switch (command) {
    case kCommandSaveModule:
        saveModuleSettings();
        return true;
    case kCommandShowInFileManager:
        showInFileManager();
        return true;
    case kCommandLoadPreset:
        if (ModulePresetList* list = findList()) {
            // The position comes from when the menu was built, so it is checked against the list's
            // present size before use.
            const auto index = static_cast<std::size_t>((entry->value >> 16) & kCommandMask);
            if (index < list->getPresets().size()) loadListedPreset(list->getPresets()[index].getPath());
        }
        return true;
    case kCommandCopy:
        copy();
        return true;
    case kCommandPaste:
        paste();
        return true;
    case kCommandTagPatch:
    case kCommandCloseTags:
        if (AM_ViewControl* tags = findControl("TagPane"))
            tags->setVisible(command == kCommandTagPatch, kAllLayers, false);
        return true;
    default:
        break;
    }
    // The MIDI-learn entries of the module menu have numbers of their own in the same range.
    if (formatMenuShown && command >= kCommandFirstFormat) {
        chooseFormat(command - kCommandFirstFormat);
        return true;
    }
    return AM_ViewControl::performMenuCommand(a, tag, c, entry);
}

void AM_View_PresetSaver::chooseFormat(int32_t position) {
    AM_STD::debugPrintf("menuCommand_FirstFormat -> %d", position);
    if (const ParamInfo* format = getParamInfo(1)) {
        // Turns the position back into a parameter value, the reverse of the step in
        // showFormatMenu.
        const float value = static_cast<float>(position) + format->minValue;
        AM_STD::debugPrintf("menuCommand_FirstFormat ParameterValueSet -> %f", static_cast<double>(value));
        // The value goes through the port's curve first; setValueFromUser gets that result, not
        // the plain value.
        const float position01 = applyCurve(1, 1, value);
        setValueFromUser(1, &position01);
    }
    if (AM_View_Interface* link = bridge()) link->setPresetFormat(position);
}

// Finds the item again by its path and does nothing if it is not listed or has no database entry.
void AM_View_PresetSaver::loadListedPreset(const std::filesystem::path& file) {
    ModulePresetList* list = findList();
    const PresetListItem* item = list != nullptr ? list->findPresetItem(file) : nullptr;
    if (item == nullptr || item->getEntry() == nullptr) return;
    // Copied before the load, so that setting the name afterwards does not depend on the item
    // still being there.
    const std::string name = item->getEntry()->name;
    list->loadPreset(*item);
    setDisplayName(name);
}

// Opens the save dialog with a name proposed from the displayed one; the saving itself does not
// happen here.
void AM_View_PresetSaver::saveModuleSettings() {
    ModulePresetList* list = findList();
    const ParamInfo* parameter = getParamInfo(0);
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (list == nullptr || parameter == nullptr || services == nullptr) return;
    const std::string proposed = list->saving().makeSaveName(displayText);
    // The list is told which parameter holds the module's preset name before the dialog opens.
    list->setModuleNameParameter(parameter->ParamID);
    services->showSavePresetDialog(moduleName.c_str(), proposed.c_str(),
                                   static_cast<int32_t>(parameter->maxValue));
}

// Reveals the file of the preset whose name is displayed, or failing that the folder the list
// shows.
void AM_View_PresetSaver::showInFileManager() {
    ModulePresetList* list = findList();
    if (list == nullptr) return;
    // Passing an error code makes the file checks answer false on failure instead of throwing.
    std::error_code failure;
    for (const PresetListItem& item : list->getPresets()) {
        // Several items may share a name; the first whose file exists is revealed, and one whose
        // file has gone does not end the search.
        if (item.getEntry() == nullptr || item.getEntry()->name != displayText) continue;
        const std::filesystem::path file = item.getPath();
        if (std::filesystem::exists(file, failure)) {
            AM_FilesystemSupport::revealFileOrFolder(file);
            return;
        }
    }
    // Otherwise the folder the list shows, when it is a folder on disk.
    const auto* folder = dynamic_cast<const PresetFileFolder*>(list->getCurrentFolder());
    if (folder != nullptr && std::filesystem::is_directory(folder->getDirectory(), failure))
        AM_FilesystemSupport::revealFileOrFolder(folder->getDirectory());
}

// ---- Copy and paste

void AM_View_PresetSaver::copy() {
    AM_STD::debugPrint("void AM_View_PresetSaver::copy()");
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    // Fetched before the lock is taken, so other savers do not wait while the engine gathers the
    // state.
    std::vector<uint8_t> state = link->getModuleState(moduleName.c_str());
    const std::lock_guard<std::mutex> hold(moduleClipboardLock());
    // Replaces an earlier copy of whatever module: the clipboard holds one state at a time.
    moduleClipboard() = ModuleClipboard{moduleKeyOf(moduleName), displayText, std::move(state)};
}

// Enables the Paste entry. The answer holds just for this moment, since another thread may copy
// something else once the lock is released.
bool AM_View_PresetSaver::canPaste() {
    const std::lock_guard<std::mutex> hold(moduleClipboardLock());
    const std::optional<ModuleClipboard>& clipboard = moduleClipboard();
    return clipboard.has_value() && clipboard->moduleKey == moduleKeyOf(moduleName);
}

void AM_View_PresetSaver::paste() {
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    ModuleClipboard taken;
    {
        // A copy is taken under the lock: the engine is never called while it is held.
        const std::lock_guard<std::mutex> hold(moduleClipboardLock());
        const std::optional<ModuleClipboard>& clipboard = moduleClipboard();
        // Checked again although the menu asked canPaste, because the clipboard may have changed
        // while the menu was open.
        if (!clipboard.has_value() || clipboard->moduleKey != moduleKeyOf(moduleName)) return;
        taken = *clipboard;
    }
    AM_ViewControlHost* host = getControlHost();
    // Opened before the state changes and closed after the refresh, so that state, name and
    // controls fall into one undo step.
    host->beginUndo(new AM_ViewControl_StateUndo(host, "preset", this));
    link->setStateInfo(taken.state, moduleName.c_str(), 0);
    setDisplayName(taken.displayText);
    // The state was set through the bridge and not through the controls, which now have to take up
    // the new values.
    link->refreshAllControls();
    host->endUndo();
}

// ---- Drops

int32_t AM_View_PresetSaver::expectedDropType() {
    // Each kind takes one item type; -1 stands for none, and both dragOver and drop turn it into a
    // refusal.
    switch (getListKind()) {
    case kKindPlugin:
        return kPresetFileType;
    case kKindTuning:
        return kTuneFileType;
    case kKindModule:
        return kModulePresetType;
    default:
        return -1;
    }
}

// Returns the first file item of the wanted type, skipping null entries, or null. The clipboard
// keeps ownership, so the pointer is for use during the current call.
const AM_Clipboard::Item* AM_View_PresetSaver::findDropItem(AM_DragDrop::Session& session, int32_t type) {
    for (const auto& item : session.getCore().getClipboard().items)
        if (item != nullptr && item->getType() == type &&
            item->getItemClass() == AM_Clipboard::kItemClassFile)
            return item.get();
    return nullptr;
}

AM_DragDrop::DropAction AM_View_PresetSaver::dragOver(AM_DragDrop::Session& session) {
    AM_DragDrop::DropAction answer;
    const int32_t type = expectedDropType();
    if (type < 0) {
        // A kind the saver does not serve is refused here: no error leaves the control.
        AM_STD::debugPrintf("AM_View_PresetSaver::dragOver unsupported type %d", getListKind());
        return answer;
    }
    const AM_Clipboard::Item* item = findDropItem(session, type);
    const AM_Clipboard::PathList* paths = item != nullptr ? item->getPaths() : nullptr;
    // Exactly one file is accepted: a saver shows one preset, and a drag of several is refused
    // with the untouched answer.
    if (paths == nullptr || paths->size() != 1) return answer;
    if (type == kModulePresetType) {
        // A module preset has to name the same kind of module as this saver. An item without that
        // text is refused as well.
        const std::optional<std::string> shortType = item->getString(AM_Clipboard::kKeyShortModuleType);
        if (!shortType || *shortType != modulePresetGroupShortName(moduleLabel)) return answer;
    }
    if (AM_DragDrop::selectDropOperation(answer, session, AM_DragDrop::kOperationCopy, false) !=
        AM_DragDrop::kOperationCopy)
        return answer;
    // Count and texts are filled in once the checks have passed.
    answer.itemCount = 1;
    // The name without folder and last extension: "Soft.Pad.ext" gives "Soft.Pad".
    answer.insertText = paths->front().stem().string();
    if (type == kModulePresetType)
        answer.actionText = "Load " + moduleName + " Preset %1";
    else if (type == kTuneFileType)
        answer.actionText = "Load Tune File %1";
    else
        answer.actionText = "Load Preset %1";
    return answer;
}

bool AM_View_PresetSaver::drop(AM_DragDrop::Session& session) {
    // Finds the item anew instead of relying on anything kept from dragOver. Without a matching
    // item, a path or a list it returns false and loads nothing.
    const int32_t type = expectedDropType();
    if (type < 0) AM_STD::debugPrintf("AM_View_PresetSaver::drop unsupported type %d", getListKind());
    const AM_Clipboard::Item* item = type >= 0 ? findDropItem(session, type) : nullptr;
    const AM_Clipboard::PathList* paths = item != nullptr ? item->getPaths() : nullptr;
    ModulePresetList* list = findList();
    if (paths == nullptr || paths->empty() || list == nullptr) return false;
    // A copy of the path, as it is needed again for the name after the load.
    const std::filesystem::path file = paths->front();
    list->loadPresetFile(file);
    // The displayed name comes from the file's name, not from anything read out of the file.
    setDisplayName(file.stem().string());
    return true;
}

// ---- Messages, the edit menu and the setup script

void AM_View_PresetSaver::receiveMessage(AM_Object* sender, int32_t message, int32_t value, void* data) {
    // A pane that goes is no longer shown or hidden by the saver.
    if (message == kMessageControlGoingAway && sender != nullptr &&
        dynamic_cast<AM_ViewControl*>(sender) == clientPane)
        clientPane = nullptr;
    // The base class gets the message in either case, including the one that has just cleared
    // clientPane.
    AM_ViewControl::receiveMessage(sender, message, value, data);
}

// Adds the menu for attaching a pane; a choice from it reaches attachChosenPane through
// performMenuCommand.
void AM_View_PresetSaver::buildEditMenu(AM_Point point, bool open) {
    AM_View_EditMenuScope menu(*this, point, open);
    const AM_ViewControl* attached[] = {clientPane};
    menu.addAttachPaneMenu(kMessageListPanes, attached, 1);
}

// False means the entry names no pane, and performMenuCommand then hands it to the base class. The
// pane is only referred to, not owned; receiveMessage drops it when it goes away.
bool AM_View_PresetSaver::attachChosenPane(const AM_MenuEntry& entry) {
    AM_ViewControl* pane = AM_View_EditMenuScope::chosenPane(*this, entry);
    if (pane == nullptr) return false;
    AM_STD::debugPrintf("adding clientPane to %s", getName());
    clientPane = pane;
    AM_STD::debugPrintf("done adding clientPane to %s", getName());
    redraw();
    return true;
}

// Writes its three entries behind those of the base, so the caller's array needs room for both.
// They point at the members themselves and are valid while the saver exists. Adding a property
// means raising the returned count as well.
int32_t AM_View_PresetSaver::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::boolean, "openBrowserOption", nullptr, &openBrowserOption, 0, 1, 1, 1, 0};
    own[1] = {PropertyType::boolean, "canCopyPaste", nullptr, &canCopyPaste, 0, 1, 1, 1, 0};
    own[2] = {PropertyType::boolean, "canSave", nullptr, &canSave, 0, 1, 1, 1, 0};
    return count + 3;
}

// The pane is written by name, which setProperty turns back into a control when the line is read.
void AM_View_PresetSaver::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file != nullptr && clientPane != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='1' value='%s'", getName(),
                     clientPane->getName());
}

void AM_View_PresetSaver::setProperty(const char* name, int32_t id, const char* value) {
    AM_ViewControl::setProperty(name, id, value);
    // The lookup happens at once, so the pane must already exist when this property is set; an
    // unknown name leaves the saver without a pane.
    if (name != nullptr && value != nullptr && is(name, "clientpane")) clientPane = findControl(value);
}
