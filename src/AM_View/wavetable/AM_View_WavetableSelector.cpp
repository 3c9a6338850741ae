/*
 * Shows which wavetable a module uses, and lets listener ports step to another one. A record comes
 * in through setParameterValue; takeRecord stores it and derives currentPath, and draw builds two
 * text lines from both. In the other direction, step looks up currentPath in the shared tree,
 * picks a neighbour and has selectFile send a fresh record with setValueFromUser. timer watches
 * the status port and reads the record again from the engine when the status becomes 1. Methods
 * that walk the tree hold its shared pointer for as long as they use nodes, because a rebuild can
 * replace the tree.
 */
#include "AM_View/wavetable/AM_View_WavetableSelector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_PlainPanel.h"
#include "AM_View/wavetable/AM_WaveTableTree.h"
#include "AudioModulesFrame/base/AM_Debug.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kWavetableRecordTypes[] = {0x4, kParamTypeComplexBinary};
constexpr int32_t kWavetableStatusTypes[] = {0, 1, 3};
enum WavetablePort : int32_t { kPortFile, kPortStatus };
// The third value of each entry is the length of the type array beside it, so it must change with
// that array.
const AM_ViewControl_PortDescription kWavetablePorts[] = {
    {kPortFile, "Wavetable File", 2, kWavetableRecordTypes},
    {kPortStatus, "Wavetable Status", 3, kWavetableStatusTypes}};
// listenerValueChanged switches on the same enum that numbers these entries.
const AM_ViewControl_PortDescription kWavetableListeners[] = {
    {AM_View_WavetableSelector::kPrevFolder, "Prev Folder", 0, nullptr},
    {AM_View_WavetableSelector::kNextFolder, "Next Folder", 0, nullptr},
    {AM_View_WavetableSelector::kPrevTable, "Prev Table", 0, nullptr},
    {AM_View_WavetableSelector::kNextTable, "Next Table", 0, nullptr}};
const AM_Name32 kWavetableColours[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
// Indexes into kWavetableColours, so the order of the names and of these values must agree.
enum WavetableColour : int32_t { kColourBackground, kColourBorder, kColourText };
const AM_Name32 kWavetableGraphics[] = {"WavetableSelectorBackground", "WavetableSelectorArrowPrevOff",
                                        "WavetableSelectorArrowPrevOn", "WavetableSelectorArrowNextOff"};
// Files before `current` in a pre-order walk of the tree and after it, and the ends of the walk; root nodes
// are never files. A "folder" neighbour lies in another folder than `current`.
struct WavetableNeighbours {
    const WaveTableTree* first = nullptr;
    const WaveTableTree* last = nullptr;
    const WaveTableTree* prevFile = nullptr;
    const WaveTableTree* nextFile = nullptr;
    const WaveTableTree* prevFolderFile = nullptr;
    const WaveTableTree* nextFolderFile = nullptr;
};

// Collects everything in one walk; current must not be null. With a.wav in the root, b.wav and
// c.wav in folder F, d.wav in folder G and current at c.wav, the result is prevFile b.wav,
// nextFile d.wav, prevFolderFile a.wav and nextFolderFile d.wav.
WavetableNeighbours wavetableNeighboursOf(const WaveTableTree* root, const WaveTableTree* current) {
    WavetableNeighbours found;
    bool passed = false;
    for (const WaveTableTree* node = root; node != nullptr; node = node->nextInWalk(root)) {
        // The current node is left out of first and last too, so a tree whose one file is current
        // yields no neighbours at all.
        if (node == current) {
            passed = true;
            continue;
        }
        if (node->isFolder() || node->parentNode() == nullptr) continue;
        if (found.first == nullptr) found.first = node;
        found.last = node;
        const bool otherFolder = node->parentNode() != current->parentNode();
        if (!passed) {
            // Overwritten by each file before current, so the nearest one remains.
            found.prevFile = node;
            if (otherFolder) found.prevFolderFile = node;
            continue;
        }
        // Set once, so the nearest file after current remains.
        if (found.nextFile == nullptr) found.nextFile = node;
        if (otherFolder && found.nextFolderFile == nullptr) found.nextFolderFile = node;
    }
    return found;
}

} // namespace

