/*
 * Renders the graphs of a plot record into an offscreen image and lays that image, over a cached
 * background, onto the screen. The timer decides when a frame is due and asks refreshGraphs for
 * it, while draw and boundsChanged go through renderGraphs, which renders a picture at rest too.
 * Both copy the engine's record first; renderCopy then chooses the axes, hashes the content, draws
 * the frame and has noteFrame judge whether the picture still moves. These steps hand their
 * results on through the members `record`, `axes`, `mapped` and `image`, so their order matters.
 * The style is a single variable for the whole process, fed by the menu, the preference store and
 * setStyle.
 */
#include "AM_View/graphs/AM_View_MultiDataGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControlHost.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_AGG_Context.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AM_View/graphs/AM_GraphStyles.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"
#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"

namespace {

constexpr int32_t kMultiGraphComplexTypes[] = {static_cast<int32_t>(ParamKind::Complex)};
constexpr int32_t kMultiGraphMeterTypes[] = {static_cast<int32_t>(ParamKind::Display)};
constexpr int32_t kMultiGraphFloatTypes[] = {static_cast<int32_t>(ParamKind::Continuous)};
// The numbers are the ones kRenderDataPort to kBlurPort name in the header; a port moved here has
// to move there as well.
const AM_ViewControl_PortDescription kMultiGraphPorts[] = {
    {0, "RenderData", 1, kMultiGraphComplexTypes},
    {1, "RenderConfig", 1, kMultiGraphComplexTypes},
    {2, "DoUpdate", 1, kMultiGraphMeterTypes},
    {3, "Blur", 1, kMultiGraphFloatTypes},
};
// Slots are addressed by position: a graph's colour index counts from the start of this list, and
// kBackgroundColour (10), kBorderColour (11) and kBlurColour (14) point into it. A name inserted
// in the middle would shift them.
const AM_Name32 kMultiGraphColours[] = {
    "Graph Colour 0", "Graph Colour 1", "Graph Colour 2", "Graph Colour 3", "Graph Colour 4",
    "Graph Colour 5", "Graph Colour 6", "Graph Colour 7", "Graph Colour 8", "Graph Colour 9",
    "Background",     "Border",         "Marks",          "Grid",           "Blur"};
const AM_Name32 kMultiGraphGraphics[] = {"DataGraphBackground", "DataGraphAlphaMask"};
constexpr int32_t kMultiGraphBackgroundGraphic = 0;
constexpr int32_t kMultiGraphMaskGraphic = 1;
constexpr int32_t kMultiGraphPreferenceId = 1;
// How many styles from the start of the style list are offered: this many with a "RenderData"
// parameter connected, the next constant's number without one.
constexpr int32_t kMultiGraphFullStyles = 5;
constexpr int32_t kMultiGraphPlainStyles = 3;
// Mapped coordinates stay where the rasteriser's arithmetic holds, whatever the record's values.
constexpr double kMultiGraphCoordinateLimit = 1.0e5;
// Serves three ends in the logarithmic mapping: the smallest argument of a logarithm, the low end
// of an axis that has a zero limit, and the divisor for an axis without a usable span.
constexpr double kMultiGraphLogFloor = 1e-13;

// Not guarded by a lock, which holds as long as everything here stays on the GUI thread.
int32_t multiGraphStyle = AM_GraphStyles::kFast;

const char* const kMultiGraphSection = "MultiDataGraph";
const char* const kMultiGraphModeKey = "Graph Mode";

double multiGraphCoordinate(double v) {
    // The finiteness test has to come first, since std::clamp hands a NaN back unchanged.
    // Infinities become 0 as well, not the limit: 1e9 gives 100000, infinity gives 0.
    return std::isfinite(v) ? std::clamp(v, -kMultiGraphCoordinateLimit, kMultiGraphCoordinateLimit) : 0.0;
}

// The natural logarithm of `v`, of 1e-13 for anything not above it (NaN included): a logarithmic axis over
// values <= 0 stays defined.
double multiGraphLog(double v) {
    return std::log(v > kMultiGraphLogFloor ? v : kMultiGraphLogFloor);
}

// The position (0 .. 1) of `v` on an axis from `lo` to `hi`; an axis without length puts everything at 0.
double multiGraphPosition(double v, double lo, double hi, bool logarithmic) {
    if (logarithmic) {
        // A zero at either end moves the low end to 1e-13. On an axis 0 .. 1 the span is then
        // ln(1) - ln(1e-13), about 29.93, and v = 0.001 lands at 23.03 / 29.93, about 0.77.
        const double low = lo == 0 || hi == 0 ? kMultiGraphLogFloor : lo;
        double span = multiGraphLog(hi) - multiGraphLog(low);
        // Avoids a division by zero or by infinity. The quotient for a finite value may get very
        // large this way; mapPoints bounds it with multiGraphCoordinate.
        if (span == 0 || !std::isfinite(span)) span = kMultiGraphLogFloor;
        // Adding the floor to `v` puts a value of 0 exactly on the low end of an axis that starts
        // at zero. On 20 .. 20000 a value of 200 gives ln(10) / ln(1000), a third of the way.
        return (multiGraphLog(v + kMultiGraphLogFloor) - multiGraphLog(low)) / span;
    }
    const double span = hi - lo;
    // The result is not clamped: on -60 .. 0 a value of 6 gives 66 / 60 = 1.1, a point beyond the
    // edge that the clip rectangle cuts off. A reversed axis works too, as both differences change
    // sign: on 10 .. 0 a value of 2.5 gives 0.75.
    return span != 0 && std::isfinite(span) ? (v - lo) / span : 0.0;
}

} // namespace

