#include "AM_View/graphics/AM_PngImage.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <iterator>

#include <png.h>

#include "platform/DialogProvider.h"
#include "platform/posix/FileAccess.h"

namespace AM_PngImage {
namespace {

// Everything libpng's callbacks touch: the bytes still to read and the last error text. Plain data, so a
// longjmp out of a callback skips no destructor.
struct ReadState {
    const uint8_t* data;
    size_t size;
    size_t position;
    char error[200];
};

void readBytes(png_structp png, png_bytep out, size_t count) {
    auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (count > state->size - state->position) png_error(png, "file truncated");
    std::memcpy(out, state->data + state->position, count);
    state->position += count;
}

[[noreturn]] void onError(png_structp png, png_const_charp message) {
    auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
    std::snprintf(state->error, sizeof(state->error), "%s", message);
    png_longjmp(png, 1);
}

// Warnings (a bad CRC in an ancillary chunk, an unknown sRGB profile) do not stop the image.
void onWarning(png_structp, png_const_charp) {}

// Asks libpng for 8-bit BGRA rows whatever the file holds, with the gamma correction.
void setTransforms(png_structp png, png_infop info, double screenGamma) {
    const int colourType = png_get_color_type(png, info);
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(png, info) < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    const bool transparencyChunk = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    if (transparencyChunk) png_set_tRNS_to_alpha(png);
    png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!transparencyChunk && (colourType & PNG_COLOR_MASK_ALPHA) == 0)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_set_bgr(png);

    double fileGamma = kDefaultFileGamma;
    if (png_get_valid(png, info, PNG_INFO_sRGB) == 0 && png_get_gAMA(png, info, &fileGamma) == 0)
        fileGamma = kDefaultFileGamma;
    png_set_gamma(png, screenGamma, fileGamma);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
}

// Sizes `out` from the header and reads every row (every pass of an interlaced image) straight into it.
// Returns false, with the reason in the read state, when libpng fails; the jump lands here, and nothing
// between here and libpng's callbacks owns a C++ object, so `out` (owned by the caller) is only left
// half-filled.
bool readImage(png_structp png, png_infop info, double screenGamma, AM_PixelMap* out) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_read_info(png, info);
    setTransforms(png, info, screenGamma);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (static_cast<size_t>(width) * height > kMaxPngPixels) png_error(png, "image too large");
    if (png_get_rowbytes(png, info) != static_cast<size_t>(width) * 4)
        png_error(png, "unexpected row layout");
    out->width = static_cast<int32_t>(width);
    out->height = static_cast<int32_t>(height);
    out->pixels.resize(static_cast<size_t>(width) * height);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y)
            png_read_row(png, reinterpret_cast<png_bytep>(out->row(static_cast<int32_t>(y))), nullptr);
    png_read_end(png, nullptr);
    return true;
}

void showSetupFailure(const char* text) {
    platform::dialogProvider().showMessageBox("PNG loading", text, platform::DialogButtons::Ok,
                                              platform::DialogIcon::Error);
}

} // namespace

bool decode(const uint8_t* data, size_t size, double screenGamma, AM_PixelMap& out, std::string& error) {
    out = AM_PixelMap{};
    ReadState state{data, size, 0, {}};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, onError, onWarning);
    if (png == nullptr) {
        showSetupFailure("png_ptr == NULL");
        error = "png_ptr == NULL";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        showSetupFailure("info_ptr == NULL");
        error = "info_ptr == NULL";
        return false;
    }
    png_set_read_fn(png, &state, readBytes);
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    const bool ok = readImage(png, info, screenGamma, &out);
    png_destroy_read_struct(&png, &info, nullptr);
    if (ok) return true;
    error = state.error;
    out = AM_PixelMap{};
    return false;
}

bool loadFile(const std::filesystem::path& path, double screenGamma, AM_PixelMap& out, std::string& error) {
    out = AM_PixelMap{};
    std::vector<uint8_t> bytes;
    // Only plain files are read, and opening never waits: a FIFO or a device named like an image would
    // otherwise hold the editor's thread for as long as no one writes into it.
    try {
        bytes = platform::readWholeFile(path, kMaxPngFileBytes);
    } catch (const std::system_error& failure) {
        const int code = failure.code().value();
        error = code == EFBIG ? "file too large" : code == EINVAL ? "not a regular file" : "can't open";
        return false;
    }
    return decode(bytes.data(), bytes.size(), screenGamma, out, error);
}

bool hasTransparency(const AM_PixelMap& map) {
    return std::any_of(map.pixels.begin(), map.pixels.end(), [](const Pixel32& p) { return p.alpha != 255; });
}

} // namespace AM_PngImage
