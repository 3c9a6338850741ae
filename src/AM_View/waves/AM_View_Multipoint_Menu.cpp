// The multi-point editor's two popup menus (points, drawn wave), their commands, each an undo step, and the
// waveset clipboard of the process.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/waves/AM_View_Multipoint.h"

namespace {

// Builds the two popup menus, carries out what was chosen in them and holds the clipboard shared
// by all editors in the process. A menu entry carries its command index together with the
// control's tag; performMenuCommand unpacks them, opens an undo step, changes the records through
// a helper, sends what changed and closes the step. The press must have stored insertAt and
// removeIndex before the points menu opens, because its title tests and later its commands read
// them. Apart from paste, the commands edit the current wave.
struct MultipointClipboard {
    MultiPointCurve curve{};
    MultiPointWaves waves{};
    bool filled = false;
};
MultipointClipboard& multipointClipboard() {
    // Created on first use and kept until the process ends; every caller gets the same object.
    static MultipointClipboard clipboard;
    return clipboard;
}

int32_t multipointCommand(int32_t index) {
    // Blur, index 50, becomes 50 * 65536 + 5 = 3276805. performMenuCommand takes the two halves
    // apart again.
    return (index << 16) | AM_View_Multipoint::kMenuTag;
}

float multipointPeak(const float* samples) {
    float peak = 0;
    for (int32_t k = 0; k < MultiPointWaves::kSamples; ++k)
        peak = std::max(peak, std::fabs(samples[k]));
    return peak;
}

// Applies the three-tap kernel (side, centre, side) twice, wrapping around at the ends, and scales the
// result back to the wave's former peak.
void multipointFilter(float* samples, float side, float centre) {
    constexpr int32_t n = MultiPointWaves::kSamples;
    const float before = multipointPeak(samples);
    // Each output needs its neighbours' old values, so a pass cannot run in place. The second pass
    // brings the result back into `samples`.
    float scratch[n];
    const auto pass = [side, centre](const float* from, float* to) {
        for (int32_t k = 0; k < n; ++k)
            to[k] = side * from[(k + n - 1) % n] + centre * from[k] + side * from[(k + 1) % n];
    };
    // A lone sample of 1 blurred with 0.25, 0.5, 0.25 becomes 0.0625, 0.25, 0.375, 0.25, 0.0625
    // after both passes. Scaling by 1 / 0.375 then puts its peak back at 1.
    pass(samples, scratch);
    pass(scratch, samples);
    const float after = multipointPeak(samples);
    // Guards the division. A silent wave has no peak, and samples alternating between 1 and -1
    // blur to nothing and stay at zero.
    if (before == 0 || after == 0) return;
    for (int32_t k = 0; k < n; ++k)
        samples[k] *= before / after;
}

void multipointMaximize(float* samples) {
    // Zero always belongs to the range, so samples from 0.2 to 0.6 are stretched as 0 to 0.6: 0.6
    // becomes 1 and 0.2 about -0.33.
    const float lo = std::min(0.0f, *std::min_element(samples, samples + MultiPointWaves::kSamples));
    const float hi = std::max(0.0f, *std::max_element(samples, samples + MultiPointWaves::kSamples));
    // Fails for an all-zero wave, which has no range to divide by.
    if (!(hi - lo > 0)) return;
    // Shifts the middle of the range to 0 and scales its half-width to 1. A range of -0.2 to 0.6
    // ends at -1 and 1, and a former 0 moves to -0.5.
    for (int32_t k = 0; k < MultiPointWaves::kSamples; ++k)
        samples[k] = (samples[k] - (lo + hi) / 2) * 2 / (hi - lo);
}

} // namespace

bool AM_View_Multipoint::isClipboardFilled() {
    return multipointClipboard().filled;
}

void AM_View_Multipoint::clearClipboard() {
    // Lowers the flag and leaves the records in place; paste tests the flag first.
    multipointClipboard().filled = false;
}

