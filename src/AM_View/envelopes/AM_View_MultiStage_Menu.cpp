// The multi-stage editor's two popup menus (on a point, elsewhere) and their commands, each an undo step.
#include <cstdint>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/envelopes/AM_View_MultiStage.h"

namespace {

// One row of a check group: the title shown and the setting it sets. The row whose value equals
// the editor's current setting gets the check mark.
struct MultiStageCheckRow {
    const char* title;
    int32_t value;
};
constexpr MultiStageCheckRow kMultiStageUnitSnaps[] = {
    {"Unit snap off", 0}, {"Unit snap 3", 3}, {"Unit snap 4", 4}, {"Unit snap 6", 6}, {"Unit snap 8", 8}};
// The menu keeps the order of the array, so 15 comes last although it is not the largest.
constexpr MultiStageCheckRow kMultiStageValueSnaps[] = {{"Value snap off", 0}, {"Value snap 12", 12},
                                                        {"Value snap 24", 24}, {"Value snap 36", 36},
                                                        {"Value snap 48", 48}, {"Value snap 15", 15}};
constexpr MultiStageCheckRow kMultiStagePointers[] = {
    {"Pointer off", 0}, {"Pointer coarse", 1}, {"Pointer fine", 2}};

// The process-wide envelope clipboard.
struct MultiStageClipboard {
    MsegEnvelope envelope;
    // Guards the envelope: it holds something to paste from the first copy until clearClipboard
    // lowers the flag.
    bool filled = false;
};
// The local static is built on first use and shared by the whole process, so an envelope copied in
// one editor can be pasted into another.
MultiStageClipboard& multiStageClipboard() {
    static MultiStageClipboard clipboard;
    return clipboard;
}

// The command index goes into the upper 16 bits and the tag into the lower 16, and
// performMenuCommand splits them again. Index 3 gives 0x30000 plus the tag, so the tag has to fit
// in 16 bits.
int32_t multiStageCommand(int32_t index) {
    return (index << 16) | AM_View_MultiStage::kMenuTag;
}

// A check item's value travels as its user data.
void* multiStageValueData(int32_t value) {
    // The number is widened to pointer size before the cast; the pointer merely carries it and is
    // not dereferenced.
    return reinterpret_cast<void*>(static_cast<intptr_t>(value));
}

} // namespace

bool AM_View_MultiStage::isClipboardFilled() {
    return multiStageClipboard().filled;
}

void AM_View_MultiStage::clearClipboard() {
    // The stored envelope stays in memory until the next copy; lowering the flag is enough to hide
    // and refuse the paste.
    multiStageClipboard().filled = false;
}

// Works on menuPoint, which pressPoint sets just before the call. Commands that can't apply are
// left out: with a loop from 1 to 3, point 1 gets "loop start" (1 < 3) but no "loop end" (1 is not
// above 1).
void AM_View_MultiStage::openPointMenu(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    const MsegEnvelope& envelope = current();
    const int32_t j = menuPoint;
    host->beginMenu(0, point, 0);
    if (envelope.numSegments > 1 && j != 0)
        host->addMenuItem(0, multiStageCommand(kRemovePoint), "remove point", this, 0, nullptr);
    if (j < envelope.loopEnd)
        host->addMenuItem(0, multiStageCommand(kLoopStartHere), "loop start", this, 0, nullptr);
    if (j > envelope.loopStart)
        host->addMenuItem(0, multiStageCommand(kLoopEndHere), "loop end", this, 0, nullptr);
    host->showPopupMenu(0, 0);
}

void AM_View_MultiStage::openEnvelopeMenu(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return;
    const MsegEnvelope& envelope = current();
    const auto item = [host, this](int32_t index, const char* title) {
        host->addMenuItem(0, multiStageCommand(index), title, this, 0, nullptr);
    };
    const auto separator = [host] { host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr); };
    // All rows of a group share one command index, and the row's value tells them apart as user
    // data. A current value that is in no row leaves the group without a check mark.
    const auto checks = [host, this](int32_t index, const auto& rows, int32_t currentValue) {
        for (const MultiStageCheckRow& row : rows)
            host->addMenuItem(0, multiStageCommand(index), row.title, this,
                              row.value == currentValue ? kMenuCheckable | kMenuChecked : kMenuCheckable,
                              multiStageValueData(row.value));
    };
    host->beginMenu(0, point, 0);
    item(kCopy, "Copy");
    if (isClipboardFilled()) item(kPaste, "Paste");
    separator();
    item(kHalfSize, "Half Size");
    if (AM_Mseg::canDoubleSize(envelope)) item(kDoubleSize, "Double Size");
    item(kUpsideDown, "Upside Down");
    separator();
    checks(kUnitSnap, kMultiStageUnitSnaps, snapUnit);
    separator();
    checks(kValueSnap, kMultiStageValueSnaps, snapValue);
    separator();
    // With both snaps at 0 there is no grid to quantise to.
    if (snapUnit > 0 || snapValue > 0) item(kQuantise, "Quantise to Snap");
    item(kUnitSpacing, "Unit Spacing");
    item(kEvenSpacing, "Even Spacing");
    separator();
    checks(kPointer, kMultiStagePointers, phaseMode);
    separator();
    AM_ControlMenu learn;
    buildMidiLearnMenu(learn);
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(host))
        services->addControlMenu(0, this, learn);
    host->showPopupMenu(0, 0);
}

