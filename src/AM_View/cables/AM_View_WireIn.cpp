/*
 * Turns the value of the wire parameter into a painted cable and keeps its rendered image, the
 * boss's texts and the overlay order in step. A value arriving on port 0 selects the source
 * control, gives a new path and colour, and adds the input to or takes it from the host's
 * overlays. Overlay painting copies a rendered image when it still fits and otherwise paints the
 * path directly and submits a new rendering. Sequence and colour texts go into buffers, and work
 * they cause may wait for the timer. The inputs share the interaction flag, weight, transparency
 * and colour counters through AM_Wires::state().
 */
#include "AM_View/cables/AM_View_WireIn.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/cables/AM_View_WireOut.h"
#include "AM_View/cables/AM_WireGeometry.h"
#include "AM_View/cables/AM_WirePainter.h"
#include "AM_View/cables/AM_WireState.h"
#include "AM_View/cables/AM_WireTexts.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_NamedValueList.h"
#include "AudioModulesFrame/prefs/PreferenceGUIInfo.h"

namespace {

constexpr int32_t kWireValueTypes[] = {0, 5};
constexpr int32_t kWireTextTypes[] = {kParamTypeComplexText};
const AM_Name32 kWireInColourNames[] = {"Ring", "Inner", "Outer", "Wire"};
const AM_Name32 kWireGraphicNames[] = {"WirePlug"};
// Text parameters larger than this are taken as this large: the texts never need more.
constexpr int32_t kMaxTextLength = 1 << 20;
constexpr float kOutlineWidth = 1.0f;

} // namespace

AM_View_WireIn::AM_View_WireIn(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("Wire In");
    const char* const names[kNumPorts] = {"Wire Param", "WireSeqText", "WireColourText"};
    for (int32_t i = 0; i < kNumPorts; ++i) {
        AM_ViewControl_PortDescription& port = portDescriptions[i];
        port.index = i;
        std::snprintf(port.name, sizeof port.name, "%s", names[i]);
        port.numParamTypes = i == kPortWire ? 2 : 1;
        port.paramTypes = i == kPortWire ? kWireValueTypes : kWireTextTypes;
    }
    setup({.numPorts = kNumPorts,
           .ports = portDescriptions,
           .numColours = 4,
           .colourNames = kWireInColourNames,
           .numGraphics = 1,
           .graphicNames = kWireGraphicNames});
    // Each new input takes its first colour from a seed that the first one plants with its address; the
    // seed settles after a few inputs, and set-up recolours them all.
    AM_Wires::State& state = AM_Wires::state();
    if (!state.seeded) {
        state.wireSeed = static_cast<int32_t>(reinterpret_cast<uintptr_t>(this));
        state.seeded = true;
    }
    // For a non-negative seed this shrinks quickly to 1 and stays there: 300 gives 19, then 2,
    // then 1. The seed comes from a truncated address and can be negative, so the next line takes
    // the remainder twice: with six colours, -7 gives -1, then 5.
    state.wireSeed = (state.wireSeed >> 4) + 1;
    colourIndex = ((state.wireSeed % AM_Wires::kNumColours) + AM_Wires::kNumColours) % AM_Wires::kNumColours;
    if (AM_Colour* colour = skinColour(colourIndex)) setWireColour(colour);
}

AM_View_WireIn::~AM_View_WireIn() {
    AM_Wires::State& state = AM_Wires::state();
    // The shared state holds a plain pointer to this input, so it has to be cleared before the
    // object goes.
    if (state.lastMenuWireIn == this) state.lastMenuWireIn = nullptr;
    if (AM_ViewControlHost* host = getControlHost()) host->removeOverlay(this);
    // Queued jobs carry this input as a raw pointer, so they must be gone before its members are
    // destroyed.
    AM_WireCache::discardInput(this);
    if (!colourText.empty() && sequenceText.empty())
        AM_STD::debugPrintf("ALERT! Wire missmatch! 1 - %s", getName());
    if (colourText.empty() && !sequenceText.empty())
        AM_STD::debugPrintf("ALERT! Wire missmatch! 2 - %s", getName());
}

AM_ViewControl* AM_View_WireIn::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_WireIn(host, *bounds);
}

const ParamInfo* AM_View_WireIn::wireParameter() const {
    return const_cast<AM_View_WireIn*>(this)->getParamInfo(kPortWire);
}

