// The step rows painted through the drawing context match their reference images at GUI scales 1 and 2:
// the step editor in its three styles with a selection and a playing step, its wave view with the trail
// of the engine's last positions, and the fader box standing and lying.
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/steps/AM_View_FaderBox.h"
#include "AM_View/steps/AM_View_GenericStep.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/ViewManRig.h"

namespace {

constexpr int32_t kStepRowsImageWidth = 152;
constexpr int32_t kStepRowsImageHeight = 123;

// A real engine with the module "Rows": a step block, the playing step, the wave view's switch and value,
// and sixteen faders from -1 to 1; the editor (or the box) at 10, 10 with a colour in every slot.
struct PaintedStepRows {
    explicit PaintedStepRows(const char* type) : bridge(engine) {
        module = new RecordingModule(&engine, "Rows: Rows");
        std::string script = std::string("CONTROL type='") + type + "' name='Row' bounds='10 10 132 " +
                             (std::string(type) == "GenericStep" ? "68" : "103") +
                             "' parent='editRootControl'\n";
        const auto declare = [&](const char* name, int32_t kind, float high, const std::string& port) {
            const bool bipolar = kind == 1 || std::string(name) == "WaveVal";
            module->declare(ParamInfo(name, name, kind, bipolar ? -1.0f : 0.0f, high, 0), 0x4);
            script += "PARAMETER control='Row' port='" + port + "' module='Rows' parameter='" + name + "'\n";
        };
        if (std::string(type) == "GenericStep") {
            declare("Steps", 0x904, 64, "Steps");
            declare("Meter", 3, 127, "Meter");
            declare("WaveMode", 3, 1, "WaveMode");
            declare("WaveVal", 3, 1, "WaveVal");
        } else {
            declare("Hilite", 3, 100, "Hilite Step");
            for (int32_t fader = 1; fader <= 16; ++fader) {
                const std::string name = "F" + std::to_string(fader);
                module->declare(ParamInfo(name.c_str(), name.c_str(), 1, -1, 1, 0), 0x4);
                script += "PARAMETER control='Row' port='Value " + std::to_string(fader) +
                          "' module='Rows' parameter='" + name + "'\n";
            }
        }
        engine.engageWith({module});
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        control = dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(viewMan->getRootControl(), "Row"));
        const int32_t slots = std::string(type) == "GenericStep" ? 8 : 4;
        for (int32_t slot = 0; slot < slots; ++slot)
            control->setColour(&colours[slot], slot);
    }
    ~PaintedStepRows() { viewMan.reset(); }

    void meter(int32_t local, float value) {
        *static_cast<float*>(module->getParameterPointer(local)) = value;
        viewMan->timerTick();
    }
    void paintAt(float scale, const char* golden) {
        AM_AGG_Context context(static_cast<int32_t>(scale) * kStepRowsImageWidth,
                               static_cast<int32_t>(scale) * kStepRowsImageHeight);
        context.setScale(scale, 0, 0);
        paint(context);
        expectMatchesGoldenImage(golden, toPng(context));
    }
    void paint(AM_AGG_Context& context) {
        viewMan->getRootControl()->paintTree(&context, {0, 0, kStepRowsImageWidth, kStepRowsImageHeight},
                                             true, false, false);
    }

    // Slots in the step editor's order: background, border, dot, line, text, selected dot, meter, fill.
    AM_Colour colours[8] = {{nullptr, "background", 0x101418FFu}, {nullptr, "border", 0x606870FFu},
                            {nullptr, "dot", 0xE0E0E0FFu},        {nullptr, "line", 0x50A0E0FFu},
                            {nullptr, "text", 0xFFFFFFFFu},       {nullptr, "select", 0xE0C040FFu},
                            {nullptr, "meter", 0xE05050FFu},      {nullptr, "fill", 0x50A0E060u}};
    TestAudioMan engine;
    RecordingBridge bridge;
    RecordingModule* module = nullptr;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    AM_ViewControl* control = nullptr;
};

// The step editor with a wave of 16 steps, steps 4 to 6 selected and step 9 playing.
void prepareStepEditor(PaintedStepRows& painted, int32_t style) {
    auto* step = static_cast<AM_View_GenericStep*>(painted.control);
    AM_StepRow& row = step->editRow();
    const float values[16] = {-1,   -0.8f, -0.5f, -0.1f, 0.3f, 0.7f, 1,    0.6f,
                              0.2f, -0.3f, -0.6f, 0,     0.4f, 0.9f, 0.5f, -0.4f};
    std::copy(std::begin(values), std::end(values), row.steps.begin());
    step->sendSteps(); // the engine's block, which its pushes bring back
    row.selected.fill(0);
    row.selected[4] = row.selected[5] = row.selected[6] = 1;
    row.selectionActive = true;
    const float mode = static_cast<float>(style);
    step->setParameterValue(AM_View_GenericStep::kStepModePort, &mode);
    painted.meter(2, 1); // WaveMode 1: the step view
    painted.meter(1, 9);
}

} // namespace

TEST(StepRowsPaint, TheStepEditorsThreeStylesMatchTheirReferenceImagesAtScalesOneAndTwo) {
    for (int32_t style = 0; style < 3; ++style)
        for (const auto& [scale, suffix] : {std::pair{1.0f, ""}, std::pair{2.0f, "Scale2"}}) {
            PaintedStepRows painted("GenericStep");
            prepareStepEditor(painted, style);
            painted.paintAt(scale, ("GenericStepStyle" + std::to_string(style) + suffix + ".png").c_str());
        }
}

TEST(StepRowsPaint, TheWaveViewWithItsTrailMatchesItsReferenceImagesAtScalesOneAndTwo) {
    for (const auto& [scale, golden] :
         {std::pair{1.0f, "GenericStepWave.png"}, std::pair{2.0f, "GenericStepWaveScale2.png"}}) {
        PaintedStepRows painted("GenericStep");
        painted.meter(2, 0); // WaveMode 0: the wave view
        AM_AGG_Context scratch(kStepRowsImageWidth, kStepRowsImageHeight);
        // Each paint moves the trail by one: eight positions of a rising phase and a swinging value.
        for (int32_t k = 0; k < 8; ++k) {
            painted.meter(1, 0.1f * static_cast<float>(k + 1));
            painted.meter(3, k % 2 == 0 ? 0.8f : -0.5f);
            painted.paint(scratch);
        }
        painted.meter(1, 0.95f);
        painted.meter(3, 0.6f);
        painted.paintAt(scale, golden);
    }
}

TEST(StepRowsPaint, TheFaderBoxStandingAndLyingMatchesItsReferenceImagesAtScalesOneAndTwo) {
    for (const char* direction : {"vertical", "horizontal"})
        for (const auto& [scale, suffix] : {std::pair{1.0f, ""}, std::pair{2.0f, "Scale2"}}) {
            PaintedStepRows painted("FaderBox16");
            auto* box = static_cast<AM_View_FaderBox*>(painted.control);
            box->setProperty("direction", 0, direction);
            for (int32_t fader = 0; fader < 16; ++fader) {
                const float value = -1 + 2 * static_cast<float>(fader) / 15;
                box->setParameterValue(fader + 1, &value);
            }
            const float atMinimum = -1;
            box->setParameterValue(1, &atMinimum);
            painted.meter(0, 16); // the first fader, at its minimum, is the playing step
            const std::string golden =
                std::string("FaderBox") + (direction[0] == 'v' ? "Vertical" : "Horizontal");
            painted.paintAt(scale, (golden + suffix + ".png").c_str());
        }
}
