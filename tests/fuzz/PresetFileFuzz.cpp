#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "platform/posix/TimerService.h"
#include "product/Wendelgram_AudioMan.h"

namespace {

// The product engine as a host sets it up, and a folder of its own for the preset files.
struct Instance {
    Wendelgram_AudioMan engine{Wendelgram_AudioMan::kPluginID};
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("wendelgram-preset-fuzz-" + std::to_string(::getpid()));

    Instance() {
        platform::TimerService::instance().setMode(platform::TimerService::Mode::Driven);
        engine.setHostName("Fuzz Host");
        engine.engage();
        std::filesystem::create_directories(folder);
    }
    ~Instance() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string state() {
        int32_t size = 0;
        const char* text = engine.getStateInfo(&size, 0, nullptr);
        if (text == nullptr || size <= 0) __builtin_trap();
        return std::string(text, static_cast<std::size_t>(size));
    }
};

constexpr const char* kExtensions[] = {".h2p", ".fxp", ".nksf", ".nksfx", ".txt"};

} // namespace

// The first byte chooses the file's extension, the rest is the file. A file that does not load must leave
// the instance's state as it was; one that loads must leave an instance that still writes its state.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 20) return 0;
    static Instance instance;
    const std::filesystem::path path = instance.folder / (std::string("preset") + kExtensions[data[0] % 5]);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    const std::string before = instance.state();
    if (!instance.engine.loadPreset(path) && instance.state() != before) __builtin_trap();
    instance.state();
    std::filesystem::remove(path);
    return 0;
}