AM_View_MultiDataGraph::AM_View_MultiDataGraph(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_FontControl(host, bounds) {
    setNumberedName(getTypeName());
    setup({.numPorts = static_cast<int32_t>(std::size(kMultiGraphPorts)),
           .ports = kMultiGraphPorts,
           .numColours = static_cast<int32_t>(std::size(kMultiGraphColours)),
           .colourNames = kMultiGraphColours,
           .numGraphics = static_cast<int32_t>(std::size(kMultiGraphGraphics)),
           .graphicNames = kMultiGraphGraphics,
           .timerEnabled = true});
    // The extra entry is for the copy of the first point that mapPoints appends, so a graph of up
    // to kMaxPoints points is mapped without a reallocation.
    mapped.reserve(AM_GraphRecords::kMaxPoints + 1);
}

// Defined here and not in the header because the unique_ptr members need the complete
// AM_AGG_Context to destroy it, and the header has just a forward declaration.
AM_View_MultiDataGraph::~AM_View_MultiDataGraph() = default;

// The caller receives a plain owning pointer. `bounds` is dereferenced without a test and must not
// be null.
AM_ViewControl* AM_View_MultiDataGraph::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_MultiDataGraph(host, *bounds);
}

int32_t AM_View_MultiDataGraph::getStyle() {
    return multiGraphStyle;
}

// A style out of range is ignored. The choice is not written to the preferences, so the next frame
// with an enabled graph replaces it by the stored mode, if the store holds a known one.
void AM_View_MultiDataGraph::setStyle(int32_t style) {
    if (style >= 0 && style < AM_GraphStyles::kListSlots) multiGraphStyle = style;
}

const AM_Context* AM_View_MultiDataGraph::getImage() const {
    return image.get();
}

// ---- Ports and properties

void AM_View_MultiDataGraph::connectParameterPort(int32_t port, ParamInfo* info) {
    AM_GraphRecordCopy* copy =
        port == kRenderDataPort ? &record : (port == kRenderConfigPort ? &config : nullptr);
    // Reserving comes before the base class hears of the parameter, so a refused one leaves the
    // connection untouched. Other ports, a null `info` and parameters of another kind skip this
    // test and go straight on.
    if (copy != nullptr && info != nullptr && info->kind() == ParamKind::Complex &&
        !copy->reserve(info->maxValue)) {
        AM_STD::debugPrintf("AM_View_MultiDataGraph::connectParameterPort %s Param %d / %s is too large",
                            getName(), port, info->longName);
        return;
    }
    AM_FontControl::connectParameterPort(port, info);
    // Another source may carry the same version number as the one drawn last; without this its
    // first record would be taken for already drawn.
    if (port == kRenderDataPort) lastVersionValid = false;
}

