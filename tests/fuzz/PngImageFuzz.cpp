// PNG files come from skins a user drops in. Any bytes go the way a skin's image goes: through our loader
// (a file, the image cache, libpng's decoding with our transforms and gamma), the colour adjustments, the
// scaled copies and the context's resampling, turned and faded blits, into a window buffer that is then
// read back. A file is either refused with a reason or drawn; nothing is allocated beyond the decoder's
// limit (kMaxPngPixels), which the fuzz run enforces with -malloc_limit_mb.
//
// The last bytes of the input choose the scale, the rectangles and the adjustments: libpng stops reading
// at the image's end chunk, so they can follow a whole file.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "AM_View/AM_ViewOwner.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/graphics/AM_AGG_Graphic.h"
#include "AM_View/graphics/AM_PngImage.h"
#include "FuzzWorkFolder.h"

namespace {

class Owner : public AM_ViewOwner {
public:
    int32_t nextUniqueId() override { return ++lastId; }
    AM_Colour* getColour(const char*) override { return nullptr; }
    int32_t getGraphicsGamma() const override { return gammaSetting; }
    int32_t lastId = 0;
    int32_t gammaSetting = 2;
};

// In the process's own folder, removed when the fuzzer exits.
const std::filesystem::path& scratchFile() {
    static const std::filesystem::path path = fuzzWorkFolder("PngImageFuzz") / "image.png";
    return path;
}

// The byte `back` places before the end of the input, 0 when the input is shorter.
uint8_t trailing(const uint8_t* data, size_t size, size_t back) {
    return back < size ? data[size - 1 - back] : 0;
}

// A premultiplied buffer never holds a colour byte above its alpha.
void checkPremultiplied(const AM_Context& c) {
    for (int32_t i = 0; i < c.getWidth() * c.getHeight(); ++i) {
        const Pixel32 p = c.getPixel32()[i];
        if (p.blue > p.alpha || p.green > p.alpha || p.red > p.alpha) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The decoder alone: a refusal has a reason and no pixels, an image has its pixels.
    AM_PixelMap map;
    std::string error;
    const bool ok = AM_PngImage::decode(data, size, 2.2, map, error);
    const size_t count = static_cast<size_t>(map.width) * static_cast<size_t>(map.height);
    if (ok && (count != map.pixels.size() || count == 0)) std::abort();
    if (!ok && (error.empty() || !map.pixels.empty())) std::abort();
    if (!ok) return 0;
    map = AM_PixelMap{};

    // The same bytes as a skin's image file.
    {
        std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    Owner owner;
    owner.gammaSetting = trailing(data, size, 0) % 6;
    AM_AGG_Graphic graphic(&owner, scratchFile(), "image.png", 0);
    if (graphic.load()) std::abort(); // it decoded above
    const float w = graphic.getWidth(), h = graphic.getHeight();
    if ((trailing(data, size, 1) & 1) != 0) {
        graphic.setAdjustment(Adjustment::exposure, float(trailing(data, size, 2) % 8));
        graphic.setAdjustment(Adjustment::gamma, float(trailing(data, size, 3)) / 255);
        graphic.setAdjustment(Adjustment::hue, float(trailing(data, size, 4)) / 255);
    }

    AM_AGG_Context window(160, 120);
    const float scale = 1 + float(trailing(data, size, 5) % 5) * 0.25f; // 1 .. 2
    window.setScale(scale, 0, 0);
    window.setBufferRect(0, 0, 160, 120);
    const float stretch = 0.25f + float(trailing(data, size, 6) % 16) * 0.25f;
    const AM_Rect rects[] = {{2, 3, w, h},
                             {5, 5, w * stretch, h},
                             {1, 2, w, h * stretch},
                             {10, 4, 40 / scale, 25},
                             {-w / 2, -h / 3, w * 3, h * 3}};
    for (const AM_Rect& rect : rects) {
        graphic.drawPlain(window, rect, 0);
        graphic.draw(window, rect, 0, float(trailing(data, size, 7)) * 1.5f, 0.7f, nullptr, nullptr);
    }
    checkPremultiplied(window);
    return 0;
}