bool AM_View_WireIn::hasUsableWirePort() const {
    const ParamInfo* info = wireParameter();
    return info != nullptr && info->kind() == ParamKind::Integer;
}

AM_ViewControl* AM_View_WireIn::root() const {
    AM_ViewControlHost* host = getControlHost();
    return host != nullptr ? host->getRootControl() : nullptr;
}

AM_ViewControl* AM_View_WireIn::findControl(const char* name) const {
    AM_ViewControl* top = root();
    if (top == nullptr || name == nullptr) return nullptr;
    return dynamic_cast<AM_ViewControl*>(AM_GuiObject::findByName(top, name));
}

// Indexes the value texts by distance from the minimum: with a minimum of 0, value 3 reads the
// fourth text and looks for the control "Wire@" plus that text. A value outside the list gives
// null, as does a name that no control under the root carries.
AM_ViewControl* AM_View_WireIn::lookUpSource() const {
    const int32_t k = value - minValue;
    if (k < 0 || k >= static_cast<int32_t>(valueNames.size())) return nullptr;
    char name[48];
    std::snprintf(name, sizeof name, "Wire@%s", valueNames[static_cast<std::size_t>(k)].text);
    return findControl(name);
}

AM_Colour* AM_View_WireIn::skinColour(int32_t index) const {
    AM_ViewControlHost* host = getControlHost();
    if (host == nullptr) return nullptr;
    char name[24];
    AM_Wires::colourName(index, name);
    return host->getColour(name);
}

// ---- Ports

void AM_View_WireIn::connectParameterPort(int32_t port, ParamInfo* info) {
    if (info != nullptr && port == kPortWire) {
        // The names and the menu belong to the previous parameter. They are dropped even if the
        // new one is not an integer; applyWireValue then has no names to search with and leaves
        // the source as it is.
        valueNames.clear();
        modulationMenu = nullptr;
        if (info->kind() == ParamKind::Integer) {
            minValue = static_cast<int32_t>(info->minValue);
            maxValue = static_cast<int32_t>(info->maxValue);
            defaultValue = static_cast<int32_t>(info->defaultValue);
            AM_View_Interface* link = bridge();
            if ((info->flags & kParamFlagModSource) != 0 && maxValue > 10 && link != nullptr)
                modulationMenu = link->findValueList("ModulationMenu");
            if (link != nullptr) valueNames = link->buildValueTexts(info);
        }
    } else if (info != nullptr && (port == kPortSequence || port == kPortColours)) {
        // The length includes the closing zero, so a parameter maximum of 100 leaves room for 99
        // characters. The lower bound of 1 keeps the buffer non-empty, which the apply methods
        // take as the sign that the port is connected.
        textLength = std::clamp(static_cast<int32_t>(info->maxValue), 1, kMaxTextLength);
        if (port == kPortSequence) {
            sequenceText.assign(static_cast<std::size_t>(textLength), '\0');
            // The timer carries out the resequencing that the apply methods only mark as pending.
            setTimerEnabled(true);
        } else {
            AM_STD::debugPrint("wireColourMap initialized");
            colourMap = std::make_unique<KeyValueStringMap>(AM_WireTexts::kMaxColourEntries);
            colourText.assign(static_cast<std::size_t>(textLength), '\0');
        }
    }
    // The buffers and the colour map are set up before this point because the value applied at the
    // end goes through applySequenceText or applyColourText, and both return at once on an empty
    // buffer.
    AM_ViewControl::connectParameterPort(port, info);
    if (info == nullptr || (port != kPortSequence && port != kPortColours)) return;
    // The bridge keeps no float for a text: the engine's block is the current value.
    AM_View_Interface* link = bridge();
    if (const void* data = link != nullptr ? link->getParameterRecord(info->ParamID) : nullptr)
        setParameterValue(port, static_cast<const float*>(data));
}

void AM_View_WireIn::setParameterValue(int32_t port, const float* newValue) {
    // For the two text ports the float pointer really addresses characters, hence the casts below.
    // A null pointer is ignored on port 0 but counts as an empty text on the other two.
    AM_ViewControl::setParameterValue(port, newValue);
    if (port == kPortWire && newValue != nullptr) applyWireValue(*newValue);
    if (port == kPortSequence) applySequenceText(reinterpret_cast<const char*>(newValue));
    if (port == kPortColours) applyColourText(reinterpret_cast<const char*>(newValue));
}