// Appends two entries behind those of the base class, so `list` needs room for the base's count
// plus two; no capacity is passed to check against. The entries point at this control's members
// and are of use just as long as it lives.
int32_t AM_View_MultiDataGraph::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_FontControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue, "Line Width Normal", nullptr, &lineWidthNormal, 0.5f, 5, 1, 0.1f, 0};
    own[1] = {PropertyType::floatValue, "Line Width Thick", nullptr, &lineWidthThick, 0.5f, 5, 1, 0.1f, 0};
    return count + 2;
}

// ---- The style preference and menu

void AM_View_MultiDataGraph::collectPreferences(std::vector<const PreferenceGUIInfo*>& list) {
    // One record for every multi data graph of the process, kept to its end: the preferences store and
    // the other graphs hold on to it.
    static const PreferenceGUIInfo info(
        kMultiGraphSection, kMultiGraphModeKey, "glow", kMultiGraphPreferenceId, kPreferenceScopeType,
        AM_GraphStyles::multiDataGraphList(),
        getParamInfo(kRenderDataPort) != nullptr ? kMultiGraphFullStyles : kMultiGraphPlainStyles, true);
    // The static is built on the first call, so the number of styles it lists was settled by the
    // graph that asked first.
    list.push_back(&info);
}

void AM_View_MultiDataGraph::notifyPreferenceChanged(const char* key, const char* value) {
    AM_STD::debugPrintf("notifyPreferenceChanged %s, %s", key != nullptr ? key : "",
                        value != nullptr ? value : "");
    // Changes for any other key are ignored, since isListeningTo answers true for whatever it is
    // asked.
    if (key == nullptr || std::strcmp(key, kMultiGraphModeKey) != 0) return;
    const int32_t found = AM_GraphStyles::find(AM_GraphStyles::multiDataGraphList(), value);
    // A name that is not in the style list leaves the current style in place.
    if (found >= 0) multiGraphStyle = found;
}

// Runs ahead of each frame that has an enabled graph, so a mode changed in the store takes effect
// without a notification. Without a store, or with a name the list does not know, the style stays
// as it is.
void AM_View_MultiDataGraph::readGraphModePreference() {
    AM_IPreferencesStorage* storage = getControlHost()->getPreferenceStorage();
    if (storage == nullptr) return;
    const int32_t found = AM_GraphStyles::find(
        AM_GraphStyles::multiDataGraphList(),
        storage->getPreference(kMultiGraphSection, kMultiGraphModeKey, kMultiGraphPreferenceId));
    if (found >= 0) multiGraphStyle = found;
}

bool AM_View_MultiDataGraph::mouseDown(AM_Point point, uint32_t modifiers) {
    if ((modifiers & 2) != 0) openStyleMenu(point);
    redraw();
    return false;
}

void AM_View_MultiDataGraph::openStyleMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return;
    const int32_t offered =
        getParamInfo(kRenderDataPort) != nullptr ? kMultiGraphFullStyles : kMultiGraphPlainStyles;
    const AM_Name32* names = AM_GraphStyles::multiDataGraphList();
    AM_ControlMenu menu;
    // The item number goes into the upper 16 bits and the tag into the lower ones: style 2 becomes
    // (52 << 16) | 5 = 3407877, from which performMenuCommand gets back 52 - 50 = 2.
    for (int32_t i = 0; i < offered; ++i)
        menu.push_back(
            {AM_ControlMenuEntry::Kind::Item, names[i].text, ((kFirstStyleItem + i) << 16) | kStyleMenuTag,
             i == multiGraphStyle ? kMenuItemCheckable | kMenuItemChecked : kMenuItemCheckable, nullptr});
    services->showControlMenu(this, point, menu);
}

