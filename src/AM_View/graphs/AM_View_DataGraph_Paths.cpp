// The point paths of the data graph's four graph types, computed from the tick's copy of the record into
// the fixed point buffer. Every count read from a record is checked (AM_GraphRecords) and every point
// added is checked against the buffer: a record that does not fit leaves no points that frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/graphs/AM_View_DataGraph.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/dsp/AM_math.h"

namespace {

// Used in two ways: as the first value of a path it marks a graph without data, and as a
// coordinate it separates the graphs in the point buffer.
constexpr float kDataGraphNoValue = -10000;
constexpr float kDataGraphDefaultPower = 0.5f;
constexpr int32_t kDataGraphDefaultFft = 2048;
constexpr float kDataGraphDefaultRate = 44100;
constexpr float kDataGraphLowestRate = 10000;
constexpr float kDataGraphHighestRate = 300000;
constexpr int32_t kDataGraphLabelSpacing = 23;
// Stored behind the last label position as an end mark far to the right of the columns.
constexpr int32_t kDataGraphLabelEnd = 100000;
constexpr int32_t kDataGraphPeakHoldTicks = 200;
constexpr float kDataGraphCloudLimit = 100;
constexpr int32_t kDataGraphLogEvery = 100;
constexpr int32_t kDataGraphMaxFold = 3;

// Both counters are shared by the data graphs of the whole program, so the limit on log lines
// holds for them together.
int32_t dataGraphRateCountdown = 0;
int32_t dataGraphNoGraphCountdown = 0;

// Logs once every 100 calls of a kind.
bool dataGraphLogDue(int32_t& countdown) {
    // The counter starts at 0, so the first call logs, then 99 calls are silent and the 101st logs
    // again.
    if (--countdown > 0) return false;
    countdown = kDataGraphLogEvery;
    return true;
}

float dataGraphLevel(float power) {
    // The square root turns power into amplitude before the conversion to decibels.
    return AM_math::toDecibels(std::sqrt(power));
}

// Cubic curve through b at f = 0 and c at f = 1, where a and d only shape the slopes. With 0, 1,
// 2, 3 and f = 0.5, B is 1 while D and S are 0, so the result is 1.5, as on a straight line.
float dataGraphCatmullRom(float f, float a, float b, float c, float d) {
    const float B = (c - a) / 2;
    const float D = (d - b) / 2 + 2 * (b - c) + B;
    const float S = (b - c) + B + D;
    return ((f * D - S) * f + B) * f + b;
}

} // namespace

// Maps a scope byte to its height: 0 gives the bottom edge and 255 the top. It depends on the
// bounds, so it has to be rebuilt when they change.
void AM_View_DataGraph::rebuildLevelTable() {
    const float h = getBounds().height;
    for (size_t i = 0; i < levelTable.size(); ++i)
        levelTable[i] = h - static_cast<float>(i) * h / 255;
}

bool AM_View_DataGraph::copyRecord() {
    const int32_t port = graphType == GraphType_HorizontalPath         ? kPathPort
                         : graphType == GraphType_ScopeMinMax          ? kScopePort
                         : graphType == GraphType_AnalyserSpectrum2048 ? kSpectrumPort
                                                                       : kPointsPort;
    AM_GraphRecordCopy& copy = records[static_cast<size_t>(port)];
    const ParamInfo* info = getParamInfo(port);
    AM_View_Interface* link = bridge();
    // The copy is emptied when there is no port, link or engine, so that data of an earlier tick
    // is not taken for new.
    if (info == nullptr || link == nullptr || !link->hasEngine()) {
        copy.clear();
        return false;
    }
    ++recordReads;
    return copy.copyFrom(link->getParameterRecord(info->ParamID));
}

// A full buffer returns false and changes nothing. Whether the path is then dropped or just ends
// early is up to the caller.
bool AM_View_DataGraph::addPoint(AM_Point p) {
    if (pointTotal >= AM_GraphRecords::kMaxPoints) return false;
    points[static_cast<size_t>(pointTotal++)] = p;
    return true;
}

