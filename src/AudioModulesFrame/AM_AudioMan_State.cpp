#include "AudioModulesFrame/AM_AudioMan.h"

#include "AudioModulesFrame/AM_ParaMan.h"

#include <string>

const char* AM_AudioMan::getStateInfo(int32_t* size, int32_t flag, const char* firstLine) {
    if (stateHandler == nullptr) {
        *size = 0;
        return nullptr;
    }
    return stateHandler->getStateInfo(size, flag, firstLine);
}

void AM_AudioMan::setStateInfo(const char* data, int32_t length, int32_t mode) {
    if (stateHandler == nullptr || data == nullptr || length <= 0) return;
    // The reader stops at a zero byte or after `length` bytes; the copy gives it the terminator the host's
    // chunk does not carry.
    const std::string text(data, static_cast<size_t>(length));
    mutePresetFade();
    stateHandler->setStateInfo(text.c_str(), length, mode);
    releasePresetFade();
}
