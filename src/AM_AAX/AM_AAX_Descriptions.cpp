/*
 * Registers the plug-in's effects with the AAX host. GetEffectDescriptions walks the definition
 * table and has describeEffect fill one effect descriptor per entry, which it adds to the
 * collection only on success. For each effect one component descriptor is filled and added twice,
 * first with the mono and then with the stereo ComponentLayout; the create and GUI functions and
 * the meters follow. Field indices and packet sizes come from AM_AAX_Context.h, so the fields
 * declared here match the struct the render callback reads.
 */
#include "AM_AAX/AM_AAX_Descriptions.h"

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "AM_AAX/AM_AAX_Context.h"
#include "AM_AAX/AM_AAX_EffectGUI_Win.h"
#include "AM_AAX/AM_AAX_Parameters.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/engine/AM_PlugInDefinition.h"

namespace {

// A mask with all 16 bits set, one for each MIDI channel.
constexpr uint32_t kMidiChannelsAll = 0xFFFF;
constexpr uint32_t kMonoNativeIdOffset = 8;
constexpr uint32_t kStereoNativeIdOffset = 0x80010;

struct CategoryRow {
    int32_t kind;
    uint32_t category;
};

// Searched from the top by categoryOfKind, so the first row for a kind wins. Kinds 7 and 8 share
// their categories with the named modulation and harmonic kinds.
constexpr CategoryRow kCategories[] = {
    {kPlugInKindInstrument, AAX_ePlugInCategory_SWGenerators},
    {kPlugInKindDelay, AAX_ePlugInCategory_Delay},
    {kPlugInKindModulation, AAX_ePlugInCategory_Modulation},
    {7, AAX_ePlugInCategory_Modulation},
    {kPlugInKindReverb, AAX_ePlugInCategory_Reverb},
    {kPlugInKindHarmonic, AAX_ePlugInCategory_Harmonic},
    {8, AAX_ePlugInCategory_Harmonic},
    {kPlugInKindEQ, AAX_ePlugInCategory_EQ},
    {kPlugInKindDynamics, AAX_ePlugInCategory_Dynamics},
};

struct MeterRow {
    AAX_CTypeID id;
    const char* name;
    AAX_CMeterType type;
};

// Declared in full on the effect by describeMeters, whatever the stem format. The components pick
// theirs by id, so an id used in kMonoMeters or kStereoMeters needs its row here.
constexpr MeterRow kMeters[] = {
    {fourCharCode("Min "), "Input", AAX_eMeterType_Input},
    {fourCharCode("MinL"), "LeftIn", AAX_eMeterType_Input},
    {fourCharCode("MinR"), "RightIn", AAX_eMeterType_Input},
    {fourCharCode("MdsO"), "Output", AAX_eMeterType_Output},
    {fourCharCode("MdsL"), "LeftOut", AAX_eMeterType_Output},
    {fourCharCode("MdsR"), "RightOut", AAX_eMeterType_Output},
};

constexpr AAX_CTypeID kMonoMeters[] = {fourCharCode("Min "), fourCharCode("MdsO")};
constexpr AAX_CTypeID kStereoMeters[] = {fourCharCode("MinL"), fourCharCode("MinR"), fourCharCode("MdsL"),
                                         fourCharCode("MdsR")};

// What differs between the mono and the stereo component.
struct ComponentLayout {
    // The array decays to a pointer here, so numMeters has to be kept equal to its length by hand:
    // 2 for kMonoMeters, 4 for kStereoMeters.
    const AAX_CTypeID* meters;
    uint32_t numMeters;
    // Declared as both the input and the output stem, so a component has the same main format
    // going in and coming out.
    int32_t stemFormat;
    uint32_t nativeIdOffset;
    AAX_CProcessProc render;
};

constexpr ComponentLayout kMono = {kMonoMeters, 2, AAX_eStemFormat_Mono, kMonoNativeIdOffset,
                                   &AM_AAX_Parameters::renderCallbackMono};
constexpr ComponentLayout kStereo = {kStereoMeters, 4, AAX_eStemFormat_Stereo, kStereoNativeIdOffset,
                                     &AM_AAX_Parameters::renderCallbackStereo};

// Create function `I` makes the effect-parameters object of definition `I`.
template <int32_t I> AAX_CEffectParameters* createEffectInstance() {
    AM_STD::debugPrintf("Create %d", I);
    return new AM_AAX_Parameters(&kPlugInDefinitions[I]);
}

// A create function takes no arguments, so the definition index has to be part of the function
// itself. The pack expansion instantiates createEffectInstance once per index, and entry i of the
// array creates definition i.
template <std::size_t... I>
constexpr std::array<AAX_CreateEffectParametersProc, sizeof...(I)> createTable(std::index_sequence<I...>) {
    return {&createEffectInstance<static_cast<int32_t>(I)>...};
}

constexpr auto kCreateCallbacks = createTable(std::make_index_sequence<kAM_AAX_CreateCallbacks>());

// Asked by both describeFields and describeProperties, so that the side-chain field and the
// side-chain property are declared together or not at all.
bool hasSideChain(const PlugInDefinition& definition) {
    return definition.inputBusses == 2;
}

// The definition's productName must not be null, since a std::string is built from it; the loop in
// GetEffectDescriptions ends at the first null name.
void describeFields(AAX_IComponentDescriptor& component, const PlugInDefinition& definition,
                    const ComponentLayout& layout) {
    const std::string product = definition.productName;
    // The same descriptor served the previous layout, so the mono fields have to go before the
    // stereo ones are added.
    component.Clear();
    component.AddAudioIn(AM_AAX_Field::kAudioIn);
    component.AddAudioOut(AM_AAX_Field::kAudioOut);
    component.AddAudioBufferLength(AM_AAX_Field::kBufferLength);
    if (hasSideChain(definition)) component.AddSideChainIn(AM_AAX_Field::kSideChain);
    component.AddMeters(AM_AAX_Field::kMeters, layout.meters, layout.numMeters);
    // The packet is one int32_t, the same size that GenerateCoefficients posts to this field.
    component.AddDataInPort(AM_AAX_Field::kBypass, kAM_AAX_BypassPacketSize, AAX_eDataInPortType_Unbuffered);
    component.AddMIDINode(AM_AAX_Field::kMidiIn, AAX_eMIDINodeType_LocalInput, (product + " MIDI In").c_str(),
                          kMidiChannelsAll);
    component.AddMIDINode(AM_AAX_Field::kMidiOut, AAX_eMIDINodeType_LocalOutput,
                          (product + " MIDI Out").c_str(), kMidiChannelsAll);
    component.AddMIDINode(AM_AAX_Field::kMidiTransport, AAX_eMIDINodeType_Transport,
                          (product + " MIDI Transport").c_str(), kMidiChannelsAll);
    AM_STD::debugPrint("outDesc.AddPrivateData");
    // Room for one engine pointer; AM_AAX_Parameters::ResetFieldData writes the address here.
    component.AddPrivateData(AM_AAX_Field::kEngine, static_cast<int32_t>(kAM_AAX_EnginePointerSize), 0);
    AM_STD::debugPrint("/ outDesc.AddPrivateData");
}

void describeProperties(AAX_IComponentDescriptor& component, const PlugInDefinition& definition,
                        const ComponentLayout& layout) {
    AAX_IPropertyMap* properties = component.NewPropertyMap();
    if (properties != nullptr) {
        // Both components share the ProductID, but each gets a native id of its own: a pluginID of
        // 0x1000 gives 0x1008 for mono and 0x81010 for stereo.
        const uint32_t nativeId = definition.pluginID + layout.nativeIdOffset;
        properties->AddProperty(AAX_eProperty_ManufacturerID,
                                static_cast<int32_t>(definition.manufacturerCode));
        properties->AddProperty(AAX_eProperty_ProductID, static_cast<int32_t>(definition.pluginID));
        properties->AddProperty(AAX_eProperty_InputStemFormat, layout.stemFormat);
        properties->AddProperty(AAX_eProperty_OutputStemFormat, layout.stemFormat);
        properties->AddProperty(AAX_eProperty_CanBypass, 1);
        if (hasSideChain(definition)) properties->AddProperty(AAX_eProperty_SideChainInput, 1);
        properties->AddProperty(AAX_eProperty_PlugInID_Native, static_cast<int32_t>(nativeId));
        AM_STD::debugPrintf("aax NativeID %d", static_cast<int32_t>(nativeId));
    }
    component.AddProcessProc_Native(layout.render, properties);
}

// Stops at the first property map the host does not supply. Meters added up to then stay on the
// descriptor, but the error makes GetEffectDescriptions leave the effect out.
AAX_Result describeMeters(AAX_IEffectDescriptor& effect) {
    for (const MeterRow& meter : kMeters) {
        AAX_IPropertyMap* properties = effect.NewPropertyMap();
        if (properties == nullptr) return AAX_ERROR_NULL_OBJECT;
        properties->AddProperty(AAX_eProperty_Meter_Type, meter.type);
        properties->AddProperty(AAX_eProperty_Meter_Orientation, 0);
        effect.AddMeterDescription(meter.id, meter.name, properties);
    }
    return AAX_SUCCESS;
}

} // namespace

