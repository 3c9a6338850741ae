// Saving the edited skin, making it the default skin, and the automatic parameter editor.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <system_error>

#include "AM_View/Controls/panes/AM_RootView.h"
#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AM_View/man/AM_View_ControlsRegistrar.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/FileReplacement.h"
#include "platform/posix/MemoryStream.h"
#include "platform/posix/ShellOpen.h"

namespace {

// Writes skins to disk and builds controls for a module's parameters. A skin's text is first
// completed in a MemoryStream and then put in place of the target through FileReplacement, so a
// failure while writing it leaves the target alone. saveSetup writes the current setup script,
// saveControls the children of one control beside it, and makeDefaultSkin a one-line script that
// leads to the chosen skin. setupFilePath is shared: while it is empty, saveSetup, saveControls
// and editSetupScript give up with false. createParameterGui stands apart and lays out new
// controls in rows under a given parent.
constexpr const char* kOpenFailed = "Contact us - I'll have our support team assigned to you";
// Stands in for the control's own name while saveControls writes its children, so that a parent
// name they read at that moment is this one.
constexpr const char* kPlaceholderName = "*placeholder*";
constexpr const char* kPanelControlsTitle = "\n*\t\t\t\t\t Controls                           *";
constexpr const char* kPanelPropertiesTitle = "\n*\t\t\t\t\tProperties                           *";

// Puts `text` in place of `target` in one step; false (logged with `failure`) when it could not.
bool replaceFile(const std::filesystem::path& target, const std::string& text, const char* failure) {
    // Failures of the replacement arrive as std::system_error and become false here; other
    // exceptions pass through to the caller.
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
    write(stream.file());
    return replaceFile(target, stream.take(), failure);
}

// Both separators are refused on every platform.
bool holdsPathSeparator(const char* name) {
    return std::strchr(name, '/') != nullptr || std::strchr(name, '\\') != nullptr;
}

// The kinds of control the automatic parameter editor makes.
enum class GuiKind { Knob, Button, Display, None };
// Indexed by GuiKind, so the order must match the enumeration. None has no entry here and must be
// sorted out before the lookup.
constexpr std::array<const char*, 3> kGuiTypeNames = {"Knob", "Button On-Off", "Display"};
constexpr float kGuiMargin = 12;
constexpr float kGuiRowGap = 24;
// A parameter with either of these bits set gets no control.
constexpr int32_t kSkippedParameterFlags = (1 << 8) | (1 << 28);

GuiKind kindOf(const ParamInfo& info) {
    // Just the low byte of the type counts: 0x102 is treated as 2 and gives a knob. Type 0 gives a
    // button when its range is exactly 0 to 1 and a display otherwise.
    switch (info.type & 0xFF) {
    case 1:
    case 2:
        return GuiKind::Knob;
    case 0:
        return info.minValue == 0 && info.maxValue == 1 ? GuiKind::Button : GuiKind::Display;
    default:
        return GuiKind::None;
    }
}

} // namespace

bool AM_ViewMan::saveSetup() {
    broadcast(kGuiControlBit, kMessageDisposedQuery, 0, nullptr);
    AM_STD::debugPrintf("saving to %s", setupFilePath.string().c_str());
    if (setupFilePath.empty()) {
        AM_STD::debugPrint(kOpenFailed);
        return false;
    }
    if (!saveText(setupFilePath, kOpenFailed, [this](std::FILE* file) { writeSetup(file, true); }))
        return false;
    // Done after the file is written, so a failed save keeps the undo steps.
    if (undoHistory.getNumEntries() > 0) {
        flushUndoHistory();
        rebuildTimerChain();
    }
    return true;
}

bool AM_ViewMan::saveControls(AM_ViewControl* control) {
    if (control == nullptr) return false;
    // A copy, because the control is renamed during the save and needs this text to get its name
    // back.
    const std::string name = control->getName();
    // The file lies beside the setup script, named after both; a separator would lead elsewhere.
    if (holdsPathSeparator(name.c_str()) || setupFilePath.empty()) {
        AM_STD::debugPrintf("not saving the controls of '%s': %s", name.c_str(),
                            setupFilePath.empty() ? "no setup script is loaded"
                                                  : "its name holds a path separator");
        return false;
    }
    std::filesystem::path target = setupFilePath;
    // Appends to the file name without a separator: skin.txt and a control named Panel give
    // skin.txtPanel.txt in the same folder.
    target += name + ".txt";
    AM_STD::debugPrintf("saving to %s", target.string().c_str());
    return saveText(target, kOpenFailed, [control, &name](std::FILE* file) {
        AM_ViewControl* child = control->getFirstChildControl();
        if (child == nullptr) return;
        control->setName(kPlaceholderName);
        writeSectionHeader(file, kPanelControlsTitle);
        child->outputControlTree(file);
        writeSectionHeader(file, kPanelPropertiesTitle);
        child->outputPropertiesTree(file);
        // The name comes back after both passes, since controls and properties must be written
        // under the same placeholder.
        control->setName(name.c_str());
    });
}

