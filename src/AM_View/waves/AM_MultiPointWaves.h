#pragma once

#include <cstddef>
#include <cstdint>

// A multi-point wave set: 16 waves, each a curve through 4 to 32 points (the point record) or, in the drawn
// mode, 128 samples (the sample block). Both records are the values of complex engine parameters,
// exchanged and stored byte for byte, little-endian, wave-major: element (w, j) of a field lies at the
// field's offset + (w * 32 + j) * 4.

// The point record (complex type 0x204). Levels run from -1 (top) to +1 (bottom); shapes from -1 (peaks)
// over 0 (linear) to +1, 1/3 being smooth. In every wave the points are sorted by x, point 0 sits at x 0
// and the wave ends at an implicit point at x 1 with point 0's level. Slots from numPoints on are ignored.
struct MultiPointCurve {
    static constexpr int32_t kWaves = 16;
    static constexpr int32_t kSlots = 32;
    static constexpr int32_t kMinPoints = 4;

    float x[kWaves][kSlots];
    float y[kWaves][kSlots];
    float shapeIn[kWaves][kSlots];
    float shapeOut[kWaves][kSlots];
    int32_t numPoints;
};
static_assert(sizeof(MultiPointCurve) == 8196, "the engine's point record is 8196 bytes");
static_assert(offsetof(MultiPointCurve, y) == 2048 && offsetof(MultiPointCurve, shapeIn) == 4096 &&
              offsetof(MultiPointCurve, shapeOut) == 6144 && offsetof(MultiPointCurve, numPoints) == 8192);

// The sample block of the drawn mode (complex type 0x404): 128 samples per wave, +1 at the top.
struct MultiPointWaves {
    static constexpr int32_t kSamples = 128;
    float values[MultiPointCurve::kWaves][kSamples];
};
static_assert(sizeof(MultiPointWaves) == 8192, "the engine's sample block is 8192 bytes");

// The record operations. [any thread] Plain functions on the caller's records; the one preview buffer
// (renderWave, getWavePreview) is shared by the process and belongs to the GUI thread.
namespace AM_MultiPoint {

constexpr int32_t kModeCyclic = 0;
constexpr int32_t kModeOpen = 1;
constexpr int32_t kModeDrawn = 2;
constexpr int32_t kPreviewSize = 256;
constexpr float kSmooth = 1.0f / 3.0f;

// One piece of a wave's curve: from (x0, y0) to (x1, y1) with the levels before and after it and the two
// shapes that bend it.
struct Segment {
    float x0 = 0;
    float x1 = 0;
    float y0 = 0;
    float y1 = 0;
    float before = 0;
    float after = 0;
    float shapeOut = 0;
    float shapeIn = 0;
    // The rendered open curve's last two segments end on a fixed slope term instead of `after`.
    bool fixedEnd = false;
    float endTerm = 0;
};

// The editor's starting records: 4 points (0, 0), (0.1, 0.5), (0.5, 0), (0.9, -0.5) in every wave, all
// shapes 0; all samples 0.
MultiPointCurve makeDefaultCurve();
MultiPointWaves makeDefaultWaves();

// Take `size` bytes of an untrusted record (engine or preset) into the caller's: at most the record's own
// size is copied and a shorter block leaves the rest as it was. Then numPoints is held to 4..32, a value
// that is not finite becomes 0, x is held to 0..1 and levels, shapes and samples to -1..+1, so that every
// walk stays within the 32 slots and every drawn point within reach. A record that already keeps these
// rules is left byte for byte as it came.
void takeCurve(MultiPointCurve& curve, const void* bytes, std::size_t size);
void takeWaves(MultiPointWaves& waves, const void* bytes, std::size_t size);

// The level of a segment at t (0 at its start, 1 at its end): the cubic Hermite polynomial whose slopes
// the shapes set (0 straight, 1/3 Catmull-Rom).
float segmentLevel(const Segment& segment, float t);

// Segment i (0 .. numPoints - 1) of wave w as drawn in `mode` (0 cyclic, 1 open), blended by `fraction`
// towards the next wave (wave 0 after 15). The last segment ends at x 1 on point 0's level (+1 when open).
Segment curveSegment(const MultiPointCurve& curve, int32_t w, int32_t i, int32_t mode, float fraction);

// The drawn level of wave w at x (0..1).
float curveLevel(const MultiPointCurve& curve, int32_t w, float x, int32_t mode);

// Exchanges points a and b of wave w; `selection` (32 marks of the editor's current wave, or null for
// another wave) follows them.
void swapPoints(MultiPointCurve& curve, int32_t a, int32_t b, int32_t w, int32_t* selection);

// Adds a point at (x, y) to every wave (x held to 0.001 .. 0.999, after every point of an equal or smaller
// x). In every wave but `currentWave` its level is that of the wave's curve at x, so the other waves keep
// their shape. Returns the new point's index in the current wave, or -1 (nothing changed) at 32 points.
int32_t insertPoint(MultiPointCurve& curve, float x, float y, int32_t currentWave, int32_t mode,
                    int32_t* selection);
// Removes point j (1 .. numPoints - 1) from every wave; refused (false) at 4 points.
bool removePoint(MultiPointCurve& curve, int32_t j, int32_t currentWave, int32_t* selection);

// Whole waves: in the drawn mode (2) the samples, otherwise all 32 slots of the four point fields.
// Takes wave `from` out and puts it in at `to`; the waves between move one place towards `from`.
void moveWave(MultiPointCurve& curve, MultiPointWaves& waves, int32_t from, int32_t to, int32_t mode);
void copyWave(MultiPointCurve& curve, MultiPointWaves& waves, int32_t src, int32_t dst, int32_t mode);
// Every wave strictly between a and b becomes the linear blend of the two; pairs closer than 2 stay.
void morphWaves(MultiPointCurve& curve, MultiPointWaves& waves, int32_t a, int32_t b, int32_t mode);

// Fills `out` (256 entries) with wave w as a waveform, positive up.
void renderWave(const MultiPointCurve& curve, const MultiPointWaves& waves, int32_t w, int32_t mode,
                float* out);
// renderWave cut into `count` (1..256) bins, each reduced to its entry of the largest magnitude, written
// over the first `count` entries of `buffer` (256 entries).
void wavePreview(const MultiPointCurve& curve, const MultiPointWaves& waves, int32_t w, int32_t mode,
                 int32_t count, float* buffer);

} // namespace AM_MultiPoint
