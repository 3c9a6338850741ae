// The meta range control painted through the drawing context matches its reference images at GUI scales 1
// and 2: a unipolar target at 30 % of its range, both handles and the modulation line of a deflected axis.
#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/xy/AM_View_MetaRange.h"
#include "support/ControlRig.h"
#include "support/GoldenFile.h"
#include "support/GoldenImage.h"

namespace {

constexpr int32_t kMetaRangeImageSize = 187;

// A target graphic that fills its rectangle with one colour.
class MetaRangeFilledGraphic : public AM_Graphic {
public:
    MetaRangeFilledGraphic() : AM_Graphic(nullptr, 0) {
        setWidth(40);
        setHeight(24);
    }
    void draw(AM_Context& context, const AM_Rect& rect, float, float, float, const AM_Colour*,
              const AM_Colour*) override {
        context.setPaintColourRGBA(0x4080C0FFu);
        context.fillRect(&rect);
    }
};

// An engine with one XY axis of two targets and a module "Knobs" whose "Cont" (0..100, at 30) is the
// target; the control at 10, 10 in its default size, bound to the first target of axis "X_1", which is at
// 60, with the upper offset at 40 and the lower at -70.
struct PaintedMetaRange {
    PaintedMetaRange() : bridge(engine) {
        engine.setEngageConfig(1, 2);
        auto* knobs = new RecordingModule(&engine, "Knobs: Knobs");
        knobs->declare(ParamInfo("Cont", "Cont", ParamKind::Continuous, 0.0f, 100.0f, 30.0f));
        engine.engageWith({knobs});
        host.bridge = &bridge;
        bridge.connectViewMan(&host);
        root =
            new TestControl(host, {0, 0, kMetaRangeImageSize, kMetaRangeImageSize}, nullptr, 0, 0x000000FFu);
        root->setHost(&host.objects);
        root->setVisible(true, 0xFFFFFFFFu, false);
        host.root = root;
        const AM_Rect bounds{10, 10, 167, 167};
        range = static_cast<AM_View_MetaRange*>(AM_View_MetaRange::create(&host, &bounds));
        root->addChildControl(range, 0xFFFFFFFFu, false);
        for (int32_t slot = 0; slot < 4; ++slot)
            range->setColour(&colours[slot], slot);
        range->setGraphic(&target, 3);
        set("X_1", 60);
        set("ML11", 40);
        set("MR11", -70);
        set("MT11", static_cast<float>(engine.getParameterIndex("Knobs", "Cont")));
        range->connectParameter("Upper", "PCore", "ML11", nullptr);
        range->connectParameter("Lower", "PCore", "MR11", nullptr);
        range->connectParameter("Param", "PCore", "MT11", nullptr);
        range->timer();
        root->setEditMode(false, false);
    }
    ~PaintedMetaRange() {
        range->setGraphic(nullptr, 3);
        delete host.root;
    }
    void set(const char* name, float value) {
        engine.setParameterValue(engine.getParameterIndex("PCore", name), value, false);
    }

    TestAudioMan engine;
    RecordingBridge bridge;
    TestViewHost host;
    TestControl* root = nullptr;
    AM_View_MetaRange* range = nullptr;
    MetaRangeFilledGraphic target;
    AM_Colour colours[4] = {{nullptr, "background", 0x202830FFu},
                            {nullptr, "border", 0xA0A0A0FFu},
                            {nullptr, "value", 0xF0C040FFu},
                            {nullptr, "line", 0xFF4040FFu}};
};

} // namespace

TEST(MetaRangePaint, TargetHandlesAndModulationLineMatchTheirReferenceImagesAtScalesOneAndTwo) {
    for (const auto& [scale, golden] :
         {std::pair{1.0f, "MetaRange.png"}, std::pair{2.0f, "MetaRangeScale2.png"}}) {
        PaintedMetaRange painted;
        ASSERT_TRUE(painted.range->hasTarget());
        const auto size = static_cast<int32_t>(scale) * kMetaRangeImageSize;
        AM_AGG_Context context(size, size);
        context.setScale(scale, 0, 0);
        painted.root->paintTree(&context, {0, 0, kMetaRangeImageSize, kMetaRangeImageSize}, true, false,
                                false);
        EXPECT_GT(painted.range->getLineEnd().x, 10 + 167 / 2.0f) << "the axis deflects to the right";
        expectMatchesGoldenImage(golden, toPng(context));
    }
}
