#pragma once

#include <cstdint>

// What the effect-parameters object tells the AAX editor's bridge once the GUI registered it (custom data
// 1000006): a value of an unpublished parameter changed inside the engine, or the whole preset did. The
// bridge lives on the GUI side and unregisters itself (a null registration) before it goes.
// [any thread] The engine's callbacks arrive on its idle or render thread.
class AM_AAX_EditorLink {
public:
    // `index` is an internal parameter index.
    virtual void extern_setParameter(int32_t index, float value) = 0;
    virtual void presentPresetChanged() = 0;

protected:
    ~AM_AAX_EditorLink() = default;
};
