#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "AM_View/envelopes/AM_MsegEnvelope.h"
#include "AM_View/envelopes/AM_SegmentShape.h"

namespace {

void envelopeRecordCheck(bool condition) {
    if (!condition) std::abort();
}

bool envelopeFinite(vec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// A multi-stage record from the input: its invariants hold, every segment's curve is finite, and the
// operations keep them.
void fuzzMultiStage(const std::vector<uint8_t>& bytes) {
    MsegEnvelope envelope = AM_Mseg::makeDefault();
    AM_Mseg::takeUntrusted(envelope, bytes.data(), bytes.size());
    const auto invariants = [&envelope] {
        envelopeRecordCheck(envelope.numSegments >= 1 && envelope.numSegments <= MsegEnvelope::kMaxSegments);
        envelopeRecordCheck(envelope.loopStart >= 0 && envelope.loopStart <= envelope.loopEnd &&
                            envelope.loopEnd <= envelope.numSegments);
    };
    invariants();
    for (int32_t k = 0; k < envelope.numSegments; ++k) {
        const MsegPoint& s = envelope.points[k];
        const MsegPoint& e = envelope.points[k + 1];
        const BezierSegment curve =
            AM_Mseg::segmentCurve({s.time, s.level}, {e.time, e.level}, s.sCurve, s.bend);
        for (float u = 0; u <= 1; u += 0.1f)
            envelopeRecordCheck(envelopeFinite(AM_Mseg::curvePoint(curve, u)));
    }
    // The last input byte picks the operations.
    const uint8_t choice = bytes.empty() ? 0 : bytes.back();
    AM_Mseg::insertPoint(envelope, static_cast<float>(choice), 0.5f);
    invariants();
    AM_Mseg::removePoint(envelope, choice % 40);
    invariants();
    AM_Mseg::quantise(envelope, choice % 9, choice % 50);
    AM_Mseg::evenSpacing(envelope);
    if (AM_Mseg::canDoubleSize(envelope)) AM_Mseg::doubleSize(envelope);
    for (int32_t k = 0; k <= envelope.numSegments; ++k)
        envelopeRecordCheck(envelope.points[k].time >= 0 &&
                            envelope.points[k].time <= MsegEnvelope::kMaxTime);
    invariants();
}

// A segment record from the input: every step's shape fits the caller's room with finite points.
void fuzzSegments(const std::vector<uint8_t>& bytes) {
    SegmentEnvelopeRecord record = AM_SegmentShape::makeDefault();
    AM_SegmentShape::takeUntrusted(record, bytes.data(), bytes.size());
    for (int32_t step = 0; step < SegmentEnvelopeRecord::kSteps; ++step) {
        BezierSegment pieces[AM_SegmentShape::kMaxPieces];
        const int32_t count = AM_SegmentShape::buildSegmentShape(pieces, record, step);
        envelopeRecordCheck(count >= 1 && count <= AM_SegmentShape::kMaxPieces);
        for (int32_t i = 0; i < count; ++i)
            for (const vec2& p : pieces[i].p)
                envelopeRecordCheck(envelopeFinite(p));
    }
}

} // namespace

// Each input is the data block of a complex parameter as an engine or a preset hands it to an envelope
// editor: read as a multi-stage record and as a segment envelope record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    fuzzMultiStage(bytes);
    fuzzSegments(bytes);
    return 0;
}
