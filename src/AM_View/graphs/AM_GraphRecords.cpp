/*
 * Decodes graph records from raw bytes for the controls that draw them. A control reserves a
 * buffer, copies the record into it, and passes the copy to one of the read functions, which
 * checks counts and offsets against the size. The small accessors for graphs, points, bins, path
 * values and names do no checking of their own, so they may be called only after the matching read
 * function returned true and with indexes inside the counts it gave.
 */
#include "AM_View/graphs/AM_GraphRecords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Offsets of the plot record and of each graph, as AM_Plot.h lays them out.
constexpr std::size_t kPlotHeaderBytes = Plot::ScopeMultiGraph::kGraphsOffset;
constexpr std::size_t kPlotGraphHeaderBytes = Plot::StaticGraph<1>::kPointsOffset;
constexpr std::size_t kPlotPointBytes = sizeof(Plot::Point);
// The path header is two counts, then four names of 32 bytes from 16 to 143, then four levels from
// 144 to 159, which ends exactly at kPathHeaderBytes.
constexpr std::size_t kPathLevelsAt = 144;
constexpr std::size_t kPathNamesAt = 16;

// Copies the bytes because `at` need not be aligned for a 32-bit read. There is no bounds check;
// the caller must know that four bytes are there.
int32_t graphRecordWord(const uint8_t* bytes, std::size_t at) {
    int32_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    return word;
}

float graphRecordFloat(const uint8_t* bytes, std::size_t at) {
    float value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

// Whether [at, at + length) lies within `size` bytes, in arithmetic that cannot overflow.
bool graphRecordHolds(std::size_t size, int64_t at, int64_t length) {
    // The subtraction cannot go negative because `at` was compared with the size first. With size
    // 100, at 96 and length 8, only 4 bytes remain and the answer is false.
    return at >= 0 && length >= 0 && at <= static_cast<int64_t>(size) &&
           length <= static_cast<int64_t>(size) - at;
}

// Word 4 is the offset of the first graph and word 8 the distance between graphs: 64 and 1000 put
// graph 2 at 2064. The sum is done in 64 bits, and the result may be negative or past the end
// until plotGraphFits has checked it.
int64_t plotGraphAt(const uint8_t* bytes, int32_t index) {
    return static_cast<int64_t>(graphRecordWord(bytes, 4)) +
           static_cast<int64_t>(index) * static_cast<int64_t>(graphRecordWord(bytes, 8));
}

bool plotGraphFits(const uint8_t* bytes, std::size_t size, int32_t index) {
    const int64_t at = plotGraphAt(bytes, index);
    if (!graphRecordHolds(size, at, kPlotGraphHeaderBytes)) return false;
    const auto g = static_cast<std::size_t>(at);
    const int32_t pointsOffset = graphRecordWord(bytes, g);
    const int32_t capacity = graphRecordWord(bytes, g + 4);
    const int32_t count = graphRecordWord(bytes, g + 8);
    // The points offset counts from the graph's own start, so a value below the graph header size
    // would make points overlap that header. Capacity only limits the count; the unused part of it
    // need not lie within the record.
    if (pointsOffset < static_cast<int32_t>(kPlotGraphHeaderBytes) || capacity < 0 || count < 0 ||
        count > capacity || count > AM_GraphRecords::kMaxPoints)
        return false;
    return graphRecordHolds(size, at + pointsOffset, static_cast<int64_t>(count) * kPlotPointBytes);
}

} // namespace

bool AM_GraphRecords::readPlot(const uint8_t* bytes, std::size_t size, PlotHeader& header) {
    // Cleared first, so a refused record leaves zero graphs. The fields are filled only after
    // every graph has passed.
    header = {};
    if (bytes == nullptr || size < kPlotHeaderBytes) return false;
    const int32_t graphs = graphRecordWord(bytes, 0);
    // Every graph has at least its header: more graphs than that cannot be in the record.
    if (graphs < 0 || static_cast<std::size_t>(graphs) > size / kPlotGraphHeaderBytes) return false;
    for (int32_t g = 0; g < graphs; ++g)
        if (!plotGraphFits(bytes, size, g)) return false;
    header.graphs = graphs;
    header.axes.yMin = graphRecordFloat(bytes, 12);
    header.axes.yMax = graphRecordFloat(bytes, 16);
    header.axes.xMin = graphRecordFloat(bytes, 20);
    header.axes.xMax = graphRecordFloat(bytes, 24);
    header.axes.xLogarithmic = graphRecordWord(bytes, 28) != 0;
    header.axes.yLogarithmic = graphRecordWord(bytes, 32) != 0;
    header.axesValid = bytes[40] != 0;
    header.versionValid = graphRecordWord(bytes, 44) != 0;
    // Stored even when versionValid is false, so callers must look at that flag before comparing
    // versions.
    header.version = graphRecordWord(bytes, 48);
    return true;
}

bool AM_GraphRecords::plotHasVersion(const uint8_t* bytes, std::size_t size, int32_t version) {
    // A zero flag word gives false whatever the version says, so such a record is copied again.
    // The graphs are not checked here; true does not replace readPlot.
    return bytes != nullptr && size >= kPlotHeaderBytes && graphRecordWord(bytes, 44) != 0 &&
           graphRecordWord(bytes, 48) == version;
}

AM_GraphRecords::PlotGraph AM_GraphRecords::plotGraph(const uint8_t* bytes, int32_t index) {
    const auto at = static_cast<std::size_t>(plotGraphAt(bytes, index));
    PlotGraph graph;
    // Turns the offset relative to the graph into one from the start of the record, which is what
    // plotPoint expects.
    graph.pointsAt = at + static_cast<std::size_t>(graphRecordWord(bytes, at));
    graph.count = graphRecordWord(bytes, at + 8);
    graph.enabled = bytes[at + 12] != 0;
    graph.colourIndex = graphRecordWord(bytes, at + 16);
    graph.drawStyle = graphRecordWord(bytes, at + 20);
    return graph;
}

