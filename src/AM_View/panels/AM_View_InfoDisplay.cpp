/*
 * Shows a small text panel whose content is picked on every draw from state kept between draws:
 * the progress of a running job, a drag hint, a recently accepted info record, or the idle view
 * with mode and preset or product names. Messages and property calls change that state and request
 * a redraw, while the timer runs the countdowns, polls the mode parameter and samples the progress
 * source. An info record is kept only as its kind; its text is fetched from the host when it is
 * drawn. Showing the panel connects those of its parameter ports that are still empty, and the
 * mode and controller texts are built as each port is connected.
 */
#include "AM_View/panels/AM_View_InfoDisplay.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "AM_Files/fs/AM_ArchiveProgress.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/core/AM_RenderContext.h"

namespace {

const int32_t kInfoDisplayPortTypes[] = {0};
// The ids matter elsewhere: port 0 carries the value readMode polls, and ports 1 and 2 fill
// controllerTexts at index id - 1.
const AM_ViewControl_PortDescription kInfoDisplayPorts[] = {{0, "integer", 1, kInfoDisplayPortTypes},
                                                            {1, "MIDILearnMode", 1, kInfoDisplayPortTypes},
                                                            {2, "MIDILearnType", 1, kInfoDisplayPortTypes},
                                                            {3, "Display PAGES", 1, kInfoDisplayPortTypes}};
const AM_Name32 kInfoDisplayColours[] = {"Background", "Border", "Text"};
const AM_Name32 kInfoDisplayGraphics[] = {"Background"};
// Indexes into kInfoDisplayColours; reordering the names there means changing these too.
constexpr int32_t kInfoDisplayBackground = 0;
constexpr int32_t kInfoDisplayBorder = 1;
constexpr int32_t kInfoDisplayText = 2;
// Kinds are bit positions in the 32-bit infoKindMask, so 31 is the highest that can be shifted to
// without undefined behaviour.
constexpr int32_t kInfoDisplayMaxKind = 31;
// Preset names shorter than this may show at the big size; up to the second at two thirds of it.
constexpr std::size_t kInfoDisplayBigNameLength = 16;
constexpr std::size_t kInfoDisplayMediumNameLength = 26;
// Applies to the plain font size, not to the big one: with a font size of 10, long names are drawn
// at 11.5.
constexpr float kInfoDisplaySmallNameFactor = 1.15f;

// Only differences between two readings mean anything. A steady clock keeps the linger time right
// when the system time is changed.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// These names count as no preset, so drawIdle falls back to the two product texts.
bool isHiddenPresetName(const std::string& name) {
    return name.empty() || name == "initialize" || name == "-- INIT --";
}

// The control of the tree below `node` (and its next siblings) that is `wanted`; null when none is.
const AM_ViewControl* findLiveControl(const AM_ViewControl* node, const void* wanted) {
    // Searches depth first: siblings by the loop, children by recursion. The wanted pointer is
    // only compared, never dereferenced, so it may point to something that is no control or no
    // longer exists.
    for (; node != nullptr; node = node->getNextSiblingControl()) {
        if (node == wanted) return node;
        if (const AM_ViewControl* found = findLiveControl(node->getFirstChildControl(), wanted)) return found;
    }
    return nullptr;
}

} // namespace

AM_View_InfoDisplay::AM_View_InfoDisplay(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds), clock(&steadySeconds) {
    setNumberedName("InfoDisplay");
    setup({.guiFlags = kGuiDisplayBit,
           .numPorts = 4,
           .ports = kInfoDisplayPorts,
           .numColours = 3,
           .colourNames = kInfoDisplayColours,
           .numGraphics = 1,
           .graphicNames = kInfoDisplayGraphics,
           .timerEnabled = true});
    // Without a host, interface or description the product texts keep their initial value.
    AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
    const ProcessDescription* description = link != nullptr ? link->getProcessDescription() : nullptr;
    if (description != nullptr) {
        productText[0] = description->displayName;
        productText[1] = description->makerName;
    }
}

AM_View_InfoDisplay::~AM_View_InfoDisplay() = default;

