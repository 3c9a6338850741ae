/*
 * Carries notes both ways between an on-screen keyboard and the engine. Played notes go out as a
 * note value followed by a velocity value; the timer polls the engine's meters and held-key mask
 * into fields, and redraws when one of them changed. Values set from outside land in the same
 * fields, so a poll that finds an equal value causes no redraw.
 */
#include "AM_View/keys/AM_View_KeyControl.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/graphics/AM_Graphic.h"

// The order must match the slot constants: semitone k is looked up at slot 4 + k, so semitone 6
// finds "key_fsp" at slot 10.
const AM_Name32 AM_View_KeyControl::kGraphicNames[kNumGraphics] = {"KeyboardBackground",
                                                                   "KeyboardValue",
                                                                   "KeyboardHandle",
                                                                   "key_wp",
                                                                   "key_cp",
                                                                   "key_csp",
                                                                   "key_dp",
                                                                   "key_dsp",
                                                                   "key_ep",
                                                                   "key_fp",
                                                                   "key_fsp",
                                                                   "key_gp",
                                                                   "key_gsp",
                                                                   "key_ap",
                                                                   "key_asp",
                                                                   "key_hp"};

AM_View_KeyControl::AM_View_KeyControl(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {}

bool AM_View_KeyControl::isBitSet(const KeyMask& mask, int32_t note) {
    // Notes outside 0 to 127 count as not held, which keeps the index inside the mask. Note 61,
    // for example, is bit 5 of byte 7.
    if (note < 0 || note >= kMaskBytes * 8) return false;
    return (mask[static_cast<std::size_t>(note / 8)] >> (note % 8) & 1) != 0;
}

void AM_View_KeyControl::setParameterValue(int32_t port, const float* value) {
    if (value != nullptr && port >= kKeyMeterPort && port <= kVelocityPort) {
        // Returns before the base call, so the base does not see the value either.
        if (!std::isfinite(*value)) return;
        // Indexed by port number: the order must follow ports 0 to 3.
        float* const fields[] = {&meterKey, &meterVelocity, &noteValue, &velocityValue};
        *fields[port] = *value;
    }
    AM_ViewControl::setParameterValue(port, value);
}

void AM_View_KeyControl::endSoundingNote() {
    if (velocityValue <= 0.5f) return;
    // Cleared before the values go out, so a second call finds nothing sounding and writes
    // nothing.
    velocityValue = 0;
    const float note = noteValue;
    const float off = 0;
    setValueFromUser(kNotePort, &note);
    setValueFromUser(kVelocityPort, &off);
}

// Does not end a note that still sounds; that is endSoundingNote's work, and it has to come first.
void AM_View_KeyControl::writeNote(int32_t note, float velocity) {
    const auto value = static_cast<float>(note);
    setValueFromUser(kNotePort, &value);
    setValueFromUser(kVelocityPort, &velocity);
}

void AM_View_KeyControl::drawOverBounds(AM_Context* context, int32_t slot) {
    if (AM_Graphic* graphic = getGraphic(slot)) graphic->drawPlain(*context, getBounds(), 1.0f);
}

// ---- The engine's side

void AM_View_KeyControl::timer() {
    if (!isVisible(true)) return;
    bool changed = pollMeter(kKeyMeterPort, meterKey);
    // The field already holds the new velocity when the hook runs. Each poll runs whatever the
    // others found, and all changes of a tick share one redraw.
    if (pollMeter(kVelMeterPort, meterVelocity)) {
        meterVelocityChanged();
        changed = true;
    }
    if (pollPressedKeys()) changed = true;
    if (changed) redraw();
}

bool AM_View_KeyControl::pollMeter(int32_t port, float& field) {
    const ParamInfo* info = getPortRecord(port)->parameter;
    AM_View_Interface* link = bridge();
    if (info == nullptr || link == nullptr) return false;
    const float* value = link->getParameterValuePointer(info->ParamID);
    // A NaN never equals the field, so without the finite test it would count as a change at every
    // tick.
    if (value == nullptr || !std::isfinite(*value) || *value == field) return false;
    field = *value;
    return true;
}

// Reads no more than the parameter's own size, so that a shorter block is never read past its end.
bool AM_View_KeyControl::pollPressedKeys() {
    const ParamInfo* info = getPortRecord(kPressedPort)->parameter;
    AM_View_Interface* link = bridge();
    if (info == nullptr || link == nullptr || !(info->maxValue >= 1)) return false;
    const auto* bytes = static_cast<const uint8_t*>(link->getParameterRecord(info->ParamID));
    if (bytes == nullptr) return false;
    // The limit is applied before the cast, so a huge maxValue still gives 16. With a maxValue of
    // 8 only notes 0 to 63 are compared and copied, and the rest of the mask keeps its bits.
    const auto size = static_cast<std::size_t>(std::min(info->maxValue, static_cast<float>(kMaskBytes)));
    if (std::memcmp(pressedKeys.data(), bytes, size) == 0) return false;
    std::memcpy(pressedKeys.data(), bytes, size);
    return true;
}