AM_View_WavetableSelector::AM_View_WavetableSelector(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds), currentValue(AM_WavetableRecord::fresh()),
      formulaInput(AM_WavetableRecord::fresh()) {
    setNumberedName("WavetableSelector On-Off");
    // Each count must equal the length of its table, since the tables are handed over as plain
    // pointers.
    setup({.numPorts = 2,
           .ports = kWavetablePorts,
           .numListenerPorts = 4,
           .listenerPorts = kWavetableListeners,
           .numColours = 5,
           .colourNames = kWavetableColours,
           .numGraphics = 4,
           .graphicNames = kWavetableGraphics,
           .timerEnabled = true});
    // Just the text is prepared here; the kind becomes kFormula in receiveMessage, once an entry
    // has been accepted.
    AM_WavetableRecord::setPath(formulaInput, kFirstFormula);
}

AM_View_WavetableSelector::~AM_View_WavetableSelector() {
    if (AM_ViewControlHost* host = getControlHost(); host != nullptr && !host->isClosing())
        host->requestTimerChainRebuild();
}

AM_ViewControl* AM_View_WavetableSelector::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    // bounds must not be null. The new control is returned as a raw pointer, so the caller takes
    // it over.
    return new AM_View_WavetableSelector(host, *bounds);
}

// The result is not null even without a wavetables folder, because a scan then returns an empty
// root. Callers rely on this and use it unchecked.
std::shared_ptr<const WaveTableTree> AM_View_WavetableSelector::tree() {
    AM_ViewControlHost* host = getControlHost();
    return AM_WaveTableLibrary::ensure(host != nullptr ? host->getPresetLibraryIdentity() : nullptr);
}

// ---- The record

void AM_View_WavetableSelector::setParameterValue(int32_t port, const float* value) {
    AM_FontControl::setParameterValue(port, value);
    if (port != kPortFile || value == nullptr) return;
    const ParamInfo* info = getParamInfo(kPortFile);
    // The parameter's maxValue carries the size of the record in bytes. A missing parameter, an
    // infinite or NaN maximum and a negative one all become 0, which keeps the conversion to
    // size_t defined.
    const float size = info != nullptr && std::isfinite(info->maxValue) ? std::max(info->maxValue, 0.0f) : 0;
    WavetableFileRecord record;
    // A refused record leaves currentValue and currentPath as they were.
    if (!AM_WavetableRecord::read(value, static_cast<std::size_t>(size), record)) {
        AM_STD::debugPrintf("wavetable record of %d bytes refused", static_cast<int32_t>(size));
        return;
    }
    takeRecord(record);
}

void AM_View_WavetableSelector::takeRecord(const WavetableFileRecord& record) {
    currentValue = record;
    const std::shared_ptr<const WaveTableTree> shared = tree();
    const std::string path = AM_WavetableRecord::pathOf(record);
    // A formula is kept in the same field as a file path, so the kind decides whether the text may
    // be joined to the folder. With an empty currentPath the next step starts from the root.
    // Otherwise root "/w" and path "Pads/Air.wav" give "/w/Pads/Air.wav", the form findByFullPath
    // compares.
    if (record.kind == WavetableFileRecord::kFormula || path.empty())
        currentPath.clear();
    else
        currentPath = (fs::path(shared->nodeName()) / path).string();
    redraw();
}

void AM_View_WavetableSelector::selectFile(const std::string& relativePath) {
    // An empty path has no wavetable extension and ends here, which step relies on when it finds
    // no file.
    if (!WaveTableTree::isWavetableName(fs::path(relativePath).filename().string())) return;
    WavetableFileRecord record = AM_WavetableRecord::fresh();
    if (!AM_WavetableRecord::setPath(record, relativePath)) return;
    record.location = WavetableFileRecord::kWavetablesFolder;
    record.kind = WavetableFileRecord::kFile;
    // The pointer refers to a local record and is valid during this call only.
    setValueFromUser(kPortFile, reinterpret_cast<const float*>(&record));
}

