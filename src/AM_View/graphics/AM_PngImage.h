#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "AM_View/draw/Pixel32.h"

// A decoded bitmap: width x height pixels, rows top to bottom without padding (stride width * 4 bytes),
// bytes in memory order blue, green, red, alpha, colours NOT premultiplied (straight alpha), as the
// bitmap graphics keep them.
struct AM_PixelMap {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<Pixel32> pixels;

    Pixel32* row(int32_t y) { return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width); }
    const Pixel32* row(int32_t y) const {
        return pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    }
};

// Reading PNG files into pixel maps with libpng. Every kind of PNG is accepted and converted to 8-bit
// BGRA: palettes (with tRNS transparency) and grey images are expanded to RGB(A), 16-bit channels are
// stripped to their high byte, images without alpha get an opaque alpha byte, interlaced images are
// de-interlaced. libpng corrects the colours from the file's gamma to `screenGamma`: a file with an sRGB
// chunk or without a gAMA chunk counts as gamma 0.45455 (so 2.2 leaves its bytes as they are).
//
// Files are hostile input: a broken, truncated or oversized file is refused with a reason and never
// crashes; libpng's errors come back through its own error callback and longjmp, with no C++ object in
// the frames it crosses. Images wider or taller than kMaxPngSide, or of more than kMaxPngPixels pixels,
// are refused before any pixel memory is taken. [any thread] No shared state; allocates.
namespace AM_PngImage {

constexpr int32_t kMaxPngSide = 16384;
constexpr size_t kMaxPngPixels = 4096u * 4096u;
// Files above this size are refused unread.
constexpr size_t kMaxPngFileBytes = 64u << 20;
// The file gamma of sRGB files and of files that state none.
constexpr double kDefaultFileGamma = 0.45455;

// Decodes the PNG bytes into `out`; true on success. On failure `out` is empty and `error` says why.
bool decode(const uint8_t* data, size_t size, double screenGamma, AM_PixelMap& out, std::string& error);

// Reads the whole file and decodes it; a file that cannot be opened gives the error "can't open", anything
// but a plain file "not a regular file" (never waiting on a FIFO), a file over kMaxPngFileBytes "file too
// large". [any thread]
bool loadFile(const std::filesystem::path& path, double screenGamma, AM_PixelMap& out, std::string& error);

// True when any pixel's alpha byte is below 255.
bool hasTransparency(const AM_PixelMap& map);

} // namespace AM_PngImage
