#include "AM_View/draw/AM_Rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ThreadScratch.h"

namespace AM_Rasteriser {
namespace {

// One non-horizontal edge in sweep coordinates: `line` runs along the sweep (y of the row sweep), `cell`
// across it. line0 < line1; direction +1 when the edge already ran that way.
struct Edge {
    double cell0, line0, cell1, line1;
    double cellPerLine; // d cell / d line
    double direction;
};

// Cells [from, to) of one line with one coverage, min(1, |signed area|).
struct Span {
    int32_t from;
    int32_t to;
    float coverage;
};

// The work tables of one thread: edges and one line of signed coverage. A deposit into cell i is `area`
// for pixel i alone and `carry` for every pixel after it.
struct Tables {
    std::vector<Edge> edges;
    std::vector<float> area = std::vector<float>(kMaxLine + 1, 0.0f);
    std::vector<float> carry = std::vector<float>(kMaxLine + 1, 0.0f);
    std::vector<uint8_t> marked = std::vector<uint8_t>(kMaxLine + 1, 0);
    std::vector<int32_t> touchedCells;
    std::vector<Span> spans;
    std::vector<int32_t> active; // the edges that reach the current line, in their sorted order
};

Tables& tables() {
    return platform::ThreadScratch<Tables>::mine();
}

// Device-pixel extent of the polygon in sweep coordinates.
struct Bounds {
    double lineMin = 0, lineMax = 0;
    double cellMin = 0, cellMax = 0;
};

struct EdgeSet {
    Bounds bounds;
    double alongTotal = 0;  // extent of the edges along the sweep
    double acrossTotal = 0; // extent across it
    bool refused = false;
};

// Builds the edges of every contour (separators end a contour, each is closed), mapped to device pixels
// and, for the column sweep, with x and y exchanged. Edges with a coordinate that is not finite are left
// out.
EdgeSet buildEdges(const AM_FillTarget& t, const AM_Point* points, int32_t count, bool columns,
                   std::vector<Edge>& edges) {
    EdgeSet set;
    edges.clear();
    bool first = true;
    bool reportedNaN = false;
    auto map = [&](AM_Point p) {
        const double x = double{p.x} * t.scale + t.origin.x;
        const double y = double{p.y} * t.scale + t.origin.y;
        return columns ? std::pair{y, x} : std::pair{x, y}; // (cell, line)
    };
    int32_t contourStart = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (points[i] == kBreakMarker) {
            contourStart = i + 1;
            continue;
        }
        const bool lastOfContour = i + 1 >= count || points[i + 1] == kBreakMarker;
        const auto [c0, l0] = map(points[i]);
        const auto [c1, l1] = map(points[lastOfContour ? contourStart : i + 1]);
        if (!std::isfinite(c0) || !std::isfinite(l0) || !std::isfinite(c1) || !std::isfinite(l1)) {
            if (!reportedNaN)
                AM_STD::debugPrintf("ALERT! polygon point %d is not finite; its edges left out", i);
            reportedNaN = true;
            continue;
        }
        if (first) {
            set.bounds = Bounds{l0, l0, c0, c0};
            first = false;
        }
        set.bounds.lineMin = std::min({set.bounds.lineMin, l0, l1});
        set.bounds.lineMax = std::max({set.bounds.lineMax, l0, l1});
        set.bounds.cellMin = std::min({set.bounds.cellMin, c0, c1});
        set.bounds.cellMax = std::max({set.bounds.cellMax, c0, c1});
        set.acrossTotal += std::abs(c1 - c0);
        if (l0 == l1) continue;
        if (static_cast<int32_t>(edges.size()) >= kMaxEdges) {
            AM_STD::debugPrintf("ERROR: polygon of more than %d edges not drawn", kMaxEdges);
            set.refused = true;
            return set;
        }
        Edge e = l0 < l1 ? Edge{c0, l0, c1, l1, 0, 1} : Edge{c1, l1, c0, l0, 0, -1};
        e.cellPerLine = (e.cell1 - e.cell0) / (e.line1 - e.line0);
        set.alongTotal += e.line1 - e.line0;
        edges.push_back(e);
    }
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) {
        return a.line0 < b.line0 || (a.line0 == b.line0 && a.line1 < b.line1);
    });
    return set;
}

