/*
 * Turns the host's calls on a plug-in view into calls on one embedded editor, and the editor's
 * edits back into host notifications. getSize may prepare the editor early; attached takes the run
 * loop from the frame, opens the editor and registers the timer and descriptor handler, so
 * setFrame must come first. From then on onTimer and onFDIsSet drive the editor, while parameter
 * edits pass through hostIdOf to the processor's component handler. detachProcessor cuts the link
 * to the engine, after which the view may live on under the host's reference.
 */
#include "AM_VST3/AM_VST3_ViewInterface.h"

#include <array>
#include <cstring>
#include <string>

#include "AM_VST3/AM_VST3_Factory.h"
#include "AM_VST3/AM_VST3_Processor.h"
#include "AM_View/host/AM_ArchiveReceiver.h"
#include "AM_View/host/AM_EditorInput.h"
#include "AM_View/host/AM_FxpImage.h"
#include "AM_View/host/AM_PresetFileName.h"
#include "AM_View/host/AM_VstPresetImage.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/HostGuard.h"
#include "platform/x11/X11ChildWindow.h"
#include "presets/library/ModulePresetList.h"
#include "product/Wendelgram_AudioMan.h"

using namespace vst3;

namespace {

struct KeyRow {
    int16_t vst3;
    int32_t code;
};
// Searched from the top by editorKeyCode, which compares the whole VST3 key code and not just its
// low byte. The results share one number space with typed characters: F1 gives 'g', 103, the
// number of the lower-case letter.
constexpr KeyRow kKeys[] = {
    {KEY_SPACE, 32}, {KEY_RETURN, 13}, {KEY_ESCAPE, 27}, {KEY_LEFT, 28}, {KEY_RIGHT, 29}, {KEY_UP, 30},
    {KEY_DOWN, 31},  {KEY_F1, 'g'},    {KEY_F2, 'c'},    {KEY_F3, 's'},  {KEY_F4, 'i'},   {KEY_F5, 'h'},
};

} // namespace

AM_VST3_ViewInterface::AM_VST3_ViewInterface(AM_VST3_Processor* owner) : owner(owner) {
    // Packs the version one byte per part, so 1.2.3 would become 0x010203, or 66051. Minor and
    // revision must stay below 256, or they spill into the part above.
    AM_ArchiveReceiver::setProductVersion(Wendelgram_AudioMan::kVersionMajor << 16 |
                                          Wendelgram_AudioMan::kVersionMinor << 8 |
                                          Wendelgram_AudioMan::kVersionRevision);
    AM_STD::debugPrint("AM_Base_View_Interface::AM_Base_View_Interface()");
}

AM_VST3_ViewInterface::~AM_VST3_ViewInterface() {
    // A host may drop its last reference without calling removed, so the run loop registrations,
    // which hold raw pointers to this object, are taken back here.
    removed();
    // A view manager prepared for a view never attached goes while its bridge, this view, is whole.
    editor.close();
    if (frame != nullptr) frame->release();
}

