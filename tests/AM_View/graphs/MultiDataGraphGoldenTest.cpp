// The delay's scopes as our skin shows them: two multi data graphs over the product's real engine, bound to
// its own scope records ("ScopeDL", "ScopeDR") and axes ("ScopeC"), fed a click before every render. The
// pictures after one and after five renders in "fast" (only the last frame) and "glow" (the earlier frames
// fading behind it) match their reference images at GUI scales 1 and 2.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphs/AM_GraphStyles.h"
#include "AM_View/graphs/AM_View_MultiDataGraph.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "AudioModulesFrame/dsp/AM_FastRandom.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"
#include "support/ImageSheet.h"
#include "support/ProductHost.h"
#include "support/ViewManRig.h"

namespace {

constexpr int32_t kScopeCellWidth = 220;
constexpr int32_t kScopeCellHeight = 150;
constexpr double kScopeRate = 48000;
constexpr int kScopeFeedFrames = 6000;

// The product's engine, its bridge and a view manager with the two scopes of our skin's colours.
struct ScopeGoldenRig {
    explicit ScopeGoldenRig(int32_t style) : host(kScopeRate), bridge(host.engine) {
        viewMan = std::make_unique<AM_AGG_ViewMan>(&bridge);
        bridge.connectViewMan(viewMan.get());
        initializeForScripts(*viewMan);
        const std::string script =
            "CONTROL type='MultiDataGraph' name='ScopeLeft' bounds='10 10 200 60' parent='editRootControl'\n"
            "PARAMETER control='ScopeLeft' port='RenderData' module='Delay' parameter='ScopeDL'\n"
            "PARAMETER control='ScopeLeft' port='RenderConfig' module='Delay' parameter='ScopeC'\n"
            "CONTROL type='MultiDataGraph' name='ScopeRight' bounds='10 80 200 60' parent='editRootControl'\n"
            "PARAMETER control='ScopeRight' port='RenderData' module='Delay' parameter='ScopeDR'\n"
            "PARAMETER control='ScopeRight' port='RenderConfig' module='Delay' parameter='ScopeC'\n";
        // The product's editors share their preferences for the whole process: the style is set there, as
        // the style menu sets it, and put back to its default afterwards.
        AM_View_MultiDataGraph::setStyle(style);
        storage = viewMan->getPreferenceStorage();
        if (storage != nullptr)
            storage->setPreference("MultiDataGraph", "Graph Mode",
                                   AM_GraphStyles::multiDataGraphList()[style].text, 1, kPreferenceEditor,
                                   false);
        viewMan->readSetup(script.c_str(), static_cast<int32_t>(script.size()), true);
        viewMan->getRootControl()->setEditMode(false, false);
        for (const char* name : {"ScopeLeft", "ScopeRight"}) {
            auto* graph = dynamic_cast<AM_View_MultiDataGraph*>(
                AM_GuiObject::findByName(viewMan->getRootControl(), name));
            graph->setColour(&left, 0);
            graph->setColour(&right, 1);
            graph->setColour(&background, AM_View_MultiDataGraph::kBackgroundColour);
            graph->setColour(&border, AM_View_MultiDataGraph::kBorderColour);
            graph->setColour(&trail, AM_View_MultiDataGraph::kBlurColour);
            scopes.push_back(graph);
        }
    }
    ~ScopeGoldenRig() {
        if (storage != nullptr)
            storage->setPreference("MultiDataGraph", "Graph Mode", "glow", 1, kPreferenceEditor, false);
        viewMan.reset();
    }

    // A click into both inputs, then the delay's echoes of it for a while.
    void feed() {
        StereoSignal input(kScopeFeedFrames);
        input.left[0] = 1.0f;
        input.right[0] = 0.5f;
        host.render(input, {512});
    }
    void paint(AM_Context& context) {
        for (AM_View_MultiDataGraph* scope : scopes)
            scope->draw(&context);
    }

    AM_Colour left{nullptr, "skinAccent", 0xFF7A59FFu};
    AM_Colour right{nullptr, "skinMod", 0x58B4F0FFu};
    AM_Colour background{nullptr, "skinMeterBack", 0x11131780u};
    AM_Colour border{nullptr, "skinPanelEdge", 0x2B313BFFu};
    AM_Colour trail{nullptr, "scopeTrail", 0x7F7F7FD8u};
    ProductHost host;
    RecordingBridge bridge;
    std::unique_ptr<AM_AGG_ViewMan> viewMan;
    std::vector<AM_View_MultiDataGraph*> scopes;
    AM_IPreferencesStorage* storage = nullptr;
};

void expectScopesGolden(int32_t scale, const char* golden) {
    const struct {
        int32_t style;
        int32_t renders;
    } cells[] = {{AM_GraphStyles::kFast, 1},
                 {AM_GraphStyles::kFast, 5},
                 {AM_GraphStyles::kGlow, 1},
                 {AM_GraphStyles::kGlow, 5}};
    PngImage sheet = makeImageSheet(2, 2, scale * kScopeCellWidth, scale * kScopeCellHeight);
    int32_t index = 0;
    for (const auto& cell : cells) {
        // The tape's flutter noise starts from the same draw whatever ran before in the process.
        fastRandomReset();
        ScopeGoldenRig rig(cell.style);
        AM_AGG_Context context(scale * kScopeCellWidth, scale * kScopeCellHeight);
        context.setScale(static_cast<float>(scale), 0, 0);
        // The window's first paint tells the scopes the GUI scale they render at.
        rig.paint(context);
        for (int32_t r = 0; r < cell.renders; ++r) {
            rig.feed();
            for (AM_View_MultiDataGraph* scope : rig.scopes)
                scope->renderGraphs();
        }
        context.clear();
        rig.paint(context);
        pasteIntoSheet(sheet, toPng(context), index++);
    }
    expectMatchesGoldenImage(golden, sheet);
}

} // namespace

TEST(MultiDataGraphPaint, TheDelaysScopesAfterOneAndFiveRendersInFastAndGlowMatchTheirReferenceImages) {
    expectScopesGolden(1, "DelayScopes.png");
    expectScopesGolden(2, "DelayScopesScale2.png");
}