// ---- Messages and the tick

void AM_View_InfoDisplay::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
    case kMessageInfoRecord:
        acceptInfoRecord(argument);
        return;
    case kMessageDragText: {
        const auto* answer = static_cast<const AM_DragDrop::DropAction*>(data);
        std::string text = answer != nullptr ? answer->actionText : std::string();
        // Only the first "%1" is replaced: "Assign %1" with the insert text "Cutoff" becomes
        // "Assign Cutoff". A null answer gave an empty text above, so nothing is found and the
        // answer is not dereferenced here.
        if (const std::size_t at = text.find("%1"); at != std::string::npos)
            text.replace(at, 2, answer->insertText);
        if (text != dragText) redraw();
        dragText = std::move(text);
        return;
    }
    case kMessageProgress:
        // Clears the percentage and the finished mark of an earlier job. Null data therefore ends
        // the progress view; otherwise the copied shared pointer keeps the source alive for as
        // long as the panel reads it.
        progress = {};
        if (data != nullptr)
            progress.source = *static_cast<const std::shared_ptr<AM_FileArchive::Progress>*>(data);
        // Samples the new source now, so the next draw has its message and percentage without
        // waiting for a timer tick.
        tickProgress();
        redraw();
        return;
    case AM_PresetListMessage::kCurrentPresetName:
        presetNameArrived(static_cast<const char*>(data));
        return;
    case AM_PresetListMessage::kPresetsChanged:
        // While the hold runs, acceptInfoRecord drops every kind except 1, so a burst of records
        // after the change does not cover the idle view.
        holdCountdown = kHoldTicks;
        return;
    default:
        AM_FontControl::receiveMessage(sender, message, argument, data);
    }
}

void AM_View_InfoDisplay::acceptInfoRecord(int32_t kind) {
    // A kind outside the mask's bits is no record this panel knows.
    if (kind < 0 || kind > kInfoDisplayMaxKind) return;
    if (holdCountdown > 0 && kind != 1) return;
    // One bit per kind: a mask of 5 (binary 101) lets kinds 0 and 2 through and drops kind 1.
    if ((infoKindMask & (1u << kind)) == 0) return;
    currentInfoKind = kind;
    infoCountdown = kInfoTicks;
    redraw();
}

void AM_View_InfoDisplay::presetNameArrived(const char* name) {
    const std::string text = name != nullptr ? name : "";
    // Stays set until drawPresetName has fitted the new name, even if the same name arrives again
    // before that.
    if (text != presetName) presetNameChanged = true;
    presetName = text;
    // Ends a record on display so that the name can be seen, and the hold set below keeps new ones
    // away for a while.
    infoCountdown = 0;
    redraw();
    readMode();
    holdCountdown = kHoldTicks;
}

void AM_View_InfoDisplay::timer() {
    if (holdCountdown > 0) --holdCountdown;
    // Redraws only on the step from 1 to 0, when the record's time is up; a countdown already at 0
    // stays there.
    if (infoCountdown > 0 && --infoCountdown == 0) redraw();
    // Counts below zero before reading, so the mode is read once every kModeRefreshTicks + 1
    // ticks, and a countdown set to 0 makes the next tick read it.
    if (--modeRefreshCountdown < 0) {
        readMode();
        modeRefreshCountdown = kModeRefreshTicks;
    }
    tickProgress();
}

// The mode polling is left out on purpose of this test: it never ends, so counting it would mean
// the timer is never quiet.
bool AM_View_InfoDisplay::isTimerQuiet() const {
    return holdCountdown <= 0 && infoCountdown <= 0 && !progress.source;
}

void AM_View_InfoDisplay::readMode() {
    const float* value = getValuePointer(0);
    const ParamInfo* info = getParamInfo(0);
    // An unconnected port or a value that is not finite leaves the last mode standing; lround has
    // no usable result for NaN or infinity.
    if (value == nullptr || info == nullptr || !std::isfinite(*value)) return;
    // Turns the value into a zero-based index for modeTexts: with a minimum of 1, a value of 3
    // gives mode 2.
    const auto mode = static_cast<int32_t>(std::lround(*value - info->minValue));
    if (mode == currentMode) return;
    currentMode = mode;
    redraw();
}

