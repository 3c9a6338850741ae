#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The byte layout of the graph blocks that audio objects publish as data parameters and the editor's graph
// controls draw: y over x. The layout is exchanged between the two sides as raw bytes, so every field,
// padding included, is spelled out and the sizes and offsets are checked below; the reader takes every
// count and offset as data to be checked against the block's size.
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
    uint8_t enabled = 0; // a reader draws only enabled graphs
    uint8_t enabledPadding[3] = {};
    int32_t colourIndex = 0; // the reader's colour slot of the graph
    int32_t drawStyle = 0;   // 0 open line, 1 closed line, 2 filled, 3 stems from the bottom, 4 from the left
    int32_t reserved = 0;
    Point points[N] = {};
};

// G curves of up to N points each behind a 52-byte header: the axes (used when `axesValid` is set, else
// the reader's own) and a version stamp (trusted when `versionValid` is set: a reader draws a version once).
// The version is drawn from the C library's generator when the block is built, so that a reader can tell
// two blocks apart.
template <int G, int N> struct StaticMultiGraph {
    static constexpr int32_t kGraphsOffset = 52;

    int32_t numGraphs = G;
    int32_t graphsOffset = kGraphsOffset; // from the start of the multi-graph
    int32_t graphSize = sizeof(StaticGraph<N>);
    float yMin = 0;
    float yMax = 0;
    float xMin = 0;
    float xMax = 0;
    int32_t xLogarithmic = 0;
    int32_t yLogarithmic = 0;
    int32_t spare = 0;
    uint8_t axesValid = 0;
    uint8_t flagPadding[3] = {};
    int32_t versionValid = 0;
    int32_t version = std::rand();
    StaticGraph<N> graphs[G];
};

static_assert(sizeof(StaticGraph<512>) == 4124);
static_assert(offsetof(StaticGraph<512>, points) == StaticGraph<512>::kPointsOffset);
static_assert(offsetof(StaticGraph<512>, enabled) == 12);
static_assert(offsetof(StaticGraph<512>, colourIndex) == 16);
static_assert(offsetof(StaticGraph<512>, drawStyle) == 20);
// One curve of 512 points: the form of the scope blocks.
using ScopeMultiGraph = StaticMultiGraph<1, 512>;
static_assert(sizeof(ScopeMultiGraph) == 52 + 4124);
static_assert(offsetof(ScopeMultiGraph, graphs) == ScopeMultiGraph::kGraphsOffset);
static_assert(offsetof(ScopeMultiGraph, yMin) == 12);
static_assert(offsetof(ScopeMultiGraph, yLogarithmic) == 32);
static_assert(offsetof(ScopeMultiGraph, axesValid) == 40);
static_assert(offsetof(ScopeMultiGraph, versionValid) == 44);
static_assert(offsetof(ScopeMultiGraph, version) == 48);

} // namespace Plot