void AM_View_WireIn::applyWireValue(float newValue) {
    // NaN and infinity have no integer equivalent, and converting them would be undefined, so the
    // old value stays.
    if (!std::isfinite(newValue)) return;
    // Adding a half before the cut rounds non-negative values to the nearest step: 2.9997 becomes
    // 3.4997 and then 3. The clamp keeps the result inside the 32-bit range before the conversion.
    value = static_cast<int32_t>(std::clamp(newValue + 0.5f, -2.0e9f, 2.0e9f));
    if (!valueNames.empty()) {
        source = lookUpSource();
        // A non-zero value whose source control cannot be found is remembered as pending rather
        // than treated as an error; until a source is set, the cable takes the removal branch
        // below.
        if (source == nullptr && value != 0) sourcePending = true;
    }
    // Invalidates the old path before updatePath replaces it; the call at the end covers the new
    // one. If the source has just become null, this call does nothing and updatePath invalidates
    // the path between the stored end points instead.
    invalidatePath();
    updatePath(true);
    AM_ViewControlHost* host = getControlHost();
    if (value != 0 && source != nullptr) {
        AM_Colour* colour = skinColour(colourIndex % AM_Wires::kNumColours);
        setWireColour(colour);
        if (host != nullptr) host->addOverlay(this, true);
        // A chained input's cable starts at its proxy, not at the source socket, so it leaves the
        // colour of that socket alone.
        if (proxy == nullptr)
            if (auto* out = dynamic_cast<AM_View_WireOut*>(source)) out->setWireColour(colour);
    } else {
        if (host != nullptr) host->removeOverlay(this);
        proxy = nullptr;
    }
    // Rendered once the cable has its new path and colour: a rendering of the old ones would be copied to
    // the screen as soon as it is done.
    if (AM_Wires::state().wireWeight == AM_Wires::kNatural && registered) requestCacheUpdate();
    invalidatePath();
}

void AM_View_WireIn::applySequenceText(const char* text) {
    if (sequenceText.empty()) return;
    // One byte stays reserved for the closing zero, and longer text is cut. The zero test below
    // keeps a prefix from passing as equal: with "abcd" stored, an incoming "ab" matches two
    // characters but finds "c" at index 2, so it is applied.
    const std::size_t length = text != nullptr ? strnlen(text, sequenceText.size() - 1) : 0;
    // The boss's own writes come back here: the same text again changes nothing.
    if (length > 0 && std::memcmp(sequenceText.data(), text, length) == 0 && sequenceText[length] == '\0')
        return;
    std::fill(sequenceText.begin(), sequenceText.end(), '\0');
    if (length > 0)
        std::memcpy(sequenceText.data(), text, length);
    else
        AM_STD::debugPrint("empty wire sequence set");
    // During a wire interaction only orphaned cables are removed, and at once. Otherwise the
    // chains are rebuilt on the next timer call, so several texts arriving before it cause one
    // rebuild.
    if (AM_Wires::state().wireInteraction)
        removeOrphanWires();
    else
        resequencePending = true;
}

void AM_View_WireIn::applyColourText(const char* text) {
    if (colourText.empty()) return;
    const std::size_t length = text != nullptr ? strnlen(text, colourText.size() - 1) : 0;
    if (length > 0 && std::memcmp(colourText.data(), text, length) == 0 && colourText[length] == '\0') return;
    std::fill(colourText.begin(), colourText.end(), '\0');
    // An empty text clears the buffer and stops here: colourMap keeps its entries and no
    // resequencing is requested.
    if (length == 0) return;
    std::memcpy(colourText.data(), text, length);
    // The colours of the registered inputs are about to change: their queued renderings are stale.
    for (const RegistryEntry& entry : registry)
        if (entry.wire != nullptr) AM_WireCache::discardInput(entry.wire);
    // The map exists whenever this line is reached, because connectParameterPort creates it just
    // before sizing colourText, and an empty colourText returns at the top.
    colourMap->fromString(std::string_view(colourText.data(), length));
    if (!AM_Wires::state().wireInteraction) resequencePending = true;
}

// ---- Properties

