#include "AM_View/draw/AM_Rasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <vector>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "platform/posix/ThreadScratch.h"

namespace AM_Rasteriser {
namespace {

// One non-horizontal edge in sweep coordinates: `line` runs along the sweep (y of the row sweep), `cell`
// across it, from the edge's first point to its second.
struct Edge {
    double cell0, line0, cell1, line1;
};

// Cells [from, to) of one line with one coverage, min(1, |signed area|).
struct Span {
    int32_t from;
    int32_t to;
    float coverage;
};

// Coverage is accumulated in fixed point, 1/256 of a pixel per unit (as font rasterisers do): exact
// integer sums in place of a floating-point walk per line, and cells made only where edges pass.
constexpr int32_t kSubShift = 8;
constexpr int32_t kSub = 1 << kSubShift;
constexpr int32_t kSubMask = kSub - 1;
// A cell's signed coverage is (cover * 2 kSub - area) / kCellUnit, the cover of the cells before it
// counted the same way.
constexpr double kCellUnit = 2.0 * kSub * kSub;

// The edges crossing one pixel: `cover` their signed height (units of 1/256 pixel, positive downwards
// along the sweep), `area` the signed sum of (cross position entering + leaving) * height of their pieces.
// Coverage of the pixel itself is cover - area / 2 kSub; every later pixel of the line gets `cover`.
struct Cell {
    int32_t cell;
    int32_t line;
    int32_t cover;
    int32_t area;
};

// Frames, rectangles and the strokes of horizontal and vertical lines have edges that each stay in one
// pixel column (in fixed point). Such an edge leaves one cell per line it crosses, and a line meets only a
// few of them: its cells are made from the edges directly, with no walk along each edge and no sort of the
// whole polygon, and they are exactly the cells the general path makes (the goldens depend on that).
// `x` is the column position, `top` and `bottom` the rows spanned, all in fixed point; `direction` +1 when
// the edge runs downwards.
struct ColumnEdge {
    int32_t x, top, bottom, direction;
};

// The work tables of one thread, reused from call to call.
struct Tables {
    std::vector<Edge> edges;
    std::vector<Cell> cells;
    std::vector<Cell> sorted;
    std::vector<int32_t> lineStart; // per line, its first cell in `sorted`; one more entry at the end
    std::vector<int32_t> lineFill;  // sorting: the next free place of each line
    std::vector<Span> spans;
    std::vector<ColumnEdge> columns; // the edges when all are column edges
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
        if (l0 == l1) continue;
        if (static_cast<int32_t>(edges.size()) >= kMaxEdges) {
            AM_STD::debugPrintf("ERROR: polygon of more than %d edges not drawn", kMaxEdges);
            set.refused = true;
            return set;
        }
        edges.push_back(Edge{c0, l0, c1, l1});
    }
    return set;
}

// A value clamped into [low, high] and made an integer; NaN gives `low`.
int32_t clampToInt(double value, int32_t low, int32_t high) {
    if (!(value >= low)) return low;
    if (value >= high) return high;
    return static_cast<int32_t>(value);
}

// The values a + round(b * (num + k * step) / den) for k = 0, 1, ... (halves rounded up): where an edge
// in fixed point crosses pixel boundary after boundary. The first costs a division, every further one a few
// additions, and each is exactly what the formula gives at its point, however far along the walk starts.
class FixedWalk {
public:
    FixedWalk(int32_t a, int64_t b, int64_t num, int64_t step, int64_t den) : base(a) {
        if (den < 0) {
            b = -b;
            den = -den;
        }
        twice = 2 * den;
        split(2 * b * num + den, q, r);
        split(2 * b * step, stepQ, stepR);
    }
    int32_t value() const { return base + static_cast<int32_t>(q); }
    void next() {
        q += stepQ;
        r += stepR;
        if (r >= twice) {
            ++q;
            r -= twice;
        }
    }

private:
    // n = quotient * twice + rest with 0 <= rest < twice.
    void split(int64_t n, int64_t& quotient, int64_t& rest) const {
        quotient = n / twice;
        rest = n % twice;
        if (rest < 0) {
            --quotient;
            rest += twice;
        }
    }
    int32_t base;
    int64_t twice = 2, q = 0, r = 0, stepQ = 0, stepR = 0;
};

// Device coordinates beyond this many pixels are clamped: far outside any buffer, and the products of their
// fixed point values stay within 64 bits.
constexpr double kFarthest = 1 << 20;
// A coordinate in fixed point, rounded; huge ones clamped.
int32_t fixed(double v) {
    const double limited = std::clamp(v, -kFarthest, kFarthest);
    return static_cast<int32_t>(std::floor(limited * kSub + 0.5));
}

// Turns edges into cells for lines [lineFrom, lineTo) and cells [0, cellEnd). Every point where an edge
// crosses a pixel boundary is worked out from the edge's own end points, never from the clip, so a clipped
// fill gives the pixels it paints exactly the values of the whole fill. Parts before cell 0 go into one
// record at cell -1 (they cover every pixel after them), parts past cellEnd are dropped (they cover nothing
// painted). Deposits into one cell in a row merge into a single record.
class CellBuilder {
public:
    CellBuilder(Tables& tables, int32_t lineFrom, int32_t lineTo, int32_t cellEnd)
        : t(tables), lineFrom(lineFrom), lineTo(lineTo), cellEnd(cellEnd) {
        t.cells.clear();
    }

