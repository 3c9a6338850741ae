#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_Types.h"

// The two parameters the maker's own stand-alone host needs of an instance: the audio interface chosen
// ("IF", a number) and the list of interfaces to choose from ("IFList", a text). Neither is saved with
// presets. The engine creates the object while engaging when it runs in that host; it does no signal
// processing. Built on the engaging thread; the values are set through the engine like any others.
class AM_StandAloneParams : public AM_AudioObject {
public:
    static constexpr int32_t kNumParameters = 2;
    static constexpr int32_t kInterfaceListSize = 2048; // bytes of the list text with its terminating zero

    // The data area.
    struct Data {
        int32_t selectedInterface;              // "IF"
        char interfaceList[kInterfaceListSize]; // "IFList"
    };
    static_assert(sizeof(Data) == 2052);

    explicit AM_StandAloneParams(AM_IAudioEngine* owner,
                                 const char* objectName = "StdAlne: StandAloneParams");

    int32_t getVoiceStateSize() override { return 0; }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Data)); }
    // "IF" (0 to 100) and "IFList" (a text of up to 2048 bytes); null for other indices.
    ParamInfo* getParameterInfo(int32_t local) override;
    // The selected interface's and the list's cells in the data area; null for other indices and before
    // the area is assigned.
    void* getParameterPointer(int32_t local) override;
    // For "IFList": the description of its format, "comma separated,list"; null for every other index.
    void* getParameterData(int32_t local) override;
    // No interface is selected.
    void initData(RenderContext* ctx) override;

    // The stand-alone host the engine found (its value; not owned).
    void setStandAloneHost(int32_t host) { standAloneHost = host; }
    int32_t getStandAloneHost() const { return standAloneHost; }

    Data* standAloneData() const { return reinterpret_cast<Data*>(data); }

private:
    int32_t standAloneHost = 0;
};
