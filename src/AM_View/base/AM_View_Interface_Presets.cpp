// The preset name the engine's state keeps, for the host's preset notices.
#include <cstring>

#include "AM_View/base/AM_View_Interface.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/engine/AM_AudioMan.h"

namespace {

// The name buffer the host side copies into holds 256 bytes with its terminator.
constexpr std::size_t kMaxPresetNameBytes = 255;

// The length of the longest prefix of `text` within `limit` bytes that does not end inside a UTF-8
// sequence: continuation bytes (10xxxxxx) at the cut are given back with their lead byte.
std::size_t utf8CutLength(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text.size();
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

std::string AM_View_Interface::presetNameFromStateText(std::string_view stored) {
    std::string name(stored.substr(0, utf8CutLength(stored, kMaxPresetNameBytes)));
    AM_STD::debugPrintf("AM_View_Interface::getPresetnameFromState %s", name.c_str());
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    return name;
}

std::optional<std::string> AM_View_Interface::getPresetnameFromState() {
    AM_AudioMan* engine = getAudioMan();
    const ParamInfo* info = engine != nullptr ? findParameter("PCore", "PFile") : nullptr;
    if (info == nullptr || !(info->maxValue >= 1)) return std::nullopt;
    const auto* block = static_cast<const char*>(engine->getParameterValueComplex(info->ParamID));
    if (block == nullptr) return std::string();
    // The block holds maxValue bytes and need not end in a zero.
    return presetNameFromStateText(
        std::string_view(block, strnlen(block, static_cast<std::size_t>(info->maxValue))));
}
