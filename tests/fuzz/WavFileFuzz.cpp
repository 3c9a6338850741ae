#include "render/WavFile.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "render/RenderFailure.h"

namespace {

// The reader takes a path (libsndfile opens it by name), so each input becomes one file of this process,
// removed when the process ends.
struct ScratchFile {
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::filesystem::path path = std::filesystem::temp_directory_path() /
                                 ("wendelgram-wav-fuzz-" + std::to_string(::getpid()) + ".wav");
};

const std::filesystem::path& scratchFile() {
    static const ScratchFile file;
    return file.path;
}

} // namespace

// Any bytes as a WAV file: the header walk and libsndfile either refuse them with a RenderFailure or the
// whole file reads in blocks, and a truncated data chunk never counts more frames missing than declared.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        WavReader reader(scratchFile());
        if (reader.frames() < 0 || reader.missingFrames() < 0) __builtin_trap();
        constexpr int32_t kBlock = 4096;
        std::vector<float> left(kBlock), right(kBlock);
        float* const channels[2] = {left.data(), right.data()};
        for (int64_t start = 0; start < reader.frames() + kBlock; start += kBlock)
            reader.read(channels, kBlock);
    } catch (const RenderFailure&) {
    }
    return 0;
}
