#pragma once

#include <cstdint>

#include "platform/aax/AAX_Descriptions.h"
#include "platform/aax/AAX_Types.h"

// The AAX entry of the library: the effects the plug-in offers, as the host registers them. One effect per
// plug-in definition, each with a mono and a stereo component (algorithm context fields, meters, MIDI
// nodes, properties and render callback), its category, its create function and its meters.

constexpr int32_t kAM_AAX_CreateCallbacks = 16; // one create function per definition slot

// The effect id of a product: "com.zivo.<product>.aax.effect.id".
constexpr const char* kAM_AAX_EffectIdFormat = "com.zivo.%s.aax.effect.id";

// Describes every plug-in definition into `collection` and names the package. Returns the result of the
// last effect's description (0 on success); AAX_ERROR_NULL_OBJECT without a collection.
// [set-up thread] The host's registration.
extern "C" AAX_Result GetEffectDescriptions(AAX_ICollection* collection);

// Describes plug-in definition `index` into `effect`: 0, or AAX_ERROR_NULL_OBJECT when the host cannot
// make a component descriptor or a meter's property map (the effect is then not added).
AAX_Result describeEffect(AAX_IEffectDescriptor* effect, int32_t index);

// The AAX category bits of a plug-in definition's kind; 0 for a kind without one.
uint32_t categoryOfKind(int32_t kind);
