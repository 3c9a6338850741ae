#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "presets/nks/NKS_File.h"

namespace {

std::string packed(MsgPackChunk& chunk) {
    MsgPackStream stream;
    chunk.pack(stream);
    return stream.bytes;
}

// What a successful load produced must pack, and packing must be a fixed point: the packed chunks parsed
// into fresh data pack to the same bytes.
void checkRepack(NKS_Data& data) {
    const std::string sound = packed(data.soundInfo);
    const std::string pages = packed(data.controllerAssignments);
    NKS_Data again;
    MsgPackStream stream;
    stream.write(sound.data(), sound.size());
    again.soundInfo.parse(stream, stream.size());
    stream.clear();
    stream.write(pages.data(), pages.size());
    again.controllerAssignments.parse(stream, stream.size());
    if (packed(again.soundInfo) != sound || packed(again.controllerAssignments) != pages) std::abort();
}

} // namespace

// Each input is a whole NKS file. Every failure must arrive as a std::exception (AM_Exception or the
// message-pack library's errors); anything else, a crash or a sanitizer report is a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > RiffImage::kMaxFileSize) return 0;
    NKS_Data nks;
    nks.pluginInfo.setIntProperty(&PluginInfoChunkProperty::vstMagic, 0x516D766B);
    try {
        const RiffImage image(std::string(reinterpret_cast<const char*>(data), size));
        NKS_File file(&image, &nks);
        file.load();
    } catch (const std::exception&) {
        return 0;
    }
    checkRepack(nks);
    return 0;
}
