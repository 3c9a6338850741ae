#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/x11/X11UriList.h"

// The bytes are a file list as another program hands it over when it drops files. Every path taken must be
// absolute and free of NUL bytes, and a list built from the paths must read back to the same paths.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> paths = x11::parseUriList(bytes, "fuzzhost");
    for (const std::string& path : paths)
        if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos ||
            path.size() > x11::kMaxUriPathBytes)
            std::abort();
    if (x11::parseUriList(x11::buildUriList(paths), "fuzzhost") != paths) std::abort();
    return 0;
}
