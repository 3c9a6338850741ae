/*
 * Finds the script of the wanted skin, reads it whole and hands its text to the editor, which
 * builds the controls. Script files go through loadSetup, which asks the load limits first and
 * keeps the script on their stack while its lines are read, because an INCLUDE or THEME line leads
 * back into loadSetup. The skin catalogue is filled by findUserFolders and ALTERNATIVE lines, so a
 * skin must be listed there before a theme line, the stored choice or the preference can find it.
 * When no script text can be had, a pane built from text in the program takes the skin's place.
 */
#include "AM_View/man/AM_SkinLoader.h"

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
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_SetupLine.h"

namespace {

// The first line of the default-skin file that is looked at.
constexpr std::size_t kDefaultSkinLineLimit = 255;
constexpr const char* kPlaceholder = "*placeholder*";
// Far beyond any skin; a bound before a file is read whole.
constexpr std::uintmax_t kMaxScriptBytes = std::uintmax_t{16} << 20;
// These repeat the size in the bounds of MsgPane below and serve to centre it, so the two must
// change together.
constexpr float kMessagePaneWidth = 600;
constexpr float kMessagePaneHeight = 400;
constexpr const char* kHelpPage = "https://wendelgram.example/help/no-gui";
constexpr const char* kSupportText = "If that fails, please write to support@wendelgram.example";

// The labels name MsgPane as their parent and so come after it. From the top they take 0 to 100
// (Message3), 100 to 200 (Message), 200 to 250 (Message2) and 300 to 350 (Message4); the gap from
// 250 to 300 is for the link button.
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

// The file's bytes, or nothing for a missing, unreadable, empty or oversized file.
std::string readScriptFile(const std::filesystem::path& path) {
    std::error_code error;
    // The overload with an error code reports a missing file through `error` instead of throwing.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0) return {};
    if (size > kMaxScriptBytes) {
        AM_STD::debugPrintf("script too large, not read: %s", path.string().c_str());
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // A file that got shorter since its size was taken fails here, so no text padded with zero
    // bytes reaches the reader.
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return {};
    return bytes;
}

// Replaces every "*placeholder*" in `text`; false when there was none.
bool replacePlaceholders(std::string& text, const char* replacement) {
    // `replacement` must not be null; both callers test it first.
    const std::size_t length = std::strlen(kPlaceholder);
    const std::string with = replacement;
    bool replaced = false;
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // placeholder is not replaced again without end.
    for (std::size_t at = text.find(kPlaceholder); at != std::string::npos;
         at = text.find(kPlaceholder, at + with.size())) {
        text.replace(at, length, with);
        replaced = true;
    }
    return replaced;
}

// One spelling for each file, with links and ".." resolved, since the load limits compare these
// paths to notice a script that includes itself. weakly_canonical also accepts a path whose last
// parts don't exist; if it fails, the path is tidied as text only.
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

void AM_SkinLoader::loadSetup(const std::filesystem::path& given, int32_t editable, const char* placeholder) {
    // This happens for an included script too, so its first control also starts at the root and
    // not where the including script stood.
    editor.startReadingAtRoot();
    std::filesystem::path path = given;
    // Only this pair asks for the main script. An empty path with another `editable` goes on and
    // ends at the message pane, as no file can be read from it.
    if (path.empty() && editable == -1) {
        path = pathOf(AM_ViewMan::kPathMainScript);
        if (path.empty()) {
            AM_STD::debugPrint("ERROR(AM_ViewMan::loadSetup): view setup path invalid.");
            showMissingResourcesPane(AM_SkinLoader::kNoResources, false);
            return;
        }
        editable = 1;
    }
    AM_STD::debugPrintf("LOADING %s", path.string().c_str());
    const std::filesystem::path key = normalised(path);
    // Asked before the file is opened, so a script that turns out to be missing still counts
    // towards the scripts of this load. A refusal shows no message pane.
    if (!loadLimits.admitScript(key, path)) return;
    // Set before the read, so it also names a script that could not be read, while userSkinPath
    // below changes only once there is text. Text put into a placeholder's parent is no skin of
    // its own and changes neither.
    if (placeholder == nullptr) setupFilePath = path;
    std::string text = readScriptFile(path);
    if (text.empty()) {
        AM_STD::debugPrint("ALERT Installation Issue: No GUI resources");
        showMissingResourcesPane(AM_SkinLoader::kNoResources, false);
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
    // The key stays on the stack exactly while the lines are read, as that is when nested scripts
    // ask for admission. Each return above comes before this point, so enterScript and leaveScript
    // stay paired.
    loadLimits.enterScript(key);
    editor.readSetup(text.c_str(), static_cast<int32_t>(text.size()), editable != 0);
    loadLimits.leaveScript();
    if (editor.getMainPane() != nullptr) editor.getMainPane()->setVisible(true, kAllLayers, false);
}

// The text is already in memory, so neither the script stack nor the remembered paths are touched.
// A null placeholder reads the text unchanged; otherwise text without the placeholder is dropped.
void AM_SkinLoader::readSetupWithPlaceholder(const char* text, bool editable, const char* placeholder) {
    if (text == nullptr) return;
    std::string copy = text;
    if (placeholder != nullptr && !replacePlaceholders(copy, placeholder)) {
        AM_STD::debugPrint("'*placeholder*' not found but parent set in loadSetup!");
        return;
    }
    editor.readSetup(copy.c_str(), static_cast<int32_t>(copy.size()), editable);
}

void AM_SkinLoader::injectSetup(int32_t editable, const char* placeholder) {
    const std::filesystem::path script = pathOf(AM_ViewMan::kPathInject);
    // An empty path must not go on to loadSetup, which together with an `editable` of -1 would
    // take it as a request for the main script.
    if (script.empty()) {
        AM_STD::debugPrint("ERROR(AM_ViewMan::injectSetup): could not load inject file.");
        return;
    }
    loadSetup(script, editable, placeholder);
}

void AM_SkinLoader::loadSetupFile(const char* name) {
    if (name == nullptr) return;
    AM_STD::debugPrintf("filename %s", name);
    const std::filesystem::path scripts = pathOf(AM_ViewMan::kPathScripts);
    std::filesystem::path script;
    if (std::strcmp(name, "default") != 0) {
        script = scripts / name;
    } else {
        std::filesystem::path chosen;
        currentSkinIndex = chooseSkin(chosen);
        // A skin with its own image set comes with the full path of its script. For set 0 the
        // result may be a bare file name and needs the scripts folder in front; an absolute path
        // stays as it is, because the path operator / drops the left side then.
        script = currentSkinIndex != 0 ? chosen : scripts / chosen;
    }
    // Without a scripts folder a name would be taken from the working folder: nothing is read.
    if (scripts.empty() && currentSkinIndex == 0) {
        AM_STD::debugPrintf("ERROR(AM_ViewMan::loadSetupFile): no scripts folder for %s", name);
        return;
    }
    AM_STD::debugPrintf("loadSetup %s", script.string().c_str());
    loadSetup(script, editorSetupLoaded ? 1 : 0, nullptr);
}

// Asks the engine's stored choice first, then the user's preference, then falls back to the
// default-skin file. A name the catalogue doesn't know counts as no choice, so a theme folder that
// was removed leads on to the next source.
int32_t AM_SkinLoader::chooseSkin(std::filesystem::path& path) {
    const ParamInfo* file = bridge != nullptr ? bridge->findParameter("PCore", "GFile") : nullptr;
    // `file` is set only when there is a bridge, so testing it covers both.
    const char* chosen = file != nullptr ? bridge->getParameterValueString(file->ParamID) : nullptr;
    if (chosen != nullptr && chosen[0] != '\0') {
        if (const AM_SkinEntry* entry = skins.findByName(chosen)) {
            AM_STD::debugPrintf("!AM_STD::Strcmp( G_File, AScript->name ) %s", entry->name.c_str());
            path = entry->script;
            return entry->imagePathIndex;
        }
    }
    const char* preferred = editor.getPreferenceString("AllViews", "DefaultSkin", 0);
    if (preferred != nullptr && !skins.empty()) {
        if (const AM_SkinEntry* entry = skins.findByName(preferred)) {
            path = entry->script;
            AM_STD::debugPrintf("will load %s, because it's set as user preference default skin",
                                entry->name.c_str());
            return entry->imagePathIndex;
        }
    }
    // A bare file name, which loadSetupFile puts behind the scripts folder.
    path = editor.getProductName() + "default.txt";
    return 0;
}

bool AM_SkinLoader::readDefaultSkinName(std::string& name) const {
    const std::filesystem::path scripts = pathOf(AM_ViewMan::kPathScripts);
    if (scripts.empty()) return false;
    std::ifstream in(scripts / (editor.getProductName() + "default.txt"), std::ios::binary);
    std::string line(kDefaultSkinLineLimit, '\0');
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    // A file shorter than the limit makes the read fail, but gcount still tells how many bytes
    // arrived. A missing file gives 0 and so an empty line.
    line.resize(static_cast<std::size_t>(in.gcount()));
    line = line.substr(0, line.find_first_of("\r\n"));
    if (line.empty()) return false;
    const bool theme = line.rfind("THEME", 0) == 0;
    const std::string prefix = theme ? "THEME name='" : "INCLUDE filename='";
    // The prefix must match to the letter at the start of the line. With "THEME name='Dark'" it is
    // 12 characters long, the closing quote is found at 16 and the 4 characters between them give
    // Dark.
    if (line.rfind(prefix, 0) != 0) return false;
    const std::size_t end = line.find('\'', prefix.size());
    if (end == std::string::npos) return false;
    const std::string taken = line.substr(prefix.size(), end - prefix.size());
    // A theme line holds the name of a skin, an include line the name of its script file, so each
    // needs its own lookup.
    const AM_SkinEntry* entry = theme ? skins.findByName(taken.c_str()) : skins.findByScriptName(taken);
    if (entry == nullptr) return false;
    name = entry->name;
    return true;
}

void AM_SkinLoader::readInclude(AM_SetupLine& line) {
    // A line without a filename gives null, which loadSetupFile ignores.
    loadSetupFile(line.getAttribute("filename", AM_SetupValue::Text));
}

void AM_SkinLoader::readAlternative(AM_SetupLine& line) {
    const char* file = line.getAttribute("filename", AM_SetupValue::Text);
    const std::string name = line.getAttribute("name", AM_SetupValue::Text) != nullptr
                                 ? line.getAttribute("name", AM_SetupValue::Text)
                                 : "";
    if (file == nullptr || name.empty()) return;
    const std::filesystem::path scripts = pathOf(AM_ViewMan::kPathScripts);
    // Image set 0: such a skin shares the images of the default one. It is only listed here, not
    // read.
    skins.add(scripts.empty() ? std::filesystem::path(file) : scripts / file, name.c_str(), 0, false);
}

void AM_SkinLoader::readTheme(AM_SetupLine& line) {
    const char* name = line.getAttribute("name", AM_SetupValue::Text);
    if (name == nullptr) return;
    const AM_SkinEntry* entry = skins.findByName(name);
    if (entry == nullptr) {
        AM_STD::debugPrint("Script doesn't exist, can't load Theme");
        return;
    }
    // Set before the load, so that whatever asks for the active image set while the lines are read
    // gets the new one.
    currentSkinIndex = entry->imagePathIndex;
    // A copy, so that the path doesn't hang on the entry while ALTERNATIVE lines of the script add
    // to the catalogue.
    const std::filesystem::path script = entry->script;
    if (currentSkinIndex != 0)
        loadSetup(script, 0, nullptr);
    else
        loadSetup(script, editorSetupLoaded ? 1 : 0, nullptr);
}

void AM_SkinLoader::findUserFolders() {
    const ProcessDescription* description = bridge != nullptr ? bridge->getProcessDescription() : nullptr;
    if (description == nullptr) return;
    const auto themes = SFindPluginDirectory(AM_FolderType::kThemes, 1, description, AM_LookupMode::kCreate);
    if (!themes) return;
    const std::string script = editor.getProductName() + ".txt";
    // Image set 0 belongs to the default skin, so user themes count from 1. The number grows only
    // for a folder that is taken: if the first of three has no script, the other two get 1 and 2.
    // The order of a directory walk is not fixed, so a theme may have another number next time;
    // its folder name is what identifies it.
    int32_t next = 1;
    std::error_code error;
    // If the folder can't be opened, the iterator equals the end and no theme is added.
    for (const auto& entry : std::filesystem::directory_iterator(*themes, error)) {
        if (!entry.is_directory(error)) continue;
        const std::filesystem::path scripts = entry.path() / "Scripts";
        // A new theme folder gets its Scripts folder here, still empty, and is then skipped until
        // the product's script is put into it.
        std::filesystem::create_directories(scripts, error);
        if (!std::filesystem::is_regular_file(scripts / script, error)) continue;
        const bool editorSetup = std::filesystem::exists(entry.path() / "EditorSetup.txt", error);
        skins.add(scripts / script, entry.path().filename().string().c_str(), next, editorSetup);
        // The same number as in the entry above ties these images to the skin.
        editor.scanImageFolder(entry.path() / "Images", next);
        ++next;
    }
}

void AM_SkinLoader::showMissingResourcesPane(const char* message, bool centre) {
    // The main pane is where each control below is looked up, so without one nothing is built.
    if (editor.getMainPane() == nullptr) return;
    // Goes straight to the reader, not through loadSetup, so the pane needs no file and can be
    // shown from within a failed load.
    editor.readSetup(kMessagePaneScript, static_cast<int32_t>(std::strlen(kMessagePaneScript)), false);
    setLabel(editor.findControl(editor.getMainPane(), "Message"),
             message != nullptr ? message : "unspecified error", "20");
    AM_ViewControl* second = editor.findControl(editor.getMainPane(), "Message2");
    setLabel(second, "click link below to open FAQ in web browser", "20");
    editor.readSetup(kLinkButtonScript, static_cast<int32_t>(std::strlen(kLinkButtonScript)), false);
    // A click opens the help page the button shows.
    if (auto* link = dynamic_cast<AM_View_Button*>(editor.findControl(editor.getMainPane(), "link"))) {
        link->setAction(kCommandOpenLink, kHelpPage, true);
        link->setFontSize(15);
        AM_STD::debugPrint("BUTTON!");
    }
    setLabel(editor.findControl(editor.getMainPane(), "Message4"), kSupportText, "12");
    AM_ViewControl* productLabel = editor.findControl(editor.getMainPane(), "Message3");
    setLabel(productLabel, editor.getProductName().c_str(), "20");
    // The pane starts at 0, 0, so half of the space left over is the whole move: a root of 1000 x
    // 700 gives 200 and 150. A root smaller than the pane gives a negative move, which lets it
    // stick out equally on both sides.
    AM_ViewControl* pane = editor.findControl(editor.getMainPane(), "MsgPane");
    if (centre && pane != nullptr)
        pane->moveBy((editor.getRootControl()->getBounds().width - kMessagePaneWidth) / 2,
                     (editor.getRootControl()->getBounds().height - kMessagePaneHeight) / 2, false, false);
    // Null when the label was not found; forgetControl clears it when the control goes away, so
    // the pointer doesn't outlive it.
    missingResourcesLabel = productLabel;
}