bool AM_View_MultiDataGraph::performMenuCommand(int32_t a, int32_t tag, int32_t c,
                                                const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t style = (entry->value >> 16) - kFirstStyleItem;
    // Edit menu commands go to the base class whatever their value, and so does a value with
    // another tag or a style number outside the list.
    if (tag == kEditMenuTag || (entry->value & 0xFFFF) != kStyleMenuTag || style < 0 ||
        style >= AM_GraphStyles::kListSlots)
        return AM_FontControl::performMenuCommand(a, tag, c, entry);
    const AM_Name32& name = AM_GraphStyles::multiDataGraphList()[style];
    // The list can have slots without a name; choosing one changes nothing, but the command still
    // counts as handled.
    if (name.text[0] == '\0') return true;
    // Set directly and not left to the preference notification, because there may be no store to
    // send one.
    multiGraphStyle = style;
    if (AM_IPreferencesStorage* storage = getControlHost()->getPreferenceStorage())
        storage->setPreference(kMultiGraphSection, kMultiGraphModeKey, name.text, kMultiGraphPreferenceId,
                               kPreferenceEditor, true);
    redraw();
    return true;
}

// ---- The timer

void AM_View_MultiDataGraph::timer() {
    // The countdown runs 1, 0, -1 and is then reloaded, which makes a repaint due on every third
    // tick. It is advanced before the visibility test, so it goes on counting while the control is
    // hidden.
    bool repaintDue = false;
    if (repaintCountdown < 0) {
        repaintCountdown = 1;
        repaintDue = true;
    } else {
        --repaintCountdown;
    }
    if (!isVisible(true)) return;
    bool render = false;
    if (!isEnginePollDue()) {
        // The records are as the engine left them at the last poll.
    } else if (const ParamInfo* doUpdate = getParamInfo(kDoUpdatePort)) {
        // A meter: its value is the engine's, read afresh on every tick.
        AM_View_Interface* link = bridge();
        // Without a link or a value nothing is rendered on this tick.
        const float* value = link != nullptr ? link->getParameterValuePointer(doUpdate->ParamID) : nullptr;
        render = value != nullptr && *value != 0;
    } else if (--divider < 0) {
        // Reloading with 1 renders on every second poll that is due, with 2 on every third: 2, 1,
        // 0, and the step to -1 renders again. Ticks without a due poll do not count.
        divider = multiGraphStyle == AM_GraphStyles::kEco ? 2 : 1;
        render = true;
    }
    // A false answer from refreshGraphs means there is nothing new to show; the tick then goes on
    // to the plain repaint below.
    if (render && refreshGraphs()) {
        redraw();
        return;
    }
    // A writer that vouches for its versions changes nothing between them: its picture is not repainted
    // for nothing, so that an editor standing still paints nothing.
    if (repaintDue && !lastVersionValid) redraw();
}

// ---- Rendering

bool AM_View_MultiDataGraph::copyRecords() {
    AM_View_Interface* link = bridge();
    const ParamInfo* data = getParamInfo(kRenderDataPort);
    if (link == nullptr || !link->hasEngine() || data == nullptr) return false;
    const auto* source = static_cast<const uint8_t*>(link->getParameterRecord(data->ParamID));
    // A version the writer vouches for is drawn once: its stamp, read in the engine's record, spares an
    // idle tick the copy.
    if (lastVersionValid && AM_GraphRecords::plotHasVersion(source, record.size(), lastVersion)) return false;
    if (!record.copyFrom(source)) return false;
    // The axes are copied along with a plot, not by themselves. Without the port the old copy is
    // dropped, so chooseAxes falls back to the plot's own axes and not to stale ones.
    if (const ParamInfo* axesInfo = getParamInfo(kRenderConfigPort))
        config.copyFrom(link->getParameterRecord(axesInfo->ParamID));
    else
        config.clear();
    return true;
}

// The "RenderConfig" record wins if it can be read, then the axes in the plot's header if they are
// marked valid, then the default axes. The mapping and the signature both read the result from
// `axes`.
void AM_View_MultiDataGraph::chooseAxes(const AM_GraphRecords::PlotHeader& header) {
    axes = {};
    if (config.hasRecord() && AM_GraphRecords::readAxes(config.data(), config.size(), axes)) return;
    axes = header.axesValid ? header.axes : AM_GraphRecords::PlotAxes{};
}

bool AM_View_MultiDataGraph::ensureImage() {
    if (image != nullptr) return true;
    // The size is provisional: resizeLayers gives the image its real one, and can do so just
    // because `image` is already set, as it passes over layers that do not exist.
    image = std::make_unique<AM_AGG_Context>(1, 1);
    resizeLayers();
    image->clear();
    return image->getPixels() != nullptr;
}

