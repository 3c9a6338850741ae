#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_CurveGeometry.h"
#include "AM_View/draw/AM_Rasteriser.h"
#include "AM_View/draw/AM_Rect.h"
#include "AM_View/draw/Pixel32.h"

class AM_Font; // a font of the skin's font list; the context only keeps the selection

// A light and a lit primitive of the lit drawing (the controls AM_ViewLight and AM_ViewPrimitive): the
// context keeps lists of them (not owned) and asks each to prepare itself (resolve its colours) when it is
// added. [GUI thread]
class AM_SceneLight {
public:
    virtual ~AM_SceneLight() = default;
    virtual void prepareForDrawing() = 0;
};
class AM_ScenePrimitive {
public:
    virtual ~AM_ScenePrimitive() = default;
    virtual void prepareForDrawing() = 0;
};

// Straight-alpha B, G, R, A pixels of an image handed to the back end to draw (a decoded graphic):
// `stride` is counted in pixels. An image without pixels or with a size below 1 is not drawn.
struct AM_PixelImage {
    const Pixel32* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
    bool hasAlpha = true;
};

// The drawing surface through which every control, graphic and layer paints: a premultiplied B, G, R, A
// buffer (rows top-down, stride = width), a paint colour (plain or gradient), a clip rectangle with a
// stack of kClipDepth records, scale and origin between user units and device pixels, a font selection
// and size, a blend mode and the lists the lit drawing reads.
//
// User units are floats; a fill maps (x, y) to device pixels (x * scale + origin.x, y * scale + origin.y).
// The clip is held in user units. Angles are degrees, counter-clockwise on the screen (y points down).
// This class fills and strokes with its own rasterisers; AM_AGG_Context adds what needs the engine:
// lines, arcs, images, glyphs and showing the buffer.
//
// Every drawing operation does nothing without a buffer. Point lists are only read, never extended.
// [GUI thread] for every operation: the rasterisers' work tables and the scratch points are not shared
// between threads but are reused from call to call.
class AM_Context {
public:
    // Every container of the editor's tree clips its children, and the browser page alone nests a dozen of
    // them (with the text drawing's own level inside): the stack holds far more than any skin nests.
    static constexpr int32_t kClipDepth = 64;
    static constexpr int32_t kScratchPoints = 4096;
    static constexpr int32_t kMaxLights = 32;
    static constexpr int32_t kMaxPrimitives = 256;
    // Larger buffers are refused by setSize (logged); the editor's windows and layers stay far below.
    static constexpr int32_t kMaxSide = 16384;

    AM_Context();
    virtual ~AM_Context();
    AM_Context(const AM_Context&) = delete;
    AM_Context& operator=(const AM_Context&) = delete;

    virtual bool isValid() const { return false; }
    virtual void beginDraw() {}
    virtual void endDraw() {}

    // The clip becomes (0, 0, w, h) and the buffer w x h. A buffer that already holds w x h pixels is
    // kept with its pixels; otherwise a new zeroed one is made (none for 0 pixels). A negative or too
    // large size is refused with a log line and leaves everything unchanged.
    virtual void setSize(int32_t w, int32_t h);
    virtual void setOrigin(float x, float y);
    virtual void setScale(float newScale, float w, float h);
    virtual float getScale() const { return scale; }
    // 0 ("selected") is ignored.
    virtual void setBlendMode(int32_t mode);
    virtual int32_t getBlendMode() const { return blendMode; }

    // Paint colour: components 0..1 written into the context's own colour, which becomes the paint colour.
    virtual AM_Colour* setPaintColour(float r, float g, float b, float a);
    // 0xRRGGBBAA, each byte / 255.
    virtual void setPaintColourRGBA(uint32_t rgba);
    // The gradient sampled at `position` (null: opaque black).
    virtual void setPaintColourAt(const AM_Colour* gradient, float position);
    // The caller's colour object itself becomes the paint colour, so that its gradient is seen; it must
    // outlive its use. Null gives opaque black.
    virtual void setPaintColour(const AM_Colour* colour);
    const AM_Colour* getPaintColour() const { return paintColour; }
    virtual void setTint(const AM_Colour* colour) { tint = colour; }
    // A copy of `colour` tinted with the tint when one is set; valid until the next call.
    virtual AM_Colour* tintedColour(const AM_Colour* colour);