void AM_View_DataGraph::calculatePath() {
    // The counts are reset first, so a calculation that returns early leaves no points and
    // renderGraph sees an empty frame. drawMode is not reset and changes only when a path is
    // complete.
    for (GraphSlot& slot : graphs)
        slot.count = 0;
    pointTotal = 0;
    numGraphs = 1;
    switch (graphType) {
    case GraphType_HorizontalPath:
        calculateHorizontalPath();
        return;
    case GraphType_ScopeMinMax:
        calculateScopePath();
        return;
    case GraphType_AnalyserSpectrum2048:
        calculateSpectrumPath();
        return;
    case GraphType_PointCloud:
        calculatePointCloud();
        return;
    default:
        if (dataGraphLogDue(dataGraphNoGraphCountdown))
            AM_STD::debugPrint("AM_View_DataGraph::calculatePath() with GraphType == GraphType_NoGraph");
    }
}

// ---- Oscilloscope

void AM_View_DataGraph::calculateScopePath() {
    if (!copyRecord()) return;
    const AM_GraphRecordCopy& copy = records[kScopePort];
    // This one size check covers the 512 bytes read in the loop.
    if (copy.size() < AM_GraphRecords::kScopeBytes) return;
    // Leaves 2 units free on each side: at width 515 the step is 1 and x runs from 2 to 513.
    const float step = (getBounds().width - 4) / 511;
    for (int32_t i = 0; i < 512; ++i)
        points[static_cast<size_t>(i)] = {2 + static_cast<float>(i) * step, levelTable[copy.data()[i]]};
    // The points were written straight into the buffer and not through addPoint, so the buffer has
    // to hold at least 512.
    pointTotal = 512;
    graphs[0].first = 0;
    graphs[0].count = 512;
    drawMode = 1;
}

// ---- Spectrum

void AM_View_DataGraph::spectrumLabels(int32_t columns) {
    // One label for each 23 columns, up to kMaxLabels. 230 columns give 10 labels in the middle of
    // equal parts, at 12, 35, 58 and so on. Below 23 columns n is 0 and the loop with its division
    // does not run.
    const int32_t n = std::min(columns / kDataGraphLabelSpacing, kMaxLabels);
    labelCount = n;
    for (int32_t i = 0; i < n; ++i)
        labelX[static_cast<size_t>(i)] = static_cast<int32_t>(
            std::floor((static_cast<float>(i) + 0.5f) * static_cast<float>(columns) / n + 0.5f));
    // The end mark needs one element more than kMaxLabels in the array.
    labelX[static_cast<size_t>(n)] = kDataGraphLabelEnd;
}

// The bin powers of the record, or the flat defaults (power 0.5, FFT 2048 at 44.1 kHz) without a usable
// one. False when the record is there but does not fit.
bool AM_View_DataGraph::spectrumPowers(std::array<float, AM_GraphRecords::kSpectrumBins>& power) {
    // Filled before the record is looked at, so the two branches that fall back to the default
    // header already have their flat spectrum.
    power.fill(kDataGraphDefaultPower);
    const bool copied = copyRecord();
    const AM_GraphRecordCopy& copy = records[kSpectrumPort];
    AM_GraphRecords::SpectrumHeader header;
    if (!copied) {
        AM_STD::debugPrint("Spectrum = NULL");
        header = {kDataGraphDefaultFft, kDataGraphDefaultRate};
    } else if (!AM_GraphRecords::readSpectrum(copy.data(), copy.size(), header)) {
        // Leaves the current FFT size and rate as they were, and calculateSpectrumPath then draws
        // nothing.
        return false;
    } else if (!(header.sampleRate >= kDataGraphLowestRate && header.sampleRate <= kDataGraphHighestRate)) {
        if (dataGraphLogDue(dataGraphRateCountdown))
            AM_STD::debugPrintf("sample rate %d in spectrum out of bounds. Set to 44k1 default.",
                                std::isfinite(header.sampleRate) ? static_cast<int32_t>(header.sampleRate)
                                                                 : 0);
        header = {kDataGraphDefaultFft, kDataGraphDefaultRate};
    } else {
        // A spectrum ends at half the sample rate, so 44100 limits the upper end to 22050.
        highestFrequency = std::min(highestFrequency, header.sampleRate / 2);
        for (int32_t k = 1; k < AM_GraphRecords::kSpectrumBins; ++k) {
            float re;
            float im;
            AM_GraphRecords::spectrumBin(copy.data(), k, re, im);
            // Power is the squared length of the bin after scaling: re 1024 and im 0 give 0.5 *
            // 0.5 = 0.25.
            power[static_cast<size_t>(k)] = (re / 2048) * (re / 2048) + (im / 2048) * (im / 2048);
        }
        // Bin 0 is not read from the record. It takes the power of bin 1, so the curve runs on
        // level at its low end.
        power[0] = power[1];
    }
    currentFft = header.fftSize;
    currentRate = header.sampleRate;
    return true;
}

