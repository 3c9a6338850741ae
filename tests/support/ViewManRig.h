#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "AM_View/base/AM_ViewControl.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "AM_View/man/AM_ViewMan.h"
#include "AM_View/man/AM_View_ControlsRegistrar.h"
#include "support/ControlRig.h"
#include "support/WrittenText.h"

// A control type of the tests: two ports, a listener port, one colour and one graphic slot, and a float
// and a text property, so that every kind of setup line has something to act on.
class ScriptControl : public AM_ViewControl {
public:
    ScriptControl(AM_ViewMan* viewMan, const AM_Rect& bounds) : AM_ViewControl(viewMan, bounds) {
        static const AM_Name32 colourSlots[] = {AM_Name32("Fill")};
        static const AM_Name32 graphicSlots[] = {AM_Name32("Face")};
        setup({.numPorts = 2,
               .ports = kTwoPorts,
               .numListenerPorts = 1,
               .listenerPorts = &kFollowPort,
               .numColours = 1,
               .colourNames = colourSlots,
               .numGraphics = 1,
               .graphicNames = graphicSlots});
    }
    static AM_ViewControl* create(AM_ViewMan* viewMan, const AM_Rect* bounds) {
        return new ScriptControl(viewMan, *bounds);
    }
    const char* getTypeName() const override { return "ScriptKnob"; }
    int32_t getPropertyList(AM_View_PropertyInfo* list) override {
        list[0].type = PropertyType::floatValue;
        list[0].name = AM_Name32("level");
        list[0].value = &level;
        list[0].step = 0.01f;
        list[1].type = PropertyType::text;
        list[1].name = AM_Name32("caption");
        list[1].value = caption;
        list[1].valueSize = sizeof caption;
        return 2;
    }
    void propertyChanged(const char* name) override { changed += std::string(name) + ";"; }
    void draw(AM_Context*) override { ++draws; }
    bool coversRect(const AM_Rect& area) const override {
        const AM_Rect& b = getBounds();
        return covers && area.x >= b.x && area.y >= b.y && area.x + area.width <= b.x + b.width &&
               area.y + area.height <= b.y + b.height;
    }
    void receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) override {
        messages.push_back(message);
        AM_ViewControl::receiveMessage(sender, message, argument, data);
    }
    void endWheel() override {
        ++wheelEnds;
        AM_ViewControl::endWheel();
    }

    float level = 0;
    char caption[16] = {};
    std::string changed;
    int32_t draws = 0;
    bool covers = false;
    int32_t wheelEnds = 0;
    std::vector<int32_t> messages;
};

// Initialises `viewMan` over 1200 x 600 with a skin that has no controls and makes the type "ScriptKnob"
// known.
inline void initializeForScripts(AM_ViewMan& viewMan) {
    // A skin without controls keeps the window at the size it is opened with.
    viewMan.setPath(AM_ViewMan::kPathMainScript,
                    std::filesystem::path(WENDELGRAM_TEST_FIXTURES) / "skin" / "NoControls.txt");
    viewMan.initialize({0, 0, 1200, 600});
    AM_View_ControlTypeInfo info;
    std::snprintf(info.name, sizeof info.name, "ScriptKnob");
    info.defaultWidth = 40;
    info.defaultHeight = 40;
    info.factory = &ScriptControl::create;
    AM_View_ControlsRegistrar::instance().registerControlType(info, sizeof(ScriptControl));
}

// A real engine with the module "Knobs", its bridge and a window's view manager (of type `ViewMan`)
// initialised over 1200 x 600 with a skin that has no controls, that also knows the type "ScriptKnob".
template <class ViewMan = AM_AGG_ViewMan> struct BasicViewManRig {
    BasicViewManRig() : bridge(engine) {
        auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
        knobs->declare(ParamInfo("Cont", "Cont", ParamKind::Continuous, 0, 100, 0), 0x4);
        knobs->declare(ParamInfo("Other", "Other", ParamKind::Continuous, 0, 1, 0), 0x4);
        engine.engageWith({knobs});
        viewMan = std::make_unique<ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
    }
    ~BasicViewManRig() { viewMan.reset(); }

    int32_t read(const std::string& script, bool editable = true) {
        return viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), editable);
    }
    std::string write() {
        return writtenText([this](std::FILE* file) { viewMan->writeSetup(file); });
    }
    AM_ViewControl* control(const char* name) {
        return dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), name));
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    std::unique_ptr<ViewMan> viewMan;
};
using ViewManRig = BasicViewManRig<>;

// The text a fresh editor writes after reading `skin`.
inline std::string writtenAfterReading(const std::string& skin) {
    ViewManRig rig;
    rig.read(skin);
    return rig.write();
}