// ---- Stepping

void AM_View_WavetableSelector::listenerValueChanged(int32_t index, const float* value) {
    int32_t bits = 0;
    // Copies the bits for the log instead of converting the number, so a value of 1.0 is logged as
    // 1065353216.
    if (value != nullptr) std::memcpy(&bits, value, sizeof bits);
    AM_STD::debugPrintf("AM_View_WavetableSelector::listenerValueChanged %d %d", index, bits);
    if (value == nullptr || *value == 0) return;
    AM_ViewControlHost* host = getControlHost();
    ParamInfo* info = getParamInfo(kPortFile);
    const bool undoing = host != nullptr && info != nullptr;
    // Opened before the step so that the value it sends falls inside the undo step. Without a host
    // or a parameter on port 0 the step still runs, but no undo step is opened or closed.
    if (undoing) host->beginUndo(new AM_ViewControl_ParameterUndo(host, "Change Wave Table", info, this));
    switch (index) {
    case kPrevFolder:
        AM_STD::debugPrint("PREVIOUS FOLDER");
        step(true, false);
        break;
    case kNextFolder:
        AM_STD::debugPrint("NEXT FOLDER");
        step(true, true);
        break;
    case kPrevTable:
        AM_STD::debugPrint("PREVIOUS FILE");
        step(false, false);
        break;
    case kNextTable:
        AM_STD::debugPrint("NEXT FILE");
        step(false, true);
        break;
    default:
        break;
    }
    // Closed also when the step found nothing to send.
    if (undoing) host->endUndo();
    redraw();
}

// Moves to a neighbouring file and wraps around at both ends of the walk.
void AM_View_WavetableSelector::step(bool folderStep, bool forward) {
    const std::shared_ptr<const WaveTableTree> shared = tree();
    const WaveTableTree* root = shared.get();
    const WaveTableTree* current = WaveTableTree::findByFullPath(root, currentPath);
    // An unknown or empty path counts as standing on the root, which the walk meets first. Nothing
    // lies before it, so a forward step takes the first file and a backward step wraps to the
    // last.
    if (current == nullptr) current = root;
    const WavetableNeighbours near = wavetableNeighboursOf(root, current);
    const WaveTableTree* target = folderStep ? (forward ? near.nextFolderFile : near.prevFolderFile)
                                             : (forward ? near.nextFile : near.prevFile);
    if (target == nullptr) target = forward ? near.first : near.last;
    if (target == nullptr) return selectFile({});
    // The path moves before anything is sent. If the relative path does not fit the record,
    // nothing goes out, but the next step still continues from this file instead of stopping at
    // it.
    currentPath = target->getFullPath().string();
    selectFile(target->getRelativePath());
}

// ---- Status and visibility

void AM_View_WavetableSelector::timer() {
    // Returns before lastStatus is touched, so a change that happens while the control is hidden,
    // and still stands, is noticed at the first tick after it is shown.
    if (!isVisible(true) || getParamInfo(kPortStatus) == nullptr) return;
    const float status = getValue(kPortStatus);
    // Acts on changes alone: a status that stays at 1 fetches the record once, not at each tick.
    if (status == lastStatus) return;
    lastStatus = status;
    AM_STD::debugPrintf("AM_View_WavetableSelector progress %f", static_cast<double>(status));
    // The bridge hands out no float for a block: the record is read from the engine itself.
    const ParamInfo* file = getParamInfo(kPortFile);
    AM_View_Interface* link = bridge();
    // The record goes through setParameterValue, so it passes the same size check and updates
    // currentPath like one that arrives at the port.
    if (status == 1.0f && file != nullptr && link != nullptr)
        if (const void* record = link->getParameterRecord(file->ParamID))
            setParameterValue(kPortFile, static_cast<const float*>(record));
    redraw();
}

bool AM_View_WavetableSelector::hoverEnter(AM_Point, AM_Point) {
    const ParamInfo* info = getParamInfo(kPortFile);
    // A port without a parameter also gives true.
    return info == nullptr || (info->flags & kParamFlagNotInPreset) == 0;
}

