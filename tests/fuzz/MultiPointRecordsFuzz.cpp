#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AM_View/waves/AM_MultiPointWaves.h"

namespace {

void multiPointCheck(bool condition) {
    if (!condition) std::abort();
}

bool multiPointFinite(const float* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(values[i])) return false;
    return true;
}

// After the reader every curve segment and rendered preview is finite in every mode, and the operations
// keep the point count within 4..32.
void fuzzMultiPoint(const std::vector<uint8_t>& bytes) {
    MultiPointCurve curve = AM_MultiPoint::makeDefaultCurve();
    MultiPointWaves waves = AM_MultiPoint::makeDefaultWaves();
    AM_MultiPoint::takeCurve(curve, bytes.data(), bytes.size());
    const std::size_t rest = bytes.size() > sizeof curve ? bytes.size() - sizeof curve : 0;
    AM_MultiPoint::takeWaves(waves, bytes.data() + (bytes.size() - rest), rest);
    const auto invariants = [&curve] {
        multiPointCheck(curve.numPoints >= MultiPointCurve::kMinPoints &&
                        curve.numPoints <= MultiPointCurve::kSlots);
    };
    invariants();
    float buffer[AM_MultiPoint::kPreviewSize];
    for (int32_t mode = 0; mode < 3; ++mode)
        for (int32_t w = 0; w < MultiPointCurve::kWaves; ++w) {
            AM_MultiPoint::renderWave(curve, waves, w, mode, buffer);
            multiPointCheck(multiPointFinite(buffer, AM_MultiPoint::kPreviewSize));
            AM_MultiPoint::wavePreview(curve, waves, w, mode, 20, buffer);
            multiPointCheck(multiPointFinite(buffer, 20));
            for (int32_t i = 0; i < curve.numPoints; ++i) {
                const AM_MultiPoint::Segment s = AM_MultiPoint::curveSegment(curve, w, i, mode, 0.5f);
                multiPointCheck(std::isfinite(AM_MultiPoint::segmentLevel(s, 0.3f)));
            }
        }
    // The last input byte picks the operations.
    const uint8_t choice = bytes.empty() ? 0 : bytes.back();
    int32_t selection[MultiPointCurve::kSlots] = {};
    const int32_t mode = choice % 3;
    AM_MultiPoint::insertPoint(curve, static_cast<float>(choice) / 200.0f, 0.5f, choice % 17, mode,
                               selection);
    invariants();
    AM_MultiPoint::removePoint(curve, choice % 40, choice % 16, selection);
    invariants();
    AM_MultiPoint::moveWave(curve, waves, choice % 16, choice / 16, mode);
    AM_MultiPoint::copyWave(curve, waves, choice / 16, choice % 18, mode);
    AM_MultiPoint::morphWaves(curve, waves, choice % 16, choice / 16, mode);
    for (int32_t w = 0; w < MultiPointCurve::kWaves; ++w) {
        AM_MultiPoint::renderWave(curve, waves, w, mode, buffer);
        multiPointCheck(multiPointFinite(buffer, AM_MultiPoint::kPreviewSize));
    }
}

} // namespace

// Each input is the data blocks of the two complex parameters of a multi-point wave set as an engine or a
// preset hands them to the editor: the point record's bytes, then the sample block's.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > sizeof(MultiPointCurve) + sizeof(MultiPointWaves)) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    fuzzMultiPoint(bytes);
    return 0;
}