// Each interface is a separate base with its own address inside the object, so the cast must come
// before the pointer becomes void*. FUnknown is answered through IPlugView, which gives one stable
// identity pointer. An unknown id stores null and adds no reference.
tresult AM_VST3_ViewInterface::queryInterface(const TUID iid, void** object) {
    if (object == nullptr) return kInvalidArgument;
    void* found = nullptr;
    if (uidEquals(iid, kIPlugViewIid) || uidEquals(iid, kFUnknownIid))
        found = static_cast<IPlugView*>(this);
    else if (uidEquals(iid, kIPlugViewContentScaleSupportIid))
        found = static_cast<IPlugViewContentScaleSupport*>(this);
    else if (uidEquals(iid, kITimerHandlerIid))
        found = static_cast<ITimerHandler*>(this);
    else if (uidEquals(iid, kIEventHandlerIid))
        found = static_cast<IEventHandler*>(this);
    *object = found;
    if (found == nullptr) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32_t AM_VST3_ViewInterface::addRef() {
    return refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t AM_VST3_ViewInterface::release() {
    // The count starts at 1, the creator's reference. Acquire-release ordering lets the thread
    // that deletes see what other threads wrote before they released; the result is kept in a
    // local because the object may be gone by the return.
    const uint32_t left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
}

tresult AM_VST3_ViewInterface::isPlatformTypeSupported(FIDString type) {
    return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue
                                                                                    : kResultFalse;
}

tresult AM_VST3_ViewInterface::attached(void* parent, FIDString type) {
    return hostGuarded("AM_VST3_ViewInterface::attached", kInternalError, [&]() -> tresult {
        // A second attach without removed in between is refused, which also keeps the run loop
        // reference already held from being overwritten.
        if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
        if (editor.isOpen()) return kResultFalse;
        void* found = nullptr;
        if (frame == nullptr || frame->queryInterface(kIRunLoopIid.bytes, &found) != kResultOk ||
            found == nullptr) {
            AM_STD::debugPrint(
                "AM_VST3_ViewInterface::attached: the host's frame offers no IRunLoop; no editor");
            return kResultFalse;
        }
        // queryInterface handed over a reference, which this view owns until detachRunLoop
        // releases it.
        runLoop = static_cast<IRunLoop*>(found);
        editor.setResizeListener([this] { askHostForSize(); });
        if (!editor.open(reinterpret_cast<uintptr_t>(parent), this)) {
            // Neither registration has happened yet and both flags are false, so this just gives
            // the run loop reference back.
            detachRunLoop();
            return kResultFalse;
        }
        timerPeriod = kTimerMilliseconds;
        // A refused timer or handler does not fail the attach; the flags record what was accepted,
        // so that detachRunLoop unregisters exactly that.
        timerRegistered = runLoop->registerTimer(static_cast<ITimerHandler*>(this), timerPeriod) == kResultOk;
        handlerRegistered = runLoop->registerEventHandler(static_cast<IEventHandler*>(this),
                                                          editor.getFileDescriptor()) == kResultOk;
        // Tells the editor whether the host watches its connection. The descriptor exists once
        // open has succeeded, hence the order.
        editor.setConnectionWatched(handlerRegistered);
        presentPresetChanged();
        if (AM_Linux_ViewMan* viewMan = editor.getViewMan()) viewMan->publishPresetName();
        askHostForSize();
        return kResultOk;
    });
}

tresult AM_VST3_ViewInterface::removed() {
    return hostGuarded("AM_VST3_ViewInterface::removed", kInternalError, [&]() -> tresult {
        if (!editor.isOpen() && runLoop == nullptr) return kResultOk;
        AM_STD::debugPrint("AM_VST3_ViewInterface::removed (win)");
        // The handler goes before the connection whose descriptor it watches.
        detachRunLoop();
        editor.close();
        return kResultOk;
    });
}

// Safe to repeat: the null run loop ends a second call at once. Unregistering must come before
// release, since that may drop the last reference to the loop.
void AM_VST3_ViewInterface::detachRunLoop() {
    if (runLoop == nullptr) return;
    if (timerRegistered) runLoop->unregisterTimer(static_cast<ITimerHandler*>(this));
    if (handlerRegistered) runLoop->unregisterEventHandler(static_cast<IEventHandler*>(this));
    timerRegistered = handlerRegistered = false;
    runLoop->release();
    runLoop = nullptr;
}

int32_t AM_VST3_ViewInterface::editorKeyCode(char16 key, int16_t keyCode) {
    const int32_t low = keyCode & 0xFF;
    // High virtual codes stand for letters and digits, shifted up by 80: a low byte of 145 gives
    // 65, 'A', and 128 gives 48, '0'. This test precedes the table, and the typed character is the
    // last resort.
    if (low >= kFirstAsciiKey) return low - 80;
    for (const KeyRow& row : kKeys)
        if (row.vst3 == keyCode) return row.code;
    return typedCharacterCode(key);
}

uint32_t AM_VST3_ViewInterface::editorModifiers(int16_t modifiers) {
    uint32_t bits = 0;
    if ((modifiers & kShiftKey) != 0) bits |= x11::kModShift;
    // VST3's command flag is the Ctrl key outside macOS, so it maps to the X11 control bit. Flags
    // not tested here are dropped.
    if ((modifiers & kCommandKey) != 0) bits |= x11::kModControl;
    if ((modifiers & kAlternateKey) != 0) bits |= x11::kModAlt;
    return bits;
}

tresult AM_VST3_ViewInterface::onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) {
    return hostGuarded("AM_VST3_ViewInterface::onKeyDown", kResultFalse, [&]() -> tresult {
        return editor.keyDown(editorKeyCode(key, keyCode), editorModifiers(modifiers)) ? kResultTrue
                                                                                       : kResultFalse;
    });
}

tresult AM_VST3_ViewInterface::getSize(ViewRect* size) {
    if (size == nullptr) return kInvalidArgument;
    return hostGuarded("AM_VST3_ViewInterface::getSize", kInternalError, [&]() -> tresult {
        // A host sizes its window from this before it attaches the view: the skin is read first.
        if (owner != nullptr) editor.prepare(this);
        int32_t width = 0, height = 0;
        editor.getSize(width, height);
        *size = ViewRect{0, 0, width, height};
        return kResultOk;
    });
}

tresult AM_VST3_ViewInterface::onSize(ViewRect* newSize) {
    if (newSize == nullptr) return kInvalidArgument;
    // Before the window exists there is nothing to resize, and the host still gets kResultOk.
    if (AM_WindowsWindow* window = editor.getWindow())
        window->setSize(newSize->getWidth(), newSize->getHeight());
    return kResultOk;
}

tresult AM_VST3_ViewInterface::setFrame(IPlugFrame* newFrame) {
    // The new frame is retained before the old one is released, so setting the same frame twice
    // cannot destroy it in between. Null clears the frame, and attached then refuses.
    if (newFrame != nullptr) newFrame->addRef();
    if (frame != nullptr) frame->release();
    frame = newFrame;
    return kResultOk;
}

tresult AM_VST3_ViewInterface::setContentScaleFactor(float factor) {
    return hostGuarded("AM_VST3_ViewInterface::setContentScaleFactor", kInternalError, [&]() -> tresult {
        // Written as a negation so that NaN is refused along with zero and negative factors.
        if (!(factor > 0)) return kInvalidArgument;
        // The host is asked just when setContentScale returns true and the editor is open;
        // otherwise the host learns the size from its own getSize call.
        if (editor.setContentScale(factor) && editor.isOpen()) askHostForSize();
        return kResultTrue;
    });
}

void AM_VST3_ViewInterface::askHostForSize() {
    if (frame == nullptr) return;
    ViewRect rect;
    // Goes through the same path as the host's query, so the requested size and the one getSize
    // reports agree.
    getSize(&rect);
    frame->resizeView(this, &rect);
}

void AM_VST3_ViewInterface::onTimer() {
    hostGuarded("AM_VST3_ViewInterface::onTimer", 0, [&] {
        editor.idle();
        // The editor's tick is the host's own thread at rest: what a load in the editor asked of the host
        // goes out here, not from inside the host's next question.
        if (owner != nullptr) owner->deliverHostCalls();
        // Comes last because it may unregister the very timer being dispatched, and because the
        // two calls before it can change the period the window wants.
        followTickPeriod();
        return 0;
    });
}

// The descriptor argument is ignored since this view registers a single one. The period is checked
// here too, so input to a resting editor can shorten it without waiting for the next slow tick.
void AM_VST3_ViewInterface::onFDIsSet(int) {
    hostGuarded("AM_VST3_ViewInterface::onFDIsSet", 0, [&] {
        editor.processEvents();
        followTickPeriod();
        return 0;
    });
}

// Registered again from within the host's own callback: a run loop keeps its timers as sources it may
// drop and add while it dispatches (ours, in the tests, walks a copy). A host that refuses the new
// interval keeps the timer at the old one.
void AM_VST3_ViewInterface::followTickPeriod() {
    const AM_WindowsWindow* window = editor.getWindow();
    if (runLoop == nullptr || !timerRegistered || window == nullptr) return;
    const auto period = static_cast<uint64_t>(window->getHostTimerPeriod().count());
    // Usual case: nothing changed. With 25 registered and 100 wanted, the timer is dropped and
    // added at 100; if that is refused it returns at 25, and timerPeriod stays 25, so a later call
    // tries again.
    if (period == timerPeriod) return;
    auto* handler = static_cast<ITimerHandler*>(this);
    runLoop->unregisterTimer(handler);
    if (runLoop->registerTimer(handler, period) == kResultOk) {
        timerPeriod = period;
        return;
    }
    timerRegistered = runLoop->registerTimer(handler, timerPeriod) == kResultOk;
}

AM_AudioMan* AM_VST3_ViewInterface::getAudioMan() const {
    return owner != nullptr ? owner->getEngine() : nullptr;
}

// Maps the editor's parameter index to the id the host knows: index 40 with publishedIndex 7 gives
// 7. Unknown, non-automatable and unpublished parameters give -1, which keeps the three edit
// methods below silent.
int32_t AM_VST3_ViewInterface::hostIdOf(int32_t index) {
    const ParamInfo* info = getParameterInfo(index, false);
    if (info == nullptr || (info->flags & kParamFlagAutomatable) == 0 || info->publishedIndex < 0) return -1;
    return info->publishedIndex;
}

void AM_VST3_ViewInterface::tellHost(int32_t index, const float* value) {
    IComponentHandler* handler = owner != nullptr ? owner->getComponentHandler() : nullptr;
    const int32_t id = hostIdOf(index);
    if (handler == nullptr || id < 0 || value == nullptr) return;
    // A non-negative id proves the parameter info exists, so this second lookup is used without a
    // null check. The value arrives plain and leaves normalised.
    handler->performEdit(static_cast<ParamID>(id), getParameterInfo(index, false)->toNormalized(*value));
}

void AM_VST3_ViewInterface::beginHostEdit(int32_t index) {
    IComponentHandler* handler = owner != nullptr ? owner->getComponentHandler() : nullptr;
    const int32_t id = hostIdOf(index);
    if (handler != nullptr && id >= 0) handler->beginEdit(static_cast<ParamID>(id));
}

void AM_VST3_ViewInterface::endHostEdit(int32_t index) {
    IComponentHandler* handler = owner != nullptr ? owner->getComponentHandler() : nullptr;
    const int32_t id = hostIdOf(index);
    if (handler != nullptr && id >= 0) handler->endEdit(static_cast<ParamID>(id));
}

void AM_VST3_ViewInterface::beginEditorSets(int32_t index) {
    if (owner != nullptr) owner->beginEditorSets(index);
}

void AM_VST3_ViewInterface::endEditorSets() {
    if (owner != nullptr) owner->endEditorSets();
}

std::vector<uint8_t> AM_VST3_ViewInterface::getProgramChunk() {
    AM_AudioMan* engine = getAudioMan();
    if (engine == nullptr) return {};
    // The state text is copied by length, without a terminator. A missing preset list just leaves
    // the program name empty.
    const std::string text = engine->copyStateInfo(0, nullptr);
    const ModulePresetList* list = getModulePresetList("Presets");
    const std::string name = list != nullptr ? list->getCurrentPresetName() : std::string();
    return buildFxpImage(engine->getPluginID(), engine->getNumParameters(true), name,
                         std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> AM_VST3_ViewInterface::getNativePresetData() {
    std::array<uint8_t, 16> classId{};
    // Copies the class id's raw bytes, which tie the preset to this processor class.
    std::memcpy(classId.data(), AM_VST3_Factory::kClassId.bytes, classId.size());
    return buildVstPresetImage(classId, getModuleState("Presets"));
}

void AM_VST3_ViewInterface::externSetPresetName(const char* name) {
    if (ModulePresetList* list = getModulePresetList("Presets")) list->setCurrentPreset(name, ".fxp");
    if (AM_Linux_ViewMan* viewMan = editor.getViewMan()) viewMan->publishPresetName();
    AM_STD::debugPrint("externSetPresetName");
}

void AM_VST3_ViewInterface::presentPresetChanged() {
    queuePresetOfState(*this);
}

void AM_VST3_ViewInterface::closeForEngine() {
    removed();
    // The view manager prepared for the size reaches the engine through this view: it goes with the engine.
    editor.close();
}

void AM_VST3_ViewInterface::detachProcessor() {
    // The editor must close while owner is still set, because closing it may reach the engine
    // through getAudioMan. Clearing owner first would make that call return null.
    closeForEngine();
    owner = nullptr;
}