void AM_View_DataGraph::calculateSpectrumPath() {
    const AM_Rect& b = getBounds();
    // The upper limit keeps x inside the arrays that hold a value for each column.
    const int32_t columns = std::clamp(static_cast<int32_t>(b.width), 0, AM_GraphRecords::kMaxColumns);
    spectrumLabels(columns);
    std::array<float, AM_GraphRecords::kSpectrumBins> power;
    if (!spectrumPowers(power) || columns <= 0) return;
    // The width of a bin in Hz: 44100 / 2048 is about 21.5, so 100 Hz lies near bin 4.6.
    const float binWidth = currentRate / static_cast<float>(currentFft);
    const float startBin = lowestFrequency / binWidth;
    const float endBin = highestFrequency / binWidth;
    // The start has to be above zero because the ratio divides by it and v grows by
    // multiplication. The negated test also stops NaN.
    if (!(startBin > 0) || startBin > 500 || startBin > endBin) {
        AM_STD::debugPrintf("startBin %f, endBin %f", static_cast<double>(startBin),
                            static_cast<double>(endBin));
        return;
    }
    // The frequency axis is logarithmic: each column multiplies the bin position by the same
    // factor, and b.width such steps lead from startBin to endBin.
    const float ratio = std::pow(endBin / startBin, 1.0f / b.width);
    spectrumColumns(columns, startBin, ratio, binWidth, power);
    // A range of zero or less would break the division below, so 6 takes its place.
    const float range = rangeDb > 0 ? rangeDb : 6;
    const float s = (b.height - 9) / range;
    const float top = (minDb + range) * s - 9;
    // Higher levels give smaller y. With height 209, range 50 and minDb -100, s is 4 and top is
    // -209, so a level of -100 lies at 191 and one of -50 at -9.
    auto y = [top, s](float level) { return top - level * s; };
    // Column 0 is entered twice, so even a single column gives the two points that drawStrokes
    // asks for.
    addPoint({0, y(columnLevel[0])});
    for (int32_t x = 0; x < columns; ++x)
        addPoint({static_cast<float>(x), y(columnLevel[static_cast<size_t>(x)])});
    graphs[0].first = 0;
    graphs[0].count = pointTotal;
    drawMode = 1;
}

void AM_View_DataGraph::spectrumColumns(int32_t columns, float startBin, float ratio, float binWidth,
                                        const std::array<float, AM_GraphRecords::kSpectrumBins>& power) {
    constexpr int32_t lastBin = AM_GraphRecords::kSpectrumBins - 1;
    float v = startBin;
    int32_t label = 0;
    int32_t cached = -1;
    float a = 0;
    float b = 0;
    float c = 0;
    float d = 0;
    for (int32_t x = 0; x < columns; ++x, v *= ratio) {
        float level;
        // Decides how a column reads the spectrum. While it covers less than one bin it
        // interpolates, and later it takes the strongest bin it covers. With a ratio of 1.014 the
        // change comes near bin 71, where v * 0.014 reaches 1.
        if (v * ratio - v < 1) {
            // The limit of lastBin - 2 keeps i + 2 inside the array for the fourth support point.
            const int32_t i = std::clamp(static_cast<int32_t>(v), 0, lastBin - 2);
            // At the low end many columns fall into the same bin, so the four decibel values are
            // computed again only when the bin changes.
            if (i != cached) {
                // Bin 0 has no left neighbour and stands in for it.
                a = dataGraphLevel(power[static_cast<size_t>(i > 0 ? i - 1 : i)]);
                b = dataGraphLevel(power[static_cast<size_t>(i)]);
                c = dataGraphLevel(power[static_cast<size_t>(i + 1)]);
                d = dataGraphLevel(power[static_cast<size_t>(i + 2)]);
                cached = i;
            }
            level = dataGraphCatmullRom(v - static_cast<float>(static_cast<int32_t>(v)), a, b, c, d);
            if (label < labelCount && x == labelX[static_cast<size_t>(label)])
                labelFrequency[static_cast<size_t>(label++)] = v * binWidth;
        } else {
            const int32_t from = std::min(static_cast<int32_t>(v), lastBin);
            // Ends one bin before the next column starts, but not before from. With v 100 and
            // ratio 1.05 this column covers bins 100 to 104 and the next begins at 105.
            const int32_t to = std::clamp(static_cast<int32_t>(v * ratio) - 1, from, lastBin);
            float highest = power[static_cast<size_t>(from)];
            for (int32_t k = from + 1; k <= to; ++k)
                highest = std::max(highest, power[static_cast<size_t>(k)]);
            level = dataGraphLevel(highest);
            // The label takes the frequency at the left edge of its column. The loop also catches
            // up on labels whose column has already been passed.
            while (label < labelCount && x >= labelX[static_cast<size_t>(label)])
                labelFrequency[static_cast<size_t>(label++)] = v * binWidth;
        }
        columnLevel[static_cast<size_t>(x)] = level;
        holdPeak(x, level);
    }
}

