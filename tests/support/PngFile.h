#pragma once

#include <filesystem>
#include <vector>

#include <png.h>

#include "AM_View/draw/Pixel32.h"

// Writes `pixels` (width x height, rows top to bottom, blue, green, red, alpha bytes) as an 8-bit RGBA PNG
// through libpng's simplified interface; true on success. For golden images and failure output.
inline bool writePngFile(const std::filesystem::path& path, const std::vector<Pixel32>& pixels, int width,
                         int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), width * 4, nullptr) != 0;
    png_image_free(&image);
    return ok;
}
