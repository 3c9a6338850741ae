// The effect the plug-in describes to an AAX host: one effect for the one plug-in definition, its two
// components with their context fields and properties, its category, create function and meters.
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "AM_AAX/AM_AAX_Context.h"
#include "AM_AAX/AM_AAX_Descriptions.h"
#include "AM_AAX/support/AAXTestHost.h"
#include "AudioModulesFrame/engine/AM_PlugInDefinition.h"

using aax_test::FieldKind;

namespace {

// Runs the plug-in's description entry points against host doubles that record each call, then
// compares the records with expected tables. describe() builds a new collection on each call, so
// the tests share no state. Fields, properties and meter lists are compared as whole containers,
// which makes an extra entry fail just as a missing one does. The last two tests skip the
// collection: one maps definition kinds to categories directly, the other makes descriptor
// creation fail and expects an error code.
constexpr uint32_t kQmvk = fourCharCode("Qmvk");

// Packs the first four characters with the first in the highest byte: "Min " gives 0x4D696E20, so
// the trailing space is part of the id. Going through uint8_t keeps a character above 127 from
// spreading its sign bit over the other bytes. The text must hold at least four characters.
uint32_t codeOf(const char* text) {
    return static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8 | static_cast<uint8_t>(text[3]);
}

aax_test::Collection describe() {
    aax_test::Collection collection;
    // EXPECT is needed here: a failing ASSERT returns without a value, which a function returning
    // a collection cannot do.
    EXPECT_EQ(GetEffectDescriptions(&collection), AAX_SUCCESS);
    return collection;
}

} // namespace

TEST(AM_AAX_Descriptions, OneEffectNamedAfterTheProductInTheZivoPackage) {
    const aax_test::Collection collection = describe();
    // Must stop the test on failure, since the next line dereferences begin().
    ASSERT_EQ(collection.effects.size(), 1u);
    const auto& [id, effect] = *collection.effects.begin();
    EXPECT_EQ(id, "com.zivo.Wendelgram.aax.effect.id");
    EXPECT_EQ(effect.name, "Wendelgram");
    EXPECT_EQ(effect.categories, std::vector<uint32_t>{AAX_ePlugInCategory_Delay});
    EXPECT_EQ(effect.components.size(), 2u);
    // Only the presence of the two creation callbacks is checked, not which functions they are.
    EXPECT_NE(effect.procs.count(kAAX_ProcPtrID_Create_EffectParameters), 0u);
    EXPECT_NE(effect.procs.count(kAAX_ProcPtrID_Create_EffectGUI), 0u);
    EXPECT_EQ(collection.manufacturer, "zivo");
    EXPECT_EQ(collection.packageNames, std::vector<std::string>{"Wendelgram"});
    EXPECT_EQ(collection.packageVersion, 1u);
}

TEST(AM_AAX_Descriptions, MonoAndStereoComponentsDeclareTheContextFieldsAndProperties) {
    // Copied by value because the collection describe() returns is gone at the end of this
    // statement.
    const aax_test::EffectRecord effect = describe().effects.begin()->second;
    struct Row {
        int32_t stem;
        uint32_t nativeId;
        std::vector<AAX_CTypeID> meters;
    };
    // Row i is held against component i, so mono has to be described before stereo.
    const Row rows[] = {
        {AAX_eStemFormat_Mono, kQmvk + 8, {fourCharCode("Min "), fourCharCode("MdsO")}},
        {AAX_eStemFormat_Stereo,
         kQmvk + 0x80010,
         {fourCharCode("MinL"), fourCharCode("MinR"), fourCharCode("MdsL"), fourCharCode("MdsR")}},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const aax_test::ComponentRecord& component = effect.components[i];
        // Keyed by field index, so a field of the right kind at the wrong position fails too.
        const std::map<AAX_CFieldIndex, FieldKind> fields = {
            {0, FieldKind::DataIn},   {1, FieldKind::MidiNode},     {2, FieldKind::MidiNode},
            {3, FieldKind::MidiNode}, {4, FieldKind::PrivateData},  {5, FieldKind::AudioIn},
            {6, FieldKind::AudioOut}, {7, FieldKind::BufferLength}, {8, FieldKind::Meters}};
        EXPECT_EQ(component.fields, fields); // no side-chain field: the definition has one input bus
        EXPECT_EQ(component.meterIds, rows[i].meters);
        // Four bytes hold the one 32-bit bypass value that the parameters post to the context.
        EXPECT_EQ(component.dataInSize, 4u);
        EXPECT_EQ(component.dataInType, 1u);
        // The private data is one pointer, to the engine, so its size follows the platform: 8
        // bytes on a 64-bit build.
        EXPECT_EQ(component.privateDataSize, static_cast<int32_t>(sizeof(void*)));
        EXPECT_EQ(component.midiNodes.at(1).name, "Wendelgram MIDI In");
        EXPECT_EQ(component.midiNodes.at(1).type, AAX_eMIDINodeType_LocalInput);
        EXPECT_EQ(component.midiNodes.at(2).name, "Wendelgram MIDI Out");
        EXPECT_EQ(component.midiNodes.at(2).type, AAX_eMIDINodeType_LocalOutput);
        EXPECT_EQ(component.midiNodes.at(3).name, "Wendelgram MIDI Transport");
        EXPECT_EQ(component.midiNodes.at(3).type, AAX_eMIDINodeType_Transport);
        // 0xFFFF has sixteen bits set, one for each MIDI channel.
        for (const auto& [field, node] : component.midiNodes)
            EXPECT_EQ(node.channelMask, 0xFFFFu);
        // Input and output stems are the same in each row, so no component turns mono into stereo.
        // The casts are needed because property values are signed while the four-character codes
        // are not.
        const std::map<int32_t, int32_t> properties = {
            {AAX_eProperty_ManufacturerID, static_cast<int32_t>(fourCharCode("ZIfX"))},
            {AAX_eProperty_ProductID, static_cast<int32_t>(kQmvk)},
            {AAX_eProperty_InputStemFormat, rows[i].stem},
            {AAX_eProperty_OutputStemFormat, rows[i].stem},
            {AAX_eProperty_CanBypass, 1},
            {AAX_eProperty_PlugInID_Native, static_cast<int32_t>(rows[i].nativeId)}};
        EXPECT_EQ(component.properties, properties);
        EXPECT_NE(component.process, nullptr);
    }
    // Mono and stereo need separate process functions; the null check in the loop would also pass
    // if both shared one.
    EXPECT_NE(effect.components[0].process, effect.components[1].process);
}