void AM_View_DataGraph::holdPeak(int32_t column, float level) {
    const auto k = static_cast<size_t>(column);
    // A peak is replaced at once by a higher level. Otherwise it stays for 200 updates of the
    // column and then falls straight to the current level.
    if (level > columnPeak[k] || peakCounter[k] >= kDataGraphPeakHoldTicks) {
        columnPeak[k] = level;
        peakCounter[k] = 0;
    } else {
        ++peakCounter[k];
    }
}

// ---- Horizontal paths

float AM_View_DataGraph::pathY(float v) const {
    // Turns the value upside down for the screen: at height 101, 1 gives 0.5, 0.25 gives 75.5 and
    // 0 gives 100.5.
    const float y = (1 - v) * (getBounds().height - 1) + 0.5f;
    // Very large values are limited and those that are not finite become 0, so the drawing code
    // gets usable coordinates.
    return std::isfinite(y) ? std::clamp(y, -1.0e5f, 1.0e5f) : 0.0f;
}

void AM_View_DataGraph::calculateHorizontalPath() {
    const bool copied = copyRecord();
    const AM_GraphRecordCopy& copy = records[kPathPort];
    AM_GraphRecords::PathHeader header;
    if (!copied) {
        dirty = true;
        return;
    }
    if (!AM_GraphRecords::readPaths(copy.data(), copy.size(), header)) return;
    const float c = static_cast<float>(header.values);
    // The play positions are fractions of the value count: 0.25 of 200 values is index 50. They
    // fit the plain path, which has one point for each value.
    playOnIndex = static_cast<int32_t>(c * std::clamp(playOn, 0.0f, 1.0f));
    playOffIndex = static_cast<int32_t>(c * std::clamp(playOff, 0.0f, 1.0f));
    numGraphs = std::max(header.graphs, 1);
    for (int32_t g = 0; g < header.graphs; ++g) {
        GraphSlot& slot = graphs[static_cast<size_t>(g)];
        slot.count = 0;
        // The graphs share one buffer, so each starts where the one before it ended.
        slot.first = pointTotal;
        const float level = AM_GraphRecords::pathLevel(copy.data(), g);
        slot.levelY = level >= 0 ? pathY(level) : -1;
        AM_GraphRecords::pathName(copy.data(), g, slot.name);
        bool fits = true;
        // A graph whose first value is the no-value mark keeps a count of 0, while the other
        // graphs of the record are still drawn.
        if (header.values > 0 && AM_GraphRecords::pathValue(copy.data(), header, g, 0) != kDataGraphNoValue) {
            fits = polygonLine == 1   ? addBandPath(header, g)
                   : polygonLine >= 2 ? addEnvelopePath(header, g)
                                      : addPlainPath(header, g);
        }
        // The separator takes up a place in the buffer but is not part of slot.count, so it is
        // neither stroked nor filled.
        if (!fits || !addPoint({kDataGraphNoValue, kDataGraphNoValue})) {
            // More points than the buffer holds: nothing of this record is drawn.
            for (GraphSlot& each : graphs)
                each.count = 0;
            pointTotal = 0;
            return;
        }
    }
    // The plain path is an open line and gets strokes. The other two build closed outlines, which
    // have to be filled.
    drawMode = polygonLine == 0 ? 1 : 2;
    if (pointTotal > 2) dirty = false;
}

