// The step editor's context menu: the clipboard, shapes, the Alt tool, selection commands, transforms,
// quantising and the step counts; every command that changes the steps is one undo step.
#include <string>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_ControlMenuEntry.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/steps/AM_StepTransforms.h"
#include "AM_View/steps/AM_View_GenericStep.h"

namespace {

using Kind = AM_ControlMenuEntry::Kind;
namespace Transforms = AM_StepTransforms;

// Menu entries carry a command index in the upper 16 bits of their value and this tag in the lower
// 16, so "Copy" is (1 << 16) | 5 = 65541. openMenu builds the entries, performMenuCommand splits
// the value again and performStepCommand carries the index out. Commands that change steps alter
// the row first and then send it inside an undo record; those that touch only the selection just
// redraw.
constexpr int32_t kStepMenuTag = 5;
// The names ending in First open runs of consecutive indexes, one per table entry, so the gaps
// must stay wide enough. Shapes take 50 to 55, directly followed by kSpectralize, and the
// selection steps take 74 to 76.
enum StepCommand : int32_t {
    kCopy = 1,
    kPaste = 2,
    kRandomize = 10,
    kSoften = 11,
    kNormalize = 12,
    kStraighten = 13,
    kReset = 14,
    kReverse = 15,
    kInvert = 16,
    kUnipolar = 17,
    kQuantiseFirst = 20,
    kShapeFirst = 50,
    kSpectralize = 56,
    kToolFirst = 60,
    kDeselect = 70,
    kInvertMarks = 71,
    kShiftMarksLeft = 72,
    kShiftMarksRight = 73,
    kSelectEveryFirst = 74,
    kCountFirst = 100,
};
constexpr int32_t kQuantiseLevels[] = {4, 6, 8, 12, 16, 24};
// The position is cast straight to Transforms::Shape, so the order here must follow that enum.
const char* const kShapeNames[] = {"Ramp", "Triangle", "Sine", "Cosine", "Root", "Quadric"};
// The order must match AM_StepRow::Tool, because the position is cast to it and also compared with
// getAltTool to place the check mark.
const char* const kToolNames[] = {"Erase", "Scale", "Shift", "Warp", "Fine"};
// The position in this table is the value sent to "NumSteps", so the names must keep the order of
// the step-count list, with at least AM_StepRow::kListEntries of them.
const char* const kCountNames[] = {"2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10",
                                   "11", "12", "16", "24", "32", "48", "64", "96", "128"};

// The step clipboard of the process, shared by every step editor.
struct StepClipboard {
    AM_StepRow::Row steps{};
    bool full = false;
};
StepClipboard& stepClipboard() {
    static StepClipboard clipboard;
    return clipboard;
}

void addStepItem(AM_ControlMenu& menu, const std::string& title, int32_t index, uint32_t flags = 0) {
    menu.push_back({Kind::Item, title, (index << 16) | kStepMenuTag, flags, nullptr});
}

void addStepSeparator(AM_ControlMenu& menu) {
    menu.push_back({Kind::Separator, {}, 0, 0, nullptr});
}

} // namespace

