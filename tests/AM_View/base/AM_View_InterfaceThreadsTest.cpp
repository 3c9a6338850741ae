// Host automation arrives on the host's thread while the GUI thread ticks and paints. Run under
// ThreadSanitizer as well.
#include "AM_View/base/AM_View_Interface.h"

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "AM_View/draw/AM_AGG_Context.h"
#include "presets/library/ModulePresetList.h"
#include "support/ControlRig.h"

// The host's thread sets a parameter 2000 times while the GUI thread applies the handed-over values and
// paints the tree; after the host stops, one more tick shows the host's last value in every control. The
// host hands its values to the bridge, or sets them in the engine as its automation does.
TEST(ViewInterfaceThreads, AutomationDuringTicksAndPaintsEndsWithTheLastValue) {
    for (const bool throughEngine : {false, true}) {
        SCOPED_TRACE(throughEngine ? "set in the engine" : "handed to the bridge");
        ControlRig rig;
        TestControl* knob = rig.add({10, 10, 40, 40});
        TestControl* twin = rig.add({60, 10, 40, 40});
        knob->connectParameterPort(0, rig.parameter("Cont"));
        twin->connectParameterPort(0, rig.parameter("Cont"));
        rig.root->setEditMode(false, false);
        const int32_t index = rig.parameter("Cont")->ParamID;
        const auto set = [&](float value) {
            if (throughEngine)
                rig.engine.setParameterValue(index, value, false);
            else
                rig.bridge.extern_setParameter(index, &value, false);
        };

        std::atomic<bool> done{false};
        std::thread host([&] {
            for (int i = 0; i <= 2000; ++i)
                set(static_cast<float>(i % 100));
            set(42.0f);
            done = true;
        });
        AM_AGG_Context context(120, 60);
        const AM_Rect all{0, 0, 120, 60};
        while (!done) {
            rig.bridge.applyExternalChanges();
            rig.root->paintTree(&context, all, true, false, false);
        }
        host.join();
        rig.bridge.applyExternalChanges();
        EXPECT_EQ(knob->getValue(0), 42.0f);
        EXPECT_EQ(twin->getValue(0), 42.0f);
    }
}

// A host thread queues preset changes while the GUI thread ticks: the last queued change becomes current.
TEST(ViewInterfaceThreads, PresetChangesQueuedDuringTicksEndWithTheLatest) {
    ControlRig rig;
    ModulePresetList* presets = rig.bridge.addModulePresetList("Presets", "Presets", PresetListKind::plugin);
    std::atomic<bool> done{false};
    std::thread host([&] {
        for (int i = 0; i < 500; ++i)
            presets->queuePresetChange(("Preset " + std::to_string(i)).c_str(), ".h2p");
        done = true;
    });
    while (!done)
        rig.bridge.applyQueuedPresetChanges();
    host.join();
    rig.bridge.applyQueuedPresetChanges();
    EXPECT_EQ(presets->getCurrentPresetName(), "Preset 499");
}