void AM_View_WireIn::setProperty(const char* name, int32_t id, const char* text) {
    AM_ViewControl::setProperty(name, id, text);
    if (name == nullptr) return;
    if (std::strcmp(name, "WireUp!") == 0) {
        if (valueNames.empty()) return;
        // Skips the first five characters, the length of the "Wire@" prefix, without comparing
        // them: "Wire@LFO" is looked up as "LFO". If that is the third text and the minimum is 0,
        // the wire is set to 2.
        const char* sourceName = text != nullptr && std::strlen(text) >= 5 ? text + 5 : "";
        for (int32_t j = 0; j <= maxValue - minValue && j < static_cast<int32_t>(valueNames.size()); ++j) {
            if (std::strcmp(valueNames[static_cast<std::size_t>(j)].text, sourceName) != 0) continue;
            setWireFromUser(static_cast<float>(minValue + j), true);
            break;
        }
        // The boss writes the sequence even if no text matched; only an input without value texts
        // leaves earlier.
        if (boss != nullptr) boss->writeSequence(this);
        return;
    }
    if (std::strcmp(name, "WireColor") != 0) return;
    if (text == nullptr) {
        if (boss != nullptr)
            boss->notifyBossAboutWireColourRemoval(this);
        else
            AM_STD::debugPrintf("ALERT! %s inValue is NULL for %s", getName(), name);
        return;
    }
    setColourIndex(text);
}

void AM_View_WireIn::setColourIndex(const char* text) {
    applyColourIndex(AM_WireTexts::leadingNumber(text) % AM_Wires::kNumColours);
    if (AM_Wires::state().wireWeight == AM_Wires::kNatural && registered) requestCacheUpdate();
    invalidatePath();
    // An input without a boss searches for one first, since the new colour is reported only to a
    // known boss and only by a registered input.
    if (boss == nullptr) searchBoss();
    if (boss != nullptr && registered) boss->colourChanged(this);
}

void AM_View_WireIn::applyColourIndex(int32_t index) {
    colourIndex = index;
    setWireColour(skinColour(index));
}

// Goes through setProperty, so a colour chosen in code takes the same route as one set from
// outside: base class, cached rendering, then boss.
void AM_View_WireIn::setColourProperty(int32_t index) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", index);
    setProperty("WireColor", 0, text);
}

void AM_View_WireIn::setWireFromUser(float x, bool undo) {
    ParamInfo* info = getParamInfo(kPortWire);
    AM_ViewControlHost* host = getControlHost();
    // The undo step is begun before the value changes. Without a parameter or host the value is
    // still sent, just without an undo record.
    if (undo && info != nullptr && host != nullptr)
        host->beginUndo(new AM_ViewControl_ParameterUndo(host, "Change Parameter", info, this));
    setValueFromUser(kPortWire, &x);
}

void AM_View_WireIn::removeCable(bool undo) {
    // The value goes to 0 first; the null text then makes setProperty tell the boss to forget this
    // input's colour.
    setWireFromUser(0, undo);
    setProperty("WireColor", 0, nullptr);
}

int32_t AM_View_WireIn::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_WirePainter::Shading& s = AM_WirePainter::shading();
    // The four entries go behind those of the base class, so the caller's array needs room for
    // them. Their value pointers lead to the painter's shading, not to members of this input, so
    // an edit is not confined to this cable.
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::floatValue,
              "AmbientLightOffset",
              nullptr,
              &s.ambientLightOffset,
              0,
              1,
              0.05f,
              0.01f,
              0};
    own[1] = {PropertyType::floatValue, "Roundness", nullptr, &s.roundness, 0, 1, 0.35f, 0.01f, 0};
    own[2] = {PropertyType::floatValue, "LightNShadow", nullptr, &s.lightNShadow, 0, 1, 0.35f, 0.01f, 0};
    own[3] = {PropertyType::floatValue, "HighLight", nullptr, &s.highLight, 0, 1, 0.18f, 0.01f, 0};
    return count + 4;
}

void AM_View_WireIn::collectPreferences(std::vector<const PreferenceGUIInfo*>& list) {
    list.push_back(&AM_Wires::weightPreference());
    list.push_back(&AM_Wires::transparencyPreference());
}