bool AM_View_DataGraph::addPlainPath(const AM_GraphRecords::PathHeader& header, int32_t g) {
    const AM_GraphRecordCopy& copy = records[kPathPort];
    const float w = getBounds().width - 1;
    // Divides by one less than the value count so that the last point lands on the right edge: 101
    // values over a w of 200 are 2 apart. A single value gets step 0, which avoids dividing by
    // zero.
    const float step = header.values > 1 ? w / static_cast<float>(header.values - 1) : 0;
    GraphSlot& slot = graphs[static_cast<size_t>(g)];
    for (int32_t i = 0; i < header.values; ++i) {
        if (!addPoint({0.5f + static_cast<float>(i) * step,
                       pathY(AM_GraphRecords::pathValue(copy.data(), header, g, i))}))
            return false;
        ++slot.count;
    }
    return true;
}

// The min/max band: one closed outline, the upper edge forwards and the lower edge backwards.
bool AM_View_DataGraph::addBandPath(const AM_GraphRecords::PathHeader& header, int32_t g) {
    const AM_GraphRecordCopy& copy = records[kPathPort];
    const float w = getBounds().width - 1;
    // Without width there is nothing to draw, but true lets the remaining graphs go on. False
    // would discard the whole record.
    if (!(w > 0)) return true;
    // The first term limits a band to about 2000 columns, and 0.1 is the smallest step.
    const float step = std::max({w / 2000, xResolution, 0.1f});
    const int32_t columns = static_cast<int32_t>(w / step);
    const int32_t values = header.values;
    // The number of values searched for each column: 4000 values, step 1, w 400 and averageFactor
    // 2 give 20, so neighbouring windows overlap by about half. The upper limit needs at least one
    // value, which calculateHorizontalPath has checked.
    const int32_t window =
        std::clamp(static_cast<int32_t>(static_cast<float>(values) * step / w * averageFactor), 1, values);
    const float advance = columns > 0 ? static_cast<float>(values - window) / static_cast<float>(columns) : 0;
    // The space for both edges is checked once here, because the loop writes to the buffer
    // directly. No columns counts as success, too little space as failure.
    if (columns <= 0 || 2 * columns > AM_GraphRecords::kMaxPoints - pointTotal) return columns <= 0;
    GraphSlot& slot = graphs[static_cast<size_t>(g)];
    const int32_t first = pointTotal;
    float previousHigh = -1e30f;
    float previousLow = 1e30f;
    for (int32_t k = 0; k < columns; ++k) {
        // The limit values - window keeps the last window inside the record in spite of rounding.
        const int32_t start =
            std::clamp(static_cast<int32_t>(static_cast<float>(k) * advance), 0, values - window);
        float high = -1e30f;
        float low = 1e30f;
        for (int32_t i = start; i < start + window; ++i) {
            const float v = AM_GraphRecords::pathValue(copy.data(), header, g, i);
            high = std::max(high, v);
            low = std::min(low, v);
        }
        const float x = 0.5f + static_cast<float>(k) * step;
        // The upper edge also takes in the previous column's maximum, and the lower edge its
        // minimum, so that steep jumps stay joined. The unwidened values are remembered, so the
        // effect reaches one column only.
        points[static_cast<size_t>(first + k)] = {x - polyXoff,
                                                  pathY(std::max(high, previousHigh)) - polyYoff};
        // The lower edge is filled from the back. With 3 columns the tops take places 0, 1, 2 and
        // the bottoms 5, 4, 3, which makes one outline without crossing.
        points[static_cast<size_t>(first + 2 * columns - 1 - k)] = {
            x + polyXoff, pathY(std::min(low, previousLow)) + polyYoff};
        previousHigh = high;
        previousLow = low;
    }
    pointTotal += 2 * columns;
    slot.count = 2 * columns;
    return true;
}

