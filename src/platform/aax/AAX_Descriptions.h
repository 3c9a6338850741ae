#pragma once

#include <cstdint>

#include "platform/aax/AAX_Types.h"

// The interfaces through which a plug-in describes its effects when the host registers it. The host
// implements them and owns every object it hands out: they live as long as the collection. A plug-in's
// description runs once, on the host's registration thread.

// Property numbers and their values for one component or one meter.
class AAX_IPropertyMap {
public:
    virtual AAX_Result AddProperty(AAX_EProperty property, AAX_CPropertyValue value) = 0;

protected:
    ~AAX_IPropertyMap() = default;
};

// One processing component of an effect: the fields of its algorithm context and its render callback.
// Field indices count pointer-sized slots of the context record.
class AAX_IComponentDescriptor {
public:
    virtual AAX_Result Clear() = 0;
    virtual AAX_Result AddAudioIn(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioOut(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddSideChainIn(AAX_CFieldIndex field) = 0;
    virtual AAX_Result AddMeters(AAX_CFieldIndex field, const AAX_CTypeID* meterIds, uint32_t count) = 0;
    // A field the host fills with the last packet the plug-in posted for it (`size` bytes).
    virtual AAX_Result AddDataInPort(AAX_CFieldIndex field, uint32_t size, uint32_t portType) = 0;
    virtual AAX_Result AddMIDINode(AAX_CFieldIndex field, AAX_EMIDINodeType type, const char* name,
                                   uint32_t channelMask) = 0;
    // A block of `size` bytes per instance that the plug-in fills in ResetFieldData.
    virtual AAX_Result AddPrivateData(AAX_CFieldIndex field, int32_t size, int32_t options) = 0;
    // Null when the host cannot make one.
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result AddProcessProc_Native(AAX_CProcessProc process, AAX_IPropertyMap* properties) = 0;

protected:
    ~AAX_IComponentDescriptor() = default;
};

// One effect: its names, category, components, create functions and meters.
class AAX_IEffectDescriptor {
public:
    // Null when the host cannot make one.
    virtual AAX_IComponentDescriptor* NewComponentDescriptor() = 0;
    virtual AAX_Result AddComponent(AAX_IComponentDescriptor* component) = 0;
    virtual AAX_Result AddName(const char* name) = 0;
    virtual AAX_Result AddCategory(uint32_t category) = 0;
    virtual AAX_Result AddProcPtr(AAX_ProcPtr proc, AAX_CProcPtrID kind) = 0;
    virtual AAX_IPropertyMap* NewPropertyMap() = 0;
    virtual AAX_Result AddMeterDescription(AAX_CTypeID meterId, const char* name,
                                           AAX_IPropertyMap* properties) = 0;

protected:
    ~AAX_IEffectDescriptor() = default;
};

// Everything the plug-in library offers.
class AAX_ICollection {
public:
    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* effect) = 0;
    virtual AAX_Result SetManufacturerName(const char* name) = 0;
    virtual AAX_Result AddPackageName(const char* name) = 0;
    virtual AAX_Result SetPackageVersion(uint32_t version) = 0;

protected:
    ~AAX_ICollection() = default;
};