    void edge(const Edge& e) {
        const int32_t y1 = fixed(e.line0), y2 = fixed(e.line1);
        if (y1 == y2) return;
        const int32_t x1 = fixed(e.cell0), x2 = fixed(e.cell1);
        const int32_t top = std::min(y1, y2), bottom = std::max(y1, y2);
        const int32_t xTop = y1 < y2 ? x1 : x2, xBottom = y1 < y2 ? x2 : x1;
        const int32_t first = std::max(top >> kSubShift, lineFrom);
        const int32_t last = std::min(bottom >> kSubShift, lineTo - 1);
        if (first > last) return;
        FixedWalk boundary(x1, int64_t{x2} - x1, int64_t{first} * kSub - y1, kSub, int64_t{y2} - y1);
        // x where the edge crosses the top of the current line (used where it starts above the line)
        int32_t xAbove = boundary.value();
        boundary.next();
        for (int32_t ey = first; ey <= last; ++ey) {
            const int32_t lineTop = ey * kSub;
            const int32_t ya = std::max(top, lineTop), yb = std::min(bottom, lineTop + kSub);
            const int32_t xa = ya == top ? xTop : xAbove;
            int32_t xb = xBottom;
            if (yb != bottom) {
                xb = boundary.value();
                boundary.next();
            }
            xAbove = xb;
            if (ya == yb) continue;
            if (y1 < y2)
                hline(ey, xa, ya - lineTop, xb, yb - lineTop);
            else
                hline(ey, xb, yb - lineTop, xa, ya - lineTop);
        }
    }

