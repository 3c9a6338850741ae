#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "AM_View/draw/AM_Context.h"
#include "AM_View/draw/AM_Font.h"
#include "AM_View/draw/PixelMap.h"

// The concrete drawing context: an AM_Context whose buffer is a 32-bit PixelMap and which draws single
// lines, arcs, one-pixel frames and images (copied, blended, resampled, rotated, enlarged) with the
// Anti-Grain Geometry engine, and text with FreeType through AGG's font engine (AM_TextRenderer: one face
// at a time, glyphs cached per context). Polygon fills, polyline strokes, circles, paths and text layout
// stay those of AM_Context.
//
// Positions handed to the engine operations are user units of the view; the buffer sits at bufferRect
// (x, y in user units of the view, w, h in device pixels), so a point maps to ((x - bufferRect.x) * scale,
// (y - bufferRect.y) * scale). The engine blends straight-alpha colours (AGG's B, G, R, A pixel format);
// resampled images are filtered and blended premultiplied.
// Coordinates that are not finite or lie beyond kMaxCoordinate device pixels are refused with a log line,
// since the engine converts them to fixed-point integers.
//
// Two kinds: the window context (no buffer until setBufferRect or setSize; shown through a pixel sink
// with present) and offscreen contexts made with their size. [GUI thread] for every operation.
class AM_AGG_Context : public AM_Context {
public:
    static constexpr double kMaxCoordinate = 1.0e6;

    // The window context: opaque black paint colour, no buffer, no window.
    AM_AGG_Context();
    // An offscreen context of w x h pixels, transparent, clip (0, 0, w, h).
    AM_AGG_Context(int32_t w, int32_t h);
    ~AM_AGG_Context() override;

    bool isValid() const override { return true; }
    // Takes the window when one is set; the clip stack restarts with the whole buffer.
    void beginDraw() override;
    void setSize(int32_t w, int32_t h) override;
    void setScale(float newScale, float w, float h) override;
    AM_Colour* setPaintColour(float r, float g, float b, float a) override;
    using AM_Context::setPaintColour;

    int32_t drawLine(const AM_Point* a, const AM_Point* b, float width) override;
    void fillArc(const AM_Point* centre, float inner, float outer, float startDegrees,
                 float endDegrees) override;
    void drawContext(AM_Context* target, const AM_Rect* rect, int32_t mode) override;

    // Text. The face is the selected font's file, else "l_10646.ttf" from the user's fonts folder, else
    // "Vera.ttf" from the fallback folder; it loads at the first measuring or drawing. The font size is
    // process-wide: setting it on one context sets it for every context.
    void setFont(AM_Font* newFont) override;
    void setFontSize(float size) override;
    // Switching reloads the face: outlines at four times the size (on) or monochrome bitmaps (off).
    void setTextAntialiasing(bool on) override;
    // Width of the text in device pixels, with kerning; 0 without a face.
    float getTextWidth(const char* text) override;
    using AM_Context::getTextWidth;
    // The text shortened to the rectangle's width, placed by alignment (0 left, 1 centred, 2 right) with
    // its baseline one font size below the top (or centred vertically), in the paint colour. A rectangle
    // that misses the clip draws nothing (and loads no face); without a face "No load font, arrrgh!" goes
    // to the standard output.
    void drawText(const char* text, const AM_Rect* rect, int32_t alignment, bool centreVertically) override;
    // The folder that holds "Vera.ttf", for every context of the process.
    static void setFallbackFontFolder(const std::filesystem::path& folder);

    // Shows `rect` (user units) of the buffer in the window; nothing without a taken window. Parts outside
    // the buffer are cut (logged).
    void present(const AM_Rect* rect, bool full);
    void setWindow(AM_PixelSink* sink) { window = sink; }
    AM_PixelSink* getWindow() const { return window; }

    // Places the buffer in the view and gives it w x h device pixels: a pixel map of another size is
    // replaced; the buffer is cleared to transparent black either way and the clip becomes the buffer.
    // A size that is not a number, negative or beyond PixelMap::kMaxSide is refused with a log line.
    void setBufferRect(float x, float y, float w, float h);
    const AM_Rect& getBufferRect() const { return bufferRect; }
    // An offscreen buffer for a view that paints at its usual coordinates: the buffer reaches from the
    // view's corner to the far corner of `bounds` in device pixels at `scale` (the clip stays in view
    // coordinates, so the buffer cannot start at the bounds). Unreachable when no buffer reaches that far
    // or the bounds are not numbers (the buffer stays as it was); Resized when the buffer was replaced and
    // so cleared; Unchanged when it already had that scale and size.
    enum class Reach { Unreachable, Unchanged, Resized };
    Reach reachTo(const AM_Rect& bounds, float newScale);
    const PixelMap& getPixelMap() const { return pixelMap; }

    // A one-pixel outline along the device rectangle of `rect`, full cover, in the paint colour.
    void frameRectPixels(const AM_Rect* rect);
    // The image into `rect`: copied or blended unscaled when the sizes agree within a pixel, else
    // resampled bilinearly from premultiplied pixels (outside the image reads as transparent).
    void drawGraphic(const AM_PixelImage& image, const AM_Rect* rect);
    // The image into `rect` rotated by `angle` degrees about the rectangle's centre, its alpha multiplied
    // by `opacity` (0..1; nothing is drawn at 0 or below, or for NaN).
    void drawGraphicTransformed(const AM_PixelImage& image, const AM_Rect* rect, float angle, float opacity);
    // Unscaled source-over (blend) or copy of the image's pixels, inside the clip and the buffer.
    void blendGraphic(const AM_PixelImage& image, const AM_Rect* rect);
    void copyGraphic(const AM_PixelImage& image, const AM_Rect* rect);
    // Pixel-doubled copy (scale 2) and 5-for-2 enlarged copy (scale 2.5).
    void copyGraphic2x(const AM_PixelImage& image, const AM_Rect* rect);
    void copyGraphic2_5x(const AM_PixelImage& image, const AM_Rect* rect);
    // Resampled draw of a 32-bit pixel map.
    void drawPixelMap(const PixelMap& map, const AM_Rect* rect);
    // Makes the engine's clip box the device box of `rect` inside the buffer; false (and a clip box that
    // clips everything) when nothing of it is inside.
    bool setRendererClip(const AM_Rect* rect);
    // At scale 1: (x + deviceOffset.x, y + deviceOffset.y, w, h); otherwise each value (x and y with the
    // device offset) times the scale, rounded.
    void toDeviceRect(const AM_Rect* in, AM_Rect* out) const;

private:
    struct Engine;
    struct UnscaledCopy;
    AM_Point toBuffer(const AM_Point& p) const;
    // The aliased disc of the full-circle arc: every pixel row of the circle of `radius` device pixels
    // (truncated) about (cx, cy), inside the renderer's clip; nothing for a negative radius or NaN.
    void fillAliasedDisc(int32_t cx, int32_t cy, double radius);
    bool resample(const AM_PixelImage& image, double dx, double dy, double dw, double dh, double angle,
                  float opacity, bool limitToClip);
    bool unscaledCopy(const AM_PixelImage& image, const AM_Rect* rect, UnscaledCopy& out) const;
    // The device box of `rect` inside the buffer, right and bottom exclusive; false when nothing is inside.
    bool deviceClipBox(const AM_Rect* rect, AM_IntRect& box) const;

    AM_Rect bufferRect;
    AM_PixelSink* window = nullptr;
    bool windowTaken = false;
    double paintRGBA[4] = {0, 0, 0, 1};
    PixelMap pixelMap;
    std::unique_ptr<Engine> engine;
    AM_TextRenderer text;
};
