/*
 * Turns what the view manager holds into script text and puts it on disk in one step per file. The
 * two saves of edited controls let a writer fill a memory stream first and replace the target only
 * with the collected text; the default-skin file is a single line and goes straight to the
 * replacement. Paths, names and the skin catalogue are asked from the view manager on each call,
 * so nothing is remembered here between calls.
 */
#include "AM_View/man/AM_SkinSaver.h"

#include <cstring>
#include <string>
#include <system_error>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileReplacement.h"
#include "platform/posix/MemoryStream.h"
#include "platform/posix/ShellOpen.h"

namespace {

constexpr const char* kOpenFailed = "Contact us - I'll have our support team assigned to you";
constexpr const char* kPlaceholderName = "*placeholder*";
constexpr const char* kPanelControlsTitle = "\n*\t\t\t\t\t Controls                           *";
constexpr const char* kPanelPropertiesTitle = "\n*\t\t\t\t\tProperties                           *";

// Puts `text` in place of `target` in one step; false (logged with `failure`) when it could not.
bool replaceFile(const std::filesystem::path& target, const std::string& text, const char* failure) {
    // Only std::system_error becomes a false result; another exception, such as std::bad_alloc,
    // passes on to the caller.
    try {
        platform::FileReplacement file(target);
        file.write(text);
        file.commit();
        return true;
    } catch (const std::system_error& error) {
        AM_STD::debugPrintf("%s (%s)", failure, error.what());
        return false;
    }
}

// Runs `write` on a memory stream and puts what it wrote in place of `target`.
template <class Write> bool saveText(const std::filesystem::path& target, const char* failure, Write write) {
    platform::MemoryStream stream;
    if (stream.file() == nullptr) {
        AM_STD::debugPrint(failure);
        return false;
    }
    // The writer cannot report a failure: whatever the stream holds when it returns becomes the
    // new file.
    write(stream.file());
    return replaceFile(target, stream.take(), failure);
}

// Both separators count on every platform, so "a\b" is refused even where a backslash is an
// ordinary character in a file name.
bool holdsPathSeparator(const char* name) {
    return std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr;
}

} // namespace

bool AM_SkinSaver::saveSetup() {
    // Sent before the path is checked, so the controls get this message even when the save then
    // fails.
    owner.broadcast(kGuiControlBit, kMessageDisposedQuery, 0, nullptr);
    const std::filesystem::path& setupFilePath = owner.getSetupFilePath();
    AM_STD::debugPrintf("saving to %s", setupFilePath.string().c_str());
    if (setupFilePath.empty()) {
        AM_STD::debugPrint(kOpenFailed);
        return false;
    }
    if (!saveText(setupFilePath, kOpenFailed, [this](std::FILE* file) { owner.writeSetup(file, true); }))
        return false;
    // Reached only once the file is replaced, so a failed save keeps the undo history. A group
    // still being recorded is not counted as an entry and does not cause the flush by itself.
    if (owner.getUndoHistory().getNumEntries() > 0) {
        owner.flushUndoHistory();
        owner.rebuildTimerChain();
    }
    return true;
}

bool AM_SkinSaver::saveControls(AM_ViewControl* control) {
    if (control == nullptr) return false;
    const std::string name = control->getName();
    const std::filesystem::path& setupFilePath = owner.getSetupFilePath();
    // The file lies beside the setup script, named after both; a separator would lead elsewhere.
    if (holdsPathSeparator(name.c_str()) || setupFilePath.empty()) {
        AM_STD::debugPrintf("not saving the controls of '%s': %s", name.c_str(),
                            setupFilePath.empty() ? "no setup script is loaded"
                                                  : "its name holds a path separator");
        return false;
    }
    // The name is appended to the whole path, extension included: "skins/main.txt" and a control
    // "mixer" give "skins/main.txtmixer.txt".
    std::filesystem::path target = setupFilePath;
    target += name + ".txt";
    AM_STD::debugPrintf("saving to %s", target.string().c_str());
    return saveText(target, kOpenFailed, [control, &name](std::FILE* file) {
        AM_ViewControl* child = control->getFirstChildControl();
        // Without children nothing is written, and the target is replaced with an empty text.
        if (child == nullptr) return;
        // The control carries the placeholder name only while its children are written. The copy
        // in `name` brings the real one back afterwards, so a return added between the two setName
        // calls must restore it too.
        control->setName(kPlaceholderName);
        AM_ViewMan::writeSectionHeader(file, kPanelControlsTitle);
        child->outputControlTree(file);
        AM_ViewMan::writeSectionHeader(file, kPanelPropertiesTitle);
        child->outputPropertiesTree(file);
        control->setName(name.c_str());
    });
}