void AM_View_GenericStep::openMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    const AM_ViewControl_Port* numSteps = getPortRecord(kNumStepsPort);
    // Step counts can be chosen here only when "NumSteps" is an index into the list; otherwise
    // both they and "Spectralize" are left out.
    const bool counts = numSteps != nullptr && numSteps->parameter != nullptr && stepCountFromList;
    AM_ControlMenu menu;
    addStepItem(menu, "Copy", kCopy);
    if (stepClipboard().full) addStepItem(menu, "Paste", kPaste);
    addStepSeparator(menu);
    menu.push_back({Kind::BeginSubMenu, "Shapes", 0, 0, nullptr});
    for (int32_t s = 0; s < 6; ++s)
        addStepItem(menu, kShapeNames[s], kShapeFirst + s);
    if (counts) addStepItem(menu, "Spectralize", kSpectralize);
    menu.push_back({Kind::EndSubMenu, "Shapes", 0, 0, nullptr});
    addStepSeparator(menu);
    menu.push_back({Kind::BeginSubMenu, "Alt-Draw", 0, 0, nullptr});
    for (int32_t t = 0; t < 5; ++t)
        addStepItem(menu, kToolNames[t], kToolFirst + t,
                    kMenuItemCheckable | (static_cast<int32_t>(getAltTool()) == t ? kMenuItemChecked : 0u));
    menu.push_back({Kind::EndSubMenu, "Alt-Draw", 0, 0, nullptr});
    menu.push_back({Kind::BeginSubMenu, "Selection", 0, 0, nullptr});
    // These four act on an existing selection, so they appear only while there is one; the "every"
    // items below create one and are always offered.
    if (row.selectionActive) {
        addStepItem(menu, "Deselect", kDeselect);
        addStepItem(menu, "Invert", kInvertMarks);
        addStepItem(menu, "Shift Left", kShiftMarksLeft);
        addStepItem(menu, "Shift Right", kShiftMarksRight);
    }
    addStepItem(menu, "Select every 2nd", kSelectEveryFirst);
    addStepItem(menu, "Select every 3rd", kSelectEveryFirst + 1);
    addStepItem(menu, "Select every 4th", kSelectEveryFirst + 2);
    menu.push_back({Kind::EndSubMenu, "Selection", 0, 0, nullptr});
    const std::pair<const char*, int32_t> transforms[] = {
        {"Reverse", kReverse},       {"Invert", kInvert},       {"Randomize", kRandomize},
        {"Soften", kSoften},         {"Normalize", kNormalize}, {"Make Unipolar", kUnipolar},
        {"Straighten", kStraighten}, {"Reset", kReset}};
    for (const auto& [title, index] : transforms)
        addStepItem(menu, title, index);
    addStepSeparator(menu);
    for (int32_t q = 0; q < 6; ++q)
        addStepItem(menu, "Quantise " + std::to_string(kQuantiseLevels[q]), kQuantiseFirst + q);
    if (counts) {
        addStepSeparator(menu);
        for (int32_t c = 0; c < AM_StepRow::kListEntries; ++c)
            addStepItem(menu, kCountNames[c], kCountFirst + c);
    }
    addStepSeparator(menu);
    buildMidiLearnMenu(menu);
    services->showControlMenu(this, point, menu);
}

void AM_View_GenericStep::sendWithUndo(bool closeUndo) {
    const AM_ViewControl_Port* record = getPortRecord(kStepsPort);
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    // The record is opened before the send so that the change falls inside it. Without services or
    // a parameter the steps are still sent, only without a record.
    if (services != nullptr && record != nullptr && record->parameter != nullptr)
        services->beginParameterUndo(this, "Change Parameter", record->parameter);
    sendSteps();
    // Each command is one undo step of its own.
    if (AM_ViewControlHost* host = getControlHost(); host != nullptr && closeUndo) host->endUndo();
    redraw();
}

void AM_View_GenericStep::sendStepCount(float value) {
    const AM_ViewControl_Port* numSteps = getPortRecord(kNumStepsPort);
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services != nullptr && numSteps != nullptr && numSteps->parameter != nullptr)
        services->beginParameterUndo(this, "Change Parameter", numSteps->parameter);
    setValueFromUser(kNumStepsPort, &value);
}

bool AM_View_GenericStep::performMenuCommand(int32_t a, int32_t context, int32_t c,
                                             const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t tag = entry->value & 0xFFFF;
    const int32_t index = (entry->value >> 16) & 0xFFFF;
    // The edit menu uses the same tag under its own context, so it has to be caught before the
    // test below hands foreign contexts to the base class.
    if (context == kEditMenuTag && tag == kStepMenuTag) {
        if (index == 1) redraw();
        return true;
    }
    if (context != 0 || tag != kStepMenuTag) return AM_ViewControl::performMenuCommand(a, context, c, entry);
    // Must come before the command touches the row, since restoreUnselected later brings back the
    // steps as they were before the transform.
    row.beginGesture();
    return performStepCommand(index);
}

