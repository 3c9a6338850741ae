#pragma once

#include <atomic>
#include <cstdint>

#include "platform/vst3/Vst3Base.h"

// The library's plug-in factory: one audio-module class, "Wendelgram" by "zivo", whose instances are
// AM_VST3_Processor_Qmvk objects. One factory per process, made on the first request and kept for the life
// of the library; every request adds a reference. [any thread]
class AM_VST3_Factory final : public vst3::IPluginFactory3 {
public:
    // The class id: twelve fixed bytes of the product, then the plug-in id's four characters.
    static const vst3::Uid kClassId;

    // The process's factory with one more reference.
    static AM_VST3_Factory* acquire();

    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;

    vst3::tresult getFactoryInfo(vst3::PFactoryInfo* info) override;
    int32_t countClasses() override;
    vst3::tresult getClassInfo(int32_t index, vst3::PClassInfo* info) override;
    // Makes a new processor for the class id and hands out the interface `iid`.
    vst3::tresult createInstance(vst3::FIDString cid, vst3::FIDString iid, void** object) override;
    vst3::tresult getClassInfo2(int32_t index, vst3::PClassInfo2* info) override;
    vst3::tresult getClassInfoUnicode(int32_t index, vst3::PClassInfoW* info) override;
    vst3::tresult setHostContext(vst3::FUnknown* context) override;

private:
    AM_VST3_Factory() = default;
    ~AM_VST3_Factory() = default;

    // The process's factory lives as long as the library: a host may hold it until it unloads the library.
    std::atomic<uint32_t> refCount{1};
};
