#include "AM_View/Controls/lights/AM_View_BumpFilter.h"

#include <algorithm>
#include <cmath>

#include "AM_View/AM_View_Property.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"

namespace {

struct Vec3 {
    float x;
    float y;
    float z;
};

Vec3 minus(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The eight triangles of the 3 x 3 neighbourhood, as point numbers (dy + 1) * 3 + (dx + 1).
constexpr int32_t kTriangles[8][3] = {{0, 3, 4}, {0, 4, 1}, {1, 4, 5}, {1, 5, 2},
                                      {3, 6, 7}, {3, 7, 4}, {4, 7, 8}, {4, 8, 5}};

uint8_t scaleByte(int32_t c, int32_t keep) {
    return static_cast<uint8_t>((c * keep + 127) >> 8);
}

} // namespace

AM_View_BumpFilter::AM_View_BumpFilter(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_View_ImageFilter(host, bounds, "BumpFilter") {
    setup({.guiFlags = kGuiFilterBit});
}

AM_ViewControl* AM_View_BumpFilter::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_BumpFilter(host, *bounds);
}

// The default of each record is the value a new control starts with: a property is written only when it
// differs from its default, so a default that differed from the starting value would lose a skin's setting
// equal to that default on the next reading.
int32_t AM_View_BumpFilter::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "highLight", nullptr, &highLight, 0, 10, 1, 0.01f, 0};
    own[1] = {PropertyType::floatValue, "shade", nullptr, &shade, 0, 10, 1, 0.01f, 0};
    return count + 2;
}

void AM_View_BumpFilter::process(AM_Context& region) {
    AM_STD::debugPrint("start bump");
    applyBump(region, inRange(highLight, 0, 10, 1), inRange(shade, 0, 10, 1));
    AM_STD::debugPrint("finish bump");
}

// The pass works in place, so the neighbours above and to the left already hold their new alpha.
void AM_View_BumpFilter::applyBump(AM_Context& region, float highLight, float shade) {
    Pixel32* pixels = region.getPixel32();
    if (pixels == nullptr) return;
    const int32_t w = region.getWidth();
    const int32_t h = region.getHeight();
    const int32_t stride = region.getStride();
    const auto height = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0.0f;
        return static_cast<float>(pixels[static_cast<size_t>(y) * stride + x].alpha) / 255.0f;
    };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            Vec3 points[9];
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    points[(dy + 1) * 3 + dx + 1] = {static_cast<float>(dx), static_cast<float>(dy),
                                                     height(x + dx, y + dy)};
            Vec3 sum{0, 0, 0};
            for (const auto& t : kTriangles) {
                const Vec3 n = cross(minus(points[t[1]], points[t[2]]), minus(points[t[0]], points[t[1]]));
                const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                if (length <= 0) continue;
                sum = {sum.x + n.x / length, sum.y + n.y / length, sum.z + n.z / length};
            }
            const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
            if (length <= 0) continue;
            const float s = -(sum.x + sum.y) / length / std::sqrt(2.0f);
            const float strength = s < 0 ? -s * shade : s * highLight;
            const int32_t f = static_cast<int32_t>(255 * (strength > 0 ? std::min(1.0f, strength) : 0.0f));
            // No light and no shade: the rounded scaling by 255 / 256 would still darken the pixel.
            if (f <= 0) continue;
            const int32_t keep = 255 - f;
            const int32_t add = s < 0 ? 0 : f;
            Pixel32& p = pixels[static_cast<size_t>(y) * stride + x];
            p.blue = static_cast<uint8_t>(add + scaleByte(p.blue, keep));
            p.green = static_cast<uint8_t>(add + scaleByte(p.green, keep));
            p.red = static_cast<uint8_t>(add + scaleByte(p.red, keep));
            p.alpha = static_cast<uint8_t>(f + scaleByte(p.alpha, keep));
        }
}
