// Opening the editor: the start-up sequence, the editor's own tools, the GUI scale it starts with, the skin's
// folders and switching skins (the scripts themselves are read by AM_SkinLoader).
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "presets/library/ModulePresetList.h"

namespace {

constexpr int32_t kEveryControl = 0x800;
constexpr const char* kTopPaneName = "editRootControl";

// The milliseconds since `start`, for the start-up's timing lines.
double elapsedMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

void AM_ViewMan::initialize(AM_Rect& rect) {
    const auto start = std::chrono::steady_clock::now();
    AM_STD::debugPrint("AM_ViewMan::initialize");
    registerBuiltInTypes();
    // The skin's preset controls find the library's list as they are made.
    createPresetList();

    // The gamma is read from the preferences wherever it is needed: a missing one becomes the default here.
    getPreferenceString("AllViews", "Graphics Gamma", "neutral", 0);
    applyInitialGuiScale();

    if (const std::optional<std::filesystem::path> images = getPath(kPathImages))
        scanImageFolder(*images, 0);
    else
        AM_STD::debugPrint("ERROR(AM_ViewMan::initialize): image path not set.");
    skinLoader.findUserFolders();

    auto* top = createControl("Pane", &rect);
    top->setName(kTopPaneName);
    top->setEditFlags(0);
    top->setHost(&objects);
    rootView = top;
    dirtyRects.setArea(rect);
    startReadingAtRoot();

    if (isSkinEditingBuild()) loadEditorSetup();
    setDefaultPath(kPathPreferencesMenu, "PreferencesMenu.txt");
    setDefaultPath(kPathInject, "Inject.txt");
    setDefaultPath(kPathMainScript, (getProductName() + ".txt").c_str());
    createRootView();

    if (skinLoader.isEditorSetupLoaded()) {
        // The skin is read editable, inside the editor's own tools; the window keeps its size.
        if (const std::optional<std::filesystem::path> script = getPath(kPathMainScript))
            loadSetup(*script, 1, nullptr);
    } else {
        AM_STD::debugPrintf("AM_ViewMan::initialize before loadSetup %f", elapsedMs(start));
        if (const std::optional<std::filesystem::path> script = getPath(kPathMainScript))
            loadSetup(*script, 0, nullptr);
        else
            skinLoader.showMissingResourcesPane(AM_SkinLoader::kNoResources, false);
        AM_Rect extent;
        if (fitToSkin(rect, extent, false)) {
            rect.width = extent.width * guiScale;
            rect.height = extent.height * guiScale;
            AM_Rect dropped;
            while (dirtyRects.takeNext(dropped)) {
            }
        }
        AM_STD::debugPrintf("AM_ViewMan::initialize after loadSetup %f", elapsedMs(start));
        rootView->setVisible(true, kAllLayers, true);
    }

    // The preferences this editor offers get their descriptions (and missing ones their defaults) before the
    // controls hear that the editor is open: the preferences page lists only described records.
    setPreferenceUIInfo();
    AM_STD::debugPrintf("AM_ViewMan::initialize before AM_Message_ViewInitialized %f", elapsedMs(start));
    objects.broadcast(nullptr, 0, kMessageViewInitialised, 0, &uiOpCount);
    if (bridge != nullptr) bridge->sendInterComMessage("AudioMan", "COM_VIEW_INITIALIZED", "");
    imagesWanted = getNumViewManagers() == 1;
    if (bridge != nullptr) bridge->warnUnconnectedParameters();
    AM_STD::debugPrintf("AM_ViewMan::initialize ended %f", elapsedMs(start));
    setEditPaneVisible(skinLoader.isEditorSetupLoaded());
    // The lights show changes of the modulators' activity: a new skin starts from what is active now.
    tick.requestModulatorLights(true);
}

void AM_ViewMan::createPresetList() {
    const ParamInfo* file = bridge != nullptr ? bridge->findParameter("PCore", "GFile") : nullptr;
    if (file == nullptr || bridge->getModulePresetList("Presets") != nullptr) return;
    bridge->addModulePresetList("Presets", "main", PresetListKind::plugin,
                                static_cast<int32_t>(file->maxValue));
}

bool AM_ViewMan::isSkinEditingBuild() const {
    const ProcessDescription* description = bridge != nullptr ? bridge->getProcessDescription() : nullptr;
    return description != nullptr && description->skinEditing != 0;
}

// The editor's own tools (the top pane's first child) are read first, not editable, and stay hidden until
// the edit pane is shown; the skin then goes into the root view beside them.
void AM_ViewMan::loadEditorSetup() {
    skinLoader.setEditorSetupLoaded();
    editPaneVisible = true;
    userInput.setSkinEditingEnabled(true);
    setDefaultPath(kPathEditorSetup, "EditorSetup.txt");
    if (const std::optional<std::filesystem::path> tools = getPath(kPathEditorSetup))
        loadSetup(*tools, 0, nullptr);
    rootView->setVisible(true, kAllLayers, true);
    if (AM_ViewControl* first = rootView->getFirstChildControl()) first->setVisible(false, kAllLayers, true);
}

void AM_ViewMan::applyInitialGuiScale() {
    const ParamInfo* scale = bridge != nullptr ? bridge->findParameter("PCore", "GScale") : nullptr;
    if (scale == nullptr || !bridge->hasEngine()) {
        AM_STD::debugPrint("NO GUIScale on init");
        return;
    }
    const auto value = static_cast<int32_t>(bridge->getParameterValue(scale->ParamID, false));
    if (value != 0) {
        const int32_t index = std::clamp(value + 3, 0, 13);
        setGuiScaleIndex(index);
        AM_STD::debugPrintf("GUIScale on init %d -> %f", index, static_cast<double>(guiScale));
        return;
    }
    AM_STD::debugPrint("NO INITIAL SCALE, try to load default scale");
    const char* name = getPreferenceString("AllViews", "DefaultUISize", 0);
    if (name == nullptr) return;
    for (int32_t i = 0; i < 14; ++i) {
        if (std::strcmp(name, kGuiScaleNames[i]) != 0) continue;
        setGuiScaleIndex(i);
        AM_STD::debugPrintf("GUIScale on init by default ui scalse from prefs %d -> %f", i,
                            static_cast<double>(guiScale));
        return;
    }
}

// Before the window exists: the window's view manager gives its context the scale with the window bounds.
void AM_ViewMan::setGuiScaleIndex(int32_t index) {
    guiScale = kGuiScaleFactors[index];
}

bool AM_ViewMan::useDataFolderSkin() {
    const std::optional<std::filesystem::path> data = AM_DataFolder::getDataFolder(getProductName());
    if (!data) {
        AM_STD::debugPrint("AM_ViewMan: no data folder, the skin cannot be opened");
        return false;
    }
    setPath(kPathScripts, *data / "Scripts");
    setPath(kPathImages, *data / "Images");
    setPath(kPathFonts, *data / "Fonts");
    return true;
}

void AM_ViewMan::setDefaultPath(int32_t id, const char* fileName) {
    if (paths[id].empty() && !paths[kPathScripts].empty()) paths[id] = paths[kPathScripts] / fileName;
}

std::string AM_ViewMan::getProductName() const {
    const ProcessDescription* description = bridge != nullptr ? bridge->getProcessDescription() : nullptr;
    if (description == nullptr) return {};
    return std::string(description->productName,
                       strnlen(description->productName, ProcessDescription::kNameSize));
}

const char* AM_ViewMan::fileNameOfPath(const char* text) {
    if (text == nullptr) return nullptr;
    const char* name = text;
    for (const char* c = text; *c != '\0'; ++c)
        if (*c == '/' || *c == '\\') name = c + 1;
    return name;
}

void AM_ViewMan::scanImageFolder(const std::filesystem::path&, int32_t) {}

bool AM_ViewMan::fitToSkin(const AM_Rect& origin, AM_Rect& extent, bool sizeRoot) {
    AM_ViewControl* skin = mainPane != nullptr ? mainPane->getFirstChildControl() : nullptr;
    if (skin == nullptr) return false;
    extent = skin->getBounds();
    skin->getExtent(extent, false);
    skin->moveBy(origin.x - extent.x, origin.y - extent.y, false, false);
    const float width = sizeRoot ? extent.width : skin->getBounds().width;
    const float height = sizeRoot ? extent.height : skin->getBounds().height;
    for (AM_ViewControl* pane : {static_cast<AM_ViewControl*>(mainPane), rootView}) {
        const AM_Rect& bounds = pane->getBounds();
        pane->resizeBy(0, 0, width - bounds.width, height - bounds.height, false);
    }
    dirtyRects.setArea(rootView->getBounds());
    return true;
}

void AM_ViewMan::finishLoading(int32_t index) {
    const SkinEntry* chosen = getSkinEntry(index);
    if (chosen == nullptr) return;
    const SkinEntry entry = *chosen;
    absolutelyNoDrawing = true;
    // Another skin's graphics are another list: the clipboard does not carry over.
    copiedGraphic = nullptr;
    createRootView();
    if (entry.imagePathIndex != 0) {
        skinLoader.setCurrentSkinIndex(entry.imagePathIndex);
        loadSetup(entry.script, skinLoader.isEditorSetupLoaded() ? 1 : 0, nullptr);
    } else {
        skinLoader.setCurrentSkinIndex(0);
        if (!paths[kPathScripts].empty()) paths[kPathMainScript] = paths[kPathScripts] / entry.script;
        loadSetup(paths[kPathMainScript], skinLoader.isEditorSetupLoaded() ? 1 : 0, nullptr);
    }
    AM_Rect extent;
    if (!skinLoader.isEditorSetupLoaded() && fitToSkin(rootView->getBounds(), extent, true)) {
        rootView->setVisible(true, kAllLayers, true);
        skinRefitted();
    }
    objects.broadcast(nullptr, kEveryControl, kMessageViewInitialised, 0, &uiOpCount);
    AM_STD::debugPrintf("done loading '%s'\n", paths[kPathMainScript].string().c_str());
    rebuildTimerChain();
    tick.requestModulatorLights(true);
    absolutelyNoDrawing = false;
    setGuiScale(guiScale);
}

const char* AM_ViewMan::getSkinEntryName(int32_t index) const {
    const SkinEntry* entry = getSkinEntry(index);
    return entry != nullptr ? entry->name.c_str() : nullptr;
}

void AM_ViewMan::switchToSkin(int32_t index) {
    // The switch rebuilds the whole tree: the next tick does it, never a control's own handler.
    if (getSkinEntry(index) != nullptr) setPendingSkinIndex(index);
}

std::string AM_ViewMan::proposeDefaultSkin() {
    std::string name;
    return skinLoader.readDefaultSkinName(name) ? name : std::string();
}

std::filesystem::path AM_ViewMan::getFontFolder() const {
    return getPath(kPathFonts).value_or(std::filesystem::path());
}