// A value clamped into [low, high] and made an integer; NaN gives `low`.
int32_t clampToInt(double value, int32_t low, int32_t high) {
    if (!(value >= low)) return low;
    if (value >= high) return high;
    return static_cast<int32_t>(value);
}

// One line of pixels [line, line + 1], cells [0, cellEnd), swept into spans of equal coverage: one span
// per cell an edge passes through and one for each run between them, whose coverage is the running sum.
// Cells, marks and spans are cleared as they are read, so a line costs its edges, not its width.
class LineSweep {
public:
    LineSweep(Tables& tables, int32_t cellEnd) : t(tables), cellEnd(cellEnd) { t.active.clear(); }

    // False when no edge crosses the line; else the spans are in t.spans, left to right. Lines come in
    // ascending order.
    bool run(int32_t line) {
        const auto& edges = t.edges;
        const double top = line;
        const double bottom = top + 1.0;
        updateActive(top, bottom);
        start = 0;
        t.touchedCells.clear();
        t.spans.clear();
        bool touched = false;
        for (const int32_t k : t.active) {
            const Edge& e = edges[static_cast<size_t>(k)];
            const double a = std::max(e.line0, top);
            const double b = std::min(e.line1, bottom);
            const double extent = b - a;
            if (extent < 1e-6) continue;
            touched = true;
            deposit(e.cell0 + (a - e.line0) * e.cellPerLine, e.cell0 + (b - e.line0) * e.cellPerLine,
                    extent * e.direction);
        }
        if (!touched) return false;
        std::sort(t.touchedCells.begin(), t.touchedCells.end());
        float sum = static_cast<float>(start);
        int32_t position = 0;
        auto runTo = [&](int32_t end) {
            if (position < end && std::abs(sum) > 1e-4f)
                t.spans.push_back(Span{position, end, std::min(1.0f, std::abs(sum))});
        };
        for (int32_t i : t.touchedCells) {
            runTo(i);
            t.spans.push_back(Span{i, i + 1, std::min(1.0f, std::abs(t.area[i] + sum))});
            sum += t.carry[i];
            t.area[i] = 0;
            t.carry[i] = 0;
            t.marked[i] = 0;
            position = i + 1;
        }
        // Past the last deposit the running sum stays: a polygon reaching beyond the line's end.
        runTo(cellEnd);
        return true;
    }

private:
    // The edges live on [top, bottom): those starting above `bottom` join, those ending at or above `top`
    // leave. Only the live edges are visited per line (a long outline has thousands, a line meets a few),
    // and in the order of the sorted table, so the deposits add up exactly as a walk of the table would.
    void updateActive(double top, double bottom) {
        const auto& edges = t.edges;
        while (nextEdge < edges.size() && edges[nextEdge].line0 < bottom)
            t.active.push_back(static_cast<int32_t>(nextEdge++));
        std::erase_if(t.active, [&](int32_t k) { return edges[static_cast<size_t>(k)].line1 <= top; });
    }

    // Signed height h of an edge piece between cross positions ca (at the line's top) and cb.
    void deposit(double ca, double cb, double h) {
        double lo = std::min(ca, cb);
        double hi = std::max(ca, cb);
        if (hi - lo < 1e-9) {
            depositStraight(lo, h);
            return;
        }
        const double perCell = h / (hi - lo);
        if (lo < 0) {
            start += perCell * (std::min(hi, 0.0) - lo);
            if (hi <= 0) return;
            lo = 0;
        }
        const int32_t first = clampToInt(std::floor(lo), 0, cellEnd);
        const int32_t last = clampToInt(std::floor(hi), 0, cellEnd - 1);
        for (int32_t i = first; i <= last && i < cellEnd; ++i) {
            const double a = std::max(lo, double(i));
            const double b = std::min(hi, double(i) + 1.0);
            if (b <= a) continue;
            const double dh = perCell * (b - a);
            const double mid = 0.5 * (a + b) - i;
            add(i, dh * (1.0 - mid), dh);
        }
    }

