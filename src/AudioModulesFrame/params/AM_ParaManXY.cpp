// The parameter manager's XY controllers and their target records.
#include "AudioModulesFrame/params/AM_ParaManXY.h"

#include <algorithm>
#include <atomic>

#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/params/AM_ParaMan.h"

// Lets XY controllers shift other parameters by writing value plus offset into the target's own
// variable, while the manager's value cell keeps the plain value. setTarget stores the wanted
// target in asked and raises pending and anyRequest; takeRequests collects these and has
// applyTarget update the record. applyOffsets recomputes the offsets from the controllers'
// positions on each call, and restoreTargets writes plain values back, which removes the offsets
// of dropped targets. Arrays with one cell per record are indexed by slot.
int32_t AM_ParaManXY::slotCount() const {
    return manager.numXY * manager.targetsPerXY;
}

// ---------------------------------------------------------------------------------------------------------
// Set-up

void AM_ParaManXY::resetRecords() {
    for (int32_t r = 0; r < slotCount(); ++r) {
        records[r].target = -1;
        asked[r] = -1;
    }
    anyRequest.store(false, std::memory_order_relaxed);
}

void AM_ParaManXY::listTarget(int32_t index, int32_t capacity) {
    if (numTargets < capacity) targetList[numTargets++] = index;
}

// ---------------------------------------------------------------------------------------------------------
// Records

void AM_ParaManXY::setTarget(int32_t controller, int32_t record, int32_t target) {
    AM_ParaMan& m = manager;
    if (controller < 0 || controller >= m.numXY || record < 0 || record >= m.targetsPerXY ||
        records == nullptr)
        return;
    const int32_t controllerIndex = m.firstParameterIndex + controller;
    // The position is read before anything is set and written back unchanged at the end, which
    // sets the controller again after the target was asked for.
    const float position = m.getParam(controllerIndex, false);
    // With 4 targets per controller, controller 1 and record 2 give slot 6.
    const int32_t slot = controller * m.targetsPerXY + record;
    std::atomic_ref<int32_t> askedCell(asked[slot]);
    if (target == -2) {
        // This takes the latest target asked for, not the record's own, which may lag behind until
        // the next takeRequests.
        target = askedCell.load(std::memory_order_relaxed);
    } else {
        if (target < 0 || target >= m.numParams) target = -1;
        if (target >= 0) {
            m.setParam(target, m.getParam(target, false), AM_ParaMan::kReapplySampleRate, false);
            // A depth may cover the whole range either way: a target from 0 to 10 allows depths
            // from -10 to 10.
            const float span = m.table[target].maxValue - m.table[target].minValue;
            const int32_t depthBase =
                m.firstParameterIndex + m.numXY + slot * AM_ParaMan::kRecordsPerXYTarget;
            for (const int32_t depth : {depthBase + 1, depthBase + 2})
                m.setParameterRange(depth, -span, span, m.table[depth].readRange().defaultValue);
        }
        // The exchange hands back the former target in one step, so that it can be set to its own
        // value once more if the target really changed.
        const int32_t previous = askedCell.exchange(target, std::memory_order_relaxed);
        if (target != previous && previous >= 0)
            m.setParam(previous, m.getParam(previous, false), AM_ParaMan::kReapplySampleRate, false);
    }
    if (m.rampList.isStarted()) {
        // The slot's mark goes up before the common flag, both with release, so that a render
        // seeing anyRequest finds the mark and the target behind it.
        std::atomic_ref<uint32_t>(pending[slot]).store(1, std::memory_order_release);
        anyRequest.store(true, std::memory_order_release);
    } else {
        applyTarget(slot, target);
    }
    m.setParam(controllerIndex, position, AM_ParaMan::kReapplySampleRate, false);
}

// Points record `slot` at `target` (-1 none): its depths are clamped into the target's span and its offset
// follows the controller's position; the old target's variable is rewritten without the offset.
// [audio thread] Or the setting thread before the audio thread first ran.
void AM_ParaManXY::applyTarget(int32_t slot, int32_t target) {
    AM_ParaMan& m = manager;
    Record& meta = records[slot];
    if (target >= 0) {
        const float span = m.table[target].maxValue - m.table[target].minValue;
        const int32_t depthBase = m.firstParameterIndex + m.numXY + slot * AM_ParaMan::kRecordsPerXYTarget;
        // Depths left from a wider target are cut down, then copied to the value cells so that
        // both agree. Moving to a target of span 10 turns a depth of 40 into 10.
        storeCell(meta.positiveDepth, std::clamp(loadCell(meta.positiveDepth), -span, span));
        storeCell(meta.negativeDepth, std::clamp(loadCell(meta.negativeDepth), -span, span));
        m.storeValueCell(depthBase + 1, loadCell(meta.positiveDepth));
        m.storeValueCell(depthBase + 2, loadCell(meta.negativeDepth));
    }
    // Only a record that had a target and now gets another or none raises the flag; re-applying
    // the same target does not.
    if (target != meta.target && meta.target >= 0) changed.store(true, std::memory_order_release);
    meta.target = target;
    const float position = m.valueCell(m.firstParameterIndex + slot / m.targetsPerXY);
    meta.offset = position > 0.0f ? loadCell(meta.positiveDepth) * position * 0.01f
                                  : loadCell(meta.negativeDepth) * position * -0.01f;
}

