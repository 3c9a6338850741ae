#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The byte layout of the graph blocks that audio objects publish as data parameters and the editor's graph
// controls draw: y over x, both in 0 ... 1. The layout is exchanged between the two sides as raw bytes, so
// every field, padding included, is spelled out and the sizes and offsets are checked below.
namespace Plot {

struct Point {
    float x;
    float y;
};

// One curve of up to N points.
template <int N> struct StaticGraph {
    static constexpr int32_t kPointsOffset = 28;

    int32_t pointsOffset = kPointsOffset; // from the start of the graph
    int32_t capacity = N;
    int32_t numPoints = 0;
    uint8_t changed = 0; // set by the writer when the points are new
    uint8_t changedPadding[3] = {};
    int32_t channel = 0;
    int32_t kind = 0;
    int32_t reserved = 0;
    Point points[N] = {};
};

// G curves of up to N points each behind a 52-byte header. The identifier is drawn from the C library's
// generator when the block is built, so that a reader can tell two blocks apart.
template <int G, int N> struct StaticMultiGraph {
    static constexpr int32_t kGraphsOffset = 52;

    int32_t numGraphs = G;
    int32_t graphsOffset = kGraphsOffset; // from the start of the multi-graph
    int32_t graphSize = sizeof(StaticGraph<N>);
    int32_t reservedArea[7] = {};
    uint8_t reservedFlag = 0;
    uint8_t flagPadding[3] = {};
    int32_t reservedWord = 0;
    int32_t identifier = std::rand();
    StaticGraph<N> graphs[G];
};

static_assert(sizeof(StaticGraph<512>) == 4124);
static_assert(offsetof(StaticGraph<512>, points) == StaticGraph<512>::kPointsOffset);
static_assert(offsetof(StaticGraph<512>, changed) == 12);
static_assert(offsetof(StaticGraph<512>, channel) == 16);
static_assert(offsetof(StaticGraph<512>, kind) == 20);
// One curve of 512 points: the form of the scope blocks.
using ScopeMultiGraph = StaticMultiGraph<1, 512>;
static_assert(sizeof(ScopeMultiGraph) == 52 + 4124);
static_assert(offsetof(ScopeMultiGraph, graphs) == ScopeMultiGraph::kGraphsOffset);
static_assert(offsetof(ScopeMultiGraph, reservedFlag) == 40);
static_assert(offsetof(ScopeMultiGraph, identifier) == 48);

} // namespace Plot
