#include "AM_View/draw/AM_TiledFill.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ThreadScratch.h"

namespace AM_TiledFill {
namespace {

// One tile's accumulator: 256 rows of 258 cells, cell 0 standing for every column left of the tile (it
// seeds the row's running sum), cells 1..256 for the tile's columns and one spare for column 256.
constexpr int32_t kRowCells = kTileSize + 2;

class Tile {
public:
    void reset(double offsetX, double offsetY) {
        cells.assign(static_cast<size_t>(kRowCells) * kTileSize, 0.0f);
        dx = offsetX;
        dy = offsetY;
    }

    // Adds the signed coverage of the edge (x0, y0)-(x1, y1), in buffer pixels, to the cells.
    void addEdge(double x0, double y0, double x1, double y1) {
        x0 += dx, x1 += dx, y0 += dy, y1 += dy;
        // A coordinate that is not a number (or overflowed to one) has no coverage to give.
        if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
        if (y0 == y1 || (x0 >= kRowCells && x1 >= kRowCells)) return;
        double direction = -1;
        if (y0 > y1) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            direction = 1;
        }
        if (y1 <= 0 || y0 >= kTileSize) return;
        const double perRow = (x1 - x0) / (y1 - y0);
        // Clip to the tile's rows: the parts above and below deposit nothing.
        const double top = std::max(y0, 0.0);
        const double bottom = std::min(y1, double(kTileSize));
        steps = 0;
        for (auto row = static_cast<int32_t>(top); row < kTileSize && row < bottom; ++row) {
            const double a = std::max(top, double(row));
            const double b = std::min(bottom, row + 1.0);
            if (b <= a) continue;
            if (!addPiece(row, x0 + (a - y0) * perRow, x0 + (b - y0) * perRow, (b - a) * direction)) {
                AM_STD::debugPrintf("Warning: coverage edge stopped after %d steps", kMaxSteps);
                return;
            }
        }
    }

    float* row(int32_t r) { return cells.data() + static_cast<size_t>(r) * kRowCells; }

private:
    // The piece of an edge inside one row, from cross position xa to xb with signed height h, split at
    // column boundaries; each part deposits d * m into its column and d * (1 - m) into the next, m being
    // its mean distance to the column's right boundary. Parts left of the tile go wholly into the seed
    // cell without being split. False once the edge has used its steps.
    bool addPiece(int32_t r, double xa, double xb, double h) {
        float* cellsOfRow = row(r);
        const double lo = std::min(xa, xb);
        const double hi = std::max(xa, xb);
        if (hi - lo < 1e-9) return deposit(cellsOfRow, lo, h);
        const double perColumn = h / (hi - lo);
        double x = lo;
        while (x < hi) {
            const double next = x < 0 ? std::min(hi, 0.0) : std::min(hi, std::floor(x) + 1.0);
            const double width = next - x;
            if (x >= kRowCells - 1) return true; // right of the spare column: nothing to the row's sum
            if (width >= 1e-4 && !deposit(cellsOfRow, 0.5 * (x + next), perColumn * width)) return false;
            x = next;
        }
        return true;
    }

    bool deposit(float* cellsOfRow, double x, double d) {
        if (++steps > kMaxSteps) return false;
        if (x < 0) {
            cellsOfRow[0] += static_cast<float>(d);
            return true;
        }
        if (x >= kRowCells - 1) return true;
        const auto u = static_cast<int32_t>(x);
        const double m = 1.0 - (x - u);
        cellsOfRow[u + 1] += static_cast<float>(d * m);
        if (u + 2 < kRowCells) cellsOfRow[u + 2] += static_cast<float>(d * (1.0 - m));
        return true;
    }

    std::vector<float> cells;
    double dx = 0;
    double dy = 0;
    int32_t steps = 0;
};

Tile& tile() {
    return platform::ThreadScratch<Tile>::mine();
}

} // namespace

void fill(const AM_FillTarget& t, const AM_Point* points, int32_t count) {
    if (t.pixels == nullptr || points == nullptr || count < 2 || t.colour == nullptr) return;
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) {
            AM_STD::debugPrintf("ALERT! coverage fill point %d is not finite; not drawn", i);
            return;
        }
    float left = points[0].x, right = left, top = points[0].y, bottom = top;
    for (int32_t i = 1; i < count; ++i) {
        left = std::min(left, points[i].x);
        right = std::max(right, points[i].x);
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    float rgba[4];
    t.colour->getRGBAFloat(rgba);
    for (float& component : rgba)
        component = unitRange(component);
    const float alpha255 = rgba[3] * 255.0f;
    Tile& acc = tile();
    for (int32_t tx = 0; tx < t.width; tx += kTileSize)
        for (int32_t ty = 0; ty < t.height; ty += kTileSize) {
            // A closed contour gives no coverage in a tile its bounds do not meet.
            if (right + t.origin.x < tx || left + t.origin.x > tx + kTileSize || bottom + t.origin.y < ty ||
                top + t.origin.y > ty + kTileSize)
                continue;
            acc.reset(double{t.origin.x} - tx, double{t.origin.y} - ty);
            for (int32_t i = 0; i < count; ++i) {
                const AM_Point a = points[i];
                const AM_Point b = points[(i + 1) % count];
                acc.addEdge(a.x, a.y, b.x, b.y);
            }
            const int32_t columns = std::min(kTileSize, t.width - tx);
            const int32_t rows = std::min(kTileSize, t.height - ty);
            for (int32_t r = 0; r < rows; ++r) {
                const float* cells = acc.row(r);
                Pixel32* out = t.pixels + int64_t{ty + r} * t.stride + tx;
                float sum = cells[0];
                for (int32_t c = 0; c < columns; ++c) {
                    sum += cells[c + 1];
                    const float strength = std::min(255.0f, std::abs(sum * alpha255));
                    if (strength < 1) continue;
                    const int32_t a = static_cast<int32_t>(strength);
                    Pixel32& p = out[c];
                    auto mix = [a](uint8_t d, float add) {
                        return static_cast<uint8_t>(
                            std::min(255, ((d * (255 - a) + 127) >> 8) + static_cast<int32_t>(add)));
                    };
                    p.blue = mix(p.blue, rgba[2] * strength);
                    p.green = mix(p.green, rgba[1] * strength);
                    p.red = mix(p.red, rgba[0] * strength);
                    p.alpha = mix(p.alpha, static_cast<float>(a));
                }
            }
        }
}

} // namespace AM_TiledFill
