// Opening a skin: the start-up sequence, the scripts it reads (with INCLUDE, ALTERNATIVE and THEME), the
// user's theme folders, switching skins and the built-in message pane shown when the skin is missing.
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "AM_Files/folders/AM_DataFolder.h"
#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/Controls/values/AM_View_Button.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_SetupLine.h"
#include "presets/library/ModulePresetList.h"

namespace {

constexpr int32_t kEveryControl = 0x800;
// The first line of the default-skin file that is looked at.
constexpr std::size_t kDefaultSkinLineLimit = 255;
constexpr const char* kTopPaneName = "editRootControl";
constexpr const char* kPlaceholder = "*placeholder*";
constexpr const char* kNoResources = "Installation Issue: No GUI resources";
// Far beyond any skin; a bound before a file is read whole.
constexpr std::uintmax_t kMaxScriptBytes = std::uintmax_t{16} << 20;
constexpr float kMessagePaneWidth = 600;
constexpr float kMessagePaneHeight = 400;
constexpr const char* kHelpPage = "https://wendelgram.example/help/no-gui";
constexpr const char* kSupportText = "If that fails, please write to support@wendelgram.example";

constexpr const char* kMessagePaneScript =
    "COLOUR name='defaultBackground' rgba='c0c0c0ff'\n"
    "COLOUR name='defaultBorder' rgba='000000ff'\n"
    "COLOUR name='defaultText' rgba='000000ff'\n"
    "CONTROL type='Pane' name='MsgPane' bounds='0.00 0.00 600.00 400.00' parent='root' layerMask='ffffffff'\n"
    "PROPERTY control='MsgPane' name='colours' id='0' value='defaultBackground'\n"
    "PROPERTY control='MsgPane' name='colours' id='1' value='defaultBorder'\n"
    "PROPERTY control='MsgPane' name='colours' id='2' value='none'\n"
    "PROPERTY control='MsgPane' name='colours' id='3' value='none'\n"
    "PROPERTY control='MsgPane' name='layer' id='0' value='Layer 1'\n"
    "CONTROL type='Label' name='Message3' bounds='000.00 000.00 600.00 100.00' parent='MsgPane' "
    "layerMask='ffffffff'\n"
    "CONTROL type='Label' name='Message' bounds='000.00 100.00 600.00 100.00' parent='MsgPane' "
    "layerMask='ffffffff'\n"
    "CONTROL type='Label' name='Message2' bounds='000.00 200.00 600.00 50.00' parent='MsgPane' "
    "layerMask='ffffffff'\n"
    // Below the link button, which would hide it on the same place.
    "CONTROL type='Label' name='Message4' bounds='000.00 300.00 600.00 50.00' parent='MsgPane' "
    "layerMask='ffffffff'\n";
constexpr const char* kLinkButtonScript = "CONTROL type='Button On-Off' name='link' bounds='000.00 250.00 "
                                          "600.00 50.00' parent='MsgPane' layerMask='ffffffff'\n";

// The milliseconds since `start`, for the start-up's timing lines.
double elapsedMs(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The file's bytes, or nothing for a missing, unreadable, empty or oversized file.
std::string readScriptFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0) return {};
    if (size > kMaxScriptBytes) {
        AM_STD::debugPrintf("script too large, not read: %s", path.string().c_str());
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return {};
    return bytes;
}

// Replaces every "*placeholder*" in `text`; false when there was none.
bool replacePlaceholders(std::string& text, const char* replacement) {
    const std::size_t length = std::strlen(kPlaceholder);
    const std::string with = replacement;
    bool replaced = false;
    for (std::size_t at = text.find(kPlaceholder); at != std::string::npos;
         at = text.find(kPlaceholder, at + with.size())) {
        text.replace(at, length, with);
        replaced = true;
    }
    return replaced;
}

std::filesystem::path normalised(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path.lexically_normal() : canonical;
}

void setLabel(AM_ViewControl* label, const char* text, const char* fontSize) {
    if (label == nullptr) return;
    label->setProperty("labeltext", 0, text);
    label->setProperty("FontSize", 0, fontSize);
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
    findUserFolders();

    auto* top = createControl("Pane", &rect);
    top->setName(kTopPaneName);
    top->setEditFlags(0);
    top->setHost(&objects);
    rootView = top;
    dirtyRects.setArea(rect);
    positions = {rootView, rootView};

    if (isSkinEditingBuild()) loadEditorSetup();
    setDefaultPath(kPathPreferencesMenu, "PreferencesMenu.txt");
    setDefaultPath(kPathInject, "Inject.txt");
    setDefaultPath(kPathMainScript, (getProductName() + ".txt").c_str());
    createRootView();

    if (editorSetupLoaded) {
        // The skin is read editable, inside the editor's own tools; the window keeps its size.
        if (const std::optional<std::filesystem::path> script = getPath(kPathMainScript))
            loadSetup(*script, 1, nullptr);
    } else {
        AM_STD::debugPrintf("AM_ViewMan::initialize before loadSetup %f", elapsedMs(start));
        if (const std::optional<std::filesystem::path> script = getPath(kPathMainScript))
            loadSetup(*script, 0, nullptr);
        else
            showMissingResourcesPane(kNoResources, false);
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
    setEditPaneVisible(editorSetupLoaded);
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
    editorSetupLoaded = true;
    editPaneVisible = true;
    skinEditing = true;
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

void AM_ViewMan::loadSetup(const std::filesystem::path& given, int32_t editable, const char* placeholder) {
    positions = {rootView, rootView};
    std::filesystem::path path = given;
    if (path.empty() && editable == -1) {
        if (paths[kPathMainScript].empty()) {
            AM_STD::debugPrint("ERROR(AM_ViewMan::loadSetup): view setup path invalid.");
            showMissingResourcesPane(kNoResources, false);
            return;
        }
        path = paths[kPathMainScript];
        editable = 1;
    }
    AM_STD::debugPrintf("LOADING %s", path.string().c_str());
    const std::filesystem::path key = normalised(path);
    if (!loadLimits.admitScript(key, path)) return;
    if (placeholder == nullptr) setupFilePath = path;
    std::string text = readScriptFile(path);
    if (text.empty()) {
        AM_STD::debugPrint("ALERT Installation Issue: No GUI resources");
        showMissingResourcesPane(kNoResources, false);
        return;
    }
    if (placeholder != nullptr) {
        if (!replacePlaceholders(text, placeholder)) {
            AM_STD::debugPrint("'*placeholder*' not found but parent set in loadSetup!");
            return;
        }
    } else {
        userSkinPath = path;
    }
    loadLimits.enterScript(key);
    readSetup(text.c_str(), static_cast<int32_t>(text.size()), editable != 0);
    loadLimits.leaveScript();
    if (mainPane != nullptr) mainPane->setVisible(true, kAllLayers, false);
}

void AM_ViewMan::readSetupWithPlaceholder(const char* text, bool editable, const char* placeholder) {
    if (text == nullptr) return;
    std::string copy = text;
    if (placeholder != nullptr && !replacePlaceholders(copy, placeholder)) {
        AM_STD::debugPrint("'*placeholder*' not found but parent set in loadSetup!");
        return;
    }
    readSetup(copy.c_str(), static_cast<int32_t>(copy.size()), editable);
}

void AM_ViewMan::injectSetup(int32_t editable, const char* placeholder) {
    if (paths[kPathInject].empty()) {
        AM_STD::debugPrint("ERROR(AM_ViewMan::injectSetup): could not load inject file.");
        return;
    }
    loadSetup(paths[kPathInject], editable, placeholder);
}

void AM_ViewMan::loadSetupFile(const char* name) {
    if (name == nullptr) return;
    AM_STD::debugPrintf("filename %s", name);
    std::filesystem::path script;
    if (std::strcmp(name, "default") != 0) {
        script = paths[kPathScripts] / name;
    } else {
        std::filesystem::path chosen;
        currentSkinIndex = chooseSkin(chosen);
        script = currentSkinIndex != 0 ? chosen : paths[kPathScripts] / chosen;
    }
    // Without a scripts folder a name would be taken from the working folder: nothing is read.
    if (paths[kPathScripts].empty() && currentSkinIndex == 0) {
        AM_STD::debugPrintf("ERROR(AM_ViewMan::loadSetupFile): no scripts folder for %s", name);
        return;
    }
    AM_STD::debugPrintf("loadSetup %s", script.string().c_str());
    loadSetup(script, editorSetupLoaded ? 1 : 0, nullptr);
}

int32_t AM_ViewMan::chooseSkin(std::filesystem::path& path) {
    const ParamInfo* file = bridge != nullptr ? bridge->findParameter("PCore", "GFile") : nullptr;
    const char* chosen = file != nullptr ? bridge->getParameterValueString(file->ParamID) : nullptr;
    if (chosen != nullptr && chosen[0] != '\0') {
        if (const SkinEntry* entry = skins.findByName(chosen)) {
            AM_STD::debugPrintf("!AM_STD::Strcmp( G_File, AScript->name ) %s", entry->name.c_str());
            path = entry->script;
            return entry->imagePathIndex;
        }
    }
    const char* preferred = getPreferenceString("AllViews", "DefaultSkin", 0);
    if (preferred != nullptr && !skins.empty()) {
        if (const SkinEntry* entry = skins.findByName(preferred)) {
            path = entry->script;
            AM_STD::debugPrintf("will load %s, because it's set as user preference default skin",
                                entry->name.c_str());
            return entry->imagePathIndex;
        }
    }
    path = getProductName() + "default.txt";
    return 0;
}

bool AM_ViewMan::readDefaultSkinName(std::string& name) const {
    if (paths[kPathScripts].empty()) return false;
    std::ifstream in(paths[kPathScripts] / (getProductName() + "default.txt"), std::ios::binary);
    std::string line(kDefaultSkinLineLimit, '\0');
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    line.resize(static_cast<std::size_t>(in.gcount()));
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.empty()) return false;
    const bool theme = line.rfind("THEME", 0) == 0;
    const std::string prefix = theme ? "THEME name='" : "INCLUDE filename='";
    if (line.rfind(prefix, 0) != 0) return false;
    const std::size_t end = line.find('\'', prefix.size());
    if (end == std::string::npos) return false;
    const std::string taken = line.substr(prefix.size(), end - prefix.size());
    const SkinEntry* entry = theme ? skins.findByName(taken.c_str()) : skins.findByScriptName(taken);
    if (entry == nullptr) return false;
    name = entry->name;
    return true;
}

void AM_ViewMan::readInclude(AM_SetupLine& line) {
    loadSetupFile(line.getAttribute("filename", AM_SetupValue::Text));
}

void AM_ViewMan::readAlternative(AM_SetupLine& line) {
    const char* file = line.getAttribute("filename", AM_SetupValue::Text);
    const std::string name = line.getAttribute("name", AM_SetupValue::Text) != nullptr
                                 ? line.getAttribute("name", AM_SetupValue::Text)
                                 : "";
    if (file == nullptr || name.empty()) return;
    skins.add(paths[kPathScripts].empty() ? std::filesystem::path(file) : paths[kPathScripts] / file,
              name.c_str(), 0, false);
}

void AM_ViewMan::readTheme(AM_SetupLine& line) {
    const char* name = line.getAttribute("name", AM_SetupValue::Text);
    if (name == nullptr) return;
    const SkinEntry* entry = skins.findByName(name);
    if (entry == nullptr) {
        AM_STD::debugPrint("Script doesn't exist, can't load Theme");
        return;
    }
    currentSkinIndex = entry->imagePathIndex;
    const std::filesystem::path script = entry->script;
    if (currentSkinIndex != 0)
        loadSetup(script, 0, nullptr);
    else
        loadSetup(script, editorSetupLoaded ? 1 : 0, nullptr);
}

void AM_ViewMan::findUserFolders() {
    const ProcessDescription* description = bridge != nullptr ? bridge->getProcessDescription() : nullptr;
    if (description == nullptr) return;
    const auto themes = SFindPluginDirectory(AM_FolderType::kThemes, 1, description, AM_LookupMode::kCreate);
    if (!themes) return;
    const std::string script = getProductName() + ".txt";
    int32_t next = 1;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(*themes, error)) {
        if (!entry.is_directory(error)) continue;
        const std::filesystem::path scripts = entry.path() / "Scripts";
        std::filesystem::create_directories(scripts, error);
        if (!std::filesystem::is_regular_file(scripts / script, error)) continue;
        const bool editorSetup = std::filesystem::exists(entry.path() / "EditorSetup.txt", error);
        skins.add(scripts / script, entry.path().filename().string().c_str(), next, editorSetup);
        scanImageFolder(entry.path() / "Images", next);
        ++next;
    }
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
        currentSkinIndex = entry.imagePathIndex;
        loadSetup(entry.script, editorSetupLoaded ? 1 : 0, nullptr);
    } else {
        currentSkinIndex = 0;
        if (!paths[kPathScripts].empty()) paths[kPathMainScript] = paths[kPathScripts] / entry.script;
        loadSetup(paths[kPathMainScript], editorSetupLoaded ? 1 : 0, nullptr);
    }
    AM_Rect extent;
    if (!editorSetupLoaded && fitToSkin(rootView->getBounds(), extent, true)) {
        rootView->setVisible(true, kAllLayers, true);
        skinRefitted();
    }
    objects.broadcast(nullptr, kEveryControl, kMessageViewInitialised, 0, &uiOpCount);
    AM_STD::debugPrintf("done loading '%s'\n", paths[kPathMainScript].string().c_str());
    rebuildTimerChain();
    absolutelyNoDrawing = false;
    setGuiScale(guiScale);
}