void AM_View_WireIn::cycleColour() {
    AM_Wires::State& state = AM_Wires::state();
    ++state.wireColourCounter;
    int32_t index =
        ((state.wireColourCounter % AM_Wires::kNumColours) + AM_Wires::kNumColours) % AM_Wires::kNumColours;
    // An unregistered input that holds a colour map prefers the colour stored under its identifier
    // to the next one in the cycle. The shared counter has advanced by then in either case.
    if (!registered && colourMap != nullptr && !colourMap->get(wireId).empty())
        index = AM_WireTexts::leadingNumber(colourMap->get(wireId).c_str()) % AM_Wires::kNumColours;
    colourIndex = index;
    AM_Colour* colour = skinColour(index);
    // Without a source only the local colour changes. With one, the source socket is coloured too,
    // and setColourProperty passes the choice on to the boss.
    if (source == nullptr) {
        setWireColour(colour);
        return;
    }
    if (auto* out = dynamic_cast<AM_View_WireOut*>(source)) out->setWireColour(colour);
    setColourProperty(colourIndex);
}

// ---- The path

void AM_View_WireIn::computePath(vec2 start, vec2 end) {
    pathCount = AM_WireGeometry::computeWirePath(start, end, path.data());
}

void AM_View_WireIn::updatePath(bool recompute) {
    AM_ViewControlHost* host = getControlHost();
    // A loose cable, or one pulled from its source, runs between the stored points and is
    // invalidated here. A connected one is recomputed from the centres of the two controls, and
    // its repaint is left to the caller. For example, x 10 and width 20 give a centre at 20.
    if (source == nullptr || dragFromSource) {
        if (recompute) computePath(startPoint, endPoint);
        if (host != nullptr && pathCount > 0)
            host->invalidateRect(
                AM_WireGeometry::pathBounds(path.data(), pathCount, AM_WireGeometry::kRepaintMargin));
        return;
    }
    if (dragging || !recompute) return;
    const AM_Rect from = proxy != nullptr ? proxy->getBounds() : source->getBounds();
    const AM_Rect& own = getBounds();
    startPoint = {from.x + from.width * 0.5f, from.y + from.height * 0.5f};
    endPoint = {own.x + own.width * 0.5f, own.y + own.height * 0.5f};
    computePath(startPoint, endPoint);
}

void AM_View_WireIn::invalidatePath() {
    AM_ViewControlHost* host = getControlHost();
    if (source == nullptr || host == nullptr || pathCount <= 0) return;
    host->invalidateRect(
        AM_WireGeometry::pathBounds(path.data(), pathCount, AM_WireGeometry::kRepaintMargin));
}

// This rectangle is stored with each rendering and compared again in drawFromCache, so a change to
// how it is computed affects both where the image lands and when it counts as stale.
AM_Rect AM_View_WireIn::copyBounds() const {
    if (pathCount <= 0) return getBounds();
    return AM_WireGeometry::pathBounds(path.data(), pathCount, AM_WireGeometry::kRepaintMargin);
}

// ---- The overlay order

void AM_View_WireIn::overlayListChanged(const std::vector<AM_ViewControl*>& overlays,
                                        std::vector<const AM_ViewControl*>& reinserted, bool recheck) {
    // A cable listed again because it crosses another ends the round: two cables that cross each other's
    // ends would otherwise swap places without end.
    if (recheck && std::find(reinserted.begin(), reinserted.end(), this) != reinserted.end()) {
        reinserted.clear();
        return;
    }
    AM_View_WireIn* crossing = cableOverEnds(overlays);
    AM_ViewControlHost* host = getControlHost();
    if (crossing == nullptr || host == nullptr) {
        reinserted.clear();
        return;
    }
    // Each crossing cable is noted once per round but moved each time it is found. The cap ends a
    // round that keeps growing by emptying the list without a further move.
    if (std::find(reinserted.begin(), reinserted.end(), crossing) == reinserted.end()) {
        if (reinserted.size() >= kMaxReinserted) {
            reinserted.clear();
            AM_STD::debugPrint("last-swapped-list is full. will clear it and return");
            return;
        }
        reinserted.push_back(crossing);
    }
    host->reinsertOverlay(crossing);
}

AM_View_WireIn* AM_View_WireIn::cableOverEnds(const std::vector<AM_ViewControl*>& overlays) const {
    if (pathCount <= 0) return nullptr;
    // Indexing the last point relies on the check above, as an empty path would give index -1. The
    // cable itself is skipped below because its own body always touches its ends.
    const vec2 ends[2] = {path[0], path[static_cast<std::size_t>(pathCount - 1)]};
    for (AM_ViewControl* overlay : overlays) {
        auto* other = dynamic_cast<AM_View_WireIn*>(overlay);
        if (other == nullptr || other == this || other->source == nullptr) continue;
        int32_t count = 0;
        const vec2* points = other->getPathPoints(count);
        for (const vec2& end : ends)
            if (AM_WireGeometry::bodyPassesNear(points, count, end, kCrossingReach)) return other;
    }
    return nullptr;
}