    // Fills (Parts of the rasteriser): results are the last row or column swept.
    virtual int32_t fillPolygon(const AM_Point* points, int32_t count, PathShader* shader);
    virtual int32_t fillPolygonScanline(const AM_Point* points, int32_t count);
    virtual void fillPolygonCoverage(const AM_Point* points, int32_t count);
    virtual int32_t fillPolygonWithColour(const AM_Point* points, int32_t count, const AM_Colour* colour);

    // Strokes: the polyline simplified, outlined with mitred joins and square ends at `width` user units
    // and filled. Returns the fill's result, or the simplified point count when fewer than 2 remain.
    virtual int32_t strokePolyline(const AM_Point* points, int32_t count, float width, bool closed);
    virtual int32_t strokePolylineWithColour(const AM_Point* points, int32_t count, float width, bool closed,
                                             const AM_Colour* colour);
    virtual int32_t drawLine(const AM_Point* a, const AM_Point* b, float width);

    // Shapes, all in user units through the fills above.
    virtual int32_t frameRect(const AM_Rect* rect, float width);
    virtual void fillRect(const AM_Rect* rect);
    virtual void fillArc(const AM_Point* centre, float inner, float outer, float startDegrees,
                         float endDegrees);
    virtual int32_t strokeCircle(const AM_Point* centre, float radius, float width);
    virtual int32_t fillCircle(const AM_Point* centre, float radius);
    // Runs between separators are stroked (filled) one by one; a run longer than kScratchPoints is left
    // out with a log line.
    virtual void strokePath(const std::vector<AM_Point>& path, float width, bool closed);
    virtual void fillPath(const std::vector<AM_Point>& path);
    virtual void strokeBezierPath(const std::vector<BezierSegment>& path, float width, bool closed);
    virtual void fillBezierPath(const std::vector<BezierSegment>& path);

    // The circle polygon: 4n points (n = radius limited to 1..64 per quarter), counter-clockwise from the
    // bottom, sine from a polynomial. Returns the count (0 for a radius that is not finite); `out` needs
    // room for 256 points.
    static int32_t circlePolygon(AM_Point* out, AM_Point centre, float radius);
    // The annular sector of the base fillArc; returns the count, at most `capacity` (cut with a log line).
    static int32_t arcPolygon(AM_Point* out, int32_t capacity, AM_Point centre, float inner, float outer,
                              float startDegrees, float endDegrees);

    // Text. The font is borrowed; the back end measures and draws the glyphs.
    virtual void setFont(AM_Font* newFont) { font = newFont; }
    AM_Font* getFont() const { return font; }
    virtual void setFontSize(float size) { fontSize = size; }
    float getFontSize() const { return fontSize; }
    virtual float getFontPixelSize() const;
    // Width of the text in device pixels; 0 in this class.
    virtual float getTextWidth(const char* text);
    // Width in user units.
    virtual float getTextWidth(const std::string& text);
    // The text shortened in the middle ("...") to fit `maxWidth` device pixels, cut at code points; a text
    // of any length. The result is the text itself or lives in the context until the next call.
    virtual const char* fitText(const char* text, float maxWidth);
    // The text shortened at its start ("..." + end) to fit `maxWidth` device pixels, cut at code points;
    // O(n + m log m) measuring for a text of n bytes and a result of m.
    virtual std::string elideText(const char* text, float maxWidth);
    virtual void setTextAntialiasing(bool on) { textAntialiasing = on; }
    bool getTextAntialiasing() const { return textAntialiasing; }
    // drawText only when the context has no buffer.
    virtual void drawTextUnbuffered(const char* text, const AM_Rect* rect, int32_t alignment, bool centre);
    // Nothing in this class. Alignment 0 left, 1 centred, 2 right.
    virtual void drawText(const char* text, const AM_Rect* rect, int32_t alignment, bool centreVertically);
    // Word-wrapped lines of `lineHeight` inside `rect`; returns the height laid out. A word wider than a
    // whole line keeps its line (and is clipped).
    virtual float drawTextWrapped(const char* text, const AM_Rect* rect, int32_t alignment, float lineHeight);
    // As drawTextWrapped, but a word wider than a whole line is broken after its last '/' or '\\' that fits,
    // else after its last character that fits: a text shown whole, paths included.
    float drawTextWrappedWhole(const char* text, const AM_Rect* rect, int32_t alignment, float lineHeight);
    // The height drawTextWrappedWhole lays out for `text` in `width` user units, without a bottom.
    float wholeTextHeight(const char* text, float width, float lineHeight);

