#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AM_View/graphs/AM_GraphRecords.h"

namespace {

// Every field of every graph an accepted plot record has, each point read: all within the record.
void readEveryPlotField(const std::vector<uint8_t>& bytes) {
    AM_GraphRecords::PlotHeader header;
    if (!AM_GraphRecords::readPlot(bytes.data(), bytes.size(), header)) return;
    for (int32_t g = 0; g < header.graphs; ++g) {
        const AM_GraphRecords::PlotGraph graph = AM_GraphRecords::plotGraph(bytes.data(), g);
        if (graph.count < 0 || graph.count > AM_GraphRecords::kMaxPoints) std::abort();
        for (int32_t i = 0; i < graph.count; ++i)
            AM_GraphRecords::plotPoint(bytes.data(), graph, i);
    }
}

void readEveryPathField(const std::vector<uint8_t>& bytes) {
    AM_GraphRecords::PathHeader header;
    if (!AM_GraphRecords::readPaths(bytes.data(), bytes.size(), header)) return;
    if (header.graphs < 0 || header.graphs > AM_GraphRecords::kMaxPathGraphs) std::abort();
    for (int32_t g = 0; g < header.graphs; ++g) {
        char name[AM_GraphRecords::kPathNameBytes];
        AM_GraphRecords::pathName(bytes.data(), g, name);
        AM_GraphRecords::pathLevel(bytes.data(), g);
        for (int32_t i = 0; i < header.values; ++i)
            AM_GraphRecords::pathValue(bytes.data(), header, g, i);
    }
}

void readEverySpectrumBin(const std::vector<uint8_t>& bytes) {
    AM_GraphRecords::SpectrumHeader header;
    if (!AM_GraphRecords::readSpectrum(bytes.data(), bytes.size(), header)) return;
    if (header.fftSize < 2 || header.fftSize > 2 * AM_GraphRecords::kSpectrumBins) std::abort();
    for (int32_t k = 0; k < AM_GraphRecords::kSpectrumBins; ++k) {
        float re;
        float im;
        AM_GraphRecords::spectrumBin(bytes.data(), k, re, im);
    }
}

void readEveryCloudPair(const std::vector<uint8_t>& bytes) {
    const int32_t pairs = AM_GraphRecords::cloudPairs(bytes.size());
    if (pairs < 0 || static_cast<std::size_t>(pairs) * 8 > bytes.size()) std::abort();
    for (int32_t i = 0; i < pairs; ++i)
        AM_GraphRecords::cloudPoint(bytes.data(), i);
}

} // namespace

// Each input is one engine record behind a byte that says which: 0 a plot record, 1 its axes, 2 a
// spectrum, 3 horizontal paths, 4 a point cloud (and the oscilloscope's 512 bytes, which need only their
// size). The record lies in a buffer of exactly its size, so any read beyond it is caught.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1 << 17)) return 0;
    const std::vector<uint8_t> bytes(data + 1, data + size);
    switch (data[0] % 5) {
    case 0:
        readEveryPlotField(bytes);
        break;
    case 1: {
        AM_GraphRecords::PlotAxes axes;
        AM_GraphRecords::readAxes(bytes.data(), bytes.size(), axes);
        break;
    }
    case 2:
        readEverySpectrumBin(bytes);
        break;
    case 3:
        readEveryPathField(bytes);
        break;
    default:
        readEveryCloudPair(bytes);
    }
    return 0;
}
