// The hosts the VST 2.4 effect knows by name: which host gets which special treatment, and that the effect
// and its editor's bridge give it to that host and to no other.

#include "AM_VST/common/AM_VST_HostQuirks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>

#include "AM_VST/common/AM_VST_Edit.h"
#include "AM_VST/common/AM_VST_View_Interface.h"
#include "AudioModulesFrame/core/AM_Types.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/Vst2FakeHost.h"

namespace {

using Quirk = AM_VST_HostQuirk;
constexpr Quirk kEveryQuirk[] = {Quirk::StandAlone, Quirk::NoByteABInProgramNames, Quirk::SlowProjectLoad,
                                 Quirk::NoEditGestures};

struct HostCase {
    const char* productString;
    std::initializer_list<Quirk> quirks;
};

} // namespace

// A host is known by its whole name: a longer name that begins with a known one, or a part of one, is
// another host, and only the slow project loader is recognised in any case of its letters.
TEST(Vst2HostQuirks, EachHostGetsItsOwnRowsAndNoOthers) {
    const HostCase cases[] = {
        {"Ardour", {Quirk::NoEditGestures}},
        {"Tracktion", {Quirk::NoByteABInProgramNames}},
        {"zivStandAlone", {Quirk::StandAlone}},
        {"Cakewalk", {Quirk::SlowProjectLoad}},
        {"CAKEWALK", {Quirk::SlowProjectLoad}},
        {"cakeWalk", {Quirk::SlowProjectLoad}},
        {"Cakewalk by BandLab", {}},
        {"Ardou", {}},
        {"Ardour6", {}},
        {"Tracktion Waveform", {}},
        {"REAPER", {}},
        {"Fake Host", {}},
        {"", {}},
    };
    for (const HostCase& c : cases) {
        const AM_VST_HostQuirks quirks = AM_VST_HostQuirks::of(c.productString);
        for (const Quirk quirk : kEveryQuirk)
            EXPECT_EQ(quirks.has(quirk), std::ranges::find(c.quirks, quirk) != c.quirks.end())
                << '"' << c.productString << "\" quirk " << static_cast<uint32_t>(quirk);
    }
    for (const Quirk quirk : kEveryQuirk)
        EXPECT_FALSE(AM_VST_HostQuirks::of(nullptr).has(quirk));
}

namespace {

// An effect made for a host of the given name, with the bridge its editor gets, connected without a view
// manager as an editor connects it.
struct QuirkRig {
    explicit QuirkRig(const char* productString) {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        host.productName = productString;
        effect = std::make_unique<AM_VST_Edit>(Vst2FakeHost::callback(), Wendelgram_AudioMan::kPluginID);
        bridge = std::make_unique<AM_VST_View_Interface>(*effect);
        bridge->connectViewMan(nullptr);
    }
    int32_t count(int32_t opcode) const {
        return static_cast<int32_t>(std::ranges::count(host.calls, opcode));
    }

    Vst2FakeHost host;
    std::unique_ptr<AM_VST_Edit> effect;
    std::unique_ptr<AM_VST_View_Interface> bridge;
};

} // namespace

// Ardour 7.3 crashes when the editor of a VST 2.4 effect begins an edit while it records Touch automation
// with the transport rolling: it hears the values of a drag and of a single change alone, every other host
// hears each bracketed by begin and end.
TEST(Vst2HostQuirks, OnlyArdourHearsEditsWithoutBeginAndEnd) {
    struct Case {
        const char* productString;
        bool gestures;
    };
    for (const Case c : {Case{"Ardour", false}, Case{"Fake Host", true}, Case{"Tracktion", true}}) {
        SCOPED_TRACE(c.productString);
        QuirkRig rig(c.productString);
        const ParamInfo* regen = rig.effect->getEngine()->findParameter("Delay", "Regen");
        ASSERT_NE(regen, nullptr);
        ASSERT_NE(regen->flags & kParamFlagAutomatable, 0);
        const int32_t index = regen->ParamID;
        rig.host.calls.clear();

        // A drag: one gesture of two values.
        rig.bridge->setParameterTouched(index, true);
        for (const float value : {regen->minValue, regen->maxValue}) {
            const float plain = value;
            rig.bridge->view_setParameter(index, &plain);
        }
        rig.bridge->setParameterTouched(index, false);
        // A single change outside a gesture (a typed value, a reset).
        const float middle = (regen->minValue + regen->maxValue) / 2.0f;
        rig.bridge->view_setParameter(index, &middle);

        EXPECT_EQ(rig.count(vst2::audioMasterAutomate), 3);
        EXPECT_EQ(rig.count(vst2::audioMasterBeginEdit), c.gestures ? 2 : 0);
        EXPECT_EQ(rig.count(vst2::audioMasterEndEdit), c.gestures ? 2 : 0);
    }
}

// A program name with the byte 0xAB reaches Tracktion with "_" in its place and every other host as it is,
// in the name it reads and in the chunk it keeps.
TEST(Vst2HostQuirks, OnlyTracktionReadsProgramNamesWithoutTheByteAB) {
    struct Case {
        const char* productString;
        const char* shown;
    };
    for (const Case c : {Case{"Tracktion", "Dub _ Echo"}, Case{"Ardour", "Dub \xAB Echo"},
                         Case{"Fake Host", "Dub \xAB Echo"}}) {
        SCOPED_TRACE(c.productString);
        QuirkRig rig(c.productString);
        rig.effect->setProgramName("Dub \xAB Echo");
        char name[vst2::kMaxProgramNameLength] = {};
        rig.effect->getProgramName(name);
        EXPECT_STREQ(name, c.shown);
        void* data = nullptr;
        const int32_t size = rig.effect->getChunk(&data, false);
        ASSERT_GT(size, 0);
        EXPECT_TRUE(std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                        .starts_with(std::string("#pgm=") + c.shown + "\n"));
    }
}