void AM_View_InfoDisplay::tickProgress() {
    if (!progress.source) return;
    const AM_FileArchive::Progress& source = *progress.source;
    std::string message = source.getMessage();
    // Rounded to whole percents, so a source creeping from 41.6 to 42.3 stays at 42 and causes no
    // redraw.
    const float percent = std::round(source.getProgress());
    progress.currentItem = source.getCurrentItem();
    progress.itemCount = source.getItemCount();
    if (message != progress.message || std::fabs(percent - progress.percent) > 0.1f) redraw();
    progress.message = std::move(message);
    progress.percent = percent;
    // The time is taken only on the first tick that sees the end; taking it again would push the
    // linger's end away forever.
    if (source.isFinished() && !progress.finished) {
        progress.finished = true;
        progress.finishedAt = clock();
    }
    if (progress.finished && clock() - progress.finishedAt >= kProgressLingerSeconds) {
        // Gives up this panel's share of the source, which may destroy it, so the reference taken
        // above must not be used after this.
        progress = {};
        redraw();
    }
}

AM_View_InfoDisplay::View AM_View_InfoDisplay::getView() const {
    // The order of the tests is the priority. The info countdown goes on while progress or drag
    // text covers the panel, so a record can expire unseen.
    if (progress.source) return View::progress;
    if (!dragText.empty()) return View::dragText;
    if (infoCountdown <= 0) return View::idle;
    return View::infoRecord;
}

// ---- Input and ports

bool AM_View_InfoDisplay::hoverEnter(AM_Point, AM_Point) {
    // Moving the pointer onto the panel dismisses a record before its time, bringing back the idle
    // view unless something of higher priority is showing.
    if (infoCountdown != 0) {
        infoCountdown = 0;
        redraw();
    }
    return false;
}

AM_ViewControl* AM_View_InfoDisplay::resolveHit(AM_Point point, bool logRelative, AM_ViewControl* candidate,
                                                AM_ViewControl* later) {
    AM_ViewControl* found = AM_FontControl::resolveHit(point, logRelative, candidate, later);
    if (found != nullptr || !channelMenu || !isVisible(true) || isEditMode()) return found;
    // The channel menu's arrow hangs below the panel.
    const AM_Rect& b = getBounds();
    // Widens the hit area by a strip 12 units high: a panel at y 20 with height 30 also takes
    // points with y above 50 and up to 62. A hit the base class found has already been returned.
    const bool below = point.x >= b.x && point.x <= b.x + b.width && point.y > b.y + b.height &&
                       point.y <= b.y + b.height + 12;
    return below ? this : found;
}

void AM_View_InfoDisplay::connectParameterPort(int32_t port, ParamInfo* info) {
    AM_FontControl::connectParameterPort(port, info);
    AM_View_Interface* link = bridge();
    if (port == 0) {
        // Cleared before the null check, so disconnecting the port leaves no texts of the former
        // parameter behind.
        modeTexts.clear();
        modeCount = 0;
        if (info == nullptr || link == nullptr) return;
        modeCount = static_cast<int32_t>(info->maxValue);
        for (const AM_Name32& text : link->buildValueTexts(info))
            modeTexts.push_back(std::string(text.text) + " mode");
        if (!modeTexts.empty()) modeTexts.back() += " (native)";
        // Makes the next timer tick read the new parameter's value instead of waiting out the old
        // interval.
        modeRefreshCountdown = 0;
    } else if (port == 1 || port == 2) {
        std::vector<std::string>& texts = controllerTexts[port - 1];
        // As for port 0, the old texts go first, so a disconnected port ends up with an empty
        // list.
        texts.clear();
        if (info == nullptr || link == nullptr) return;
        for (const AM_Name32& text : link->buildValueTexts(info))
            texts.emplace_back(text.text);
    }
}