    void depositStraight(double c, double h) {
        if (c < 0) {
            start += h;
            return;
        }
        if (c >= cellEnd) return;
        const auto i = static_cast<int32_t>(c);
        add(i, h * (1.0 - (c - i)), h);
    }

    void add(int32_t i, double area, double carry) {
        t.area[i] += static_cast<float>(area);
        t.carry[i] += static_cast<float>(carry);
        if (t.marked[i] == 0) {
            t.marked[i] = 1;
            t.touchedCells.push_back(i);
        }
    }

    Tables& t;
    int32_t cellEnd;
    size_t nextEdge = 0;
    double start = 0;
};

// The device clip of a fill: left/top as the first painted column/row, right/bottom exclusive.
struct DeviceClip {
    float left;
    int32_t top, right, bottom;
};

DeviceClip deviceClip(const AM_FillTarget& t) {
    const double s = t.scale;
    return DeviceClip{t.clip.x * t.scale, clampToInt(std::trunc(double{t.clip.y} * s), -1, kMaxLine * 8),
                      clampToInt(std::ceil((double{t.clip.x} + t.clip.width) * s), -1, kMaxLine * 8),
                      clampToInt(std::ceil((double{t.clip.y} + t.clip.height) * s), -1, kMaxLine * 8)};
}

// The end of the cells of a line: the clip, the buffer and the work line, the last logged when it cuts.
int32_t cellLimit(int32_t clipEnd, int32_t bufferEnd) {
    const int32_t end = std::min(clipEnd, bufferEnd);
    if (end > kMaxLine) {
        AM_STD::debugPrintf("Warning: fill line of %d pixels cut at %d", end, kMaxLine);
        return kMaxLine;
    }
    return std::max(end, 0);
}

// Premultiplied source word of a colour at paint strength A (0..255).
uint32_t sourceWord(const float rgba[4], float strength) {
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f)); };
    return byte(strength) << 24 | byte(rgba[0] * strength) << 16 | byte(rgba[1] * strength) << 8 |
           byte(rgba[2] * strength);
}

// dest.k := ((dest.k * (255 - A) + 127) >> 8) + int(k * A), alpha likewise with k = 1.
void compositeNormal(Pixel32& p, const float rgba[4], float strength) {
    const int32_t a = static_cast<int32_t>(strength);
    const int32_t keep = 255 - a;
    auto mix = [keep](uint8_t d, float add) {
        return static_cast<uint8_t>(std::min(255, ((d * keep + 127) >> 8) + static_cast<int32_t>(add)));
    };
    p.blue = mix(p.blue, rgba[2] * strength);
    p.green = mix(p.green, rgba[1] * strength);
    p.red = mix(p.red, rgba[0] * strength);
    p.alpha = mix(p.alpha, static_cast<float>(a));
}

// Sets `count` pixels from `p` on to `value` by doubling copies: the library's block copy is far faster
// than a loop of 4-byte stores, and opaque shapes are mostly such runs.
void fillRow(Pixel32* p, int64_t count, Pixel32 value) {
    if (count <= 0) return;
    p[0] = value;
    for (int64_t done = 1; done < count;) {
        const int64_t chunk = std::min(done, count - done);
        std::memcpy(p + done, p, static_cast<size_t>(chunk) * sizeof(Pixel32));
        done += chunk;
    }
}

