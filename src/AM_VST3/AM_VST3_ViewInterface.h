#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/host/AM_EditorBase.h"
#include "platform/vst3/Vst3View.h"

class AM_VST3_Processor;

// The VST3 editor: the IPlugView the host embeds ("X11EmbedWindowID" only), and at the same time the
// editor's bridge for this format. It only translates: the editor itself is AM_EditorBase. It ticks from
// the host's run loop, which the plug frame offers on Linux (a 25 ms timer and a handler on the X
// connection's descriptor, both unregistered in removed); a host whose frame has no run loop gets a clear
// refusal from attached (kResultFalse, logged), never a blank window. Edits reach the host as beginEdit,
// performEdit (normalised) and endEdit through the processor's component handler; a content scale may
// arrive before or after attached and resizes through the frame's resizeView.
//
// The processor keeps one reference for as long as it lives and detaches itself before it goes; the host
// keeps its own. [GUI thread] for everything except addRef/release ([any thread]); no exception leaves an
// interface method.
class AM_VST3_ViewInterface : public vst3::IPlugView,
                              public vst3::IPlugViewContentScaleSupport,
                              public vst3::ITimerHandler,
                              public vst3::IEventHandler,
                              public AM_View_Interface {
public:
    static constexpr uint64_t kTimerMilliseconds = 25;

    explicit AM_VST3_ViewInterface(AM_VST3_Processor* owner);
    ~AM_VST3_ViewInterface() override;

    // ---- FUnknown
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;

    // ---- IPlugView
    vst3::tresult isPlatformTypeSupported(vst3::FIDString type) override;
    vst3::tresult attached(void* parent, vst3::FIDString type) override;
    vst3::tresult removed() override;
    vst3::tresult onWheel(float) override { return vst3::kResultOk; }
    // Used keys answer kResultTrue; any other kResultFalse, so the host's shortcuts keep working.
    vst3::tresult onKeyDown(vst3::char16 key, int16_t keyCode, int16_t modifiers) override;
    vst3::tresult onKeyUp(vst3::char16, int16_t, int16_t) override { return vst3::kResultOk; }
    vst3::tresult getSize(vst3::ViewRect* size) override;
    vst3::tresult onSize(vst3::ViewRect* newSize) override;
    vst3::tresult onFocus(vst3::TBool) override { return vst3::kResultOk; }
    vst3::tresult setFrame(vst3::IPlugFrame* frame) override;
    vst3::tresult canResize() override { return vst3::kResultFalse; }
    vst3::tresult checkSizeConstraint(vst3::ViewRect*) override { return vst3::kResultOk; }

    // ---- IPlugViewContentScaleSupport: before or after attached, at any time.
    vst3::tresult setContentScaleFactor(float factor) override;
    // ---- ITimerHandler, IEventHandler: the host's run loop.
    void onTimer() override;
    void onFDIsSet(int fileDescriptor) override;

    // ---- The bridge
    AM_AudioMan* getAudioMan() const override;
    // The editor's key code of a VST3 key: its virtual key code through the table, else the printable ASCII
    // character it types (a value being typed takes a minus or a point); 0 for any other. [any thread]
    static int32_t editorKeyCode(vst3::char16 key, int16_t keyCode);
    // The editor's modifier bits of VST3 modifier flags. [any thread]
    static uint32_t editorModifiers(int16_t modifiers);
    // The current state as a VST program image ("CcnK" ... "FPCh"); empty without state.
    std::vector<uint8_t> getProgramChunk();
    // The host format's own preset file: a VST3 preset (".vstpreset") of this processor class whose
    // component state is the whole plug-in's state.
    std::string getNativePresetExtension() const override { return ".vstpreset"; }
    std::vector<uint8_t> getNativePresetData() override;
    // Shows `name` as the current preset of the list "Presets".
    void externSetPresetName(const char* name);
    // Hands the preset that the engine's "PCore" "PFile" text names to the list "Presets" (applied at its
    // next tick); nothing without either.
    void presentPresetChanged();

    // The engine goes (terminate, or the processor's end): the editor, open or only prepared for its size,
    // goes first, since its controls hold the engine's parameters. [GUI thread]
    void closeForEngine();
    // The processor goes: every later call reaches no engine. [GUI thread]
    void detachProcessor();
    bool isAttached() const { return editor.isOpen(); }
    AM_EditorBase& getEditor() { return editor; }

protected:
    void tellHost(int32_t index, const float* value) override;
    void beginHostEdit(int32_t index) override;
    void endHostEdit(int32_t index) override;
    void beginEditorSets(int32_t index) override;
    void endEditorSets() override;

private:
    void detachRunLoop();
    // Registers the timer again when the editor's window wants another period (resting or not): a
    // resting editor has the host's loop woken less often.
    void followTickPeriod();
    void askHostForSize();
    int32_t hostIdOf(int32_t index);

    std::atomic<uint32_t> refCount{1};
    AM_VST3_Processor* owner;
    vst3::IPlugFrame* frame = nullptr;
    vst3::IRunLoop* runLoop = nullptr;
    bool timerRegistered = false;
    uint64_t timerPeriod = kTimerMilliseconds; // the interval the timer is registered with
    bool handlerRegistered = false;
    AM_EditorBase editor;
};