// Sizes are whole pixels, rounded down and at least 1: a width of 101 at scale 1.5 gives 151. The
// mask is not touched here, since applyMask compares sizes itself.
void AM_View_MultiDataGraph::resizeLayers() {
    const AM_Rect& b = getBounds();
    const float w = std::max(1.0f, std::floor(b.width * guiScale));
    const float h = std::max(1.0f, std::floor(b.height * guiScale));
    if (image != nullptr) image->setScale(guiScale, w, h);
    if (backgroundLayer != nullptr) backgroundLayer->setScale(guiScale, w, h);
    // Forgetting the graphic makes rebuildGraphicLayer draw its layer again in the new size.
    layerGraphic = nullptr;
}

bool AM_View_MultiDataGraph::renderGraphs() {
    return copyRecords() && renderCopy(true);
}

bool AM_View_MultiDataGraph::refreshGraphs() {
    return copyRecords() && renderCopy(false);
}

bool AM_View_MultiDataGraph::renderCopy(bool evenAtRest) {
    AM_GraphRecords::PlotHeader header;
    if (!AM_GraphRecords::readPlot(record.data(), record.size(), header)) return false;
    // A version the writer vouches for is drawn once.
    if (header.versionValid && lastVersionValid && header.version == lastVersion) return false;
    // Noted before the test for rest, so a version whose content proves unchanged is also known to
    // copyRecords, which then skips it without a copy.
    lastVersionValid = header.versionValid;
    lastVersion = header.version;
    // Has to come before the signature, which hashes the chosen axes.
    chooseAxes(header);
    // A writer may stamp a new version on the same content (a scope over silence): what decides the
    // picture is compared, not the stamp.
    const uint64_t signature = contentSignature(header);
    // Rest belongs to the content it was found for, so both are tested: a different signature
    // wakes the picture.
    if (!evenAtRest && atRest && drawnSignature == signature) return false;
    if (!ensureImage()) return false;
    ++renderCount;
    const bool changed = drawFrame(header);
    return noteFrame(signature, changed);
}

bool AM_View_MultiDataGraph::drawFrame(const AM_GraphRecords::PlotHeader& header) {
    bool anyEnabled = false;
    for (int32_t g = 0; g < header.graphs && !anyEnabled; ++g)
        anyEnabled = AM_GraphRecords::plotGraph(record.data(), g).enabled;
    // With no graph enabled the image is emptied at once, trails included. That counts as a change
    // just once; further empty frames report false and cause no repaint.
    if (!anyEnabled) {
        const bool changed = !imageBlank;
        image->clear();
        imageBlank = true;
        return changed;
    }
    const AM_Rect& b = getBounds();
    const AM_Rect clip{0, 0, b.width, b.height};
    image->setClipRect(&clip);
    // Read ahead of the decay, which depends on the style.
    readGraphModePreference();
    // The old picture fades before the new graphs are drawn, so these appear on top at full
    // strength.
    const bool visible = decayImage();
    image->setOrigin(0, 0);
    const bool drew = drawGraphs(*image, header);
    if (!visible && !drew && imageBlank) return false;
    // A blank image lets the next decayImage clear instead of fading, and lets a later frame
    // without any drawing report no change.
    imageBlank = !visible && !drew;
    // Comes last so that the newly drawn graphs are masked along with the trails.
    applyMask();
    return true;
}