// Normal compositing at one strength, worked out once per span: every pixel of a span takes the same
// float products of compositeNormal, so they are made once and the pixels see integer arithmetic only.
struct SpanComposite {
    SpanComposite(const float rgba[4], float strength) {
        keep = 255 - static_cast<int32_t>(strength);
        Pixel32 none{};
        compositeNormal(none, rgba, strength);
        add = none; // over a clear pixel the result is exactly the added part
    }
    void apply(Pixel32* p, int64_t count, int64_t step) const {
        if (keep == 0) {
            if (step == 1) {
                fillRow(p, count, add);
            } else {
                for (int64_t i = 0; i < count; ++i)
                    p[i * step] = add;
            }
            return;
        }
        for (int64_t i = 0; i < count; ++i)
            apply(p[i * step]);
    }
    void apply(Pixel32& p) const {
        p.blue = static_cast<uint8_t>(std::min(255, ((p.blue * keep + 127) >> 8) + add.blue));
        p.green = static_cast<uint8_t>(std::min(255, ((p.green * keep + 127) >> 8) + add.green));
        p.red = static_cast<uint8_t>(std::min(255, ((p.red * keep + 127) >> 8) + add.red));
        p.alpha = static_cast<uint8_t>(std::min(255, ((p.alpha * keep + 127) >> 8) + add.alpha));
    }
    int32_t keep;
    Pixel32 add;
};

void clearPixels(Pixel32* p, int32_t count) {
    std::fill(p, p + count, Pixel32{});
}

// The paint colour at gradient position `t`: red, green, blue, alpha, each limited to 0..1 (a component
// that is not a number reads as 0), so that strengths stay within a byte.
void colourAt(const AM_Colour& paint, AM_Colour& scratch, float position, float out[4]) {
    if (paint.isGradient()) {
        scratch.setFromGradient(paint, position);
        scratch.getRGBAFloat(out);
    } else {
        paint.getRGBAFloat(out);
    }
    for (int i = 0; i < 4; ++i)
        out[i] = unitRange(out[i]);
}

// Paints the spans of one line: `line` points at the line's first pixel, cells `step` pixels apart.
// Cells before `paintFrom` are left alone; in alpha mode every cell not painted is cleared.
void paintSpans(const AM_FillTarget& t, const std::vector<Span>& spans, Pixel32* line, int64_t step,
                int32_t cellCount, int32_t paintFrom, const float rgba[4], bool alphaMode) {
    const float alpha255 = rgba[3] * 255.0f;
    int32_t cleared = 0; // alpha mode: cells before this one are done
    float compositeStrength = alpha255;
    SpanComposite composite(rgba, compositeStrength);
    for (const Span& span : spans) {
        const int32_t from = std::max(span.from, paintFrom);
        const float strength = span.coverage * alpha255;
        if (from >= span.to || strength < 1) continue;
        Pixel32* first = line + from * step;
        const int64_t count = span.to - from;
        if (alphaMode) {
            for (int32_t i = cleared; i < from; ++i)
                line[i * step] = Pixel32{};
            for (int64_t i = 0; i < count; ++i)
                first[i * step].blend(static_cast<uint32_t>(strength) << 24, t.blendMode);
            cleared = span.to;
        } else if (t.blendMode == static_cast<int32_t>(BlendMode::normal)) {
            // Runs inside a shape share one strength, and so do many of the cells between them.
            if (strength != compositeStrength) composite = SpanComposite(rgba, compositeStrength = strength);
            composite.apply(first, count, step);
        } else {
            const uint32_t word = sourceWord(rgba, strength);
            for (int64_t i = 0; i < count; ++i)
                first[i * step].blend(word, t.blendMode);
        }
    }
    if (alphaMode)
        for (int32_t i = cleared; i < cellCount; ++i)
            line[i * step] = Pixel32{};
}

} // namespace

