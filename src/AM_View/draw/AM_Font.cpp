#include "AM_View/draw/AM_Font.h"

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include <agg_conv_contour.h>
#include <agg_conv_curve.h>
#include <agg_font_cache_manager.h>
#include <agg_font_freetype.h>
#include <agg_gamma_functions.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_p.h>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_TextUtils.h"
#include "platform/posix/KnownFolders.h"
#include "platform/posix/SystemFont.h"

namespace {

// The process-wide text state shared by every renderer (GUI thread only).
float textSize = 12;
std::filesystem::path& fallbackFolder() {
    static std::filesystem::path folder;
    return folder;
}

// The face looked for in the user's fonts folder before the fallback.
constexpr const char* kPreferredFace = "l_10646.ttf";
constexpr const char* kFallbackFace = "Vera.ttf";

// The system's sans-serif face for a face of ours that is missing: looked up once per process, and said
// once per missing file, however often renderers load it. Never destroyed: an editor may still measure
// text while the library's statics go (a host closing it from an exit handler).
const std::optional<std::filesystem::path>& systemFaceFor(const std::string& missing) {
    static const auto* face =
        new std::optional<std::filesystem::path>(platform::systemFontFile("sans-serif"));
    static auto* reported = new std::set<std::string>;
    if (reported->insert(missing).second) {
        if (*face)
            AM_STD::debugPrintf("AM_TextRenderer: no font at \"%s\"; drawing text with the system's \"%s\"",
                                missing.c_str(), (*face)->c_str());
        else
            AM_STD::debugPrintf("AM_TextRenderer: no font at \"%s\" and none from the system: no text",
                                missing.c_str());
    }
    return *face;
}

// Walks the UTF-8 text one character at a time; malformed bytes are reported by the decoder and skipped
// as far as it consumed them.
template <class Visit> void forEachCharacter(const char* text, Visit visit) {
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    while (p != nullptr && *p != 0) {
        int length = 0;
        const int code = AM_STD::decodeUTF8Char(p, &length);
        p += length > 0 ? length : 1;
        visit(static_cast<unsigned>(code));
    }
}

} // namespace

AM_Font::AM_Font(AM_ViewOwner* owner, const char* name, const std::filesystem::path& file)
    : AM_GuiObject(owner), path(file) {
    setName(name);
}

// Each setting of AGG's font engine costs a FreeType size change or a new signature (a formatted text),
// and each gamma a table of 256 powers: a label sets them all, so they are applied only when they change
// (a face loaded anew takes its size again). Identical settings give identical glyphs, kerning and widths:
// `generation` counts the changes, so that what was measured under the same one still holds.
struct AM_TextRenderer::Engine {
    agg::font_engine_freetype_int32 fonts;
    agg::font_cache_manager<agg::font_engine_freetype_int32> cache{fonts};
    agg::rasterizer_scanline_aa<> rasteriser; // the outlines' coverage, at rasteriserGamma
    double charHeight = NAN, charWidth = NAN, fontsGamma = NAN, rasteriserGamma = NAN;
    int quarterTransform = -1, hinting = -1, flippedY = -1;
    uint64_t generation = 0;
    // FreeType's kerning of glyph pairs (first << 32 | second) at the current settings: a table measures
    // and draws every cell's text, and the look-ups were a tenth of its paint.
    std::unordered_map<uint64_t, std::pair<double, double>> kerningPairs;

    void changed() {
        ++generation;
        kerningPairs.clear();
    }
    // flip_y formats a new signature even for the flip already set.
    void setFlipY(bool on) {
        if (flippedY == static_cast<int>(on)) return;
        fonts.flip_y(on);
        flippedY = on;
        changed();
    }
    void setTransform(bool quarter) {
        if (quarterTransform == static_cast<int>(quarter)) return;
        fonts.transform(quarter ? agg::trans_affine(0.25, 0, 0, 0.25, 0, 0) : agg::trans_affine());
        quarterTransform = quarter;
        changed();
    }
    void setHinting(bool on) {
        if (hinting == static_cast<int>(on)) return;
        fonts.hinting(on);
        hinting = on;
        changed();
    }
    void setSize(double pixels) {
        if (pixels == charHeight && pixels == charWidth) return;
        if (pixels != charHeight) charHeight = fonts.height(pixels) ? pixels : NAN;
        if (pixels != charWidth) charWidth = fonts.width(pixels) ? pixels : NAN;
        changed();
    }
    void setGamma(double gamma) {
        if (gamma != fontsGamma) fonts.gamma(agg::gamma_power(fontsGamma = gamma));
        if (gamma != rasteriserGamma) rasteriser.gamma(agg::gamma_power(rasteriserGamma = gamma));
    }
    // Settings made before a face was loaded did not reach it.
    void faceLoaded() {
        charHeight = charWidth = NAN;
        quarterTransform = hinting = flippedY = -1;
        changed();
    }
    // Moves the pen by the kerning between `previous` (null at a text's start) and `glyph`, as the cache
    // manager's add_kerning does.
    void addKerning(const agg::glyph_cache* previous, const agg::glyph_cache* glyph, double* x, double* y) {
        if (previous == nullptr) return;
        const uint64_t key = uint64_t{previous->glyph_index} << 32 | glyph->glyph_index;
        auto found = kerningPairs.find(key);
        if (found == kerningPairs.end()) {
            double dx = 0;
            double dy = 0;
            fonts.add_kerning(previous->glyph_index, glyph->glyph_index, &dx, &dy);
            found = kerningPairs.emplace(key, std::pair{dx, dy}).first;
        }
        *x += found->second.first;
        *y += found->second.second;
    }
};