// ---- Painting

void AM_View_WireIn::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Graphic* plug = getGraphic(0)) plug->drawPlain(*context, b, 1.0f);
    if (AM_Colour* ring = getColour(kRingColour)) {
        context->setPaintColour(ring);
        context->fillRect(&b);
    }
    if (AM_Colour* inner = getColour(kInnerColour)) {
        context->setPaintColour(inner);
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->frameRect(&frame, kOutlineWidth);
    }
}

void AM_View_WireIn::drawOverlay(AM_Context* context, const AM_Rect& area) {
    int32_t first = 0;
    int32_t last = 0;
    // Only the answer whether any part of the path lies in the area is used here; the two indices
    // are not read again.
    if (!AM_WireGeometry::visibleSegmentRange(area, path.data(), pathCount, first, last)) return;
    AM_Colour* colour = getWireColour();
    if (source == nullptr) {
        // A cable without a source is visible only while the user is drawing a new one; a
        // connected cable needs both its input and its source to be visible.
        if (AM_Wires::state().newWireDrag && dragging && isVisible(true))
            AM_WirePainter::paintWire(context, area, path.data(), pathCount, colour);
        return;
    }
    if (!isVisible(true) || !source->isVisible(true)) return;
    const bool natural = AM_Wires::state().wireWeight == AM_Wires::kNatural;
    // A dragged cable changes its path continually, so it is painted directly instead of from an
    // image that would be stale at the next move.
    if (natural && registered && !dragging && drawFromCache(context, area)) return;
    if (natural && colour == nullptr) {
        // The flat tube needs a colour: the first cable colour, else grey.
        static AM_Colour grey(0x80808080u | 0xFF000000u);
        colour = skinColour(0) != nullptr ? skinColour(0) : &grey;
    }
    AM_WirePainter::paintWire(context, area, path.data(), pathCount, colour);
}