    // Clip rectangle and its stack. A push beyond the stack's depth is logged and leaves the stack as it is;
    // its pop leaves the clip as it is too (never wider than the levels still open). A pop at the bottom
    // restores the bottom record.
    virtual void setClipRect(const AM_Rect* rect);
    virtual void intersectClipRect(const AM_Rect* rect);
    virtual AM_Rect* getClipRect(AM_Rect* out) const;
    virtual void pushClip();
    virtual int32_t popClip();
    int32_t getClipDepth() const { return clipDepth; }

    // Draws this context's whole buffer into `rect` of `target` (user units of the target here, device
    // pixels in the base), mode 0 meaning the target's blend mode.
    virtual void drawContext(AM_Context* target, const AM_Rect* rect, int32_t mode);
    // Composites this buffer into `rect` (device pixels of the target before its origin) of the target,
    // inside the target's clip: unscaled source-over, nearest pixel, or bilinear.
    virtual void blendContext(AM_Context* target, const AM_Rect* rect, int32_t mode);

    uint8_t* getPixels() const { return pixels; }
    Pixel32* getPixel32() const { return reinterpret_cast<Pixel32*>(pixels); }
    int32_t getWidth() const { return width; }
    int32_t getStride() const { return stride; }
    int32_t getHeight() const { return height; }
    int32_t getBufferWidth() const { return width; }
    int32_t getBufferStride() const { return stride; }
    int32_t getBufferHeight() const { return height; }
    vec2 getOrigin() const { return origin; }
    virtual void setDeviceOffset(float x, float y) { deviceOffset = vec2{x, y}; }
    vec2 getDeviceOffset() const { return deviceOffset; }
    // Every byte 0.
    virtual void clear();

    // Pixel filters on the whole buffer in place (the clip is ignored); each does nothing without a buffer,
    // and the ones taking a second context work over the rows and columns both buffers have. Colour
    // bytes stay within 0..255 and pixels with alpha 0 are never divided by. Implemented in
    // AM_Context_Filters.cpp.
    // n = int(amount * 255): n <= 0 clears, n >= 255 keeps, else every byte := byte * n >> 8.
    void fade(float amount);
    // Scales every pixel by the mask's alpha (inverted: by 255 - alpha) times amount.
    void maskWith(const AM_Context* mask, float amount, bool inverted);
    // Every byte of each pixel := the source pixel's alpha.
    void alphaToGrey(const AM_Context* source);
    // Colour bytes of visible pixels := the length of (b, g, r), at most 255.
    void toMagnitudeGrey();
    // Alpha of visible pixels := their blue byte.
    void alphaFromFirstChannel();
    // One-pole smoothing passes (coefficient 1 - amount) for each amount above 0: rows left to right,
    // rows right to left, columns downwards, columns upwards. Every pass fades in from transparent black.
    void directionalBlur(float right, float left, float down, float up);
    // The four passes of directionalBlur with a coefficient running from 1 - start[k] at a line's first
    // pixel towards 1 - end[k] at its far end; pass k runs when either amount is above 0.
    void rampBlur(const float start[4], const float end[4]);
    // Two-way smoothing; int(direction * 3): 0 both ways, 1 vertical only, 2 or 3 horizontal only.
    void blur(float amount, float direction);
    // Straight colours k := clamp((k - 0.5) * (contrast + 1) + brightness + 0.5, 0, 1).
    void brightnessContrast(float brightness, float contrast);
    // Straight colours through pow(k, 1 / g).
    void gamma(float g);
    // Separable Gaussian of radius max(1, radius) (sigma = radius / 3); lines beyond kFilterLine pixels
    // are cut there.
    void gaussianBlur(float radius);
    // Colour bytes through s := s * -amount + p * (1 - amount) along rows, then columns, both ways.
    void smooth(float amount);
    // Seeded noise of strength (amount * 0.6)^2 scaled by each pixel's alpha; the same seed gives the same
    // noise.
    void addNoise(float amount, float seed);
    // Noise of +-amount scaled by alpha from the process-wide generator of fastRandomFloat.
    void addNoise(float amount);
    // Every pixel takes `hue` (degrees) and `saturation` and keeps its brightness (its largest component).
    void colourize(float hue, float saturation);
    // Shifts hue (degrees, wrapped), saturation and value (clamped to 0..1) of every pixel.
    void adjustHSV(float deltaHue, float deltaSaturation, float deltaValue);
    static constexpr int32_t kFilterLine = 4096;