// The dilated envelope: (low, high) pairs folded into columns and widened by a small kernel over the last
// columns, tops forwards and bottoms backwards.
bool AM_View_DataGraph::addEnvelopePath(const AM_GraphRecords::PathHeader& header, int32_t g) {
    const AM_GraphRecordCopy& copy = records[kPathPort];
    const float w = getBounds().width - 1;
    const float h = getBounds().height - 1;
    const int32_t pairs = header.values / 2;
    if (!(w > 0) || !(h > 0) || pairs <= 0) return true;
    // Pairs are joined when there are more than fit the width: 1000 pairs over 400 give 2, and
    // over 250 the result 4 is cut to 3.
    const int32_t fold =
        std::clamp(static_cast<int32_t>(static_cast<float>(pairs) / w), 1, kDataGraphMaxFold);
    // Rounded up so that leftover pairs get a column of their own: 1000 pairs by 3 make 334
    // columns, the last with one pair.
    const int32_t columns = (pairs + fold - 1) / fold;
    if (2 * columns > AM_GraphRecords::kMaxPoints - pointTotal) return false;
    const float wn = lineWidthNormal;
    // Each weight is a distance in screen units by which a column widens the outline. Older and
    // newer columns at the ends of the window count less than those in the middle.
    const float mode2[] = {0.5f * wn, wn, wn, 0.5f * wn};
    const float mode3[] = {0.3f, 0.75f * wn, wn, 0.75f * wn, 0.3f};
    const float* weights = polygonLine == 2 ? mode2 : mode3;
    const int32_t taps = polygonLine == 2 ? 4 : 5;
    // The start values lie far outside the usual 0 to 1, so places not yet filled do not win the
    // comparisons in the first columns.
    float lows[5] = {100, 100, 100, 100, 100};
    float highs[5] = {-100, -100, -100, -100, -100};
    const int32_t first = pointTotal;
    const float xStep = columns > 1 ? w / static_cast<float>(columns - 1) : 0;
    for (int32_t k = 0; k < columns; ++k) {
        float low = 1e30f;
        float high = -1e30f;
        for (int32_t p = k * fold; p < std::min(pairs, (k + 1) * fold); ++p) {
            low = std::min(low, AM_GraphRecords::pathValue(copy.data(), header, g, 2 * p));
            high = std::max(high, AM_GraphRecords::pathValue(copy.data(), header, g, 2 * p + 1));
        }
        // The window's newest column is the last tap.
        std::copy(lows + 1, lows + taps, lows);
        // Moves the window one place to the left. The ranges overlap, which std::copy allows here
        // because the target begins before the source.
        std::copy(highs + 1, highs + taps, highs);
        lows[taps - 1] = low;
        highs[taps - 1] = high;
        float top = -1e30f;
        float bottom = 1e30f;
        for (int32_t t = 0; t < taps; ++t) {
            // Dividing by h turns the distance into value units, as pathY multiplies by the height
            // again.
            top = std::max(top, highs[t] + weights[t] / h);
            bottom = std::min(bottom, lows[t] - weights[t] / h);
        }
        const float x = 0.5f + static_cast<float>(k) * xStep;
        points[static_cast<size_t>(first + k)] = {x, pathY(top)};
        // Same layout as in addBandPath, with the bottoms from the back so that the outline
        // closes.
        points[static_cast<size_t>(first + 2 * columns - 1 - k)] = {x, pathY(bottom)};
    }
    pointTotal += 2 * columns;
    graphs[static_cast<size_t>(g)].count = 2 * columns;
    return true;
}

// ---- Point cloud

void AM_View_DataGraph::calculatePointCloud() {
    if (!copyRecord()) return;
    const AM_GraphRecordCopy& copy = records[kPointsPort];
    const AM_Rect& b = getBounds();
    const int32_t pairs = AM_GraphRecords::cloudPairs(copy.size());
    graphs[0].first = 0;
    for (int32_t i = 0; i < pairs; ++i) {
        const Plot::Point p = AM_GraphRecords::cloudPoint(copy.data(), i);
        // Points at or beyond 100 in either direction are left out. NaN fails the comparisons and
        // is left out as well.
        if (!(p.x > -kDataGraphCloudLimit && p.x < kDataGraphCloudLimit && p.y > -kDataGraphCloudLimit &&
              p.y < kDataGraphCloudLimit))
            continue;
        // Maps -100 to 100 onto the control with 0 in the middle: x 50 at width 200 gives 50 + 100
        // = 150. Unlike pathY, y is not turned over, so larger values lie lower.
        addPoint({b.width * p.x / 200 + b.width / 2, b.height * p.y / 200 + b.height / 2});
    }
    // The total can serve as the count because this graph starts at 0 and is the only one. It
    // leaves out rejected points and those for which the buffer had no room.
    graphs[0].count = pointTotal;
    drawMode = 0;
}