bool AM_View_Multipoint::openPointsMenu(AM_Point point, int32_t hit) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return false;
    const int32_t n = curve.numPoints;
    const bool some = getNumSelected() > 0;
    const auto item = [host, this](int32_t index, const char* title) {
        host->addMenuItem(0, multipointCommand(index), title, this, 0, nullptr);
    };
    const auto separator = [host] { host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr); };
    host->beginMenu(0, point, 0);
    // Inserting needs a press that missed the dots and a free slot.
    if (hit < 0 && n < MultiPointCurve::kSlots) {
        item(kInsertPoint, "insert point");
        separator();
    }
    // Index 0 is excluded because point 0 stays, and the end dot also maps to 0.
    if (removeIndex >= 1 && n > MultiPointCurve::kMinPoints) {
        item(kRemovePoint, "remove point");
        separator();
    }
    item(kSmooth, some ? "smooth selected" : "all smooth");
    item(kLinear, some ? "linear selected" : "all linear");
    item(kPeaks, some ? "peaks selected" : "all peaks");
    separator();
    item(kDistribute, "distribute all");
    // One command with two meanings: performPointsCommand repeats the test for three selected
    // points, so title and action agree.
    item(kClearOrLineUp, getNumSelected() >= 3 ? "line up selected" : "clear");
    separator();
    item(kCopyWaveset, "copy waveset");
    if (isClipboardFilled()) item(kPasteWaveset, "paste waveset");
    separator();
    AM_ControlMenu learn;
    buildMidiLearnMenu(learn);
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(host))
        services->addControlMenu(0, this, learn);
    host->showPopupMenu(0, 0);
    return false;
}

bool AM_View_Multipoint::openDrawnMenu(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return false;
    const auto item = [host, this](int32_t index, const char* title) {
        host->addMenuItem(0, multipointCommand(index), title, this, 0, nullptr);
    };
    host->beginMenu(0, point, 0);
    item(kBlur, "blur");
    item(kSharpen, "sharpen");
    item(kMaximize, "maximize");
    host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
    item(kCopyWaveset, "copy waveset");
    if (isClipboardFilled()) item(kPasteWaveset, "paste waveset");
    host->showPopupMenu(0, 0);
    return false;
}

bool AM_View_Multipoint::performMenuCommand(int32_t a, int32_t context, int32_t c,
                                            const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t tag = entry->value & 0xFFFF;
    // Entries with another tag or context belong to the base class.
    if (context != 0 || tag != kMenuTag) return AM_ViewControl::performMenuCommand(a, context, c, entry);
    // The mask drops the sign bits that shifting a negative value would bring in.
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    // Copying changes no record, so it returns before an undo step is opened.
    if (index == kCopyWaveset) {
        multipointClipboard().curve = curve;
        multipointClipboard().waves = waves;
        multipointClipboard().filled = true;
        return true;
    }
    if (index == kPasteWaveset) {
        if (!isClipboardFilled()) return true;
        // A paste replaces both records, whatever the mode, so both ports enter the undo step
        // before either is overwritten.
        beginEditUndo(kCurvePort);
        beginEditUndo(kWavesPort);
        curve = multipointClipboard().curve;
        waves = multipointClipboard().waves;
        // The selection holds indices into the old curve, which mean nothing in the pasted one.
        clearSelection();
        sendPoints();
        sendSamples();
        invalidateAll();
    } else if (index >= kBlur && index <= kMaximize) {
        beginEditUndo(kWavesPort);
        if (performDrawnCommand(index)) sendSamples();
    } else {
        beginEditUndo(kCurvePort);
        if (performPointsCommand(index)) sendPoints();
    }
    // Each command is one undo step of its own.
    if (AM_ViewControlHost* host = getControlHost()) host->endUndo();
    return true;
}