bool AM_View_GenericStep::performStepCommand(int32_t index) {
    // Commands that change the steps of a selection only; the rest of the row returns to its values.
    const auto restoring = [this](auto transform) {
        transform(row);
        // Restoring comes before sending, so the engine does not receive the transform's values
        // for unselected steps.
        row.restoreUnselected();
        sendWithUndo();
        return true;
    };
    // The upper limit is exclusive and keeps index 56, kSpectralize, out of this branch. Index 53
    // becomes shape 3, "Cosine".
    if (index >= kShapeFirst && index < kShapeFirst + 6)
        return restoring([index](AM_StepRow& r) {
            Transforms::applyShape(r, static_cast<Transforms::Shape>(index - kShapeFirst));
        });
    if (index >= kQuantiseFirst && index < kQuantiseFirst + 6) {
        Transforms::quantise(row, kQuantiseLevels[index - kQuantiseFirst]);
        sendWithUndo();
        return true;
    }
    if (index >= kToolFirst && index < kToolFirst + 5) {
        // Changes a setting of the whole process and no steps, so nothing is sent and no undo
        // record is made.
        setAltTool(static_cast<AM_StepRow::Tool>(index - kToolFirst));
        return true;
    }
    if (index >= kSelectEveryFirst && index < kSelectEveryFirst + 3) {
        // Turns the run into intervals of 2, 3 and 4: index 75 gives 75 - 74 + 2 = 3.
        Transforms::selectEvery(row, index - kSelectEveryFirst + 2);
        redraw();
        return true;
    }
    if (index >= kCountFirst && index < kCountFirst + AM_StepRow::kListEntries) {
        // Sends the position, not the count: "16" is command 111 and goes out as 11. sendStepCount
        // leaves its undo record open, so it is closed here.
        sendStepCount(static_cast<float>(index - kCountFirst));
        if (AM_ViewControlHost* host = getControlHost()) host->endUndo();
        return true;
    }
    switch (index) {
    case kCopy:
        // Clearing first leaves zeros behind the copied steps. A copy of 16 steps pasted into a
        // row of 64 therefore sets the steps from index 16 on to zero, not to leftovers of an
        // earlier copy.
        stepClipboard().steps.fill(0);
        std::copy(row.steps.begin(), row.steps.begin() + row.count, stepClipboard().steps.begin());
        stepClipboard().full = true;
        return true;
    case kPaste:
        // Replaces the whole array but not the count, so the row keeps its own length.
        row.steps = stepClipboard().steps;
        sendWithUndo();
        return true;
    case kRandomize:
        return restoring(Transforms::randomize);
    case kSoften:
        return restoring(Transforms::soften);
    case kNormalize:
        return restoring([](AM_StepRow& r) { Transforms::normalize(r, false); });
    case kUnipolar:
        return restoring([](AM_StepRow& r) { Transforms::normalize(r, true); });
    case kStraighten:
        // A row of a single step is left as it is, and no undo step is made for it.
        if (row.count > 1) {
            Transforms::straighten(row);
            sendWithUndo();
        }
        return true;
    case kReset:
        return restoring(Transforms::reset);
    case kReverse:
        Transforms::reverse(row);
        sendWithUndo();
        return true;
    case kInvert:
        return restoring(Transforms::invert);
    case kSpectralize: {
        Transforms::spectralize(row);
        row.restoreUnselected();
        // The undo record stays open so that the new count joins it; closing it here would take
        // two undos to return to the old steps and count.
        sendWithUndo(false);
        // The count of 128 steps, as the list's last index or directly; in the same undo step.
        sendStepCount(stepCountFromList ? AM_StepRow::kListEntries - 1 : AM_StepRow::kMaxSteps);
        if (AM_ViewControlHost* host = getControlHost()) host->endUndo();
        return true;
    }
    // The cases that break out change only the marks, which are not part of the block, so they
    // share the redraw below and send nothing.
    case kDeselect:
        Transforms::deselect(row);
        break;
    case kInvertMarks:
        Transforms::invertMarks(row);
        break;
    case kShiftMarksLeft:
    case kShiftMarksRight:
        // The flag is true for a shift to the left, which lets both commands share this call.
        Transforms::rotateMarks(row, index == kShiftMarksLeft);
        break;
    default:
        // An unknown index still counts as handled, so nothing happens and the caller gets true.
        return true;
    }
    redraw();
    return true;
}