AM_ParaManXY::Record* AM_ParaManXY::getRecord(int32_t controller, int32_t record) {
    if (records == nullptr || controller < 0 || controller >= manager.numXY || record < 0 ||
        record >= manager.targetsPerXY)
        return nullptr;
    return &records[controller * manager.targetsPerXY + record];
}

void AM_ParaManXY::clearTargets() {
    for (int32_t c = 0; c < manager.numXY; ++c)
        for (int32_t r = 0; r < manager.targetsPerXY; ++r)
            manager.setMetaTarget(c, r, -1);
}

void AM_ParaManXY::setRecordParameter(int32_t k, float& value) {
    AM_ParaMan& m = manager;
    const int32_t record = k / AM_ParaMan::kRecordsPerXYTarget;
    // Within a record, remainder 0 is the target, 1 the positive and 2 the negative depth. A depth
    // change asks for the same target again, which clamps the depth and renews the offset.
    if (k % AM_ParaMan::kRecordsPerXYTarget != 0) {
        m.setMetaTarget(record / m.targetsPerXY, record % m.targetsPerXY, loadCell(asked[record]));
        return;
    }
    auto target = static_cast<int32_t>(value);
    const bool valid = target >= slotCount() * AM_ParaMan::kRecordsPerXYTarget && target < m.numParams &&
                       m.table[target].kind() == ParamKind::Continuous;
    if (!valid) target = -1;
    // The caller's value is overwritten, so a refused target reads back as -1.
    value = static_cast<float>(target);
    m.setMetaTarget(record / m.targetsPerXY, record % m.targetsPerXY, target);
}

void* AM_ParaManXY::getCell(int32_t local) {
    if (local < manager.numXY) return &values[local];
    if (records == nullptr) return nullptr;
    const int32_t k = local - manager.numXY;
    Record& record = records[k / AM_ParaMan::kRecordsPerXYTarget];
    switch (k % AM_ParaMan::kRecordsPerXYTarget) {
    case 1:
        return &record.positiveDepth;
    case 2:
        return &record.negativeDepth;
    default:
        return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------------------
// The render

void AM_ParaManXY::takeRequests() {
    // The flag is lowered before the slots are looked at; a request raised during the walk sets it
    // again and is met by the next call at the latest.
    if (!anyRequest.exchange(false, std::memory_order_acquire)) return;
    for (int32_t slot = 0; slot < slotCount(); ++slot) {
        if (std::atomic_ref<uint32_t>(pending[slot]).exchange(0, std::memory_order_acquire) == 0) continue;
        applyTarget(slot, std::atomic_ref<int32_t>(asked[slot]).load(std::memory_order_relaxed));
    }
}

void AM_ParaManXY::restoreTargets() {
    AM_ParaMan& m = manager;
    for (int32_t k = 0; k < numTargets; ++k) {
        const int32_t index = targetList[k];
        auto* cell = static_cast<float*>(m.destinations[index]);
        if (cell == nullptr) {
            AM_STD::debugPrintf("ALERT! Metaparam has nullptr %d: %s", index, m.table[index].longName);
            continue;
        }
        const float value = m.valueCell(index);
        const float written = loadCell(*cell);
        if (written == value) continue;
        AM_STD::debugPrintf("Updating %s %f -> %f", m.table[index].longName, static_cast<double>(written),
                            static_cast<double>(value));
        storeCell(*cell, value);
    }
}

// Each XY controller moves its targets by its depth for full deflection to either side. Targets moved by
// several records add up; every moved target is clamped into its range afterwards.
void AM_ParaManXY::applyOffsets() {
    AM_ParaMan& m = manager;
    if (m.numXY == 0 || m.targetsPerXY == 0) return;
    for (int32_t c = 0; c < m.numXY; ++c) {
        const float position = m.valueCell(m.firstParameterIndex + c);
        for (int32_t r = 0; r < m.targetsPerXY; ++r) {
            Record& record = records[c * m.targetsPerXY + r];
            const int32_t target = record.target;
            if (target < 0 || target >= m.numParams || m.destinations[target] == nullptr ||
                m.table[target].kind() != ParamKind::Continuous)
                continue;
            // The position works as a percentage: at 50 a positive depth of 10 adds 5. Below zero
            // the minus sign cancels the position's, so at -50 a negative depth of 10 also adds 5.
            record.offset = position > 0.0f ? loadCell(record.positiveDepth) * position * 0.01f
                                            : loadCell(record.negativeDepth) * position * -0.01f;
            auto* cell = static_cast<float*>(m.destinations[target]);
            // Only the first record to reach a target starts from the plain value, which drops the
            // previous call's offset; later ones add on top.
            if (m.touchedMarks[target]) {
                storeCell(*cell, loadCell(*cell) + record.offset);
                continue;
            }
            storeCell(*cell, m.valueCell(target) + record.offset);
            m.touchedMarks[target] = 1;
            m.touchedList[m.numTouched++] = target;
        }
    }
    // Clamping waits until all records have added, so opposite offsets can cancel: in a range up
    // to 10, 8 + 5 - 4 gives 9, not 6. Emptying the list also clears the marks for the next call.
    while (m.numTouched > 0) {
        const int32_t target = m.touchedList[--m.numTouched];
        m.touchedMarks[target] = 0;
        auto* cell = static_cast<float*>(m.destinations[target]);
        storeCell(*cell, std::clamp(loadCell(*cell), m.table[target].minValue, m.table[target].maxValue));
    }
}
