/*
 * Lets editor controls run against a real engine without a window and keeps a record of what
 * passes between them. ControlRig joins the engine to a recording bridge and a small view host,
 * then hangs test controls below one root. Values, messages, repaint areas and host edits end up
 * in plain vectors and counters, which nothing here clears, so a test that wants only the latest
 * entries clears them itself. The engine has to outlive the bridge, and the host has to outlive
 * the controls.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_Object.h"
#include "AudioModulesFrame/params/AM_ValueToString.h"
#include "support/TestAudioMan.h"

// The host side of an editor's bridge: returns the real engine and records what a host would be told.
class RecordingBridge : public AM_View_Interface {
public:
    explicit RecordingBridge(AM_AudioMan& engine) : audioMan(engine) {}
    AM_AudioMan* getAudioMan() const override { return &audioMan; }
    // Begin, value and end entries share one list, so a test can check their order as well as
    // their content.
    std::vector<std::string> journal;

protected:
    void beginHostEdit(int32_t index) override { journal.push_back("begin " + std::to_string(index)); }
    void endHostEdit(int32_t index) override { journal.push_back("end " + std::to_string(index)); }
    // The engine is read at the moment of the call, so the entry shows whether it already held the
    // value when the host was told. An edit of parameter 3 to 0.5 that reached the engine first
    // gives "host 3=0.500000 engine 0.500000".
    void tellHost(int32_t index, const float* value) override {
        journal.push_back("host " + std::to_string(index) + "=" + std::to_string(*value) + " engine " +
                          std::to_string(audioMan.getParameterValue(index, false)));
    }

private:
    AM_AudioMan& audioMan;
};

// A small view manager for tests: an object host for the controls' messages, the invalidated areas, the
// information records, the InterCom messages addressed to it and one formatter.
class TestViewHost : public AM_ViewControlHost {
public:
    // Counts up before returning, so the first id is 1 and 0 is not handed out.
    int32_t nextUniqueId() override { return ++lastId; }
    AM_Colour* getColour(const char*) override { return nullptr; }
    AM_View_Interface* getViewInterface() override { return bridge; }
    void invalidateRect(const AM_Rect& area) override { invalidated.push_back(area); }
    AM_ValueToStringObject* getValueToStringObject(const char*) override { return &generic; }
    bool isKeyControlEnabled() const override { return true; }
    AM_ViewInfoRecord* getInfoRecord(int32_t index) override {
        return index >= 0 && index < 2 ? &info[index] : nullptr;
    }
    // The index is used unchecked and must be 0 or 1. Title and text are copied into the entry, so
    // later changes to the record leave it as it was.
    void publishInfoRecord(int32_t index, bool) override {
        published.push_back(std::string(info[index].title) + ":" + info[index].text);
    }
    AM_ViewControl* getRootControl() const override { return root; }
    void receiveCom(const char* message, const char* data) override {
        coms.push_back(std::string(message) + "+" + data);
    }
    void requestInterfaceUpdate() override { ++interfaceUpdates; }
    void requestTimerChainRebuild() override { ++timerRebuilds; }
    // Forgets a root that has gone, so getRootControl gives null instead of a dangling pointer and
    // ~ControlRig does not delete it a second time.
    void controlDestroyed(AM_ViewControl* control) override {
        if (control == root) root = nullptr;
    }
    int32_t indexOfOverlay(const AM_ViewControl* control) const override {
        for (std::size_t i = 0; i < overlays.size(); ++i)
            if (overlays[i] == control) return static_cast<int32_t>(i);
        return -1;
    }

    AM_ObjectHost objects{16};
    AM_View_Interface* bridge = nullptr;
    AM_ViewControl* root = nullptr;
    AM_ValueToStringObject generic{"generic"};
    AM_ViewInfoRecord info[2];
    std::vector<AM_Rect> invalidated;
    std::vector<std::string> published;
    std::vector<std::string> coms;
    std::vector<const AM_ViewControl*> overlays;
    int32_t interfaceUpdates = 0;
    int32_t timerRebuilds = 0;

private:
    int32_t lastId = 0;
};

inline constexpr int32_t kSteppedTypes[] = {0, 5};
inline constexpr int32_t kContinuousTypes[] = {1};
inline constexpr int32_t kAnyValueTypes[] = {0, 1, 5};
// The third field is the length of the type array that follows it, here 2 for {0, 5}. Change both
// together.
inline const AM_ViewControl_PortDescription kSteppedPort{0, "Value", 2, kSteppedTypes};
inline const AM_ViewControl_PortDescription kContinuousPort{0, "Value", 1, kContinuousTypes};
inline const AM_ViewControl_PortDescription kTwoPorts[] = {{0, "Value", 3, kAnyValueTypes},
                                                           {1, "Other", 3, kAnyValueTypes}};
inline const AM_ViewControl_PortDescription kFollowPort{0, "Follow", 3, kAnyValueTypes};

// A control of the tests: a filled box whose colour brightens with its port value, one listener port,
// a journal of the values it was shown and the listener values it got, and an optional choice list.
class TestControl : public AM_ViewControl {
public:
    // numPorts must not exceed the number of descriptions at ports. For a single one such as
    // kSteppedPort pass 1, since the default of 2 belongs to kTwoPorts.
    TestControl(TestViewHost& host, const AM_Rect& bounds,
                const AM_ViewControl_PortDescription* ports = kTwoPorts, int32_t numPorts = 2,
                uint32_t rgba = 0x4080C0FFu)
        : AM_ViewControl(&host, bounds), fill(rgba) {
        setup({.numPorts = numPorts, .ports = ports, .numListenerPorts = 1, .listenerPorts = &kFollowPort});
    }
    const char* getTypeName() const override { return "TestControl"; }

    // A null value still reaches the base class but leaves no entry in shown.
    void setParameterValue(int32_t port, const float* value) override {
        AM_ViewControl::setParameterValue(port, value);
        if (value != nullptr) shown.push_back(*value);
    }
    void listenerValueChanged(int32_t index, const float* value) override {
        heard.emplace_back(index, *value);
    }
    // The list points into choices, so changing that vector can invalidate a list handed out
    // earlier. Each port gets the same list.
    AM_ViewChoiceList getValueList(int32_t) override {
        return {choices.data(), static_cast<int32_t>(choices.size())};
    }
    // The tick is counted before the callback runs, so onTimer sees a count that includes its own
    // tick.
    void timer() override {
        ++ticks;
        if (onTimer) onTimer();
    }
    void draw(AM_Context* context) override {
        const AM_Rect& b = getBounds();
        // Twice the value, cut to a whole number and its low byte, is added one byte above the
        // lowest. A value of 10 gives 20 (0x14), turning 0x4080C0FF into 0x4080D4FF. The byte
        // wraps, so 0 and 128 paint alike. A control without ports, such as the root, has no value
        // to read and keeps its plain fill.
        const auto shade = static_cast<uint32_t>(getNumPorts() > 0 ? getValue(0) * 2.0f : 0.0f) & 0xFFu;
        context->setPaintColourRGBA(fill + (shade << 8));
        context->fillRect(&b);
    }
    // The entry is made before onCom runs, so the callback already finds its message in coms.
    void receiveCom(const char* message, const char* data) override {
        coms.push_back(std::string(message) + "+" + data);
        if (onCom) onCom();
    }
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override {
        AM_View_Interface* bridge = getControlHost()->getViewInterface();
        // The "class " prefix tells these entries from those receiveCom puts in the same list. The
        // bridge is used only for this kind of message, and then it must be set in the host.
        if (message == kMessageInterCom && bridge->getCurrentComMessage() != nullptr)
            coms.push_back(std::string("class ") + bridge->getCurrentComMessage() + "+" +
                           bridge->getCurrentComData());
        AM_ViewControl::receiveMessage(sender, message, argument, data);
    }
    // Null is stored as an empty text, so getLabelText does not return null.
    void setLabelText(const char* text) override { label = text != nullptr ? text : ""; }
    const char* getLabelText() const override { return label.c_str(); }

    uint32_t fill;
    std::vector<float> shown;
    std::vector<std::pair<int32_t, float>> heard;
    std::vector<AM_Name32> choices;
    int32_t ticks = 0;
    std::function<void()> onTimer;
    std::vector<std::string> coms;
    std::function<void()> onCom;
    std::string label;
};

// A real engine with one module "Knobs" whose parameters the tests connect, the editor's bridge to it and a
// view manager with a root control of 400 x 300.
struct ControlRig {
    struct Declared {
        const char* name;
        ParamKind kind;
        float minimum;
        float maximum;
        float skew;
    };

    explicit ControlRig(std::vector<Declared> declared = {{"Int", ParamKind::Integer, 0, 10, 0.5f},
                                                          {"Cont", ParamKind::Continuous, 0, 100, 0.5f},
                                                          {"Other", ParamKind::Continuous, 0, 1, 0.5f}})
        : bridge(engine) {
        auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
        for (const Declared& d : declared) {
            // The last argument is the default value, so each parameter starts at its minimum:
            // "Cont" at 0 of 0..100.
            ParamInfo info(d.name, d.name, d.kind, d.minimum, d.maximum, d.minimum);
            info.curve = d.skew;
            knobs->declare(info, 0x4);
        }
        engine.engageWith({knobs});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        root = new TestControl(host, {0, 0, 400, 300}, nullptr, 0, 0x202020FFu);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
    }
    // Runs before the members are destroyed, so the host, bridge and engine still exist while the
    // root goes. It deletes through host.root, which is null if the root went earlier.
    ~ControlRig() { delete host.root; }

    ParamInfo* parameter(const char* name) { return engine.findParameter("Knobs", name); }
    // Reads the engine, not a control. The name must be one that was declared, since the result of
    // the lookup is used at once.
    float engineValue(const char* name) { return engine.getParameterValue(parameter(name)->ParamID, false); }
    TestControl* add(const AM_Rect& bounds, const AM_ViewControl_PortDescription* ports = kTwoPorts,
                     int32_t numPorts = 2, uint32_t rgba = 0x4080C0FFu) {
        auto* control = new TestControl(host, bounds, ports, numPorts, rgba);
        root->addChildControl(control, 0xFFFFFFFFu, false);
        return control;
    }

    // Stays ahead of bridge, which holds a reference to it: members are built in this order and
    // destroyed in reverse.
    TestAudioMan engine;
    RecordingBridge bridge;
    TestViewHost host;
    TestControl* root = nullptr;
};