bool AM_ViewMan::makeDefaultSkin() {
    const std::optional<std::filesystem::path> scripts = getPath(kPathScripts);
    if (!scripts) {
        AM_STD::debugPrint("Not a valid script path, can't make default");
        return false;
    }
    // This file gets a single line, THEME for a skin with an image set of its own or INCLUDE for a
    // script. The preference is stored after the file, so a failed write leaves the old choice in
    // both places.
    const std::filesystem::path target = *scripts / (getProductName() + "default.txt");
    const std::string failure = "couldn't write: '" + target.string() + "'";
    const auto storeChoice = [this](const std::string& skin) {
        addPreferenceGUIInfo("AllViews", "DefaultSkin", skin.c_str(), 0, kPreferenceEditor, false);
    };
    if (currentSkinIndex != 0) {
        const SkinEntry* theme = skins.findByImageSet(currentSkinIndex);
        if (theme == nullptr) {
            AM_STD::debugPrint("Not a valid script, can't make default");
            return false;
        }
        if (!replaceFile(target, "THEME name='" + theme->name + "'\n", failure.c_str())) return false;
        AM_STD::debugPrintf("new default theme: '%s'", theme->name.c_str());
        storeChoice(theme->name);
        return true;
    }
    const std::optional<std::filesystem::path> mainScript = getPath(kPathMainScript);
    if (!mainScript) {
        AM_STD::debugPrint("Couldn't make default: Editor opened on default theme...");
        return false;
    }
    // The default script itself is loaded. Writing now would make it include itself.
    if (*mainScript == target) return true;
    const std::string fileName = mainScript->filename().string();
    if (!replaceFile(target, "INCLUDE filename='" + fileName + "'\n", failure.c_str())) return false;
    AM_STD::debugPrintf("new default: '%s'", fileName.c_str());
    // As readDefaultSkinName finds it again.
    if (const SkinEntry* entry = skins.findByScriptName(fileName)) storeChoice(entry->name);
    return true;
}

void AM_ViewMan::createParameterGui(AM_ViewControl* parent, int32_t module) {
    if (parent == nullptr || bridge == nullptr) return;
    const float available = parent->getBounds().width - kGuiMargin;
    float x = kGuiMargin;
    float y = kGuiMargin;
    float rowHeight = 0;
    // Holds the latest control of each kind. The first comes from the factory and later ones are
    // cloned from the one before.
    std::array<AM_ViewControl*, kGuiTypeNames.size()> made{};
    const int32_t count = bridge->getNumInternalParameters();
    for (int32_t i = 0; i < count; ++i) {
        AM_STD::debugPrintf("ParamID %d", i);
        ParamInfo* info = bridge->getParameterInfo(i, false);
        if (info == nullptr || (info->flags & kSkippedParameterFlags) != 0 || info->moduleIndex != module)
            continue;
        AM_STD::debugPrintf("Parameter %s", info->shortName);
        const GuiKind kind = kindOf(*info);
        if (kind == GuiKind::None) continue;
        const auto slot = static_cast<std::size_t>(kind);
        const AM_View_ControlTypeInfo* type = registrar.findType(kGuiTypeNames[slot]);
        if (type == nullptr || type->factory == nullptr) continue;
        // Starts a new row when the control would pass the right margin. In a parent 300 wide,
        // available is 288: knobs 60 wide go to x = 12, 84, 156 and 228, the last ending exactly
        // at 288, and the fifth wraps to 12. If they are 80 high, y goes from 12 to 12 + 80 + 24 =
        // 116.
        if (x + type->defaultWidth > available) {
            x = kGuiMargin;
            y += rowHeight + kGuiRowGap;
        }
        const AM_Rect area{x, y, type->defaultWidth, type->defaultHeight};
        x += type->defaultWidth + kGuiMargin;
        rowHeight = std::max(rowHeight, type->defaultHeight);
        AM_ViewControl* control = nullptr;
        if (made[slot] != nullptr) {
            AM_ViewControl* before = made[slot];
            // The clone takes a displacement rather than a position, hence the difference to where
            // the earlier control lies.
            control = before->clone(false, parent, area.x - before->getRelativeX(),
                                    area.y - before->getRelativeY());
        } else {
            control = type->factory(this, &area);
            if (control != nullptr) {
                parent->addChildControl(control, kAllLayers, true);
                if ((type->flags & kControlTypeLabelMask) != 0) attachNameLabel(control, type->flags);
            }
        }
        // A failed creation skips just this parameter, and the earlier control of the kind stays
        // as the pattern.
        if (control == nullptr) continue;
        made[slot] = control;
        if (control->getNumPorts() > 0) control->connectParameterPort(0, info);
        control->setEditMode(true, false);
        control->setVisible(true, kAllLayers, false);
    }
}

void AM_ViewMan::attachNameLabel(AM_ViewControl* control, uint32_t typeFlags) {
    AM_ViewControl* label = createControl("Label", nullptr);
    if (label == nullptr) return;
    label->setText(control->getName());
    control->addChildControl(label, kAllLayers, true);
    // The label bits of the type, moved down by 8, become the number that setBounds takes along
    // with the control's bounds.
    label->setBounds(control->getBounds(), static_cast<int32_t>((typeFlags & kControlTypeLabelMask) >> 8),
                     false);
    label->setEditMode(true, false);
    label->setVisible(true, kAllLayers, true);
    label->redraw();
}

bool AM_ViewMan::editSetupScript() {
    std::error_code error;
    // Made absolute so that the opened program does not depend on the current directory. The
    // error_code forms report a missing or unreadable path without throwing.
    const std::filesystem::path script = std::filesystem::absolute(setupFilePath, error);
    if (setupFilePath.empty() || error || !std::filesystem::is_regular_file(script, error)) {
        AM_STD::debugPrintf("couldn't open the setup script: no script '%s'", setupFilePath.string().c_str());
        return false;
    }
    error = platform::openWithDesktop(script);
    if (error) AM_STD::debugPrintf("couldn't open the setup script: %s", error.message().c_str());
    return !error;
}