uint64_t AM_View_MultiDataGraph::contentSignature(const AM_GraphRecords::PlotHeader& header) const {
    // FNV-1a: a few kilobytes a frame, and a collision would only keep one frame of a scope from showing.
    uint64_t hash = 14695981039346656037ull;
    const auto add = [&hash](const void* bytes, std::size_t size) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        for (std::size_t i = 0; i < size; ++i)
            hash = (hash ^ p[i]) * 1099511628211ull;
    };
    // Values are hashed one by one and not as whole structs, whose padding bytes could differ
    // between equal contents.
    const auto addValue = [&add](const auto& value) { add(&value, sizeof value); };
    addValue(axes.xMin);
    addValue(axes.xMax);
    addValue(axes.yMin);
    addValue(axes.yMax);
    addValue(axes.xLogarithmic);
    addValue(axes.yLogarithmic);
    addValue(multiGraphStyle);
    addValue(lineWidthNormal);
    for (int32_t slot = 0; slot <= kBlurColour; ++slot) {
        const AM_Colour* colour = getColour(slot);
        addValue(colour != nullptr ? colour->getRGBA32() : 0u);
    }
    for (int32_t g = 0; g < header.graphs; ++g) {
        const AM_GraphRecords::PlotGraph graph = AM_GraphRecords::plotGraph(record.data(), g);
        addValue(graph.enabled);
        // A disabled graph contributes its flag alone, so points changing in it do not wake a
        // resting picture.
        if (!graph.enabled) continue;
        addValue(graph.colourIndex);
        addValue(graph.drawStyle);
        addValue(graph.count);
        // Reads the points straight from the copied bytes, so `header` must come from a successful
        // readPlot of that same copy.
        add(record.data() + graph.pointsAt, static_cast<std::size_t>(graph.count) * sizeof(Plot::Point));
    }
    return hash;
}

// A frame of new content is shown. A frame of the content before it that leaves the image as that one
// left it puts the picture at rest; a decaying picture keeps moving under the same content until its trails
// have gone, or kMaxSettleFrames frames have passed.
bool AM_View_MultiDataGraph::noteFrame(uint64_t signature, bool changed) {
    // Before the first frame `drawnSignature` is empty and equals no signature, so that frame
    // counts as new content.
    const bool sameContent = drawnSignature == signature;
    drawnSignature = signature;
    const std::size_t bytes =
        static_cast<std::size_t>(image->getStride()) * static_cast<std::size_t>(image->getHeight()) * 4;
    const uint8_t* pixels = image->getPixels();
    // Two findings mean rest: the frame reported no change, or its pixels equal those of the frame
    // before, byte for byte. The size is compared first, so memcmp does not read past either
    // buffer after a resize.
    if (sameContent && (!changed || (lastFrame.size() == bytes && pixels != nullptr &&
                                     std::memcmp(lastFrame.data(), pixels, bytes) == 0))) {
        atRest = true;
        return false;
    }
    // New content starts the count at 0, and each further frame of it adds one. The 64th repeat
    // reaches kMaxSettleFrames and sets the picture to rest, though that frame itself is still
    // shown.
    settleFrames = sameContent ? settleFrames + 1 : 0;
    atRest = settleFrames >= kMaxSettleFrames;
    if (pixels != nullptr) lastFrame.assign(pixels, pixels + bytes);
    return changed;
}

// The earlier frames fade by the style; true when anything of them is left.
bool AM_View_MultiDataGraph::decayImage() {
    // Styles numbered below kGlow keep no trails, and a blank image has none to fade; both start
    // from an empty image.
    if (multiGraphStyle < AM_GraphStyles::kGlow || imageBlank) {
        image->clear();
        return false;
    }
    // Stays transparent black if the "Blur" slot has no colour.
    float rgba[4] = {0, 0, 0, 0};
    if (const AM_Colour* blur = getColour(kBlurColour)) blur->getRGBAFloat(rgba);
    AM_GraphStyles::Palette palette;
    AM_GraphStyles::blurColourPalette(rgba, palette);
    return AM_GraphStyles::decay(*image, multiGraphStyle, palette);
}

bool AM_View_MultiDataGraph::drawGraphs(AM_Context& target, const AM_GraphRecords::PlotHeader& header) {
    bool drew = false;
    for (int32_t g = 0; g < header.graphs; ++g) {
        const AM_GraphRecords::PlotGraph graph = AM_GraphRecords::plotGraph(record.data(), g);
        // Slots 0 to 10 may be named, so "Background" is accepted as a graph colour while "Border"
        // and the slots after it are not.
        if (!graph.enabled || graph.colourIndex < 0 || graph.colourIndex > kBackgroundColour) continue;
        const AM_Colour* colour = getColour(graph.colourIndex);
        // `mapped` is overwritten for each graph, so a graph has to be drawn before the next one
        // is mapped.
        const int32_t count = mapPoints(record.data(), graph, mapped);
        if (colour == nullptr || count <= 0) continue;
        target.setPaintColour(colour);
        drawGraph(target, graph, count);
        drew = true;
    }
    return drew;
}