Plot::Point AM_GraphRecords::plotPoint(const uint8_t* bytes, const PlotGraph& graph, int32_t i) {
    const std::size_t at = graph.pointsAt + static_cast<std::size_t>(i) * kPlotPointBytes;
    return {graphRecordFloat(bytes, at), graphRecordFloat(bytes, at + 4)};
}

bool AM_GraphRecords::readAxes(const uint8_t* bytes, std::size_t size, PlotAxes& axes) {
    // The same six fields as in the plot record, each 12 bytes earlier. On failure `axes` keeps
    // its old contents, unlike the header in readPlot.
    if (bytes == nullptr || size < 24) return false;
    axes.yMin = graphRecordFloat(bytes, 0);
    axes.yMax = graphRecordFloat(bytes, 4);
    axes.xMin = graphRecordFloat(bytes, 8);
    axes.xMax = graphRecordFloat(bytes, 12);
    axes.xLogarithmic = graphRecordWord(bytes, 16) != 0;
    axes.yLogarithmic = graphRecordWord(bytes, 20) != 0;
    return true;
}

bool AM_GraphRecords::readSpectrum(const uint8_t* bytes, std::size_t size, SpectrumHeader& header) {
    if (bytes == nullptr || size < kSpectrumBytes) return false;
    header.fftSize = graphRecordWord(bytes, 0);
    header.sampleRate = graphRecordFloat(bytes, 4);
    // The header is already filled when this refuses the FFT size, so only the return value tells
    // whether to use it. The range is the sole test; a power of two is not required.
    return header.fftSize >= 2 && header.fftSize <= 2 * kSpectrumBins;
}

void AM_GraphRecords::spectrumBin(const uint8_t* bytes, int32_t k, float& re, float& im) {
    // All real parts come first, then all imaginary parts. For bin 1023 the imaginary part is at 8
    // + 4096 + 4092 = 8196, the last float of the 8200 bytes.
    const auto at = static_cast<std::size_t>(k) * 4;
    re = graphRecordFloat(bytes, 8 + at);
    im = graphRecordFloat(bytes, 8 + kSpectrumBins * 4 + at);
}

bool AM_GraphRecords::readPaths(const uint8_t* bytes, std::size_t size, PathHeader& header) {
    header = {};
    if (bytes == nullptr || size < kPathHeaderBytes) return false;
    const int32_t graphs = graphRecordWord(bytes, 0);
    const int32_t values = graphRecordWord(bytes, 4);
    if (graphs < 0 || values < 0) return false;
    // Cut before the size check, so a record that claims 6 graphs is accepted if the values of the
    // first 4 fit. A false result can still leave the counts filled in.
    header.graphs = std::min(graphs, kMaxPathGraphs);
    header.values = values;
    return graphRecordHolds(size, kPathHeaderBytes, static_cast<int64_t>(header.graphs) * values * 4);
}

float AM_GraphRecords::pathValue(const uint8_t* bytes, const PathHeader& header, int32_t g, int32_t i) {
    // Values are stored graph after graph: with 100 values per graph, value 2 of graph 1 is at 160
    // + 102 * 4 = 568.
    const auto at =
        kPathHeaderBytes + (static_cast<std::size_t>(g) * static_cast<std::size_t>(header.values) +
                            static_cast<std::size_t>(i)) *
                               4;
    return graphRecordFloat(bytes, at);
}

float AM_GraphRecords::pathLevel(const uint8_t* bytes, int32_t g) {
    return graphRecordFloat(bytes, kPathLevelsAt + static_cast<std::size_t>(g) * 4);
}

void AM_GraphRecords::pathName(const uint8_t* bytes, int32_t g, char out[kPathNameBytes]) {
    std::memcpy(out, bytes + kPathNamesAt + static_cast<std::size_t>(g) * kPathNameBytes, kPathNameBytes);
    // The stored name may fill all 32 bytes, so the last one is overwritten to end the string.
    out[kPathNameBytes - 1] = '\0';
}

int32_t AM_GraphRecords::cloudPairs(std::size_t size) {
    // Limited before the cast, so a very large size cannot overflow the result. An incomplete pair
    // at the end is dropped: 20 bytes give 2 pairs.
    return static_cast<int32_t>(std::min<std::size_t>(size / kPlotPointBytes, kMaxPoints));
}

Plot::Point AM_GraphRecords::cloudPoint(const uint8_t* bytes, int32_t i) {
    const std::size_t at = static_cast<std::size_t>(i) * kPlotPointBytes;
    return {graphRecordFloat(bytes, at), graphRecordFloat(bytes, at + 4)};
}

bool AM_GraphRecordCopy::reserve(float size) {
    filled = false;
    // Written as a negation so that NaN is refused along with negative sizes. Zero is accepted,
    // but copyFrom then has nothing to copy and returns false.
    if (!(size >= 0) || size > static_cast<float>(kMaxBytes)) {
        bytes.clear();
        return false;
    }
    bytes.assign(static_cast<std::size_t>(size), 0);
    return true;
}

bool AM_GraphRecordCopy::copyFrom(const void* source) {
    // The length comes from reserve, so `source` must have at least that many readable bytes. A
    // null source leaves the old bytes and size in place, so check hasRecord before using data.
    filled = source != nullptr && !bytes.empty();
    if (filled) std::memcpy(bytes.data(), source, bytes.size());
    return filled;
}