    // Ends the last cell; the cells are in t.cells in no order.
    void finish() { flushCell(); }

private:
    // A piece within line `ey`, heights fy1 -> fy2 (0 .. kSub), split at every cell boundary. Cells before
    // the line's start make one record at cell -1.
    void hline(int32_t ey, int32_t x1, int32_t fy1, int32_t x2, int32_t fy2) {
        if (fy1 == fy2) return;
        const int32_t left = std::min(x1, x2), right = std::max(x1, x2);
        const int32_t yLeft = x1 < x2 ? fy1 : fy2, yRight = x1 < x2 ? fy2 : fy1;
        const int32_t lo = left >> kSubShift, hi = right >> kSubShift;
        const int32_t direction = x1 < x2 ? 1 : -1;
        if (hi < 0) {
            deposit(-1, ey, fy2 - fy1, 0);
            return;
        }
        if (lo >= cellEnd) return;
        if (lo == hi) {
            deposit(lo, ey, fy2 - fy1, (x1 + x2 - 2 * lo * kSub) * (fy2 - fy1));
            return;
        }
        const int32_t first = std::max(lo, -1), last = std::min(hi, cellEnd - 1);
        FixedWalk boundary(fy1, int64_t{fy2} - fy1, int64_t{first + 1} * kSub - x1, kSub, int64_t{x2} - x1);
        int32_t yAtLeft = yLeft;
        for (int32_t ex = first; ex <= last; ++ex) {
            int32_t yAtRight = yRight;
            if (ex != hi) {
                yAtRight = boundary.value();
                boundary.next();
            }
            const int32_t cover = direction * (yAtRight - yAtLeft);
            if (ex < 0) {
                deposit(-1, ey, cover, 0);
            } else {
                const int32_t xa = ex == lo ? left : ex * kSub;
                const int32_t xb = ex == hi ? right : (ex + 1) * kSub;
                deposit(ex, ey, cover, (xa + xb - 2 * ex * kSub) * cover);
            }
            yAtLeft = yAtRight;
        }
    }

    void deposit(int32_t cell, int32_t ey, int32_t cover, int32_t area) {
        if (cover == 0) return;
        if (cell != current.cell || ey != current.line) {
            flushCell();
            current = Cell{cell, ey, 0, 0};
        }
        current.cover += cover;
        current.area += area;
    }

    void flushCell() {
        if ((current.cover != 0 || current.area != 0) && current.cell < cellEnd && current.line >= lineFrom &&
            current.line < lineTo)
            t.cells.push_back(current);
        current = Cell{-1, -1, 0, 0};
    }