void AM_View_InfoDisplay::setVisible(bool on, uint32_t layerMask, bool withSiblings) {
    AM_FontControl::setVisible(on, layerMask, withSiblings);
    AM_View_Interface* link = bridge();
    if (!on || link == nullptr) return;
    const ProcessDescription* description = link->getProcessDescription();
    // Only an empty port is filled in here; a connection made earlier is kept each time the panel
    // is shown.
    if (getParamInfo(0) == nullptr && description != nullptr) {
        if (ParamInfo* version = link->findParameter(description->productName, "Vers")) {
            AM_STD::debugPrint("Version Info is up!");
            connectParameterPort(0, version);
        }
    }
    const struct {
        int32_t port;
        const char* name;
    } corePorts[] = {{1, "MidiL"}, {2, "MidiT"}, {3, "PagesOn"}};
    for (const auto& core : corePorts)
        if (getParamInfo(core.port) == nullptr)
            if (ParamInfo* info = link->findParameter("PCore", core.name))
                connectParameterPort(core.port, info);
}

// ---- Properties

int32_t AM_View_InfoDisplay::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_FontControl::getPropertyList(list);
    // The base class has written its entries first, so these follow them. The caller's list needs
    // room for the base entries plus four, and the entries point straight at the members.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "bigFontScale", nullptr, &bigFontScale, 1, 5, 3, 0.1f, 0};
    own[1] = {PropertyType::floatValue, "topOffset", nullptr, &topOffset, -1, 1, 0.05f, 0.01f, 0};
    own[2] = {PropertyType::floatValue, "bottomOffset", nullptr, &bottomOffset, -1, 1, 0.52f, 0.01f, 0};
    own[3] = {PropertyType::floatValue, "bigOffset", nullptr, &bigOffset, -1, 1, -0.1f, 0.01f, 0};
    return count + 4;
}

void AM_View_InfoDisplay::setProperty(const char* name, int32_t id, const char* text) {
    if (name != nullptr && text != nullptr && std::strcmp(name, "infodisplaytype") == 0) {
        unsigned int mask = 0;
        // The text is hexadecimal, as outputProperties writes it: "1F" enables kinds 0 to 4. Text
        // that does not parse leaves the mask as it was.
        if (std::sscanf(text, "%X", &mask) == 1) infoKindMask = mask;
        return;
    }
    if (name != nullptr && std::strcmp(name, "channel") == 0) {
        // The presence of the property switches the menu on and its text is not read, which is why
        // outputProperties writes it only when the menu is on.
        channelMenu = true;
        return;
    }
    AM_FontControl::setProperty(name, id, text);
    // The base class may have changed a font property or bigFontScale. The cached name size is not
    // keyed on these, so it must be marked for a new fit.
    presetNameChanged = true;
}

void AM_View_InfoDisplay::outputProperties(std::FILE* file) {
    AM_FontControl::outputProperties(file);
    if (file == nullptr) return;
    std::fprintf(file, "\nPROPERTY control='%s' name='infodisplaytype' id='0' value='%X'", getName(),
                 infoKindMask);
    if (channelMenu)
        std::fprintf(file, "\nPROPERTY control='%s' name='channel' id='0' value='YES'", getName());
}

// ---- Drawing

AM_Rect AM_View_InfoDisplay::lineRect(const AM_Rect& area, float offset) const {
    // The offset is a fraction of the height and moves the whole rectangle without shrinking it: y
    // 10, height 40 and offset 0.52 give y 30.8, still 40 high.
    return {area.x, area.y + offset * area.height, area.width, area.height};
}

void AM_View_InfoDisplay::setTextColour(AM_Context* context, float brightness, float alphaFactor) const {
    // Opaque black is used when no text colour is set. Brightness scales only the colour channels,
    // and alphaFactor only the opacity.
    float rgba[4] = {0, 0, 0, 1};
    if (const AM_Colour* colour = getColour(kInfoDisplayText)) colour->getRGBAFloat(rgba);
    context->setPaintColour(rgba[0] * brightness, rgba[1] * brightness, rgba[2] * brightness,
                            rgba[3] * alphaFactor);
}