bool AM_View_Multipoint::performPointsCommand(int32_t index) {
    const int32_t w = currentWave;
    const int32_t n = curve.numPoints;
    switch (index) {
    case kInsertPoint: {
        const int32_t k = AM_MultiPoint::insertPoint(curve, insertAt.x, insertAt.y, w, mode, selected.data());
        // A negative index means no point was inserted, so nothing is sent.
        if (k < 0) return false;
        selectOnly(k);
        invalidateAll();
        return true;
    }
    case kRemovePoint:
        // The index dates from the press that opened the menu, so it is checked again against the
        // present count.
        if (removeIndex < 1 || removeIndex >= n) return false;
        selected[static_cast<std::size_t>(removeIndex)] = 0;
        if (!AM_MultiPoint::removePoint(curve, removeIndex, w, selected.data())) return false;
        invalidateAll();
        return true;
    case kSmooth:
        setShapes(AM_MultiPoint::kSmooth);
        return true;
    case kLinear:
        setShapes(0);
        return true;
    case kPeaks:
        setShapes(-1);
        return true;
    case kDistribute:
        // With four points, points 1 to 3 go to 0.25, 0.5 and 0.75. Point 0 is left alone.
        for (int32_t j = 1; j < n; ++j)
            curve.x[w][j] = static_cast<float>(j) / static_cast<float>(n);
        return true;
    case kClearOrLineUp:
        if (getNumSelected() >= 3) {
            lineUpSelected();
            return true;
        }
        // Clearing flattens the wave to the level of point 0, not to zero; positions and shapes
        // stay.
        for (int32_t j = 0; j < n; ++j)
            curve.y[w][j] = curve.y[w][0];
        return true;
    default:
        return false;
    }
}

bool AM_View_Multipoint::performDrawnCommand(int32_t index) {
    float* samples = waves.values[currentWave];
    if (index == kBlur) multipointFilter(samples, 0.25f, 0.5f);
    // The sharpening weights sum to 0.6, so without the rescaling in multipointFilter two passes
    // would shrink a steady level to 0.36.
    if (index == kSharpen) multipointFilter(samples, -0.1f, 0.8f);
    if (index == kMaximize) multipointMaximize(samples);
    return true;
}

// The selected points' shapes, or with none selected all 32 slots of the current wave.
void AM_View_Multipoint::setShapes(float shape) {
    const bool some = getNumSelected() > 0;
    for (std::size_t j = 0; j < selected.size(); ++j) {
        if (some && selected[j] == 0) continue;
        curve.shapeIn[currentWave][j] = shape;
        curve.shapeOut[currentWave][j] = shape;
    }
}

// Every selected point after the first moves onto the line from the first to the last selected point.
void AM_View_Multipoint::lineUpSelected() {
    const int32_t w = currentWave;
    const int32_t n = curve.numPoints;
    int32_t s = -1;
    int32_t e = -1;
    for (int32_t j = 0; j < n; ++j)
        if (selected[static_cast<std::size_t>(j)] != 0) {
            if (s < 0) s = j;
            e = j;
        }
    // A line needs two different selected points; otherwise the curve is left unchanged.
    if (s < 0 || e <= s) {
        std::fputs(s < 0 ? "damn, havn't found selected start...\n" : "damn, havn't found selected end...\n",
                   stdout);
        return;
    }
    const float ys = curve.y[w][s];
    float span = curve.x[w][e] - curve.x[w][s];
    // Two points at the same position would divide by zero; the tiny span gives a huge slope,
    // which the clamp below contains.
    if (span == 0) span = 1e-9f;
    const float slope = (curve.y[w][e] - ys) / span;
    for (int32_t j = s + 1; j < n; ++j) {
        if (selected[static_cast<std::size_t>(j)] == 0) continue;
        // From (0.2, 0) to (0.6, 0.8) the slope is 2, so a point at 0.4 gets level 0.4. When the
        // first selected point is point 0, the others take its level instead and the line is flat.
        curve.y[w][j] = s == 0 ? ys : std::clamp(ys + (curve.x[w][j] - curve.x[w][s]) * slope, -1.0f, 1.0f);
    }
}