AM_TextRenderer::AM_TextRenderer() : engine(std::make_unique<Engine>()) {}

AM_TextRenderer::~AM_TextRenderer() = default;

void AM_TextRenderer::setFont(const AM_Font* newFont) {
    if (newFont == font) return;
    font = newFont;
    fontLoaded = false;
}

void AM_TextRenderer::setFontSize(float size) {
    textSize = size;
}

float AM_TextRenderer::getFontSize() {
    return textSize;
}

void AM_TextRenderer::setTextAntialiasing(bool on) {
    antialiasing = on;
    if (on != fontLoadedAntialiased) loadFont();
}

void AM_TextRenderer::setFallbackFontFolder(const std::filesystem::path& folder) {
    fallbackFolder() = folder;
}

bool AM_TextRenderer::sizeUsable() const {
    const double pixels = double{scale} * textSize;
    return std::isfinite(pixels) && pixels >= 1 && pixels <= kMaxPixelSize;
}

float AM_TextRenderer::effectiveSize() const {
    return antialiasing ? textSize * 4 : textSize;
}

void AM_TextRenderer::applyTextSize() {
    engine->setFlipY(true);
    // Outlines are made at four times the size and scaled back: finer hinting and coverage at small sizes.
    engine->setTransform(antialiasing);
    engine->setHinting(hinting);
    engine->setSize(scale * effectiveSize());
}

bool AM_TextRenderer::loadFace(const std::string& file) {
    const bool ok = engine->fonts.load_font(
        file.c_str(), 0, antialiasing ? agg::glyph_ren_outline : agg::glyph_ren_native_mono);
    engine->faceLoaded();
    loadedFile = ok ? file : std::string();
    return ok;
}

bool AM_TextRenderer::loadFont() {
    fontLoadedAntialiased = antialiasing;
    const std::optional<std::filesystem::path> fonts = platform::fontsFolder();
    bool preferredLoaded = fonts.has_value() && loadFace((*fonts / kPreferredFace).string());
    std::filesystem::path candidate = fonts.has_value() ? *fonts / kPreferredFace : std::filesystem::path();
    if (!preferredLoaded) {
        candidate = fallbackFolder() / kFallbackFace;
        AM_STD::debugPrint("using VERA!");
    }
    if (font != nullptr && !font->getPath().empty()) {
        candidate = font->getPath();
        fontLoaded = loadFace(candidate.string());
    } else {
        fontLoaded = preferredLoaded || loadFace(candidate.string());
    }
    // An installation without our faces still shows its text.
    if (!fontLoaded) {
        const std::optional<std::filesystem::path>& system = systemFaceFor(candidate.string());
        fontLoaded = system && loadFace(system->string());
    }
    applyTextSize();
    return fontLoaded;
}

float AM_TextRenderer::getTextWidth(const char* text) {
    if (!sizeUsable()) return 0;
    applyTextSize();
    if (!fontLoaded && !loadFont()) return 0;
    // Drawing measures the text the context has just measured to fit it.
    const bool same = text != nullptr && lastMeasured.generation == engine->generation &&
                      lastMeasured.kerning == kerning && lastMeasured.text == text;
    if (same) return lastMeasured.width;
    auto& cache = engine->cache;
    const agg::glyph_cache* previous = nullptr;
    double x = 0;
    double y = 0;
    forEachCharacter(text, [&](unsigned code) {
        const agg::glyph_cache* glyph = cache.glyph(code);
        if (glyph == nullptr) return;
        if (kerning) engine->addKerning(previous, glyph, &x, &y);
        previous = glyph;
        x += glyph->advance_x;
    });
    lastMeasured.text.assign(text != nullptr ? text : "");
    lastMeasured.width = static_cast<float>(x);
    lastMeasured.generation = engine->generation;
    lastMeasured.kerning = kerning;
    return static_cast<float>(x);
}

double AM_TextRenderer::inkWidth(const char* text) {
    // The thickened outline and the antialiasing reach a little past a glyph's bounds, and a glyph's
    // bounds often past its advance.
    const double spill =
        antialiasing && std::fabs(textWeight) > 0.01f ? textWeight * effectiveSize() * 0.01 : 0;
    auto& cache = engine->cache;
    double x = 0;
    double y = 0;
    double right = 0;
    const agg::glyph_cache* previous = nullptr;
    forEachCharacter(text, [&](unsigned code) {
        const agg::glyph_cache* glyph = cache.glyph(code);
        if (glyph == nullptr) return;
        if (kerning) engine->addKerning(previous, glyph, &x, &y);
        previous = glyph;
        const bool blank = glyph->bounds.x1 > glyph->bounds.x2 || glyph->bounds.y1 > glyph->bounds.y2;
        if (!blank) right = std::max(right, x + glyph->bounds.x2 + spill);
        x += glyph->advance_x;
        right = std::max(right, x);
    });
    return std::ceil(right);
}