bool AM_SkinSaver::makeDefaultSkin() {
    const std::optional<std::filesystem::path> scripts = owner.getPath(AM_ViewMan::kPathScripts);
    if (!scripts) {
        AM_STD::debugPrint("Not a valid script path, can't make default");
        return false;
    }
    const std::filesystem::path target = *scripts / (owner.getProductName() + "default.txt");
    const std::string failure = "couldn't write: '" + target.string() + "'";
    // Called only after the default-skin file was written, so a failed write leaves the preference
    // at its old value.
    const auto storeChoice = [this](const std::string& skin) {
        owner.addPreferenceGUIInfo("AllViews", "DefaultSkin", skin.c_str(), 0, kPreferenceEditor, false);
    };
    const AM_SkinCatalogue& skins = owner.getSkinLoader().getCatalogue();
    // A nonzero index means a theme is active and is stored by name in a THEME line; zero means
    // the skin came from a script, stored in an INCLUDE line.
    if (const int32_t imageSet = owner.getCurrentSkinIndex(); imageSet != 0) {
        const AM_SkinEntry* theme = skins.findByImageSet(imageSet);
        if (theme == nullptr) {
            AM_STD::debugPrint("Not a valid script, can't make default");
            return false;
        }
        if (!replaceFile(target, "THEME name='" + theme->name + "'\n", failure.c_str())) return false;
        AM_STD::debugPrintf("new default theme: '%s'", theme->name.c_str());
        storeChoice(theme->name);
        return true;
    }
    const std::optional<std::filesystem::path> mainScript = owner.getPath(AM_ViewMan::kPathMainScript);
    if (!mainScript) {
        AM_STD::debugPrint("Couldn't make default: Editor opened on default theme...");
        return false;
    }
    // The default file itself is open: an INCLUDE line written here would make it include itself,
    // so it stays as it is and the preference is not touched.
    if (*mainScript == target) return true;
    const std::string fileName = mainScript->filename().string();
    if (!replaceFile(target, "INCLUDE filename='" + fileName + "'\n", failure.c_str())) return false;
    AM_STD::debugPrintf("new default: '%s'", fileName.c_str());
    // As readDefaultSkinName finds it again.
    if (const AM_SkinEntry* entry = skins.findByScriptName(fileName)) storeChoice(entry->name);
    // A script the catalogue does not list still becomes the default through the file; only the
    // preference keeps its old value.
    return true;
}

bool AM_SkinSaver::editSetupScript() {
    const std::filesystem::path& setupFilePath = owner.getSetupFilePath();
    std::error_code error;
    const std::filesystem::path script = std::filesystem::absolute(setupFilePath, error);
    // `error` still holds the result of absolute() when it is tested here; is_regular_file then
    // reuses it and answers false instead of throwing.
    if (setupFilePath.empty() || error || !std::filesystem::is_regular_file(script, error)) {
        AM_STD::debugPrintf("couldn't open the setup script: no script '%s'", setupFilePath.string().c_str());
        return false;
    }
    error = platform::openWithDesktop(script);
    if (error) AM_STD::debugPrintf("couldn't open the setup script: %s", error.message().c_str());
    return !error;
}