TEST(AM_AAX_Descriptions, SixMetersWithTheirTypes) {
    const aax_test::EffectRecord effect = describe().effects.begin()->second;
    // Two mono and four stereo meters make six, compared by position, so the order of description
    // counts. Inputs have type 0 and outputs type 1.
    const std::vector<std::tuple<const char*, const char*, int32_t>> expected = {
        {"Min ", "Input", 0},  {"MinL", "LeftIn", 0},  {"MinR", "RightIn", 0},
        {"MdsO", "Output", 1}, {"MdsL", "LeftOut", 1}, {"MdsR", "RightOut", 1}};
    ASSERT_EQ(effect.meters.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& [id, name, type] = expected[i];
        EXPECT_EQ(effect.meters[i].id, codeOf(id));
        EXPECT_EQ(effect.meters[i].name, name);
        EXPECT_EQ(effect.meters[i].properties, (std::map<int32_t, int32_t>{{200, type}, {201, 0}}));
    }
}

TEST(AM_AAX_Descriptions, CategoriesFollowTheDefinitionKind) {
    // Kinds 2 and 7 share a category, as do 4 and 8. The values 9 and -1 lie just outside the
    // known kinds 0 to 8 and give 0 rather than an error.
    const std::pair<int32_t, uint32_t> rows[] = {{0, 0x800}, {1, 0x10}, {2, 0x20}, {7, 0x20},
                                                 {3, 0x8},   {4, 0x40}, {8, 0x40}, {5, 0x1},
                                                 {6, 0x2},   {9, 0},    {-1, 0}};
    for (const auto& [kind, category] : rows)
        EXPECT_EQ(categoryOfKind(kind), category) << "kind " << kind;
}

TEST(AM_AAX_Descriptions, AHostThatCannotMakeDescriptorsGetsAnErrorNotACrash) {
    class NoDescriptors : public aax_test::EffectDescriptor {
    public:
        AAX_IComponentDescriptor* NewComponentDescriptor() override { return nullptr; }
    };
    // A null can arise at the component descriptor, the effect itself or the collection, and each
    // must come back as the same error code.
    NoDescriptors effect;
    EXPECT_EQ(describeEffect(&effect, 0), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(describeEffect(nullptr, 0), AAX_ERROR_NULL_OBJECT);
    EXPECT_EQ(GetEffectDescriptions(nullptr), AAX_ERROR_NULL_OBJECT);

    class NoMeterMaps : public aax_test::EffectDescriptor {
    public:
        // Component descriptors still come from the base class here, so only a property map
        // requested from the effect itself is null.
        AAX_IPropertyMap* NewPropertyMap() override { return nullptr; }
    };
    NoMeterMaps meters;
    EXPECT_EQ(describeEffect(&meters, 0), AAX_ERROR_NULL_OBJECT);
}