void AM_View_InfoDisplay::drawLine(AM_Context* context, const std::string& text, AM_Rect rect,
                                   int32_t alignment, bool centre) {
    // Keeps a record of the texts in drawing order; draw empties it first, so it describes the
    // latest draw alone. Text drawn without this helper would be missing from it.
    drawnTexts.push_back(text);
    context->drawText(text.c_str(), &rect, alignment, centre);
}

void AM_View_InfoDisplay::draw(AM_Context* context) {
    drawnTexts.clear();
    valueLarge = false;
    const AM_Rect& bounds = getBounds();
    if (AM_Graphic* graphic = getGraphic(0)) graphic->drawPlain(*context, bounds, 1.0f);
    if (const AM_Colour* background = getColour(kInfoDisplayBackground)) {
        context->setPaintColour(background);
        context->fillRect(&bounds);
    }
    if (const AM_Colour* border = getColour(kInfoDisplayBorder)) {
        // The half-unit inset puts the middle of the one-unit line inside the edge, so the whole
        // stroke stays within the bounds.
        const AM_Rect frame{bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
    }
    context->setFont(font);
    context->setFontSize(fontSize);
    // Must come after the background and border, which leave their own paint colour in the
    // context.
    setTextColour(context, 1, 1);
    // Leaves a margin of 2 on the left and 4 on the right: x 10 and width 100 give text from 12 to
    // 106.
    const AM_Rect area{bounds.x + 2, bounds.y, bounds.width - 6, bounds.height};
    switch (getView()) {
    case View::progress:
        drawProgress(context, area);
        return;
    case View::dragText:
        drawLine(context, dragText, area, 1, true);
        return;
    case View::idle:
        drawIdle(context, area);
        return;
    case View::infoRecord:
        drawInfoRecord(context, area);
        return;
    }
}

void AM_View_InfoDisplay::drawProgress(AM_Context* context, const AM_Rect& area) {
    // The counter appears only for two or more items, for example "2/5:Copying"; a single item
    // shows the bare message.
    const std::string top = progress.itemCount >= 2 ? fmt::format("{}/{}:{}", progress.currentItem,
                                                                  progress.itemCount, progress.message)
                                                    : progress.message;
    drawLine(context, top, lineRect(area, topOffset), 0, false);
    const AM_Rect bar{area.x, area.y + bottomOffset * area.height, area.width, fontSize + 3};
    context->frameRect(&bar, 1);
    // Clamped so the fill never leaves the frame: 25 percent of a bar 200 wide fills 50, and 130
    // percent fills 200.
    const AM_Rect filled{bar.x, bar.y, bar.width * std::clamp(progress.percent, 0.0f, 100.0f) / 100.0f,
                         bar.height};
    setTextColour(context, 0.5f, 1);
    context->fillRect(&filled);
    // Back to full brightness, or the percentage would be drawn in the same dimmed colour as the
    // fill beneath it.
    setTextColour(context, 1, 1);
    drawLine(context, fmt::format("{:3.0f}%", progress.percent), bar, 1, true);
}

void AM_View_InfoDisplay::drawIdle(AM_Context* context, const AM_Rect& area) {
    const float big = bigFontScale * fontSize;
    // The mode comes from a parameter value and can lie outside the list, so it is checked against
    // both the count and the texts before it is used as an index.
    if (modeCount > 0 && currentMode >= 0 && currentMode < modeCount &&
        static_cast<std::size_t>(currentMode) < modeTexts.size()) {
        const std::string& mode = modeTexts[static_cast<std::size_t>(currentMode)];
        context->setFontSize(big);
        setTextColour(context, 1, 0.1f);
        // Only the first word is drawn, at a tenth of the opacity, behind the names that follow:
        // "Poly mode" shows "Poly". Text without a space is drawn whole.
        drawLine(context, mode.substr(0, mode.find(' ')), area, 2, false);
        setTextColour(context, 1, 1);
        context->setFontSize(fontSize);
    }
    if (!isHiddenPresetName(presetName)) {
        drawPresetName(context, area);
        return;
    }
    drawLine(context, productText[0], lineRect(area, topOffset), 0, false);
    drawLine(context, productText[1], lineRect(area, bottomOffset), 0, false);
}

void AM_View_InfoDisplay::drawPresetName(AM_Context* context, const AM_Rect& area) {
    const float scale = context->getScale();
    // The fitted size follows the name, the width and the GUI scale.
    if (presetNameChanged || fittedForWidth != area.width || fittedForScale != scale) {
        const float big = bigFontScale * fontSize;
        const float room = area.width * scale;
        // Changes the context's font size as a side effect, so the chosen size has to be set again
        // before drawing. The measured width is compared with the room multiplied by the GUI
        // scale.
        auto fits = [&](float size) {
            context->setFontSize(size);
            return context->getTextWidth(presetName.c_str()) <= room;
        };
        // The length is tested first, so a long name is not measured at this size. With font size
        // 10 and bigFontScale 3 the steps are 30, 20 and 11.5; the last is taken without
        // measuring, so a very long name can exceed the width.
        if (presetName.size() < kInfoDisplayBigNameLength && fits(big)) {
            fittedNameSize = big;
            nameVAlignment = 0;
        } else if (presetName.size() <= kInfoDisplayMediumNameLength && fits(big * 2 / 3)) {
            fittedNameSize = big * 2 / 3;
            nameVAlignment = 1;
        } else {
            fittedNameSize = kInfoDisplaySmallNameFactor * fontSize;
            nameVAlignment = 1;
        }
        presetNameChanged = false;
        fittedForWidth = area.width;
        fittedForScale = scale;
    }
    context->setFontSize(fittedNameSize);
    drawLine(context, presetName, nameVAlignment == 0 ? lineRect(area, bigOffset) : area, 1,
             nameVAlignment == 1);
    context->setFontSize(fontSize);
}

std::string AM_View_InfoDisplay::recordSourceName(int32_t kind, const void* source) const {
    AM_ViewControlHost* host = getControlHost();
    if (source == nullptr || host == nullptr) return {};
    // The record's source is an opaque pointer: it is named only once found among the modules or the
    // controls that exist now.
    if (kind == 0) {
        AM_View_Interface* link = host->getViewInterface();
        // The name is read through the pointer the interface returned, and only after its address
        // matched. strnlen bounds the read in case the name fills its array without a terminator.
        for (int32_t m = 0; link != nullptr && m < link->getNumModules(); ++m)
            if (const ModuleInfo* module = link->getModuleInfo(m); module == source)
                return std::string(module->longName, strnlen(module->longName, sizeof module->longName));
        return {};
    }
    const AM_ViewControl* control = findLiveControl(host->getRootControl(), source);
    return control != nullptr ? control->getName() : "";
}

void AM_View_InfoDisplay::drawInfoRecord(AM_Context* context, const AM_Rect& area) {
    AM_ViewControlHost* host = getControlHost();
    const AM_ViewInfoRecord* record = host != nullptr ? host->getInfoRecord(currentInfoKind) : nullptr;
    // The host may no longer have a record of this kind; then only the background and border are
    // shown.
    if (record == nullptr) return;
    const std::string title(record->title, strnlen(record->title, sizeof record->title));
    const std::string value(record->text, strnlen(record->text, sizeof record->text));
    drawLine(context, recordSourceName(currentInfoKind, record->source), lineRect(area, topOffset), 0, false);
    drawLine(context, title, lineRect(area, bottomOffset), 0, false);
    // A long value stays at the normal size and shares the bottom line with the title, under a
    // different alignment. A value of exactly kLargeValueLength bytes still gets the big size.
    if (value.size() > kLargeValueLength) {
        drawLine(context, value, lineRect(area, bottomOffset), 2, false);
        return;
    }
    valueLarge = true;
    context->setFontSize(bigFontScale * fontSize);
    drawLine(context, value, lineRect(area, bigOffset), 2, false);
    // Restores the normal size, as the other drawing methods do, so the big size does not carry
    // over to later text.
    context->setFontSize(fontSize);
}
