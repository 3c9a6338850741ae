/*
 * Describes the sticker as four parameters addressed by a local index from 0 to 3. Descriptors are
 * kept in the object itself, while the values sit in the data area that stickerData() views as a
 * Data struct. Both lookups answer null for an index outside that range.
 */
#include "ObjectLibrary/AM_StickerData.h"

#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"

namespace {

constexpr uint32_t kStickerTextFlags = 0x28008000;
constexpr float kLargestPosition = 50000.0f;

} // namespace

AM_StickerData::AM_StickerData(AM_IAudioEngine* owner, const char* objectName)
    : AM_AudioObject(owner, objectName),
      infos{ParamInfo("stkrTxt", "Sticker Text", kParamTypeComplexText, 0.0f, 17.0f, 0.0f),
            ParamInfo("bgidx", "Background Image Name", kParamTypeComplexText, 0.0f, 64.0f, 0.0f),
            ParamInfo("posx", "Pos X", ParamKind::Continuous, -1.0f, kLargestPosition, -1.0f),
            ParamInfo("posy", "Pos Y", ParamKind::Continuous, -1.0f, kLargestPosition, -1.0f)} {
    flags |= kFlagModulationDependent;
    numParameters = kNumParameters;
    infos[0].flags = kStickerTextFlags;
}

ParamInfo* AM_StickerData::getParameterInfo(int32_t local) {
    return local >= 0 && local < kNumParameters ? &infos[local] : nullptr;
}

void* AM_StickerData::getParameterPointer(int32_t local) {
    Data* sticker = stickerData();
    if (sticker == nullptr) return nullptr;
    // The case numbers follow the order of the entries in infos; reordering one without the other
    // would pair a descriptor with the wrong value.
    switch (local) {
    case 0:
        return sticker->text;
    case 1:
        return sticker->imageName;
    case 2:
        return &sticker->posX;
    case 3:
        return &sticker->posY;
    default:
        return nullptr;
    }
}

void AM_StickerData::initData(RenderContext*) {
    Data* sticker = stickerData();
    if (sticker == nullptr) return;
    std::memset(sticker->text, 0, sizeof sticker->text);
    std::memset(sticker->imageName, 0, sizeof sticker->imageName);
    sticker->posX = -1.0f;
    sticker->posY = -1.0f;
}

void AM_StickerData::setParameter(int32_t, float&, float) {
    AM_STD::debugPrint("AM_StickerData::setParameter: ich werde gecalled aber weiß nich warum...");
}
