// The AAX editor shown by the test host in a window of its own under an X server the test starts: its size
// before and after the editor exists, the container told the size, the tables from the effect's custom data,
// the modifier word that leaves a click to the host, and the user's edit heard by the host's automation as
// touch, value, release.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AM_AAX/AM_AAX_EffectGUI_Win.h"
#include "AM_AAX/support/AAXInstance.h"
#include "AM_View/base/AM_ViewControl.h"
#include "support/PressControl.h"
#include "support/XvfbServer.h"

namespace {

// Shows the editor in a real X11 window and watches both of its outer edges. The container hands
// over the host window and records each size and click the editor reports, while the fixture makes
// the GUI on a parameter instance in the same process. Tests attach the container, act through the
// bridge or the view manager, then attach a null container to close the editor. A click goes from
// the view manager to a control and on to the instance, whose automation journal shows what the
// host heard.
class ViewContainer final : public AAX_IViewContainer {
public:
    explicit ViewContainer(Window window) : window(window) {}
    void* GetPtr() override { return reinterpret_cast<void*>(window); }
    AAX_Result SetViewSize(AAX_Point& size) override {
        sizes.push_back(size);
        return AAX_SUCCESS;
    }
    // The word 0x1234 is 4660 in decimal, so a click recorded with "/4660" must have taken its
    // modifiers from this call.
    AAX_Result GetModifiers(uint32_t* modifiers) override {
        *modifiers = 0x1234;
        return AAX_SUCCESS;
    }
    AAX_Result HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers) override {
        hostClicks.push_back(std::string(id) + "/" + std::to_string(modifiers));
        return AAX_SUCCESS;
    }
    Window window;
    std::vector<AAX_Point> sizes;
    std::vector<std::string> hostClicks;
};

class AAXEditorGui : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.running()) << "Xvfb did not start";
        ASSERT_TRUE(host.ok());
        // The count is static and outlives a test, so it is cleared here to keep earlier X errors
        // out of this test's final check.
        X11TestHost::errors = 0;
        instance = aax_test::makeInstance();
        // The GUI as the host makes it: through the effect's described creation callback.
        aax_test::Collection collection;
        ASSERT_EQ(GetEffectDescriptions(&collection), AAX_SUCCESS);
        // The table holds untyped procedure pointers, so the cast back to the creation type must
        // match what was registered. at() throws when no GUI callback was described, which ends
        // the test before a bad call.
        const auto create = reinterpret_cast<AAX_CreateEffectGUIProc>(
            collection.effects.begin()->second.procs.at(kAAX_ProcPtrID_Create_EffectGUI));
        gui.reset(static_cast<AM_AAX_EffectGUI_Win*>(create()));
        gui->Initialize(instance->parameters.get());
    }
    // Drops the GUI while the instance, the container and the window it was given still exist.
    void TearDown() override { gui.reset(); }

    // The order of these members matters: the server has to run before the host opens its window,
    // and the container copies that window's handle. Destruction runs in reverse.
    XvfbServer server;
    X11TestHost host{1300, 700};
    ViewContainer container{host.window};
    std::unique_ptr<aax_test::Instance> instance;
    std::unique_ptr<AM_AAX_EffectGUI_Win> gui;
};

TEST_F(AAXEditorGui, TheSizeIs300By300BeforeTheEditorAndTheSkinsOnceShown) {
    AAX_Point size;
    ASSERT_EQ(gui->GetViewSize(&size), AAX_SUCCESS);
    EXPECT_EQ(size.horz, 300);
    EXPECT_EQ(size.vert, 300);
    // The second round shows that closing leaves the editor able to open again. The size list
    // grows across rounds, so back() is the latest report.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
        ASSERT_FALSE(container.sizes.empty());
        // No data folder lies beside the test program: the editor shows its message pane.
        EXPECT_EQ(container.sizes.back().horz, 600);
        EXPECT_EQ(container.sizes.back().vert, 400);
        EXPECT_EQ(host.childCount(), 1);
        // Five wakeups spread over at least 130 ms; the check below needs only one tick, so slow
        // scheduling does no harm.
        for (int i = 0; i < 5; ++i) {
            gui->TimerWakeup();
            usleep(26000);
        }
        EXPECT_GT(gui->getEditor().getWindow()->getTickCount(), 0);
        gui->SetViewContainer(nullptr);
        EXPECT_EQ(host.childCount(), 0);
    }
    EXPECT_EQ(X11TestHost::errors, 0);
}

