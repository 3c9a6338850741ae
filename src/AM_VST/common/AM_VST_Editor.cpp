#include "AM_VST/common/AM_VST_Editor.h"

#include "AM_VST/common/AM_VST_base.h"
#include "AM_View/host/AM_ArchiveReceiver.h"
#include "AM_View/host/AM_EditorInput.h"
#include "AM_View/host/AM_Linux_ViewMan.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/x11/X11ChildWindow.h"

namespace {

// What the list "Presets" shows for a state that came from the host without a preset's name.
constexpr char kUnnamedPreset[] = "...";

struct KeyRow {
    int32_t vst;
    int32_t code;
};
constexpr KeyRow kKeyRows[] = {
    {vst2::VKEY_RETURN, 13}, {vst2::VKEY_ESCAPE, 27}, {vst2::VKEY_LEFT, 28},  {vst2::VKEY_UP, 30},
    {vst2::VKEY_RIGHT, 29},  {vst2::VKEY_DOWN, 31},   {vst2::VKEY_DELETE, 8}, {vst2::VKEY_F1, 'g'},
    {vst2::VKEY_F2, 'c'},    {vst2::VKEY_F3, 's'},    {vst2::VKEY_F4, 'i'},   {vst2::VKEY_F5, 'h'},
};

} // namespace

bool AM_VST_Editor::handles(int32_t opcode) {
    switch (opcode) {
    case vst2::effEditGetRect:
    case vst2::effEditOpen:
    case vst2::effEditClose:
    case vst2::effEditIdle:
    case vst2::effEditKeyDown:
    case vst2::effEditKeyUp:
    case vst2::effSetEditKnobMode:
        return true;
    default:
        return false;
    }
}

intptr_t AM_VST_Editor::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
    case vst2::effEditGetRect: {
        if (ptr == nullptr) return 0;
        // A host sizes its window from this before effEditOpen: the skin is read first.
        prepare();
        int32_t width = 0, height = 0;
        editor.getSize(width, height);
        rect = ERect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
        *static_cast<ERect**>(ptr) = &rect;
        return 1;
    }
    case vst2::effEditOpen:
        return open(reinterpret_cast<uintptr_t>(ptr)) ? 1 : 0;
    case vst2::effEditClose:
        close();
        return 1;
    case vst2::effEditIdle:
        if (statePresetPending.exchange(false, std::memory_order_acq_rel) && isOpen()) showProgram(true);
        editor.idle();
        return 1;
    case vst2::effEditKeyDown: {
        const bool used = editor.keyDown(editorKeyCode(index, static_cast<int32_t>(value)),
                                         editorModifiers(static_cast<int32_t>(opt)));
        AM_STD::debugPrint(used ? "key handled by zivo plugin"
                                : "zivo plugin doesn't use key, returns false (VST) or jumps to default key "
                                  "handler (WindowProc)");
        return used ? 1 : 0;
    }
    default:
        return 0;
    }
}

int32_t AM_VST_Editor::editorKeyCode(int32_t character, int32_t virtualKey) {
    if (virtualKey > vst2::VKEY_EQUALS) return character;
    for (const KeyRow& row : kKeyRows)
        if (row.vst == virtualKey) return row.code;
    return typedCharacterCode(character);
}

uint32_t AM_VST_Editor::editorModifiers(int32_t flags) {
    uint32_t bits = 0;
    if ((flags & vst2::MODIFIER_SHIFT) != 0) bits |= x11::kModShift;
    if ((flags & vst2::MODIFIER_COMMAND) != 0) bits |= x11::kModControl;
    if ((flags & vst2::MODIFIER_ALTERNATE) != 0) bits |= x11::kModAlt;
    return bits;
}

void AM_VST_Editor::prepare() {
    if (!bridge) bridge = std::make_unique<AM_VST_View_Interface>(effect);
    AM_ArchiveReceiver::setProductVersion(static_cast<uint32_t>(effect.getVendorVersion()));
    editor.prepare(bridge.get());
}

bool AM_VST_Editor::open(unsigned long parent) {
    AM_STD::debugPrint("AM_VST_Editor::open");
    if (isOpen()) close();
    if (parent == 0) return false;
    prepare();
    editor.setResizeListener([this] { sizeEditor(); });
    if (!editor.open(parent, bridge.get())) {
        close();
        return false;
    }
    showProgram(false);
    sizeEditor();
    AM_STD::debugPrint("/ AM_VST_Editor::open");
    return true;
}

void AM_VST_Editor::close() {
    if (!bridge) return;
    editor.close();
    bridge.reset();
    AM_STD::debugPrint("closed editor.");
}

// The state decides, not the effect's program name: the name follows a preset the editor loads only once
// the host asks for it or calls the effect again on the thread that created it, which a host that runs the
// editor on a thread of its own (Ardour) may not do before the editor opens again. A state that names no
// preset shows the list's own "...", as the VST3 editor does, whether the editor is new or the host
// restored such a state (as hosts do for a new instance): "initialize" would hide the preset-name area
// behind the product's name.
void AM_VST_Editor::showProgram(bool restored) {
    if (!bridge->presentPresetChanged() && restored) bridge->externSetPresetName(kUnnamedPreset);
    if (AM_Linux_ViewMan* viewMan = editor.getViewMan()) viewMan->publishPresetName();
}

void AM_VST_Editor::sizeEditor() {
    int32_t width = 0, height = 0;
    editor.getSize(width, height);
    rect = ERect{0, 0, static_cast<int16_t>(height), static_cast<int16_t>(width)};
    if (effect.hostCanDo("sizeWindow")) effect.callHost(vst2::audioMasterSizeWindow, width, height);
}
