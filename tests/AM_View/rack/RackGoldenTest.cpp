// Two racks painted with their children through the drawing context match their reference images at GUI
// scales 1 and 2: one settled and scrolled with its strip's bar, one in the middle of a glide after a
// module was hidden.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/rack/AM_View_Rack.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

struct RackScene {
    // A rack of 100 x 200 at `left` with four children of 80 x 70 in the given colours, one layer each.
    AM_View_Rack* addRack(float left) {
        const AM_Rect bounds{left, 10, 100, 200};
        auto* rack = static_cast<AM_View_Rack*>(AM_View_Rack::create(&rig.host, &bounds));
        rig.root->addChildControl(rack, kAllLayers, false);
        rack->setVisible(true, kAllLayers, false);
        const char* colourSlots[] = {"Background", "Border", "ScrollBorder", "ScrollBar"};
        const uint32_t colourValues[] = {0x1C2026FFu, 0x8090A0FFu, 0x505860FFu, 0xD0A040FFu};
        for (int32_t i = 0; i < 4; ++i) {
            colours.push_back(std::make_unique<AM_Colour>(nullptr, colourSlots[i], colourValues[i]));
            rack->setColourByName(colours.back().get(), colourSlots[i]);
        }
        const uint32_t fills[] = {0x3060A0FFu, 0x30A070FFu, 0xA05030FFu, 0x8050A0FFu};
        for (int32_t i = 0; i < 4; ++i)
            rack->addChildControl(new TestControl(rig.host, {left, 10, 80, 70}, nullptr, 0, fills[i]),
                                  kAllLayers, false);
        return rack;
    }
    static void settle(AM_View_Rack* rack) {
        for (int32_t tick = 0; tick < 12; ++tick)
            rack->timer();
    }

    ControlRig rig;
    std::vector<std::unique_ptr<AM_Colour>> colours;
};

} // namespace

TEST(RackPaint, ASettledScrolledRackAndAGlidingOneMatchTheirReferenceImages) {
    for (const float scale : {1.0f, 2.0f}) {
        RackScene scene;
        AM_View_Rack* settled = scene.addRack(10);
        AM_View_Rack* gliding = scene.addRack(130);
        RackScene::settle(settled);
        RackScene::settle(gliding);
        settled->mouseWheel(0, -1);
        RackScene::settle(settled);
        gliding->setModuleState("RackUnit 1", AM_View_Rack::kModuleOff);
        gliding->timer();

        auto context = std::make_unique<AM_AGG_Context>(static_cast<int32_t>(scale) * 240,
                                                        static_cast<int32_t>(scale) * 220);
        context->setScale(scale, 0, 0);
        const AM_Rect all{0, 0, 240, 220};
        scene.rig.root->setEditMode(false, true);
        scene.rig.root->paintTree(context.get(), all, true, false, true);
        expectMatchesGoldenImage(scale == 2 ? "RackScale2.png" : "Rack.png", toPng(*context));
    }
}
