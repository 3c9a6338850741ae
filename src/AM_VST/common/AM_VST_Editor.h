#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "AM_VST/common/AM_VST_View_Interface.h"
#include "AM_View/host/AM_EditorBase.h"
#include "platform/vst2/VstAbi.h"

class AM_VST_base;

// The VST 2.4 editor: the host's editor opcodes translated for the shared editor. effEditOpen opens it in
// the host's window with a fresh bridge (or the one an earlier effEditGetRect made), effEditClose closes it
// (bridge, view manager and window), effEditIdle ticks it by elapsed time, effEditGetRect answers the
// editor's size (before and after opening: the skin is read on the first question), and effEditKeyDown
// passes the keys the editor uses. The host is asked to fit its window (audioMasterSizeWindow) when it can;
// a host that cannot still reads the right size from effEditGetRect.
// [GUI thread]
class AM_VST_Editor {
public:
    explicit AM_VST_Editor(AM_VST_base& effect) : effect(effect) {}
    ~AM_VST_Editor() { close(); }
    AM_VST_Editor(const AM_VST_Editor&) = delete;
    AM_VST_Editor& operator=(const AM_VST_Editor&) = delete;

    // The editor's opcodes; other opcodes answer 0.
    intptr_t dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    static bool handles(int32_t opcode);

    // The editor's key code of a VST 2.4 key: virtual keys up to VKEY_EQUALS through the table, any other
    // through its character, and a key outside the table through the printable ASCII character it types
    // (a value being typed takes a minus or a point however the host hands it over); else 0. [any thread]
    static int32_t editorKeyCode(int32_t character, int32_t virtualKey);
    // The editor's modifier bits of VST 2.4 modifier flags. [any thread]
    static uint32_t editorModifiers(int32_t flags);

    bool open(unsigned long parent);
    void close();
    // A state was restored (effSetChunk): an open editor shows the preset it names at its next
    // effEditIdle, on the thread the host runs the editor on. [any thread]
    void stateRestored() { statePresetPending.store(true, std::memory_order_release); }
    bool isOpen() const { return editor.isOpen(); }
    AM_EditorBase& getEditor() { return editor; }
    AM_VST_View_Interface* getBridge() const { return bridge.get(); }

private:
    // The bridge and the view manager over it, made once for the editor's size and its opening.
    void prepare();
    void sizeEditor();
    // Shows the preset the effect's state names as the current preset; a `restored` state that names none
    // shows "..." (else the list keeps what it shows).
    void showProgram(bool restored);

    AM_VST_base& effect;
    std::unique_ptr<AM_VST_View_Interface> bridge;
    AM_EditorBase editor;
    ERect rect{};
    std::atomic<bool> statePresetPending{false};
};