bool AM_View_MultiStage::performMenuCommand(int32_t a, int32_t context, int32_t c,
                                            const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t tag = entry->value & 0xFFFF;
    if (context != 0 || tag != kMenuTag) return AM_ViewControl::performMenuCommand(a, context, c, entry);
    // The mask after the shift drops the copies of the sign bit that a negative value would bring
    // down.
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    // Settings and the pointer change no data of the engine's but the settings word.
    if (index == kPointer) {
        phaseMode = static_cast<int32_t>(reinterpret_cast<intptr_t>(entry->userData));
        // A value outside 0 to 2 falls back to the coarse pointer, so phaseMode stays one of the
        // three rows.
        if (phaseMode < 0 || phaseMode > 2) phaseMode = 1;
        redraw();
        return true;
    }
    // Copying only reads the envelope, so it returns before an undo step is opened.
    if (index == kCopy) {
        multiStageClipboard().envelope = current();
        multiStageClipboard().filled = true;
        return true;
    }
    // The undo step must open before the command touches the envelope. It is closed below even
    // when the command reports no change, so that begin and end stay paired.
    beginEditUndo();
    const bool changed = performEnvelopeCommand(index, *entry);
    if (changed) sendCurrent();
    // Each command is one undo step of its own.
    if (AM_ViewControlHost* host = getControlHost()) host->endUndo();
    return true;
}

// Returns true when the caller has to send the envelope. The conditions that hid a menu item are
// tested again here, so a command that no longer applies leaves the envelope as it is.
bool AM_View_MultiStage::performEnvelopeCommand(int32_t index, const AM_MenuEntry& entry) {
    MsegEnvelope& envelope = editEnvelope(currentEnvelope);
    // Reads the row's value back from the user data. Anything outside 0 to the limit becomes 0,
    // which is off: with 0x7F, 48 passes and 200 gives 0.
    const auto snap = [&entry](int32_t limit) {
        const auto value = static_cast<int32_t>(reinterpret_cast<intptr_t>(entry.userData));
        return value >= 0 && value <= limit ? value : 0;
    };
    switch (index) {
    case kPaste:
        if (!isClipboardFilled()) return false;
        envelope = multiStageClipboard().envelope;
        // Has to follow the assignment, because the whole envelope has just been replaced.
        readSettings();
        return true;
    case kHalfSize:
        AM_Mseg::halfSize(envelope);
        return true;
    case kDoubleSize:
        if (!AM_Mseg::canDoubleSize(envelope)) return false;
        AM_Mseg::doubleSize(envelope);
        return true;
    case kUpsideDown:
        AM_Mseg::upsideDown(envelope);
        return true;
    case kUnitSnap:
        snapUnit = snap(0x7F);
        storeSettings();
        return true;
    case kValueSnap:
        snapValue = snap(0x7F);
        storeSettings();
        return true;
    case kQuantise:
        AM_Mseg::quantise(envelope, snapUnit, snapValue);
        return true;
    case kUnitSpacing:
        AM_Mseg::unitSpacing(envelope);
        return true;
    case kEvenSpacing:
        AM_Mseg::evenSpacing(envelope);
        return true;
    case kRemovePoint:
        // The hovered index could name another point, or none, once a point has gone.
        hoverPoint = -1;
        return AM_Mseg::removePoint(envelope, menuPoint);
    case kLoopStartHere:
        hoverPoint = -1;
        // The start must lie strictly before the end: with loopEnd at 4, points 0 to 3 are
        // accepted.
        if (menuPoint < 0 || menuPoint >= envelope.loopEnd) return false;
        envelope.loopStart = menuPoint;
        return true;
    case kLoopEndHere:
        hoverPoint = -1;
        // The end must lie after the start and may be the last point, whose index is numSegments.
        // With loopStart at 1 and five segments, points 2 to 5 are accepted.
        if (menuPoint <= envelope.loopStart || menuPoint > envelope.numSegments) return false;
        envelope.loopEnd = menuPoint;
        return true;
    default:
        return false;
    }
}