TEST_F(AAXEditorGui, TheBridgeReadsTheTablesThroughCustomDataAndFindsTheEngineInThisProcess) {
    ASSERT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
    AM_AAX_ViewInterface* bridge = gui->getBridge();
    Wendelgram_AudioMan& engine = aax_test::engineOf(*instance);
    EXPECT_EQ(bridge->getAudioMan(), &engine);
    EXPECT_EQ(bridge->getNumInternalParameters(), engine.getNumInternalParameters());
    EXPECT_EQ(bridge->getNumModules(), engine.getNumModules());
    EXPECT_EQ(bridge->getNumParameters(true), engine.getNumParameters(true));
    // The indices just outside the range, -1 and the count itself, must both give null.
    EXPECT_EQ(bridge->getParameterInfo(-1, false), nullptr);
    EXPECT_EQ(bridge->getParameterInfo(bridge->getNumInternalParameters(), false), nullptr);
    EXPECT_EQ(bridge->getModuleInfo(bridge->getNumModules()), nullptr);
    gui->SetViewContainer(nullptr);
}

TEST_F(AAXEditorGui, CtrlAltSuperLeavesAClickToTheHostAndAPlainClickSetsTheParameter) {
    ASSERT_EQ(gui->SetViewContainer(&container), AAX_SUCCESS);
    AM_AAX_ViewInterface* bridge = gui->getBridge();
    ParamInfo* info = nullptr;
    // Takes the first automatable parameter of type 1 whose range is not empty, so that its
    // maximum can be normalised.
    for (int32_t i = 0; i < bridge->getNumInternalParameters() && info == nullptr; ++i) {
        ParamInfo* candidate = bridge->getParameterInfo(i, false);
        if ((candidate->flags & kParamFlagAutomatable) != 0 && candidate->type == 1 &&
            candidate->maxValue > candidate->minValue)
            info = candidate;
    }
    ASSERT_NE(info, nullptr);
    AM_Linux_ViewMan* viewMan = gui->getEditor().getViewMan();
    // The point 20, 20 used by both clicks lies inside this rectangle.
    auto* control = new PressControl(viewMan, AM_Rect{10, 10, 40, 40});
    viewMan->getRootControl()->addChildControl(control, 0xFFFFFFFFu, false);
    control->connectParameterPort(0, info);
    control->target = info->maxValue;

    EXPECT_FALSE(viewMan->inputMouseDown(AM_Point{20, 20}, 14, 1000));
    EXPECT_EQ(control->presses, 0);
    ASSERT_EQ(container.hostClicks.size(), 1u);
    // The click was sent with 14, yet the host receives 4660: the editor asks the container for
    // the modifiers instead of passing on its own word.
    EXPECT_NE(container.hostClicks[0].find("/4660"), std::string::npos) << "the host's own modifier state";

    EXPECT_TRUE(viewMan->inputMouseDown(AM_Point{20, 20}, 4, 3000));
    viewMan->inputMouseUp(AM_Point{20, 20});
    EXPECT_EQ(control->presses, 1);
    const char* id = nullptr;
    // Host index 0 is the master bypass, so published parameter n sits at n + 1.
    ASSERT_EQ(instance->parameters->GetParameterIDFromIndex(info->publishedIndex + 1, &id), AAX_SUCCESS);
    // The whole journal is compared, so the first click, left to the host, must have added nothing
    // to it.
    EXPECT_EQ(instance->automation.journal,
              (std::vector<std::string>{"touch " + std::string(id), "set " + std::string(id),
                                        "release " + std::string(id)}));
    double normalised = 0;
    instance->parameters->GetParameterNormalizedValue(id, &normalised);
    EXPECT_DOUBLE_EQ(normalised, 1.0);
    gui->SetViewContainer(nullptr);
}

} // namespace