int32_t fillRows(const AM_FillTarget& t, const AM_Point* points, int32_t count, PathShader* shader) {
    if (t.pixels == nullptr || points == nullptr || count < 2 || t.colour == nullptr) return 0;
    Tables& tab = tables();
    const EdgeSet set = buildEdges(t, points, count, false, tab.edges);
    if (set.refused) return 0;
    const bool alphaMode = t.blendMode == static_cast<int32_t>(BlendMode::alpha);
    if (tab.edges.size() > 100 && set.alongTotal > 2 * set.acrossTotal && shader == nullptr &&
        !t.colour->isGradient())
        return fillColumns(t, points, count);

    const DeviceClip dc = deviceClip(t);
    const int32_t first = std::max({clampToInt(std::floor(set.bounds.lineMin), 0, t.height), dc.top, 0});
    const int32_t last =
        std::min({dc.bottom, clampToInt(std::ceil(set.bounds.lineMax), 0, t.height), t.height});
    const int32_t cellEnd = cellLimit(dc.right, t.width);
    const auto paintFrom = clampToInt(std::ceil(double{dc.left}), 0, kMaxLine);
    if (alphaMode) {
        // Everything outside the polygon's rows goes: the mode keeps the buffer only where it is painted.
        for (int32_t r = 0; r < t.height; ++r)
            if (r < first || r >= last || tab.edges.empty())
                clearPixels(t.pixels + int64_t{r} * t.stride, t.width);
    }
    if (tab.edges.empty() || first >= last) return 0;

    AM_Colour scratch;
    const double gradientTop = set.bounds.lineMin;
    const double gradientHeight = set.bounds.lineMax - set.bounds.lineMin;
    LineSweep sweep(tab, cellEnd);
    for (int32_t r = first; r < last; ++r) {
        Pixel32* row = t.pixels + int64_t{r} * t.stride;
        if (!sweep.run(r)) {
            if (alphaMode) clearPixels(row, t.width);
            continue;
        }
        const float position =
            gradientHeight > 0 ? static_cast<float>((r - gradientTop) / gradientHeight) : 0.0f;
        float rgba[4];
        colourAt(*t.colour, scratch, position, rgba);
        if (shader == nullptr) {
            paintSpans(t, tab.spans, row, 1, t.width, paintFrom, rgba, alphaMode);
            continue;
        }
        const float alpha255 = rgba[3] * 255.0f;
        for (const Span& span : tab.spans) {
            const float strength = span.coverage * alpha255;
            if (strength < 1) continue;
            for (int32_t i = std::max(span.from, paintFrom); i < span.to; ++i) {
                scratch.setFromGradient(*t.colour, position);
                shader->shade(static_cast<float>(i - t.origin.x + 0.5),
                              static_cast<float>(r - t.origin.y + 0.5), scratch);
                const float shaded[4] = {scratch.getRed(), scratch.getGreen(), scratch.getBlue(), rgba[3]};
                row[i].blend(sourceWord(shaded, strength), t.blendMode);
            }
        }
    }
    return last - 1;
}

int32_t fillColumns(const AM_FillTarget& t, const AM_Point* points, int32_t count) {
    if (t.pixels == nullptr || points == nullptr || count < 2 || t.colour == nullptr) return 0;
    Tables& tab = tables();
    const EdgeSet set = buildEdges(t, points, count, true, tab.edges);
    if (set.refused || tab.edges.empty()) return 0;

    const DeviceClip dc = deviceClip(t);
    const int32_t first = std::max({clampToInt(std::floor(set.bounds.lineMin), 0, t.width),
                                    clampToInt(std::trunc(dc.left), -1, t.width), 0});
    const int32_t last = std::min({dc.right, clampToInt(std::ceil(set.bounds.lineMax), 0, t.width), t.width});
    const int32_t cellEnd = cellLimit(dc.bottom, t.height);
    const int32_t paintFrom = std::max(dc.top, 0);
    if (first >= last) return 0;

    AM_Colour scratch;
    float rgba[4];
    colourAt(*t.colour, scratch, 0.0f, rgba);
    LineSweep sweep(tab, cellEnd);
    for (int32_t c = first; c < last; ++c)
        if (sweep.run(c)) paintSpans(t, tab.spans, t.pixels + c, t.stride, cellEnd, paintFrom, rgba, false);
    return last - 1;
}

} // namespace AM_Rasteriser
