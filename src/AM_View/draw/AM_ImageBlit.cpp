/*
 * Puts images into premultiplied surfaces by two routes. Unscaled images are clipped by
 * intersecting rectangles and blended pixel by pixel, with straight colours converted on the way.
 * Stretched or rotated ones go through one AGG pipeline, which rasterises the image's outline in
 * the target and looks up each covered pixel's colour through the inverse mapping. A resampled
 * copy uses that pipeline on a fresh buffer, so its pixels come out premultiplied and must be
 * composited as such.
 */
#include "AM_View/draw/AM_ImageBlit.h"

#include <algorithm>

#include <agg_conv_transform.h>
#include <agg_gamma_functions.h>
#include <agg_image_accessors.h>
#include <agg_path_storage.h>
#include <agg_pixfmt_rgba.h>
#include <agg_rasterizer_scanline_aa.h>
#include <agg_renderer_base.h>
#include <agg_renderer_scanline.h>
#include <agg_rendering_buffer.h>
#include <agg_scanline_u.h>
#include <agg_span_allocator.h>
#include <agg_span_converter.h>
#include <agg_span_image_filter_rgba.h>
#include <agg_span_interpolator_linear.h>
#include <agg_trans_affine.h>

namespace AM_ImageBlit {
namespace {

// The filter interpolates the straight colours of the source; the surface wants them premultiplied.
struct Premultiply {
    void prepare() {}
    // The span converter calls this after the filter has filled `span`, and the colours are
    // changed in place; position plays no part.
    void generate(agg::rgba8* span, int, int, unsigned length) {
        for (unsigned i = 0; i < length; ++i)
            span[i].premultiply();
    }
};

// Whole-view clip of the view's clip rectangle (AGG's clip box is inclusive).
void clipTo(agg::renderer_base<agg::pixfmt_bgra32_pre>& base, const AM_PixelView& target) {
    base.clip_box(target.clipX0, target.clipY0, target.clipX1 - 1, target.clipY1 - 1);
}

// Rasterises the source rectangle mapped by `toTarget` and fills it from the source through the inverse
// mapping; `alpha` scales the coverage.
void render(agg::rendering_buffer& targetBuffer, const AM_PixelView* clip, const AM_PixelMap& source,
            const agg::trans_affine& toTarget, double alpha) {
    agg::pixfmt_bgra32_pre targetFormat(targetBuffer);
    agg::renderer_base<agg::pixfmt_bgra32_pre> base(targetFormat);
    if (clip != nullptr) clipTo(base, *clip);

    // AGG takes a mutable pointer, but the source is only read here. Its rows are packed, hence
    // width * 4 bytes per row.
    agg::rendering_buffer sourceBuffer(
        const_cast<agg::int8u*>(reinterpret_cast<const agg::int8u*>(source.pixels.data())),
        static_cast<unsigned>(source.width), static_cast<unsigned>(source.height), source.width * 4);
    agg::pixfmt_bgra32 sourceFormat(sourceBuffer);
    // Edge pixels repeat outwards, so the filter never mixes in transparency: the rasterised outline alone
    // decides the coverage at the image's edges.
    using Accessor = agg::image_accessor_clone<agg::pixfmt_bgra32>;
    Accessor accessor(sourceFormat);
    // The mapping must be invertible, so callers rule out sizes of zero or less first. The
    // interpolator keeps a pointer to `toSource`, which therefore has to outlive the rendering.
    agg::trans_affine toSource = toTarget;
    toSource.invert();
    agg::span_interpolator_linear<> interpolator(toSource);
    using Filter = agg::span_image_filter_rgba_bilinear<Accessor, agg::span_interpolator_linear<>>;
    Filter filter(accessor, interpolator);
    Premultiply premultiply;
    agg::span_converter<Filter, Premultiply> spans(filter, premultiply);
    agg::span_allocator<agg::rgba8> allocator;

    // The outline is in source pixels; `placed` maps its corners to the target as the rasteriser
    // reads them.
    agg::path_storage outline;
    outline.move_to(0, 0);
    outline.line_to(source.width, 0);
    outline.line_to(source.width, source.height);
    outline.line_to(0, source.height);
    outline.close_polygon();
    agg::conv_transform<agg::path_storage> placed(outline, const_cast<agg::trans_affine&>(toTarget));
    agg::rasterizer_scanline_aa<> rasteriser;
    // The gamma table carries the fade: at alpha 0.5 a full coverage of 255 becomes 128, and edge
    // coverage shrinks in proportion.
    rasteriser.gamma(agg::gamma_multiply(std::clamp(alpha, 0.0, 1.0)));
    rasteriser.add_path(placed);
    agg::scanline_u8 scanline;
    agg::render_scanlines_aa(rasteriser, scanline, base, allocator, spans);
}

} // namespace

uint32_t premultipliedWord(const Pixel32& p) {
    const uint32_t a = p.alpha;
    // Adding 127 before dividing rounds to nearest: colour 201 at alpha 128 gives 25728 + 127 =
    // 25855, / 255 = 101.
    return a << 24 | (p.red * a + 127) / 255 << 16 | (p.green * a + 127) / 255 << 8 |
           (p.blue * a + 127) / 255;
}

void composite(const AM_PixelView& target, const AM_PixelMap& source, bool sourcePremultiplied, int32_t x,
               int32_t y) {
    // With x = -3 and clipX0 = 0, painting starts at column 0 and reads source column 3. Without
    // overlap the loops do not run.
    const int32_t x0 = std::max(x, target.clipX0);
    const int32_t y0 = std::max(y, target.clipY0);
    const int32_t x1 = std::min(x + source.width, target.clipX1);
    const int32_t y1 = std::min(y + source.height, target.clipY1);
    for (int32_t ty = y0; ty < y1; ++ty) {
        Pixel32* out = target.row(ty);
        const Pixel32* in = source.row(ty - y);
        for (int32_t tx = x0; tx < x1; ++tx) {
            const Pixel32& p = in[tx - x];
            out[tx].blend(sourcePremultiplied ? p.toWord() : premultipliedWord(p),
                          static_cast<int32_t>(BlendMode::normal));
        }
    }
}

void drawTransformed(const AM_PixelView& target, const AM_PixelMap& source, double x, double y, double width,
                     double height, double rotation, double alpha) {
    if (source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0) return;
    // Each `*=` appends a step, so the order matters: scale, centre on the origin, rotate, move
    // into place. For a 20 x 40 rectangle at (100, 50) turned by 90 degrees, source corner (0, 0)
    // goes to (-10, -20), then (20, -10), then (130, 60).
    agg::trans_affine toTarget = agg::trans_affine_scaling(width / source.width, height / source.height);
    toTarget *= agg::trans_affine_translation(-width / 2, -height / 2);
    toTarget *= agg::trans_affine_rotation(agg::deg2rad(rotation));
    toTarget *= agg::trans_affine_translation(x + width / 2, y + height / 2);
    agg::rendering_buffer buffer(reinterpret_cast<agg::int8u*>(target.pixels),
                                 static_cast<unsigned>(target.width), static_cast<unsigned>(target.height),
                                 target.strideBytes);
    render(buffer, &target, source, toTarget, alpha);
}

AM_PixelMap scaledCopy(const AM_PixelMap& source, int32_t width, int32_t height) {
    AM_PixelMap copy;
    if (width <= 0 || height <= 0) return copy;
    copy.width = width;
    copy.height = height;
    copy.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), Pixel32{});
    // An empty source still yields a clear copy of the requested size, whereas an invalid size
    // yields an empty map.
    if (source.width <= 0 || source.height <= 0) return copy;
    agg::rendering_buffer buffer(reinterpret_cast<agg::int8u*>(copy.pixels.data()),
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), width * 4);
    // Without a clip the renderer covers the whole buffer, which the scaled outline fills exactly.
    render(buffer, nullptr, source,
           agg::trans_affine_scaling(static_cast<double>(width) / source.width,
                                     static_cast<double>(height) / source.height),
           1.0);
    return copy;
}

} // namespace AM_ImageBlit