void AM_View_WavetableSelector::setVisible(bool on, uint32_t layerMask, bool withSiblings) {
    const bool was = isVisible(false);
    AM_FontControl::setVisible(on, layerMask, withSiblings);
    // Compares the state before and after the base call, so a call that changes nothing keeps the
    // browsed folder.
    if (isVisible(false) != was) browsingFolder = false;
}

void AM_View_WavetableSelector::receiveMessage(AM_Object* sender, int32_t message, int32_t value,
                                               void* data) {
    if (message == AM_PresetListMessage::kContentInstalled) {
        AM_ViewControlHost* host = getControlHost();
        // The library's tree is shared, so other selectors get the new one as well. currentPath is
        // a string and is looked up afresh in it.
        AM_WaveTableLibrary::rebuild(host != nullptr ? host->getPresetLibraryIdentity() : nullptr);
        return redraw();
    }
    if (message != kMessageTextInputClosed)
        return AM_FontControl::receiveMessage(sender, message, value, data);
    // A cancelled entry leaves the module's table as it was.
    if (value != 0) return;
    AM_STD::debugPrintf("Input: %s", AM_WavetableRecord::pathOf(formulaInput).c_str());
    // The entry was started on formulaInput.path, so the text is already in the record. The kind
    // tells takeRecord not to treat it as a file path.
    formulaInput.kind = WavetableFileRecord::kFormula;
    setValueFromUser(kPortFile, reinterpret_cast<const float*>(&formulaInput));
}

// ---- Drawing

void AM_View_WavetableSelector::updateDisplayStrings() {
    // Runs at each draw, so code that changes currentValue or currentPath needs no more than a
    // redraw() to bring the lines up to date.
    const std::shared_ptr<const WaveTableTree> shared = tree();
    const AM_WavetableRecord::DisplayLines lines = AM_WavetableRecord::displayLines(
        currentValue, currentPath, shared->isFolder() ? shared->nodeName() : std::string());
    AM_View_Text::copy(upperText, sizeof upperText, lines.upper.c_str());
    AM_View_Text::copy(lowerText, sizeof lowerText, lines.lower.c_str());
}

void AM_View_WavetableSelector::drawLine(AM_Context* context, const char* text, const AM_Rect& rect) {
    std::string shown = text;
    // The text width is compared in scaled units: a rect 100 wide at scale 2 has room for 200.
    const float room = rect.width * context->getScale();
    // Cut from the end, no ellipsis: the start of a name tells tables apart.
    while (!shown.empty() && context->getTextWidth(shown.c_str()) > room)
        shown.resize(AM_View_Text::previousCharacter(shown, shown.size()));
    // Nothing is drawn when not even one character fits.
    if (!shown.empty()) context->drawText(shown.c_str(), &rect, fontAlignment, fontVAlignment == 1);
}

void AM_View_WavetableSelector::draw(AM_Context* context) {
    context->setFont(font);
    context->setFontSize(fontSize);
    const AM_Rect& bounds = getBounds();
    // Painted before the text colour is checked, so a control without one still shows its panel.
    paintPlainPanel(*context, bounds,
                    {.graphic = getGraphic(0),
                     .graphicValue = 0.0f,
                     .fill = getColour(kColourBackground),
                     .border = getColour(kColourBorder)});
    AM_Colour* text = getColour(kColourText);
    if (text == nullptr) return;
    context->setPaintColour(text);
    // Each line gets half the height, and fontVOffset shifts both. openMenu splits clicks at half
    // the height too, but without the offset.
    AM_Rect upper{bounds.x, bounds.y + fontVOffset, bounds.width, bounds.height / 2};
    AM_Rect lower{upper.x, upper.y + upper.height, upper.width, upper.height};
    updateDisplayStrings();
    // While a folder is browsed its name replaces the upper line; the lower line still belongs to
    // the current record.
    drawLine(context, browsingFolder ? browsedFolderName : upperText, upper);
    drawLine(context, lowerText, lower);
}