void AM_TextRenderer::drawText(const AM_PixelView& target, const char* text, const AM_Rect& rect,
                               TextAlignment alignment, bool centreVertically, uint32_t colour) {
    // Touching the clip counts as meeting it.
    if (rect.x * scale > static_cast<float>(target.clipX1) ||
        (rect.x + rect.width) * scale < static_cast<float>(target.clipX0) ||
        rect.y * scale > static_cast<float>(target.clipY1) ||
        (rect.y + rect.height) * scale < static_cast<float>(target.clipY0))
        return;

    if (!sizeUsable()) {
        AM_STD::debugPrintf("Warning: text size %g at scale %g is out of range; not drawn", double{textSize},
                            double{scale});
        return;
    }

    agg::rendering_buffer buffer(reinterpret_cast<agg::int8u*>(target.pixels),
                                 static_cast<unsigned>(target.width), static_cast<unsigned>(target.height),
                                 target.strideBytes);
    agg::pixfmt_bgra32_pre format(buffer);
    agg::renderer_base<agg::pixfmt_bgra32_pre> base(format);
    base.clip_box(target.clipX0, target.clipY0, target.clipX1 - 1, target.clipY1 - 1);
    const agg::rgba8 paint(static_cast<agg::int8u>(colour >> 16), static_cast<agg::int8u>(colour >> 8),
                           static_cast<agg::int8u>(colour), static_cast<agg::int8u>(colour >> 24));

    applyTextSize();
    if (!fontLoaded) loadFont();
    if (!fontLoaded) {
        std::fputs("No load font, arrrgh!\n", stdout);
        return;
    }

    // Placement from the measured width, in GUI units, before the face gets its whole-pixel size.
    const float measured = getTextWidth(text) / scale;
    float left = rect.x;
    if (alignment == TextAlignment::centre) left += (rect.width - std::trunc(measured)) * 0.5f;
    const float baseline = centreVertically ? rect.y + (rect.height + textSize) * 0.5f : rect.y + textSize;

    auto& cache = engine->cache;
    engine->setSize(std::trunc(effectiveSize() * scale));
    engine->setGamma(textGamma);

    agg::renderer_scanline_aa_solid<agg::renderer_base<agg::pixfmt_bgra32_pre>> solid(base);
    agg::renderer_scanline_bin_solid<agg::renderer_base<agg::pixfmt_bgra32_pre>> bilevel(base);
    solid.color(paint);
    bilevel.color(paint);
    agg::rasterizer_scanline_aa<>& rasteriser = engine->rasteriser;
    agg::scanline_p8 scanline;
    using Curves = agg::conv_curve<agg::font_engine_freetype_int32::path_adaptor_type>;
    Curves curves(cache.path_adaptor());
    agg::conv_contour<Curves> thickened(curves);
    // A slightly heavier outline: the anti-aliased stems otherwise look thinner than the monochrome ones.
    thickened.width(textWeight * effectiveSize() * 0.01);

    // Each kind of glyph through its own renderer, all in the paint colour.
    const auto drawGlyph = [&](const agg::glyph_cache* glyph, double penX, double penY) {
        cache.init_embedded_adaptors(glyph, penX, penY);
        switch (glyph->data_type) {
        case agg::glyph_data_mono:
            agg::render_scanlines(cache.mono_adaptor(), cache.mono_scanline(), bilevel);
            break;
        case agg::glyph_data_gray8:
            agg::render_scanlines(cache.gray8_adaptor(), cache.gray8_scanline(), solid);
            break;
        case agg::glyph_data_outline:
            rasteriser.reset();
            if (std::fabs(textWeight) <= 0.01f)
                rasteriser.add_path(curves);
            else
                rasteriser.add_path(thickened);
            agg::render_scanlines(rasteriser, scanline, solid);
            break;
        default:
            break;
        }
    };

    // Right-aligned text ends at the rectangle's last device pixel.
    double x = alignment == TextAlignment::right ? std::floor(scale * (rect.x + rect.width)) - inkWidth(text)
                                                 : std::trunc(scale * left);
    double y = std::trunc(scale * baseline);
    const agg::glyph_cache* previous = nullptr;
    forEachCharacter(text, [&](unsigned code) {
        const agg::glyph_cache* glyph = cache.glyph(code);
        if (glyph == nullptr) {
            std::fputs("no glyph...\n", stdout);
            return;
        }
        if (kerning) engine->addKerning(previous, glyph, &x, &y);
        previous = glyph;
        // A blank glyph (a space) has empty bounds, stored as the int limits; AGG's bitmap adaptors would
        // overflow adding the pen position to them, and there is nothing to draw.
        const bool blank = glyph->bounds.x1 > glyph->bounds.x2 || glyph->bounds.y1 > glyph->bounds.y2;
        if (!blank) drawGlyph(glyph, x, y);
        x += glyph->advance_x;
        y += glyph->advance_y;
    });
}
