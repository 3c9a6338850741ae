// A skin folder a user can fill: the bytes are the product's main script and the inject file of a scripts
// folder that also holds the default-skin file and a theme; the editor opens from it (following its
// INCLUDE, ALTERNATIVE and THEME lines, itself included), injects a piece with a placeholder, reads the
// default-skin file's first line and switches to every skin entry it found.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/man/AM_AGG_ViewMan.h"
#include "FuzzHome.h"

namespace {

class FuzzBridge : public AM_View_Interface {
public:
    AM_AudioMan* getAudioMan() const override { return &fuzzEngine(); }
};

void writeFile(const std::filesystem::path& path, const uint8_t* data, std::size_t size) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const std::filesystem::path folder = fuzzHome() / "plugins/Wendelgram.data";
    const std::filesystem::path scripts = folder / "Scripts";
    writeFile(scripts / "Wendelgram.txt", data, size);
    writeFile(scripts / "Inject.txt", data, size);
    writeFile(scripts / "Wendelgramdefault.txt", data, size);
    writeFile(folder / "Support/Themes/Fuzz/Scripts/Wendelgram.txt", data, size);
    FuzzBridge bridge;
    AM_AGG_ViewMan viewMan(&bridge);
    bridge.connectViewMan(&viewMan);
    viewMan.setPath(AM_ViewMan::kPathScripts, scripts);
    viewMan.setPath(AM_ViewMan::kPathImages, folder / "Images");
    AM_Rect window{0, 0, 1200, 600};
    viewMan.initialize(window);
    viewMan.getSkinLoader().injectSetup(0, "root");
    std::string defaultSkin;
    viewMan.getSkinLoader().readDefaultSkinName(defaultSkin);
    for (int32_t i = 0; i < viewMan.getNumSkinEntries() && i < 4; ++i)
        viewMan.finishLoading(i);
    return 0;
}