uint32_t categoryOfKind(int32_t kind) {
    for (const CategoryRow& row : kCategories)
        if (row.kind == kind) return row.category;
    return AAX_ePlugInCategory_None;
}

AAX_Result describeEffect(AAX_IEffectDescriptor* effect, int32_t index) {
    // Also catches a null from NewDescriptor, whose result the caller passes on unchecked. The
    // range test has to come before the table is indexed.
    if (effect == nullptr || index < 0 || index >= kMaxPlugInDefinitions) return AAX_ERROR_NULL_OBJECT;
    const PlugInDefinition& definition = kPlugInDefinitions[index];
    AAX_IComponentDescriptor* component = effect->NewComponentDescriptor();
    if (component == nullptr) return AAX_ERROR_NULL_OBJECT;
    effect->AddName(definition.productName);
    AM_STD::debugPrintf("AAX processCategory %d", definition.kind);
    effect->AddCategory(categoryOfKind(definition.kind));

    // Each pass clears, fills and adds the one descriptor, so AddComponent has to run before the
    // next pass clears it.
    for (const ComponentLayout* layout : {&kMono, &kStereo}) {
        describeFields(*component, definition, *layout);
        describeProperties(*component, definition, *layout);
        effect->AddComponent(component);
    }

    int32_t slot = index;
    // Keeps the lookup inside the 16 entries of kCreateCallbacks: index 16 would be logged and
    // take slot 0, the create function of definition 0.
    if (slot >= kAM_AAX_CreateCallbacks) {
        AM_STD::debugPrintf("AAX: Invalid indexInPlugDef %d", index);
        slot = 0;
    }
    const AAX_CreateEffectParametersProc create = kCreateCallbacks[static_cast<std::size_t>(slot)];
    // Both callbacks are stored as the same generic pointer type; the id passed with each tells
    // which signature it really has.
    effect->AddProcPtr(reinterpret_cast<AAX_ProcPtr>(create), kAAX_ProcPtrID_Create_EffectParameters);
    effect->AddProcPtr(reinterpret_cast<AAX_ProcPtr>(&AM_AAX_CreateEffectGUI),
                       kAAX_ProcPtrID_Create_EffectGUI);
    AM_STD::debugPrintf("iProcPtr %X", slot);
    return describeMeters(*effect);
}

AAX_Result GetEffectDescriptions(AAX_ICollection* collection) {
    if (collection == nullptr) return AAX_ERROR_NULL_OBJECT;
    AM_STD::debugPrint("GetEffectDescriptions()");
    AAX_Result result = AAX_SUCCESS;
    // The bound is tested before the name, so a completely filled table is not read past its end;
    // a shorter one ends at its first null name.
    for (int32_t i = 0; i < kMaxPlugInDefinitions && kPlugInDefinitions[i].productName != nullptr; ++i) {
        AAX_IEffectDescriptor* effect = collection->NewDescriptor();
        result = describeEffect(effect, i);
        if (result != AAX_SUCCESS) continue;
        char id[128];
        // The fixed part of the format is 23 characters, so with the terminator a product name of
        // up to 104 fits into the 128 bytes.
        AM_STD::sprintf(id, kAM_AAX_EffectIdFormat, kPlugInDefinitions[i].productName);
        AM_STD::debugPrintf("%d - %s", i, id);
        collection->AddEffect(id, effect);
    }
    collection->SetManufacturerName("zivo");
    collection->AddPackageName("Wendelgram");
    collection->SetPackageVersion(1);
    AM_STD::debugPrint("GetEffectDescriptions() Done!");
    return result;
}