void AM_View_MultiDataGraph::drawGraph(AM_Context& target, const AM_GraphRecords::PlotGraph& graph,
                                       int32_t count) {
    const float width = lineWidthNormal;
    // Two units below the lower edge, so the feet of the vertical lines lie outside the clip
    // rectangle.
    const float bottom = getBounds().height + 2;
    // Style 2 strokes its outline after the fill, which would otherwise cover the inner half of
    // the line. Style 3 draws a vertical line up to each point, style 4 a horizontal one from the
    // left edge. An unknown number falls back to a plain line.
    switch (graph.drawStyle) {
    case 1:
        target.strokePolyline(mapped.data(), count, width, true);
        return;
    case 2:
        target.fillPolygon(mapped.data(), count, nullptr);
        target.strokePolyline(mapped.data(), count, width, false);
        return;
    case 3:
        for (int32_t i = 0; i < count; ++i) {
            const AM_Point from{mapped[static_cast<size_t>(i)].x, bottom};
            target.drawLine(&from, &mapped[static_cast<size_t>(i)], width);
        }
        return;
    case 4:
        for (int32_t i = 0; i < count; ++i) {
            const AM_Point from{0, mapped[static_cast<size_t>(i)].y};
            target.drawLine(&from, &mapped[static_cast<size_t>(i)], width);
        }
        return;
    default:
        target.strokePolyline(mapped.data(), count, width, false);
    }
}

int32_t AM_View_MultiDataGraph::mapPoints(const uint8_t* bytes, const AM_GraphRecords::PlotGraph& graph,
                                          std::vector<AM_Point>& out) {
    const AM_Rect& b = getBounds();
    const double spanX = static_cast<double>(b.width) - 4;
    const double spanY = static_cast<double>(b.height) - 4;
    // In a control of 104 by 64 the spans are 100 and 60 and the base is 62; a point at positions
    // 0.25 and 0.5 lands on x = 27, y = 62 - 30 = 32. Y is subtracted because screen coordinates
    // grow downwards.
    const double base = std::trunc(static_cast<double>(b.height) - 2);
    out.resize(static_cast<size_t>(graph.count) + 1);
    for (int32_t i = 0; i < graph.count; ++i) {
        const Plot::Point p = AM_GraphRecords::plotPoint(bytes, graph, i);
        const double x = multiGraphPosition(p.x, axes.xMin, axes.xMax, axes.xLogarithmic) * spanX + 2;
        const double y = base - multiGraphPosition(p.y, axes.yMin, axes.yMax, axes.yLogarithmic) * spanY;
        // The arithmetic stays in double until the value is bounded; just then is it narrowed to
        // float.
        out[static_cast<size_t>(i)] = {static_cast<float>(multiGraphCoordinate(x)),
                                       static_cast<float>(multiGraphCoordinate(y))};
    }
    // One entry beyond the returned count repeats the first point. An empty graph gets a zero
    // point there, as it has no first one to repeat.
    out[static_cast<size_t>(graph.count)] = graph.count > 0 ? out[0] : AM_Point{};
    return graph.count;
}

void AM_View_MultiDataGraph::applyMask() {
    AM_Graphic* graphic = getGraphic(kMultiGraphMaskGraphic);
    if (graphic == nullptr || image == nullptr) return;
    // The mask is drawn anew when the graphic or the image's pixel size differs, which also covers
    // a changed scale that alters the size.
    if (mask == nullptr || maskGraphic != graphic || mask->getWidth() != image->getWidth() ||
        mask->getHeight() != image->getHeight()) {
        AM_STD::debugPrint("setting up alphaMask");
        mask = std::make_unique<AM_AGG_Context>(image->getWidth(), image->getHeight());
        mask->setScale(guiScale, 0, 0);
        const AM_Rect& b = getBounds();
        graphic->drawPlain(*mask, {0, 0, b.width, b.height}, 1);
        maskGraphic = graphic;
    }
    image->maskWith(mask.get(), 1, false);
}

