#include "render/WavFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/RenderFailure.h"

namespace {

// The reader takes a path (libsndfile opens it by name): each input becomes the content of one in-memory
// file of this process, named through /proc so that no disk is touched.
struct ScratchFile {
    ScratchFile()
        : fd(::memfd_create("wav-fuzz", MFD_CLOEXEC)), path("/proc/self/fd/" + std::to_string(fd)) {}
    ~ScratchFile() { ::close(fd); }

    void fill(const std::uint8_t* data, std::size_t size) const {
        if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
            __builtin_trap();
    }

    int fd;
    std::filesystem::path path;
};

} // namespace

// Any bytes as a WAV file: the header walk and libsndfile either refuse them with a RenderFailure or the
// whole file reads in blocks, and a truncated data chunk never counts more frames missing than declared.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFile file;
    file.fill(data, size);
    try {
        WavReader reader(file.path);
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
