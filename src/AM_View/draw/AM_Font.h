#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "AM_View/AM_GuiObject.h"
#include "AM_View/draw/AM_PixelView.h"
#include "AM_View/draw/AM_Rect.h"

// A face file of the skin's font list: a named GUI object that carries the path of its TrueType file.
// [GUI thread]
class AM_Font : public AM_GuiObject {
public:
    AM_Font(AM_ViewOwner* owner, const char* name, const std::filesystem::path& file);

    const std::filesystem::path& getPath() const { return path; }

private:
    std::filesystem::path path;
};

// Horizontal placement of drawn text in its rectangle.
enum class TextAlignment : int32_t { left = 0, centre = 1, right = 2 };

// The text of one drawing context: one TrueType face at a time, rendered by FreeType through AGG's font
// engine and cached per glyph by AGG's font cache manager. The face is the selected AM_Font's file, else
// "l_10646.ttf" in the user's fonts folder, else "Vera.ttf" in the process-wide fallback folder ("using
// VERA!" is logged). It is loaded lazily by the first measuring or drawing, and again after another font
// is selected or the antialiasing changed. With antialiasing, glyphs are outlines made at four times the
// size and scaled back, thickened a little and drawn with gamma 1.3; without, FreeType's monochrome
// bitmaps.
//
// The text size is process-wide: the last setFontSize of any text renderer holds for all of them, as does
// the fallback folder. Widths and positions are in device pixels (GUI units times the view's scale).
// [GUI thread] for every operation, the process-wide values included.
class AM_TextRenderer {
public:
    // Text whose size in device pixels is below 1, above this or not a number is neither measured (0) nor
    // drawn (logged): nothing in an editor comes near, and FreeType renders glyphs of any size it is
    // given, however long that takes.
    static constexpr double kMaxPixelSize = 1024;

    AM_TextRenderer();
    ~AM_TextRenderer();
    AM_TextRenderer(const AM_TextRenderer&) = delete;
    AM_TextRenderer& operator=(const AM_TextRenderer&) = delete;

    // Selects `font` (null: none); another font than the current one unloads the face.
    void setFont(const AM_Font* font);
    // Sets the process-wide text size in GUI units.
    void setFontSize(float size);
    static float getFontSize();
    // Switching reloads the face as outlines (on) or monochrome bitmaps (off).
    void setTextAntialiasing(bool on);
    void setKerning(bool on) { kerning = on; }
    // The GUI scale of the surface the text is measured and drawn for.
    void setScale(float value) { scale = value; }

    // Loads the face (see above); true when one is loaded.
    bool loadFont();
    bool isFontLoaded() const { return fontLoaded; }
    // The path of the face file last loaded, empty when none.
    const std::string& getLoadedFile() const { return loadedFile; }

    // The advance of `text` (UTF-8) in device pixels with kerning; 0 without a face. Characters without a
    // glyph add nothing.
    float getTextWidth(const char* text);
    // Draws `text` (UTF-8, already fitted to the rectangle) in `colour` (premultiplied 0xAARRGGBB) into
    // `target`: left, centred or right in `rect` (GUI units), the baseline one text size below the top or,
    // with `centreVertically`, centred. Nothing when the rectangle misses the clip; without a face
    // "No load font, arrrgh!" goes to the standard output.
    void drawText(const AM_PixelView& target, const char* text, const AM_Rect& rect, TextAlignment alignment,
                  bool centreVertically, uint32_t colour);

    // The folder that holds "Vera.ttf", process-wide (empty at start).
    static void setFallbackFontFolder(const std::filesystem::path& folder);

private:
    struct Engine;
    // Size, flip and transform of the engine for the current process-wide size and antialiasing.
    void applyTextSize();
    bool sizeUsable() const;
    float effectiveSize() const;
    bool loadFace(const std::string& file);
    // Whole device pixels from the pen to the end of the text's ink or advance, whichever is further, at
    // the size the face is set to.
    double inkWidth(const char* text);

    std::unique_ptr<Engine> engine;
    // The last text measured, its width and the engine's settings then.
    struct Measured {
        std::string text;
        float width = 0;
        uint64_t generation = UINT64_MAX;
        bool kerning = true;
    } lastMeasured;
    const AM_Font* font = nullptr;
    std::string loadedFile;
    float scale = 1;
    bool antialiasing = true;
    bool fontLoaded = false;
    bool fontLoadedAntialiased = false;
    bool kerning = true;
    bool hinting = true;
    float textWeight = 0.9f;
    float textGamma = 1.3f;
};