bool AM_View_WireIn::drawFromCache(AM_Context* context, const AM_Rect& area) {
    const AM_WireCacheImage& cache = *cacheImage;
    // The lock stays held while the runs are copied, so the image cannot be replaced halfway
    // through.
    std::unique_lock hold(cache.mutex);
    // An image rendered for another rectangle (the cable moved with its input) is stale as well.
    if (!cache.valid || cache.busy || cache.scale != context->getScale() || cache.rect != copyBounds()) {
        // requestCacheUpdate locks the same mutex, so it must be released first. The scale is
        // stored before the request because the job takes its scale from cacheScale. Painting
        // directly meanwhile keeps the cable on the screen until the image is ready.
        hold.unlock();
        cacheScale = context->getScale();
        AM_WirePainter::paintWire(context, area, path.data(), pathCount, getWireColour());
        requestCacheUpdate();
        return true;
    }
    // The runs are in device pixels of the cable's rectangle at the context's scale.
    Pixel32* pixels = context->getPixel32();
    const int32_t stride = context->getBufferStride();
    const float s = context->getScale();
    const AM_Rect& clip = area;
    const auto ox = static_cast<int32_t>(std::lround(cache.rect.x * s + context->getOrigin().x));
    const auto oy = static_cast<int32_t>(std::lround(cache.rect.y * s + context->getOrigin().y));
    // The clip is widened outwards to whole pixels, by floor on the near sides and ceil on the far
    // ones. At scale 1.5 and origin 0, a clip from 3.3 to 7.1 covers 4.95 to 10.65, so pixels 4 to
    // 10 are written.
    const auto cx0 = static_cast<int32_t>(std::floor(clip.x * s + context->getOrigin().x));
    const auto cy0 = static_cast<int32_t>(std::floor(clip.y * s + context->getOrigin().y));
    const auto cx1 = static_cast<int32_t>(std::ceil((clip.x + clip.width) * s + context->getOrigin().x));
    const auto cy1 = static_cast<int32_t>(std::ceil((clip.y + clip.height) * s + context->getOrigin().y));
    for (const AM_ViewPixelRun& run : cache.image.getRuns()) {
        const int32_t y = oy + run.y;
        // Tests against both the clip and the buffer size; without the second test a cable partly
        // outside the context would write beyond its pixels.
        if (y < std::max(cy0, 0) || y >= std::min(cy1, context->getHeight())) continue;
        for (int32_t j = 0; j < run.count; ++j) {
            const int32_t x = ox + run.x + j;
            if (x < std::max(cx0, 0) || x >= std::min(cx1, context->getWidth())) continue;
            const uint8_t* p = &run.rgba[static_cast<std::size_t>(j) * 4];
            // Packs the four bytes with the first one highest: 0x11, 0x22, 0x33, 0xFF become
            // 0x112233FF.
            const uint32_t word =
                (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
            pixels[static_cast<int64_t>(y) * stride + x].blend(word, 1);
        }
    }
    // Set while the lock is still held; it stops showCachedImages from asking for this image's
    // repaint again.
    cacheImage->shown = true;
    return true;
}

// ---- The cache

void AM_View_WireIn::requestCacheUpdate() {
    AM_Colour* colour = getWireColour();
    AM_ViewControlHost* host = getControlHost();
    if (colour == nullptr || source == nullptr || host == nullptr || pathCount < 2) return;
    {
        const std::scoped_lock hold(cacheImage->mutex);
        // Marked busy before the job is submitted, so that a paint in between does not copy the
        // outdated image. The inner block releases the lock before submit is called.
        cacheImage->busy = true;
    }
    AM_WireCacheJob job;
    job.editor = host;
    job.input = this;
    job.image = cacheImage;
    // Path, colour, shading and sizes are copied into the job, so later edits to the cable do not
    // alter a rendering under way. The image is held by a shared pointer and can outlive this
    // input.
    job.path.assign(path.begin(), path.begin() + pathCount);
    colour->getRGBAFloat(job.colour);
    job.rect = copyBounds();
    job.width = AM_Wires::strokeWidth(AM_Wires::state().wireWeight);
    job.scale = cacheScale;
    const AM_WirePainter::Shading& s = AM_WirePainter::shading();
    job.shading[0] = s.ambientLightOffset;
    job.shading[1] = s.lightNShadow;
    job.shading[2] = s.roundness;
    job.shading[3] = s.highLight;
    job.alpha = AM_Wires::transparencyAlpha(AM_Wires::state().wireTransparency);
    AM_WireCache::submit(std::move(job));
}

bool AM_View_WireIn::isCacheBusy() const {
    const std::scoped_lock hold(cacheImage->mutex);
    return cacheImage->busy;
}

void AM_View_WireIn::paintShaded(AM_Context* context) {
    // Mid grey stands in when no wire colour is set.
    float rgba[4] = {0.5f, 0.5f, 0.5f, 1};
    if (AM_Colour* colour = getWireColour()) colour->getRGBAFloat(rgba);
    AM_WirePainter::paintFilled(context, path.data(), pathCount, rgba, true,
                                AM_Wires::strokeWidth(AM_Wires::state().wireWeight),
                                AM_Wires::transparencyAlpha(AM_Wires::state().wireTransparency), nullptr);
}

void AM_View_WireIn::showCachedImages() {
    if (AM_Wires::state().wireWeight != AM_Wires::kNatural) return;
    AM_ViewControlHost* host = getControlHost();
    // Walks the registry, so an input with an empty one does nothing here.
    for (const RegistryEntry& entry : registry) {
        AM_View_WireIn* w = entry.wire;
        if (w == nullptr || w->source == nullptr || !w->registered || w->dragging) continue;
        if (!w->isVisible(true) || !w->source->isVisible(true)) continue;
        bool waiting = false;
        {
            const std::scoped_lock hold(w->cacheImage->mutex);
            // Picks images that are finished but not yet copied to the screen. The flag is read
            // under the lock and the repaint requested after its release, since painting takes the
            // same lock.
            waiting = w->cacheImage->valid && !w->cacheImage->shown && !w->cacheImage->busy;
        }
        if (waiting && host != nullptr) host->invalidateRect(w->copyBounds());
    }
}

void AM_View_WireIn::timer() {
    if (resequencePending) reSequenceWires();
    // Cleared after the rebuild, so a request raised while reSequenceWires runs is dropped too and
    // does not start another rebuild on the next call.
    resequencePending = false;
    showCachedImages();
}
