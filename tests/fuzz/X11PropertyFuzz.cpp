#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <utf8.h>

#include "platform/x11/X11Clipboard.h"
#include "platform/x11/X11PopupWindows.h"

// The first byte picks the reader: a selection's text (UTF-8 or ISO 8859-1) must come out as valid UTF-8
// without a NUL; a work-area property (the rest read as longs) must give an area inside the screen.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 16) return 0;
    const std::uint8_t mode = data[0];
    ++data;
    --size;
    if (mode < 0x80) {
        const std::string text = x11::selectionText(data, size, (mode & 1) != 0);
        if (!utf8::is_valid(text.begin(), text.end()) || text.find('\0') != std::string::npos) std::abort();
        return 0;
    }
    std::vector<long> values(size / sizeof(long));
    if (!values.empty()) std::memcpy(values.data(), data, values.size() * sizeof(long));
    const x11::X11Rect screen{0, 0, 1920, 1080};
    const x11::X11Rect r = x11::workAreaFromProperty(values.data(), values.size(), mode - 0x80L - 1, screen);
    if (r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1 || r.x + r.width > 1920 || r.y + r.height > 1080)
        std::abort();
    return 0;
}
