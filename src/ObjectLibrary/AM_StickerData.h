#pragma once

#include <cstdint>

#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_Types.h"

// The data of the editor's sticker, kept as parameters so that it is saved with presets: a text of up to
// 16 characters, a background image name of up to 63 characters and a position ("stkrTxt", "bgidx",
// "posx", "posy"). The values live in the object's data area; the object has no processing.
class AM_StickerData : public AM_AudioObject {
public:
    // The data area.
    struct Data {
        char text[17];
        char imageName[64];
        float posX; // -1: not placed
        float posY;
    };
    static_assert(sizeof(Data) == 92);

    static constexpr int32_t kNumParameters = 4;

    explicit AM_StickerData(AM_IAudioEngine* owner, const char* objectName = "Sticker: Sticker");

    int32_t getVoiceStateSize() override { return 0; }
    int32_t getDataSize() override { return static_cast<int32_t>(sizeof(Data)); }
    ParamInfo* getParameterInfo(int32_t local) override;
    // The text, the image name and the two coordinates in the data area; null before it is assigned.
    void* getParameterPointer(int32_t local) override;
    // Empty texts, position (-1, -1).
    void initData(RenderContext* ctx) override;
    // The parameter manager writes the values itself; a call here is unexpected and only logged.
    void setParameter(int32_t local, float& value, float extra) override;

    Data* stickerData() const { return reinterpret_cast<Data*>(data); }

private:
    ParamInfo infos[kNumParameters];
};