// ---- Painting

bool AM_View_MultiDataGraph::rebuildGraphicLayer() {
    AM_Graphic* graphic = getGraphic(kMultiGraphBackgroundGraphic);
    // A port value of 25 gives a blur of 2.5; without a connected port there is none.
    const float blur = getParamInfo(kBlurPort) != nullptr ? getValue(kBlurPort) * 0.1f : 0.0f;
    if (graphic == nullptr) return false;
    // Drawing and blurring the graphic is saved while graphic and blur are the same. A new size
    // gets here through `layerGraphic`, which resizeLayers sets to null.
    if (graphicLayer != nullptr && layerGraphic == graphic && layerBlur == blur) return true;
    const AM_Rect& b = getBounds();
    graphicLayer = std::make_unique<AM_AGG_Context>(1, 1);
    graphicLayer->setScale(guiScale, std::max(1.0f, std::floor(b.width * guiScale)),
                           std::max(1.0f, std::floor(b.height * guiScale)));
    graphicLayer->clear();
    graphic->drawPlain(*graphicLayer, {0, 0, b.width, b.height}, 1);
    if (blur > 0 && std::isfinite(blur)) graphicLayer->gaussianBlur(blur);
    layerGraphic = graphic;
    layerBlur = blur;
    return true;
}

void AM_View_MultiDataGraph::renderBackgroundLayer(AM_Context* screen) {
    if (backgroundLayer == nullptr) {
        backgroundLayer = std::make_unique<AM_AGG_Context>(1, 1);
        resizeLayers();
    }
    const AM_Rect& b = getBounds();
    // The layer has its origin at the control's own corner; the control's position on the screen
    // enters with the last call, which places the layer at `b`.
    const AM_Rect local{0, 0, b.width, b.height};
    backgroundLayer->setClipRect(&local);
    backgroundLayer->clear();
    if (const AM_Colour* background = getColour(kBackgroundColour)) {
        backgroundLayer->setPaintColour(background);
        backgroundLayer->fillRect(&local);
    }
    if (rebuildGraphicLayer()) graphicLayer->drawContext(backgroundLayer.get(), &local, 1);
    backgroundLayer->drawContext(screen, &b, 0);
}

void AM_View_MultiDataGraph::draw(AM_Context* context) {
    if (context == nullptr) return;
    context->setFont(font);
    context->setFontSize(fontSize);
    // A new screen scale resizes the layers and marks the image blank, so old trails are not
    // carried into the new size. Dropping the version lets copyRecords take a record it has
    // already drawn.
    if (context->getScale() > 0 && context->getScale() != guiScale) {
        guiScale = context->getScale();
        resizeLayers();
        imageBlank = true;
        lastVersionValid = false;
        if (image != nullptr) renderGraphs();
    }
    // Covers the first paint. Without an engine or a plot the image stays null, and the background
    // is then painted straight onto the screen, without the blur.
    if (image == nullptr) renderGraphs();
    const AM_Rect& b = getBounds();
    if (getColour(kBackgroundColour) != nullptr || getGraphic(kMultiGraphBackgroundGraphic) != nullptr) {
        if (image != nullptr) {
            renderBackgroundLayer(context);
        } else {
            if (const AM_Colour* background = getColour(kBackgroundColour)) {
                context->setPaintColour(background);
                context->fillRect(&b);
            }
            if (AM_Graphic* graphic = getGraphic(kMultiGraphBackgroundGraphic))
                graphic->drawPlain(*context, b, 1);
        }
    }
    if (image != nullptr) image->drawContext(context, &b, 0);
    if (const AM_Colour* border = getColour(kBorderColour)) {
        // Half a unit inwards, so that at scale 1 the line covers whole pixels: at x = 10 with a
        // width of 100 the frame runs from 10.5 to 109.5.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
    }
}

void AM_View_MultiDataGraph::boundsChanged() {
    resizeLayers();
    // An image that does not exist yet needs nothing here; the next paint creates it with the new
    // bounds.
    if (image != nullptr) {
        imageBlank = true;
        lastVersionValid = false;
        renderGraphs();
    }
    redraw();
}