    Tables& t;
    int32_t lineFrom, lineTo, cellEnd;
    Cell current{-1, -1, 0, 0};
};

// The cells of lines [lineFrom, lineTo) ordered by line, then cell: a counting pass over the lines and a
// sort of each line's few cells.
void sortCells(Tables& t, int32_t lineFrom, int32_t lineTo) {
    const auto lines = static_cast<size_t>(lineTo - lineFrom);
    t.lineStart.assign(lines + 1, 0);
    for (const Cell& c : t.cells)
        ++t.lineStart[static_cast<size_t>(c.line - lineFrom) + 1];
    for (size_t i = 0; i < lines; ++i)
        t.lineStart[i + 1] += t.lineStart[i];
    t.sorted.resize(t.cells.size());
    t.lineFill.assign(t.lineStart.begin(), t.lineStart.end() - 1);
    for (const Cell& c : t.cells)
        t.sorted[static_cast<size_t>(t.lineFill[static_cast<size_t>(c.line - lineFrom)]++)] = c;
    // Most lines hold a few cells: insertion sort, without the general sort's set-up.
    const auto byCell = [](const Cell& a, const Cell& b) { return a.cell < b.cell; };
    for (size_t i = 0; i < lines; ++i) {
        Cell* begin = t.sorted.data() + t.lineStart[i];
        Cell* end = t.sorted.data() + t.lineStart[i + 1];
        // A line of one cell or none is in order (and with no cells at all there is no array to point into).
        if (end - begin < 2) continue;
        if (end - begin > 24) {
            std::sort(begin, end, byCell);
            continue;
        }
        for (Cell* c = begin + 1; c < end; ++c) {
            const Cell moving = *c;
            Cell* to = c;
            for (; to > begin && to[-1].cell > moving.cell; --to)
                *to = to[-1];
            *to = moving;
        }
    }
}

// The spans of one line from its cells sorted by cell: one per cell and one for each run between them,
// whose coverage is the running cover. False when the line has no cells.
bool cellSpans(const Cell* from, const Cell* to, int32_t cellEnd, std::vector<Span>& spans) {
    spans.clear();
    if (from == to) return false;
    int64_t running = 0; // cover of the cells before, units of 1/256 pixel
    int32_t position = 0;
    auto coverage = [](int64_t twiceArea) {
        return static_cast<float>(std::min(1.0, static_cast<double>(std::abs(twiceArea)) / kCellUnit));
    };
    for (const Cell* c = from; c < to;) {
        const int32_t cell = c->cell;
        int64_t cover = 0, area = 0;
        for (; c < to && c->cell == cell; ++c) {
            cover += c->cover;
            area += c->area;
        }
        if (cell < 0) { // the parts before the line: cover only
            running += cover;
            continue;
        }
        if (position < cell && running != 0)
            spans.push_back(Span{position, cell, coverage(running * 2 * kSub)});
        spans.push_back(Span{cell, cell + 1, coverage((running + cover) * 2 * kSub - area)});
        running += cover;
        position = cell + 1;
    }
    // Past the last cell the running cover stays: a polygon reaching beyond the line's end.
    if (position < cellEnd && running != 0)
        spans.push_back(Span{position, cellEnd, coverage(running * 2 * kSub)});
    return true;
}

bool lineSpans(Tables& t, int32_t lineIndex, int32_t cellEnd) {
    const Cell* cells = t.sorted.data();
    return cellSpans(cells + t.lineStart[static_cast<size_t>(lineIndex)],
                     cells + t.lineStart[static_cast<size_t>(lineIndex) + 1], cellEnd, t.spans);
}

// Beyond this many edges a line's scan over all of them costs more than the general path.
constexpr size_t kMostColumnEdges = 16;

// The edges as column edges; false when one of them leaves its column or there are too many.
bool columnEdges(const std::vector<Edge>& edges, std::vector<ColumnEdge>& out) {
    out.clear();
    if (edges.size() > kMostColumnEdges) return false;
    for (const Edge& e : edges) {
        const int32_t x = fixed(e.cell0);
        if (x != fixed(e.cell1)) return false;
        const int32_t y1 = fixed(e.line0), y2 = fixed(e.line1);
        if (y1 != y2) out.push_back(ColumnEdge{x, std::min(y1, y2), std::max(y1, y2), y1 < y2 ? 1 : -1});
    }
    return true;
}

// The spans of line `ey` of column edges: each edge's piece in the line, as CellBuilder deposits it (parts
// before cell 0 into cell -1 with cover only, parts at or past cellEnd dropped), sorted by cell.
bool columnLineSpans(Tables& t, int32_t ey, int32_t cellEnd) {
    std::vector<Cell>& cells = t.cells;
    cells.clear();
    const int32_t lineTop = ey * kSub;
    for (const ColumnEdge& e : t.columns) {
        const int32_t height = std::min(e.bottom, lineTop + kSub) - std::max(e.top, lineTop);
        if (height <= 0) continue;
        const int32_t cover = e.direction * height;
        const int32_t cell = e.x >> kSubShift;
        if (cell < 0) {
            cells.push_back(Cell{-1, ey, cover, 0});
        } else if (cell < cellEnd) {
            cells.push_back(Cell{cell, ey, cover, 2 * (e.x & kSubMask) * cover});
        } else {
            continue;
        }
        for (size_t to = cells.size() - 1; to > 0 && cells[to - 1].cell > cells[to].cell; --to)
            std::swap(cells[to - 1], cells[to]);
    }
    return cellSpans(cells.data(), cells.data() + cells.size(), cellEnd, t.spans);
}

// The first line after `line` whose column-edge cells may differ from those of `line`. An edge gives a line
// its cell only by the part of its height inside the line: that changes in the line holding its top, the
// line after, the line holding its bottom and the one after; every line between takes a whole pixel of it.
// So a frame or a rectangle makes its cells and spans once for each band of such lines, not once a line.
int32_t columnBandEnd(const std::vector<ColumnEdge>& edges, int32_t line) {
    int32_t end = INT32_MAX;
    for (const ColumnEdge& e : edges)
        for (const int32_t at : {e.top >> kSubShift, (e.top >> kSubShift) + 1, e.bottom >> kSubShift,
                                 (e.bottom >> kSubShift) + 1})
            if (at > line) end = std::min(end, at);
    return end;
}

// Rasterises the edges in t.edges for lines [first, last) and cells [0, cellEnd), leaving them sorted.
void buildCells(Tables& t, int32_t first, int32_t last, int32_t cellEnd) {
    CellBuilder builder(t, first, last, cellEnd);
    for (const Edge& e : t.edges)
        builder.edge(e);
    builder.finish();
    sortCells(t, first, last);
}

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
        int64_t i = 0;
        if (step == 1) i = applyFours(p, count);
        for (; i < count; ++i)
            apply(p[i * step]);
    }
    // Whole groups of four neighbouring pixels in 16-bit lanes, the same arithmetic as apply (the sum of
    // the kept part and `add` never passes 255 but where the byte would, where a saturating add limits it).
    // Returns how many pixels were done.
    int64_t applyFours(Pixel32* p, int64_t count) const {
        uint32_t word;
        std::memcpy(&word, &add, sizeof word);
        const __m128i added = _mm_set1_epi32(static_cast<int32_t>(word));
        const __m128i keepLanes = _mm_set1_epi16(static_cast<int16_t>(keep));
        const __m128i half = _mm_set1_epi16(127);
        const __m128i zero = _mm_setzero_si128();
        int64_t i = 0;
        for (; i + 4 <= count; i += 4) {
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i lo = _mm_unpacklo_epi8(d, zero), hi = _mm_unpackhi_epi8(d, zero);
            lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(lo, keepLanes), half), 8);
            hi = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(hi, keepLanes), half), 8);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i),
                             _mm_adds_epu8(_mm_packus_epi16(lo, hi), added));
        }
        return i;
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
            // Runs inside a shape share one strength, and so do many of the cells between them; a lone
            // pixel of another strength is cheaper composited directly than worked out first.
            if (strength == compositeStrength) {
                composite.apply(first, count, step);
            } else if (count == 1) {
                compositeNormal(*first, rgba, strength);
            } else {
                composite = SpanComposite(rgba, compositeStrength = strength);
                composite.apply(first, count, step);
            }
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
    const bool columns = columnEdges(tab.edges, tab.columns);
    if (!columns) buildCells(tab, first, last, cellEnd);
    // A plain colour is the same on every line: read once, not per line (a table's frames have dozens).
    const bool gradient = t.colour->isGradient();
    float rgba[4];
    if (!gradient) colourAt(*t.colour, scratch, 0.0f, rgba);
    int32_t bandEnd = first; // column edges: the spans hold for the lines before this one
    bool bandHasSpans = false;
    for (int32_t r = first; r < last; ++r) {
        Pixel32* row = t.pixels + int64_t{r} * t.stride;
        if (columns && r >= bandEnd) {
            bandHasSpans = columnLineSpans(tab, r, cellEnd);
            bandEnd = columnBandEnd(tab.columns, r);
        }
        if (!(columns ? bandHasSpans : lineSpans(tab, r - first, cellEnd))) {
            if (alphaMode) clearPixels(row, t.width);
            continue;
        }
        const float position =
            gradientHeight > 0 ? static_cast<float>((r - gradientTop) / gradientHeight) : 0.0f;
        if (gradient) colourAt(*t.colour, scratch, position, rgba);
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
    buildCells(tab, first, last, cellEnd);
    for (int32_t c = first; c < last; ++c)
        if (lineSpans(tab, c - first, cellEnd))
            paintSpans(t, tab.spans, t.pixels + c, t.stride, cellEnd, paintFrom, rgba, false);
    return last - 1;
}

} // namespace AM_Rasteriser
