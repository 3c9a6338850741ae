// The sticker's note (text, picture name, place) is kept in the plug-in's state by both formats: a state
// saved, loaded into a fresh instance and saved again gives the same bytes, and the new instance's
// sticker data holds what the first one had. Texts that come from a state are cut within their room.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AM_VST/common/AM_VST_Edit.h"
#include "AM_VST3/AM_VST3_Processor.h"
#include "ObjectLibrary/AM_StickerData.h"
#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"
#include "support/Vst2FakeHost.h"
#include "support/Vst3TestHost.h"

namespace {

// One instance of a plug-in format, saving and loading its state as its host does.
class StickerInstance {
public:
    // The tests hold each instance through a pointer to this base, so the destructor has to be
    // virtual for the effect or processor of the derived class to be let go.
    virtual ~StickerInstance() = default;
    virtual std::vector<char> save() = 0;
    virtual bool load(const std::vector<char>& state) = 0;
    virtual Wendelgram_AudioMan& engine() = 0;
};

class Vst2StickerInstance final : public StickerInstance {
public:
    Vst2StickerInstance() {
        // The timer service is one object for the whole process, so its mode is set before the
        // plug-in is constructed and could ask for a timer.
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        effect = std::make_unique<AM_VST_Edit>(Vst2FakeHost::callback(), Wendelgram_AudioMan::kPluginID);
        effect->setSampleRate(48000.0f);
        effect->resume();
    }
    std::vector<char> save() override {
        void* data = nullptr;
        // The plug-in hands out a pointer to its own chunk instead of filling a buffer. The bytes
        // are copied into a vector at once, so the result no longer depends on the effect. A size
        // of zero or less, or a null pointer, becomes an empty vector, which the test treats as a
        // failed save.
        const int32_t size = effect->getChunk(&data, false);
        const auto* bytes = static_cast<const char*>(data);
        return size > 0 && bytes != nullptr ? std::vector<char>(bytes, bytes + size) : std::vector<char>{};
    }
    bool load(const std::vector<char>& state) override {
        return effect->setChunk(state.data(), static_cast<int32_t>(state.size()), false) == 1;
    }
    Wendelgram_AudioMan& engine() override { return *effect->getEngine(); }

private:
    // Members are built in the order they are declared and destroyed in reverse, so the host is
    // there before the effect is made and still there while the effect is destroyed.
    Vst2FakeHost host;
    std::unique_ptr<AM_VST_Edit> effect;
};

class Vst3StickerInstance final : public StickerInstance {
public:
    Vst3StickerInstance() {
        processor = new AM_VST3_Processor_Qmvk(Wendelgram_AudioMan::kPluginID);
        // A constructor cannot use the ASSERT macros of GoogleTest, since they return from the
        // function. A failed initialize is therefore recorded and the test runs on.
        EXPECT_EQ(processor->initialize(&application), vst3::kResultOk);
    }
    ~Vst3StickerInstance() override {
        // The processor is shut down before the reference held here is given up, because release
        // may delete it. The application member is destroyed only after this body, so it outlives
        // both calls.
        processor->terminate();
        processor->release();
    }
    std::vector<char> save() override {
        vst3test::MemoryStream stream;
        EXPECT_EQ(processor->getState(&stream), vst3::kResultOk);
        return stream.bytes;
    }
    bool load(const std::vector<char>& state) override {
        vst3test::MemoryStream stream(state);
        return processor->setState(&stream) == vst3::kResultOk;
    }
    Wendelgram_AudioMan& engine() override { return *processor->getEngine(); }

private:
    vst3test::HostApplication application;
    AM_VST3_Processor* processor = nullptr;
};

int32_t stickerParameter(Wendelgram_AudioMan& engine, const char* name) {
    // The parameter is looked up by its short name within the "Sticker" object, so the tests
    // depend on no fixed number. An unknown name fails the test, and 0 is returned so that no null
    // pointer is followed.
    const ParamInfo* info = engine.findParameter("Sticker", name);
    EXPECT_NE(info, nullptr) << name;
    return info != nullptr ? info->ParamID : 0;
}

void placeNote(Wendelgram_AudioMan& engine, const char* text, const char* image, float x, float y) {
    // The length passed counts the closing zero byte: "03_Paper.png" has 12 characters and is sent
    // as 13 bytes.
    engine.setParameterValueComplex(stickerParameter(engine, "stkrTxt"), text,
                                    static_cast<uint32_t>(std::strlen(text) + 1));
    engine.setParameterValueComplex(stickerParameter(engine, "bgidx"), image,
                                    static_cast<uint32_t>(std::strlen(image) + 1));
    engine.setParameterValue(stickerParameter(engine, "posx"), x, false);
    engine.setParameterValue(stickerParameter(engine, "posy"), y, false);
}

using MakeInstance = std::function<std::unique_ptr<StickerInstance>()>;

// Each call of make builds a new instance, so one test can hold a saving and a loading instance
// side by side.
struct StickerFormat {
    const char* name;
    MakeInstance make;
};

const StickerFormat kStickerFormats[] = {
    {"VST 2.4", [] { return std::make_unique<Vst2StickerInstance>(); }},
    {"VST3", [] { return std::make_unique<Vst3StickerInstance>(); }},
};

} // namespace

TEST(StickerState, TextPictureAndPlaceSurviveSaveLoadAndSaveWithIdenticalBytesInBothFormats) {
    for (const StickerFormat& format : kStickerFormats) {
        SCOPED_TRACE(format.name);
        const std::unique_ptr<StickerInstance> first = format.make();
        // "Grüße" and the rest: 16 bytes, the room's whole length.
        placeNote(first->engine(),
                  "Gr\xC3\xBC\xC3\x9F"
                  "e vom Band",
                  "03_Paper.png", 120, 45);
        const std::vector<char> saved = first->save();
        // Stopping here matters: two empty states would compare equal further down and prove
        // nothing.
        ASSERT_FALSE(saved.empty());

        const std::unique_ptr<StickerInstance> second = format.make();
        ASSERT_TRUE(second->load(saved));
        const AM_StickerData::Data* note = second->engine().getSticker()->stickerData();
        ASSERT_NE(note, nullptr);
        // The literal is split because a hex escape takes in every hex digit after it: with the
        // "e" directly behind it, \x9F would be read as \x9Fe, which does not fit a char.
        EXPECT_STREQ(note->text, "Gr\xC3\xBC\xC3\x9F"
                                 "e vom Band");
        EXPECT_STREQ(note->imageName, "03_Paper.png");
        // Whole numbers of this size are exact in a float, so the place is compared without a
        // tolerance.
        EXPECT_EQ(note->posX, 120.0f);
        EXPECT_EQ(note->posY, 45.0f);
        // Comparing the whole state also covers whatever else it holds besides the four sticker
        // values checked above.
        EXPECT_EQ(second->save(), saved) << "saved again byte for byte";
    }
}
