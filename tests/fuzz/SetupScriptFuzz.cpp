// Setup scripts a user can drop into a skin folder: read into a fresh editor (an exact-size copy, so that a
// read past the end is caught), painted, written back, and the written text read once more. The editor is
// small, so that each run's offscreen buffer costs little.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "AM_View/man/AM_AGG_ViewMan.h"

namespace {

std::string writeAll(AM_ViewMan& viewMan) {
    char* buffer = nullptr;
    std::size_t size = 0;
    std::FILE* file = open_memstream(&buffer, &size);
    if (file == nullptr) std::abort();
    viewMan.writeSetup(file);
    std::fclose(file);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 1 << 16) return 0;
    const auto copy = std::make_unique<char[]>(size);
    std::copy(data, data + size, copy.get());
    std::string written;
    {
        AM_AGG_ViewMan viewMan(nullptr);
        viewMan.initialize({0, 0, 120, 60});
        viewMan.readSetup(copy.get(), static_cast<int32_t>(size), true);
        viewMan.draw();
        written = writeAll(viewMan);
    }
    AM_ViewMan again(nullptr);
    again.initialize({0, 0, 1200, 600});
    again.readSetup(written.c_str(), static_cast<int32_t>(written.size()), true);
    return 0;
}