void AM_ViewMan::showMissingResourcesPane(const char* message, bool centre) {
    if (mainPane == nullptr) return;
    readSetup(kMessagePaneScript, static_cast<int32_t>(std::strlen(kMessagePaneScript)), false);
    setLabel(findControl(mainPane, "Message"), message != nullptr ? message : "unspecified error", "20");
    AM_ViewControl* second = findControl(mainPane, "Message2");
    setLabel(second, "click link below to open FAQ in web browser", "20");
    readSetup(kLinkButtonScript, static_cast<int32_t>(std::strlen(kLinkButtonScript)), false);
    // A click opens the help page the button shows.
    if (auto* link = dynamic_cast<AM_View_Button*>(findControl(mainPane, "link"))) {
        link->setAction(kCommandOpenLink, kHelpPage, true);
        link->setFontSize(15);
        AM_STD::debugPrint("BUTTON!");
    }
    setLabel(findControl(mainPane, "Message4"), kSupportText, "12");
    AM_ViewControl* productLabel = findControl(mainPane, "Message3");
    setLabel(productLabel, getProductName().c_str(), "20");
    AM_ViewControl* pane = findControl(mainPane, "MsgPane");
    if (centre && pane != nullptr)
        pane->moveBy((rootView->getBounds().width - kMessagePaneWidth) / 2,
                     (rootView->getBounds().height - kMessagePaneHeight) / 2, false, false);
    missingResourcesLabel = productLabel;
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
    return readDefaultSkinName(name) ? name : std::string();
}

std::filesystem::path AM_ViewMan::getFontFolder() const {
    return getPath(kPathFonts).value_or(std::filesystem::path());
}
