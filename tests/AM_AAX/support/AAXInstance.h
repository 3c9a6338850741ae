/*
 * Builds a running plug-in instance from the plug-in's own description and gives the tests typed
 * access to its parameters object and engine.
 */
#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "AM_AAX/AM_AAX_Descriptions.h"
#include "AM_AAX/AM_AAX_Parameters.h"
#include "AM_AAX/support/AAXTestHost.h"
#include "product/Wendelgram_AudioMan.h"

namespace aax_test {

constexpr int32_t kMonoComponent = 0;
constexpr int32_t kStereoComponent = 1;

// An instance of the described effect's component, as the test host creates it.
inline std::unique_ptr<Instance> makeInstance(int32_t component = kStereoComponent, float rate = 48000.0f) {
    Collection collection;
    EXPECT_EQ(GetEffectDescriptions(&collection), AAX_SUCCESS);
    // The collection dies on return; Instance copies the component record and uses the effect only
    // while it is constructed.
    const EffectRecord& effect = collection.effects.begin()->second;
    auto instance =
        std::make_unique<Instance>(effect, effect.components.at(static_cast<std::size_t>(component)), rate);
    EXPECT_EQ(instance->initResult, AAX_SUCCESS);
    EXPECT_EQ(instance->resetResult, AAX_SUCCESS);
    return instance;
}

inline AM_AAX_Parameters& adapter(Instance& instance) {
    // The cast is unchecked, so the create function must make this type.
    return static_cast<AM_AAX_Parameters&>(*instance.parameters);
}

inline Wendelgram_AudioMan& engineOf(Instance& instance) {
    return *adapter(instance).getEngine();
}

} // namespace aax_test
