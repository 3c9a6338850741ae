#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "AudioModulesFrame/core/AM_Plot.h"

// The engine's graph records as the graph controls read them. A record is written by the engine while the
// editor reads it, and every count and offset in it is data: a control copies the record once per tick
// (AM_GraphRecordCopy) and reads the copy only through these checks, which refuse anything that would
// reach outside the copy or beyond the control's buffers. A torn record may look wrong for a frame; it is
// never read outside its bytes. [any thread] for the readers; each copy belongs to one control.
namespace AM_GraphRecords {

// The most points a graph control holds for one frame, and the most columns of an analyser.
constexpr int32_t kMaxPoints = 16384;
constexpr int32_t kMaxColumns = 1024;

// ---- The plot record ("RenderData") and its axes ("RenderConfig")

struct PlotAxes {
    float yMin = 0;
    float yMax = 1;
    float xMin = 0;
    float xMax = 1;
    bool xLogarithmic = false;
    bool yLogarithmic = false;
};

struct PlotGraph {
    std::size_t pointsAt = 0; // byte offset of the first point in the record
    int32_t count = 0;
    bool enabled = false;
    int32_t colourIndex = 0;
    int32_t drawStyle = 0;
};

// The header's fields; `graphs` counts the graphs that fit (all of them, or the record is refused).
struct PlotHeader {
    int32_t graphs = 0;
    bool axesValid = false;
    bool versionValid = false;
    int32_t version = 0;
    PlotAxes axes;
};

// The header of the `size` bytes at `bytes`, and every graph checked: each graph's header, points and
// count within the record, the count within the capacity and kMaxPoints. False when the header or any
// graph does not fit.
bool readPlot(const uint8_t* bytes, std::size_t size, PlotHeader& header);
// Whether the record of `size` bytes at `bytes` (the engine's own, read in place) carries a version its
// writer vouches for and that version is `version`: the record then need not be copied again. Reads the
// two header words only.
bool plotHasVersion(const uint8_t* bytes, std::size_t size, int32_t version);
// Graph `index` of a record that readPlot accepted.
PlotGraph plotGraph(const uint8_t* bytes, int32_t index);
// Point `i` of a checked graph.
Plot::Point plotPoint(const uint8_t* bytes, const PlotGraph& graph, int32_t i);
// The 24-byte axis configuration; false when the record is shorter.
bool readAxes(const uint8_t* bytes, std::size_t size, PlotAxes& axes);

// ---- The data graph's records

constexpr std::size_t kScopeBytes = 512;
constexpr std::size_t kSpectrumBytes = 8200;
constexpr int32_t kSpectrumBins = 1024;
constexpr std::size_t kPathHeaderBytes = 160;
constexpr int32_t kMaxPathGraphs = 4;
constexpr int32_t kPathNameBytes = 32;

// The spectrum's FFT size and sample rate; the bins are read with spectrumBin. False when the record is
// short or its FFT size is not one whose bins the record holds (2 .. 2 * kSpectrumBins).
struct SpectrumHeader {
    int32_t fftSize = 0;
    float sampleRate = 0;
};
bool readSpectrum(const uint8_t* bytes, std::size_t size, SpectrumHeader& header);
// Bin `k` (0 .. kSpectrumBins - 1) of an accepted spectrum: real and imaginary part.
void spectrumBin(const uint8_t* bytes, int32_t k, float& re, float& im);

// The horizontal-path record: the graphs drawn (at most kMaxPathGraphs) and the values per graph; false
// when the header or the values of the drawn graphs lie outside the record.
struct PathHeader {
    int32_t graphs = 0;
    int32_t values = 0;
};
bool readPaths(const uint8_t* bytes, std::size_t size, PathHeader& header);
// Of an accepted record: value `i` of graph `g`, its reference level and its name (zero-ended, cut to 31).
float pathValue(const uint8_t* bytes, const PathHeader& header, int32_t g, int32_t i);
float pathLevel(const uint8_t* bytes, int32_t g);
void pathName(const uint8_t* bytes, int32_t g, char out[kPathNameBytes]);

// The point cloud: the number of (x, y) pairs the record holds (size / 8), at most kMaxPoints.
int32_t cloudPairs(std::size_t size);
Plot::Point cloudPoint(const uint8_t* bytes, int32_t i);

} // namespace AM_GraphRecords

// A control's copy of a record, made once per tick from the engine's bytes. Its buffer is sized once
// when the port connects (the parameter's size, at most kMaxBytes) and reused. [GUI thread]
class AM_GraphRecordCopy {
public:
    static constexpr std::size_t kMaxBytes = 1 << 20;

    // Sizes the buffer for a record of `size` bytes; false (and empty) when the size is above kMaxBytes or
    // not a size at all.
    bool reserve(float size);
    // Copies the record at `source` (null: none, and the copy is empty).
    bool copyFrom(const void* source);
    void clear() { filled = false; }
    bool hasRecord() const { return filled; }
    const uint8_t* data() const { return bytes.data(); }
    std::size_t size() const { return bytes.size(); }

private:
    std::vector<uint8_t> bytes;
    bool filled = false;
};