    int32_t getLightCount() const { return lightCount; }
    // Ignored beyond kMaxLights.
    void addLight(AM_SceneLight* light);
    AM_SceneLight* getLight(int32_t index) const;
    void clearLights() { lightCount = 0; }
    int32_t getPrimitiveCount() const { return primitiveCount; }
    // Ignored beyond kMaxPrimitives.
    void addPrimitive(AM_ScenePrimitive* primitive);
    AM_ScenePrimitive* getPrimitive(int32_t index) const;
    void clearPrimitives() { primitiveCount = 0; }

    const char* getName() const { return name; }
    int32_t getKind() const { return kind; }

protected:
    // The line of wrapped text that starts at `p`, into `line`; returns where the next line starts (`p`
    // when not even the first character fits).
    const char* wrapLine(const char* p, float width, bool breakWideWords, std::string& line);
    float drawWrapped(const char* text, const AM_Rect* rect, int32_t alignment, float lineHeight,
                      bool breakWideWords);
    // The bytes of the longest start of `word` (at least one character) that fits `width`, up to its last
    // path separator when one fits.
    size_t wideWordBreak(const std::string& word, float width);
    // The buffer, clip, scale and colour as the rasterisers take them.
    AM_FillTarget fillTarget();
    // Points the context at a buffer it does not own (the back end's pixel map); the old own buffer is freed.
    void adoptPixels(uint8_t* newPixels, int32_t w, int32_t h);
    void setClipStackBottom(const AM_Rect& rect);

    int32_t kind = -1;
    AM_Font* font = nullptr;
    float fontSize = 9.0f;
    vec2 origin;
    vec2 deviceOffset;
    char name[32] = "Context";
    AM_Point scratchPoints[kScratchPoints] = {};
    std::string fittedText;
    const AM_Colour* paintColour = nullptr;
    const AM_Colour* tint = nullptr;
    AM_Colour ownColour;
    AM_Colour tintedResult;
    int32_t blendMode = 1;
    uint8_t* pixels = nullptr;
    bool ownsPixels = false;
    int32_t width = 0;
    int32_t stride = 0;
    int32_t height = 0;
    AM_SceneLight* lights[kMaxLights] = {};
    int32_t lightCount = 0;
    AM_ScenePrimitive* primitives[kMaxPrimitives] = {};
    int32_t primitiveCount = 0;
    int32_t clipDepth = 0;
    // Pushes refused at a full stack whose pops are still to come.
    int32_t ignoredPushes = 0;
    AM_Rect clipStack[kClipDepth];
    AM_Rect clip;
    float scale = 1.0f;
    bool textAntialiasing = false;

private:
    void freeOwnPixels();
};
