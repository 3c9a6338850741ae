/*
 * Builds a bitmap in memory as one block of header, optional grey palette and pixel rows, and
 * hands rectangles of it to a sink for display. Creation checks the size first, then drops the
 * earlier block and lays out the new one; the padded row length used there is also the stride
 * passed on when drawing. The pixel pointer points into the same block as the header, so pointers
 * a caller has taken die with the next successful create or destroy.
 */
#include "AM_View/draw/PixelMap.h"

#include <algorithm>
#include <cstring>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_MemoryRecord.h"

namespace {

void putLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Adding 3 and clearing the two low bits rounds up: 15 becomes 18, then 16, while 16 stays 16.
uint32_t roundUpTo4(uint32_t bytes) {
    return (bytes + 3u) & ~3u;
}

} // namespace

PixelMap::~PixelMap() {
    destroy();
}

uint32_t PixelMap::rowLength(int32_t w, uint32_t bits) {
    if (w < 0) return 0;
    const uint32_t u = static_cast<uint32_t>(w);
    switch (bits) {
    case 1:
        // One bit per pixel is counted in whole 32-bit words: 33 pixels need 2 words, so 8 bytes.
        return (u + 31u) / 32u * 4u;
    case 4:
        return roundUpTo4((u + 1u) / 2u);
    case 8:
        return roundUpTo4(u);
    case 16:
        return roundUpTo4(2u * u);
    case 24:
        return roundUpTo4(3u * u);
    case 32:
        return 4u * u;
    case 48:
        return roundUpTo4(6u * u);
    case 64:
        return 8u * u;
    default:
        return 0;
    }
}

// A size refused leaves the map as it was: whoever draws into its pixels keeps valid memory.
bool PixelMap::create(int32_t w, int32_t h, uint32_t bits, uint32_t clearValue) {
    if (w == 0) w = 1;
    if (h == 0) h = 1;
    const uint32_t row = w > 0 && w <= kMaxSide ? rowLength(w, bits) : 0;
    // The product is taken in 64 bits because 16384 rows of 131072 bytes (64-bit pixels) make
    // 2^31, over the limit. Once this test passes, the 32-bit sizes computed below cannot
    // overflow.
    if (h < 0 || h > kMaxSide || row == 0 || uint64_t{row} * static_cast<uint64_t>(h) > kMaxImageBytes) {
        AM_STD::debugPrintf("ERROR: pixel map of %d x %d at %d bits refused", w, h,
                            static_cast<int32_t>(bits));
        return false;
    }
    destroy();
    const uint32_t paletteEntries = bits <= 8 ? 1u << bits : 0u;
    imageSize = row * static_cast<uint32_t>(h);
    fullSize = kHeaderSize + 4u * paletteEntries + imageSize;
    info = static_cast<uint8_t*>(AM_MEM_ALLOC(fullSize));
    ownsMemory = true;
    bitsPerPixel = bits;
    width = w;
    height = h;
    pixels = info + kHeaderSize + 4u * paletteEntries;

    std::memset(info, 0, kHeaderSize);
    putLittleEndian(info, kHeaderSize, 4);
    putLittleEndian(info + 4, static_cast<uint32_t>(w), 4);
    putLittleEndian(info + 8, static_cast<uint32_t>(-h), 4); // negative: rows top-down
    putLittleEndian(info + 12, 1, 2);
    putLittleEndian(info + 14, bits, 2);
    putLittleEndian(info + 20, imageSize, 4);
    for (uint32_t i = 0; i < paletteEntries; ++i) {
        // Spreads the entries evenly from 0 to 255: 4 bits give steps of 17, 1 bit gives just 0
        // and 255.
        const auto grey = static_cast<uint8_t>(i * 255u / (paletteEntries - 1u));
        uint8_t* entry = info + kHeaderSize + 4u * i;
        entry[0] = entry[1] = entry[2] = grey;
        entry[3] = 0;
    }
    if (clearValue < 256) std::memset(pixels, static_cast<int>(clearValue), imageSize);
    return true;
}

// Resets every field, so a second call, or the destructor after an explicit call, finds nothing
// left to free.
void PixelMap::destroy() {
    if (ownsMemory && info != nullptr) AM_MEM_FREE(info);
    info = nullptr;
    pixels = nullptr;
    ownsMemory = false;
    imageSize = fullSize = 0;
    width = height = 0;
    bitsPerPixel = 0;
}

void PixelMap::draw(AM_PixelSink* sink, const AM_IntRect* deviceRect, const AM_IntRect* bitmapRect) const {
    if (sink == nullptr || info == nullptr || pixels == nullptr) return;
    // In a map 100 rows high, rows 0..10 from the bottom become rows 90..100 from the top. A
    // missing device rectangle takes the numbers before this flip.
    const AM_IntRect fromBottom = bitmapRect != nullptr ? *bitmapRect : AM_IntRect{0, 0, width, height};
    AM_IntRect device = deviceRect != nullptr ? *deviceRect : fromBottom;
    // Rows counted from the bottom edge become rows counted from the top.
    AM_IntRect source{fromBottom.left, height - fromBottom.bottom, fromBottom.right, height - fromBottom.top};
    if (source.left < 0 || source.top < 0 || source.right > width || source.bottom > height ||
        source.width() <= 0 || source.height() <= 0) {
        AM_STD::debugPrint("Warning: pixel map copy outside the map ignored");
        return;
    }
    // Equal widths copy unstretched, whatever the heights: the rows both rectangles have.
    if (device.width() == source.width()) {
        // Both rectangles keep their top edge and lose rows at the bottom: 80 source rows onto 50
        // device rows show the upper 50.
        const int32_t rows = std::min(device.height(), source.height());
        device.bottom = device.top + rows;
        source.bottom = source.top + rows;
    }
    sink->putPixels(pixels, getStride(), source, device);
}
