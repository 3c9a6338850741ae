#pragma once

#include <cstdint>

// A rectangle of whole pixels, left/top inclusive and right/bottom exclusive.
struct AM_IntRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const AM_IntRect&) const = default;
};

// Where a pixel map is shown: the window system's side of a copy (an X11 image put into the editor's
// window). It receives a rectangle of top-down rows of the map and the device rectangle to put it at.
// [GUI thread]
class AM_PixelSink {
public:
    virtual ~AM_PixelSink() = default;
    // Copies `source` (rows top-down, `strideBytes` apart, 32-bit B, G, R, A) to `device`; a device
    // rectangle of another width than the source asks for a stretched copy.
    virtual void putPixels(const uint8_t* pixels, int32_t strideBytes, const AM_IntRect& source,
                           const AM_IntRect& device) = 0;
};

// A memory bitmap laid out as a device-independent bitmap: one block holding a 40-byte bitmap-info header,
// a grey palette for 8 bits per pixel or fewer, and the pixel rows top row first (the header's height is
// negative to say so). Rows are padded to 4 bytes. The drawing back end draws into a 32-bit map; decoded
// images use them too. Header fields are written little-endian, as the format stores them.
// [GUI thread] for every operation.
class PixelMap {
public:
    static constexpr uint32_t kHeaderSize = 40;
    // Larger maps are refused: no window or image of the editor comes near this, and the block size must
    // stay far inside 32 bits.
    static constexpr int32_t kMaxSide = 16384;
    static constexpr uint32_t kMaxImageBytes = 512u * 1024u * 1024u;

    PixelMap() = default;
    ~PixelMap();
    PixelMap(const PixelMap&) = delete;
    PixelMap& operator=(const PixelMap&) = delete;

    // Frees an owned block, then allocates one for width x height pixels (0 is taken as 1) and fills the
    // header and palette. With clearValue below 256 every image byte becomes that value; 256 or more
    // leaves the image uninitialised. A negative or too large size, or a bit depth without a row length,
    // logs an "ERROR:" line and leaves the map empty: returns false.
    bool create(int32_t width, int32_t height, uint32_t bitsPerPixel, uint32_t clearValue);
    // Frees the block when owned; the map is empty afterwards.
    void destroy();

    bool isEmpty() const { return info == nullptr; }
    int32_t getWidth() const { return width; }
    // Positive, although the header holds the height negated.
    int32_t getHeight() const { return height; }
    // Row length in bytes.
    int32_t getStride() const { return static_cast<int32_t>(rowLength(width, bitsPerPixel)); }
    uint8_t* getPixels() const { return pixels; }
    const uint8_t* getInfo() const { return info; }
    uint32_t getBitsPerPixel() const { return bitsPerPixel; }
    uint32_t getImageSize() const { return imageSize; }
    uint32_t getFullSize() const { return fullSize; }

    // Row length in bytes of a row of `width` pixels at `bitsPerPixel` (1, 4, 8, 16, 24, 32, 48 or 64;
    // any other depth gives 0).
    static uint32_t rowLength(int32_t width, uint32_t bitsPerPixel);

    // Shows `bitmapRect` of the map at `deviceRect`. The bitmap rectangle counts its rows from the bottom
    // edge of the map, as a device-independent bitmap copy does; the sink gets them counted top-down.
    // Null rectangles stand for the whole map and for the source's own place and size. Nothing happens
    // for an empty map or a null sink.
    void draw(AM_PixelSink* sink, const AM_IntRect* deviceRect, const AM_IntRect* bitmapRect) const;

private:
    uint8_t* info = nullptr;
    uint8_t* pixels = nullptr;
    uint32_t bitsPerPixel = 0;
    bool ownsMemory = false;
    uint32_t imageSize = 0;
    uint32_t fullSize = 0;
    int32_t width = 0;
    int32_t height = 0;
};
