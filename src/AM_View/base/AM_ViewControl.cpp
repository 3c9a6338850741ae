/*
 * Links the controls of an editor to the parameters behind them, through the bridge that the host
 * supplies. setup sizes the port and listener tables, connectParameterPort binds a port to a
 * parameter, and from then on setParameterValue shows values while setValueFromUser curves a
 * position into a value and sends it. Typed keys gather in one buffer shared by all controls until
 * Enter turns the text into a value, and wheel gestures are bracketed by touch reports and undo
 * records. Controls reach each other through receiveMessage, among other things to drop their
 * links to a control being destroyed.
 */
#include "AM_View/base/AM_ViewControl.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "AM_View/base/AM_ViewControlLearnMenu.h"
#include "AM_View/base/AM_ViewControl_EditEpoch.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"
#include "AudioModulesFrame/params/AM_ValueToString.h"

namespace {

constexpr uint32_t kParamFlagTouch = 0x4;
constexpr uint32_t kParamFlagNoTyping = 0x400;
// Has to stay below the size of TypingState::buffer: 10 characters and the terminator take 11 of
// its 16 bytes.
constexpr int32_t kTypingCapacity = 10;
constexpr uint32_t kModifierFine = 1;
constexpr uint32_t kModifierCoarse = 4;

// The typed-entry buffer and its mark are shared by every control: only one control takes keys at a time.
// [GUI thread]
struct TypingState {
    char buffer[16] = {};
    // Set again by each key that goes on with the text; a buffer found without the mark is left
    // over and gets cleared.
    bool active = false;
    // The control the text is typed into, which shows it while the mark is set.
    AM_ViewControl* owner = nullptr;

    int32_t length() const { return static_cast<int32_t>(std::strlen(buffer)); }
    void clear() { buffer[0] = '\0'; }
    void append(int32_t c) {
        const int32_t n = length();
        if (n >= kTypingCapacity) return;
        buffer[n] = static_cast<char>(c);
        buffer[n + 1] = '\0';
    }
};

TypingState& typing() {
    static TypingState state;
    return state;
}

bool isEnter(int32_t c) {
    return c == 3 || c == 13;
}

// Leaves bytes outside A to Z as they are, whatever the locale; negative char values, which
// std::tolower does not accept, pass through unchanged.
int32_t lowerAscii(int32_t c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// A null info is refused, so callers may pass the parameter of an unconnected port.
bool takesTyping(const ParamInfo* info) {
    return info != nullptr && (info->kind() == ParamKind::Integer || info->kind() == ParamKind::Continuous) &&
           (info->flags & kParamFlagNoTyping) == 0;
}

bool isRounded(const ParamInfo& info) {
    return info.kind() == ParamKind::Integer || info.kind() == ParamKind::ParameterReference;
}

// The shape x / (g (x - 1) + x) on [0, 1] with g = 1 - 1/t: t = 0.5 is the identity.
float shape(float x, float t) {
    // At x = 0.5 the result is t itself: with t = 0.25, g is -3, the denominator is 1.5 + 0.5 = 2
    // and 0.5 becomes 0.25. The same shape with 1 - t leads back: 0.25 with t = 0.75 gives 0.5.
    const float g = 1.0f - 1.0f / t;
    const float denominator = g * (x - 1.0f) + x;
    // The denominator reaches 0 when t is 1 and x is 0, which can happen because 1 - s rounds to 1
    // for a tiny skew.
    return denominator == 0.0f ? x : x / denominator;
}

// Relaxed: a reader needs to see that the count moved, not what moved it; every editor of the process
// shares it, since a control made by one tells another's views no more than that they look once.
std::atomic<uint64_t> editEpoch{0};

} // namespace

uint64_t AM_ViewControlEditEpoch::current() {
    return editEpoch.load(std::memory_order_relaxed);
}

void AM_ViewControlEditEpoch::advance() {
    editEpoch.fetch_add(1, std::memory_order_relaxed);
}

// Case does not count. The first character has to open the entry; the others need only follow in
// order, and the entry that uses them up earliest wins. For "sw", "Sine Wave" is used up after 6
// characters and "Saw" after 3, so "Saw" is chosen. Null, empty or unmatched input gives -1.
int32_t findEntryByTypedText(const AM_ViewChoiceList& list, const char* text) {
    if (list.entries == nullptr || list.count <= 0 || text == nullptr || text[0] == '\0') return -1;
    const int32_t typedLength = static_cast<int32_t>(std::strlen(text));
    int32_t best = -1;
    int32_t bestPosition = 0;
    for (int32_t e = 0; e < list.count; ++e) {
        const char* entry = list.entries[e].text;
        if (entry[0] == '\0' || lowerAscii(entry[0]) != lowerAscii(text[0])) continue;
        // One character cannot rank the entries, as each match would end at position 1, so the
        // first one found is taken.
        if (typedLength == 1) return e;
        int32_t position = 1;
        int32_t matched = 1;
        for (; entry[position] != '\0' && matched < typedLength; ++position)
            if (lowerAscii(entry[position]) == lowerAscii(text[matched])) ++matched;
        if (matched < typedLength) continue;
        // Strictly smaller, so among equals the entry listed first stays.
        if (best < 0 || position < bestPosition) {
            best = e;
            bestPosition = position;
        }
    }
    return best;
}

// Direction 0 turns a position into a parameter value and any other direction turns it back, both
// expressed in the parameter's own range. With a range of 0 to 100 and a curve of 0.25, position
// 50 gives value 25, and value 25 gives position 50 again.
float applyValueCurve(const ParamInfo& info, int32_t direction, float value) {
    const float minimum = info.minValue;
    const float maximum = info.maxValue;
    // The size of the curve is the skew; its sign chooses between one bend and two mirrored ones.
    float s = std::fabs(info.curve);
    // A skew of 0 or 1 has no curve (its shape divides by zero); both are taken as linear.
    if (!(s > 0.0f && s < 1.0f)) s = 0.5f;
    // The skew 1 - s undoes the skew s, so both directions share one shape.
    const float t = direction == 0 ? s : 1.0f - s;
    // An empty range has no positions; x stays 0 and the result is the minimum.
    float x = maximum != minimum ? (value - minimum) / (maximum - minimum) : 0.0f;
    x = std::min(x, 1.0f);
    // Written as a negated test so that NaN, which passes std::min unchanged, ends up at 0 as
    // well.
    if (!(x >= 0.0f)) x = 0.0f;
    float curved;
    // A negative curve shapes each half outward from the middle, which stays put: with -0.25, x =
    // 0.75 gives 0.5 + 0.5 * 0.25 = 0.625 and x = 0.25 gives 0.375.
    if (info.curve >= 0.0f)
        curved = shape(x, t);
    else if (x > 0.5f)
        curved = 0.5f + 0.5f * shape(2.0f * x - 1.0f, t);
    else
        curved = 0.5f * (1.0f - shape(1.0f - 2.0f * x, t));
    float result = maximum != minimum ? minimum + (maximum - minimum) * curved : minimum;
    // Halves go up, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
    if (isRounded(info)) result = std::floor(result + 0.5f);
    // Results keep two decimals, so 0.126 becomes 0.13 and nothing finer than 0.01 comes through
    // the curve.
    return std::copysign(std::round(std::fabs(result) * 100.0f) * 0.01f, result);
}

AM_ViewControl::AM_ViewControl(AM_ViewControlHost* host, const AM_Rect& initialBounds)
    : AM_GuiObject(host), controlHost(host), bounds(initialBounds) {
    flags |= kGuiControlBit;
    AM_ViewControlEditEpoch::advance();
    setNumberedName("Control");
}

AM_ViewControl::~AM_ViewControl() {
    forgetRename(this);
    // Typing into a control that goes ends there: the next key starts afresh.
    if (typing().owner == this) {
        typing().clear();
        typing().active = false;
        typing().owner = nullptr;
    }
    AM_View_Interface* link = bridge();
    // The bridge holds the addresses of these records, so each connected port is taken out before
    // the vector goes.
    for (auto& port : ports) {
        if (port.parameter == nullptr) continue;
        if (link != nullptr) link->connect(&port, -1, false);
        port.parameter = nullptr;
    }
    // With the whole tree going, the providers this control listens to may be gone already.
    const bool treeGoing = controlHost != nullptr && controlHost->isClosing();
    if (treeGoing)
        listeners.assign(listeners.size(), nullptr);
    else
        for (int32_t i = 0; i < getNumListenerPorts(); ++i)
            setListener(i, nullptr);
    if ((editFlags & kEditDisposed) != 0) {
        AM_STD::debugPrintf("%s ViewMan->updateTimerChain();\n", getName());
        AM_STD::debugPrintf("%s ViewMan->updateDisplayChain();\n", getName());
    }
    // The chain links of this control have to stay intact until the message below is out: the
    // receivers close the gap with its timerNext, displayNext and nextSelected.
    if (controlHost != nullptr) {
        controlHost->requestTimerChainRebuild();
        controlHost->requestDisplayChainRebuild();
    }
    // Every other control drops what it holds of this one: listener bindings, chain links, its prototype.
    if (!treeGoing) sendMessage(0, kMessageControlGoingAway, 0, nullptr);
    editFlags = 0;
    if (controlHost != nullptr) {
        if (controlHost->getSelectionRoot() == this) controlHost->setSelectionRoot(nextSelected);
        controlHost->controlDestroyed(this);
    }
}

// Has to run before the ports are connected: the bridge and other controls keep addresses of port
// records, so running it again later would pull the records from under them.
void AM_ViewControl::setup(const AM_ViewControlSetup& declaration) {
    flags |= declaration.guiFlags;
    if (declaration.timerEnabled) flags |= kGuiTimerBit;
    // The buffer has room for the 7 letters of the prefix and a slot name of 31 characters with
    // its terminator. A slot named "Knob" asks the host for "defaultKnob".
    auto defaultName = [](const AM_Name32& slot) {
        char text[40];
        std::snprintf(text, sizeof text, "default%s", slot.text);
        return AM_Name32(text);
    };
    colourNames.assign(declaration.colourNames,
                       declaration.colourNames + std::max(declaration.numColours, 0));
    colours.clear();
    for (const AM_Name32& slot : colourNames)
        colours.push_back(controlHost != nullptr ? controlHost->getColour(defaultName(slot).text) : nullptr);
    graphicNames.assign(declaration.graphicNames,
                        declaration.graphicNames + std::max(declaration.numGraphics, 0));
    graphics.assign(graphicNames.size(), nullptr);
    // Containers, and controls whose host has no skin resources, keep empty graphic slots.
    if (!container && controlHost != nullptr && controlHost->hasSkinResources()) {
        for (std::size_t i = 0; i < graphics.size(); ++i) {
            graphics[i] = controlHost->getGraphic(defaultName(graphicNames[i]).text);
            if (graphics[i] != nullptr) graphics[i]->use();
        }
    }
    ports.assign(static_cast<std::size_t>(std::max(declaration.numPorts, 0)), AM_ViewControl_Port{});
    for (std::size_t i = 0; i < ports.size(); ++i) {
        // Only the address is kept, here and for listenerPorts below, so the declaration's tables
        // have to outlive the control.
        ports[i].description = &declaration.ports[i];
        ports[i].owner = this;
    }
    listenerDescriptions = declaration.listenerPorts;
    listeners.assign(static_cast<std::size_t>(std::max(declaration.numListenerPorts, 0)), nullptr);
}

AM_View_Interface* AM_ViewControl::bridge() const {
    return controlHost != nullptr ? controlHost->getViewInterface() : nullptr;
}

AM_ViewControl* AM_ViewControl::getParentControl() const {
    return dynamic_cast<AM_ViewControl*>(getParent());
}

AM_ViewControl* AM_ViewControl::getFirstChildControl() const {
    return dynamic_cast<AM_ViewControl*>(getFirstChild());
}

// Null for a sibling that is no control, so a walk along this chain ends there even if controls
// follow.
AM_ViewControl* AM_ViewControl::getNextSiblingControl() const {
    return dynamic_cast<AM_ViewControl*>(getNextSibling());
}

// ---- Ports

const AM_ViewControl_PortDescription* AM_ViewControl::getPortDescription(int32_t port) const {
    return port >= 0 && port < getNumPorts() ? ports[static_cast<std::size_t>(port)].description : nullptr;
}

// The range check the port methods lean on: an index outside the table gives null.
AM_ViewControl_Port* AM_ViewControl::getPortRecord(int32_t port) {
    return port >= 0 && port < getNumPorts() ? &ports[static_cast<std::size_t>(port)] : nullptr;
}

AM_ViewControl_Port* AM_ViewControl::getPortByName(const char* name) {
    if (name == nullptr) return nullptr;
    for (auto& port : ports)
        if (std::strcmp(port.description->name, name) == 0) return &port;
    return nullptr;
}

// A null info disconnects the port. A parameter type the port does not list leaves the present
// connection as it was, whereas a refusal by the bridge ends with no parameter.
void AM_ViewControl::connectParameterPort(int32_t p, ParamInfo* info) {
    AM_ViewControl_Port* port = getPortRecord(p);
    if (port == nullptr) return;
    AM_View_Interface* link = bridge();
    if (info == nullptr) {
        if (link != nullptr) link->connect(port, -1, false);
        port->parameter = nullptr;
        return;
    }
    const AM_ViewControl_PortDescription& description = *port->description;
    const int32_t* accepted = description.paramTypes;
    if (accepted == nullptr || std::find(accepted, accepted + description.numParamTypes, info->type) ==
                                   accepted + description.numParamTypes) {
        AM_STD::debugPrintf("trying to connect wrong parameter type! %s %d %s\n", getName(), p,
                            info->longName);
        return;
    }
    port->owner = this;
    // Display parameters are not entered in the bridge here; getValue reads theirs afresh on each
    // call.
    if (info->kind() != ParamKind::Display) {
        // The bridge takes the port out of the slots of the parameter it held so far, then into the new
        // one's; a refusal leaves it unconnected rather than pointing at a parameter that never shows it.
        if (link == nullptr || !link->connect(port, info->ParamID, true)) {
            AM_STD::debugPrintf(
                "Error: AM_ViewControl::connectParameterPort failed to connect the parameter, "
                "will simply return. param: %s",
                info->longName);
            port->parameter = nullptr;
            return;
        }
    }
    port->parameter = info;
    const int32_t kind = info->type & 0xFF;
    if ((port->valueToString == nullptr || !port->valueToString->isValueToStringObject()) &&
        (kind == 1 || kind == 2) && controlHost != nullptr)
        port->valueToString = controlHost->getValueToStringObject("generic");
    // Shows the present value at once instead of waiting for the next change.
    if (info->kind() != ParamKind::Display && info->type != kParamTypeComplexBinary && link != nullptr)
        setParameterValue(p, link->getParameterValuePointer(info->ParamID));
    // The label follows the lowest connected port: connecting port 2 changes it only while ports 0
    // and 1 are empty.
    const bool firstConnected =
        std::none_of(ports.begin(), ports.begin() + p,
                     [](const AM_ViewControl_Port& earlier) { return earlier.parameter; });
    if (firstConnected) setLabelText(info->longName);
}

// Moves each port to the parameter of the same short name in the target module, down through the
// children too; a port with no counterpart there keeps its old parameter.
void AM_ViewControl::reassignToModule(int32_t module, bool withSiblings) {
    AM_View_Interface* link = bridge();
    const ModuleInfo* target = link != nullptr ? link->getModuleInfo(module) : nullptr;
    for (int32_t p = 0; p < getNumPorts() && target != nullptr; ++p) {
        const ParamInfo* current = ports[static_cast<std::size_t>(p)].parameter;
        if (current == nullptr) continue;
        ParamInfo* found = link->findParameter(target->shortName, current->shortName);
        if (found == nullptr) continue;
        AM_STD::debugPrintf("%s port %d reassigned to %s:%s\n", getName(), p, target->shortName,
                            found->shortName);
        // Disconnecting first means that a counterpart of a type the port refuses leaves it empty,
        // not tied to the old module.
        connectParameterPort(p, nullptr);
        connectParameterPort(p, found);
    }
    // The first child is asked to include its siblings, and each sibling is then called without
    // that, so no control is visited twice.
    if (AM_ViewControl* child = getFirstChildControl()) child->reassignToModule(module, true);
    if (withSiblings)
        for (AM_ViewControl* sibling = getNextSiblingControl(); sibling != nullptr;
             sibling = sibling->getNextSiblingControl())
            sibling->reassignToModule(module, false);
}

// Counts the listener ports bound to this port; setParameterValue sends no provider message while
// the count is 0.
void AM_ViewControl::addPortListener(int32_t port, bool add) {
    if (AM_ViewControl_Port* record = getPortRecord(port)) record->numListeners += add ? 1 : -1;
}

float* AM_ViewControl::getValuePointer(int32_t port) {
    const AM_ViewControl_Port* record = getPortRecord(port);
    AM_View_Interface* link = bridge();
    if (record == nullptr || record->parameter == nullptr || link == nullptr) return nullptr;
    return link->getParameterValuePointer(record->parameter->ParamID);
}

ParamInfo* AM_ViewControl::getParamInfo(int32_t port) {
    if (const AM_ViewControl_Port* record = getPortRecord(port)) return record->parameter;
    AM_STD::debugPrintf("AM_ViewControl::getParamInfo( %d ) exceeds port in %s", port, getName());
    return nullptr;
}

float AM_ViewControl::getValue(int32_t port) {
    AM_ViewControl_Port* record = getPortRecord(port);
    if (record == nullptr) {
        AM_STD::debugPrintf("AM_ViewControl::getValue( %d ) exceeds port in %s", port, getName());
        return 0.0f;
    }
    // A display value is copied from the bridge at each call, and the last copy serves when the
    // bridge gives no pointer.
    if (record->parameter != nullptr && record->parameter->kind() == ParamKind::Display)
        if (const float* current = getValuePointer(port)) record->value = *current;
    return record->value;
}

float AM_ViewControl::getMinValue(int32_t port) {
    const AM_ViewControl_Port* record = getPortRecord(port);
    if (record == nullptr) {
        AM_STD::debugPrintf("AM_ViewControl::getMinValue( %d ) exceeds port in %s", port, getName());
        return 0.0f;
    }
    return record->parameter != nullptr ? record->parameter->minValue : 0.0f;
}

// An unconnected port spans 0 to 1, while an index outside the table gives 0 for both ends.
float AM_ViewControl::getMaxValue(int32_t port) {
    const AM_ViewControl_Port* record = getPortRecord(port);
    if (record == nullptr) {
        AM_STD::debugPrintf("AM_ViewControl::getMaxValue( %d ) exceeds port in %s", port, getName());
        return 0.0f;
    }
    return record->parameter != nullptr ? record->parameter->maxValue : 1.0f;
}

float AM_ViewControl::applyCurve(int32_t port, int32_t direction, float value) {
    const AM_ViewControl_Port* record = getPortRecord(port);
    if (record == nullptr || record->parameter == nullptr) return value;
    return applyValueCurve(*record->parameter, direction, value);
}

void AM_ViewControl::setParameterValue(int32_t port, const float* value) {
    AM_ViewControl_Port* record = getPortRecord(port);
    if (record == nullptr || value == nullptr) return;
    if (record->parameter != nullptr && (record->parameter->type & 0xFF) <= 2)
        record->value = applyCurve(port, 0, *value);
    // The message carries the port's place in the table, and receivers compare it with
    // description->index, so both have to be the same number. The value goes out as it came in,
    // without the curve.
    if (record->numListeners > 0)
        sendMessage(kGuiControlBit, kMessageProviderValue, port, const_cast<float*>(value));
    redraw();
}

// value is a position on the control, still to be curved, except for complex parameters, whose
// data goes out unchanged.
void AM_ViewControl::setValueFromUser(int32_t port, const float* value) {
    const AM_ViewControl_Port* record = getPortRecord(port);
    if (record == nullptr || value == nullptr) return;
    if (const ParamInfo* info = record->parameter) {
        if (info->kind() == ParamKind::Complex) {
            sendValue(port, value);
        } else {
            float x = applyCurve(port, 0, *value);
            if (isRounded(*info)) x = std::floor(x + 0.5f);
            sendValue(port, &x);
        }
    }
    // The bridge has shown the sent value in every control connected to the parameter, this one among them.
    const AM_View_Interface* link = bridge();
    // Without a connection nothing comes back from the bridge, so the listener message and the
    // redraw have to be started here.
    if (link == nullptr || !link->isConnected(*record)) setParameterValue(port, value);
}

void AM_ViewControl::sendValue(int32_t port, const float* value) {
    const AM_ViewControl_Port* record = getPortRecord(port);
    AM_View_Interface* link = bridge();
    if (record == nullptr || record->parameter == nullptr || link == nullptr) return;
    link->setParameterFromControl(record->parameter->ParamID, value);
    showValueInfo(port, value);
}

// Only the two flags together keep a parameter out of the panel; either one alone does not.
bool AM_ViewControl::showsInStatusPanel(const ParamInfo& parameter) {
    constexpr uint32_t kEditorSetting = kParamFlagNotLearnable | kParamFlagInstanceSetting;
    return (parameter.flags & kEditorSetting) != kEditorSetting;
}

void AM_ViewControl::showValueInfo(int32_t port, const float* value) {
    const AM_ViewControl_Port* record = getPortRecord(port);
    if (record == nullptr || record->parameter == nullptr || record->valueToString == nullptr ||
        value == nullptr || controlHost == nullptr || controlHost->isInterfaceUpdatePending() ||
        !showsInStatusPanel(*record->parameter))
        return;
    AM_ViewInfoRecord* info = controlHost->getInfoRecord(0);
    if (info == nullptr) return;
    info->source = controlHost->getViewInterface() != nullptr
                       ? controlHost->getViewInterface()->getModuleInfo(record->parameter->moduleIndex)
                       : nullptr;
    // The title shows the first 31 characters of the long name.
    std::snprintf(info->title, sizeof info->title, "%.31s", record->parameter->longName);
    record->valueToString->valueToString(nullptr, record->parameter, *value, info->text, sizeof info->text);
    controlHost->publishInfoRecord(0, true);
}

void AM_ViewControl::showCurrentValueInfo() {
    const ParamInfo* info = getNumPorts() > 0 ? ports[0].parameter : nullptr;
    if (!takesTyping(info)) return;
    if (const float* value = getValuePointer(0)) showValueInfo(0, value);
}

// A port belongs to the moved base when ParamID minus paramOffset equals relative. With ParamID
// 140 and paramOffset 40 the base is 100; an offset of 60 then moves the port to parameter 160.
void AM_ViewControl::moveToModuleBase(int32_t relative, int32_t offset) {
    AM_View_Interface* link = bridge();
    for (int32_t p = 0; p < getNumPorts() && link != nullptr; ++p) {
        AM_ViewControl_Port& port = ports[static_cast<std::size_t>(p)];
        if (port.parameter == nullptr || port.parameter->ParamID - port.paramOffset != relative ||
            offset == port.paramOffset)
            continue;
        ParamInfo* moved = link->getParameterInfo(relative + offset, false);
        // On failure both fields keep their old values, so ParamID - paramOffset still gives the
        // base when the next move comes.
        if (moved == nullptr || !link->connect(&port, moved->ParamID, true)) continue;
        port.paramOffset = offset;
        port.parameter = moved;
        setParameterValue(p, link->getParameterValuePointer(moved->ParamID));
    }
}

// ---- Listener ports

const AM_ViewControl_PortDescription* AM_ViewControl::getListenerPortDescription(int32_t index) const {
    return index >= 0 && index < getNumListenerPorts() ? &listenerDescriptions[index] : nullptr;
}

// The record belongs to the provider control; the slot is emptied when that control sends its
// going-away message.
AM_ViewControl_Port* AM_ViewControl::getListener(int32_t index) const {
    return index >= 0 && index < getNumListenerPorts() ? listeners[static_cast<std::size_t>(index)] : nullptr;
}

void AM_ViewControl::setListener(int32_t index, AM_ViewControl_Port* provider) {
    if (index < 0 || index >= getNumListenerPorts()) return;
    AM_ViewControl_Port*& slot = listeners[static_cast<std::size_t>(index)];
    // The old provider is released before the new one is counted, so setting the same provider
    // again leaves its count unchanged.
    if (slot != nullptr && slot->owner != nullptr)
        slot->owner->addPortListener(slot->description->index, false);
    slot = provider;
    if (slot != nullptr && slot->owner != nullptr)
        slot->owner->addPortListener(slot->description->index, true);
}

int32_t AM_ViewControl::findListenerPort(const char* name) const {
    for (int32_t i = 0; name != nullptr && i < getNumListenerPorts(); ++i)
        if (std::strcmp(listenerDescriptions[i].name, name) == 0) return i;
    return -1;
}

// ---- Typed value entry

bool AM_ViewControl::keyDown(int32_t character, uint32_t modifiers) {
    // The control that showed the typed text shows its value again once the typing ends or moves on.
    AM_ViewControl* shown = typing().active ? typing().owner : nullptr;
    // The owner is noted before this call, as the key may hand the typing to another control.
    const bool used = takeKey(character, modifiers);
    if (shown != nullptr && shown->typedText() == nullptr) shown->redraw();
    return used;
}

const char* AM_ViewControl::typedText() const {
    const TypingState& state = typing();
    return state.active && state.owner == this ? state.buffer : nullptr;
}

bool AM_ViewControl::takeKey(int32_t character, uint32_t modifiers) {
    TypingState& state = typing();
    if (!state.active) state.clear();
    // Every key ends the typing unless a branch below takes it as text and sets the mark again.
    // The buffer stays, so Enter can still read it.
    state.active = false;
    const ParamInfo* info = getNumPorts() > 0 ? ports[0].parameter : nullptr;
    if (!takesTyping(info)) return false;
    if (info->kind() == ParamKind::Integer && getValueList(0).count > 0)
        return typeChoice(character, modifiers, *info);
    return typeNumber(character, modifiers, *info);
}

// Leaves the text in the buffer; with the mark gone, the next key or acceptsValueTyping clears it.
void AM_ViewControl::endTyping() {
    TypingState& state = typing();
    if (state.active && state.owner != nullptr) state.owner->redraw();
    state.active = false;
}

// With the buffer empty, typeChoice sees no earlier text and cannot ask for another restart, so
// this goes round once.
bool AM_ViewControl::restartTyping(int32_t character, uint32_t modifiers) {
    typing().clear();
    typing().active = false;
    return keyDown(character, modifiers);
}

void AM_ViewControl::publishTyping(const char* title, const char* text) {
    if (controlHost == nullptr) return;
    if (AM_ViewInfoRecord* info = controlHost->getInfoRecord(0)) {
        info->source = nullptr;
        std::snprintf(info->title, sizeof info->title, "%s", title);
        std::snprintf(info->text, sizeof info->text, "%s", text);
        controlHost->publishInfoRecord(0, true);
    }
}

bool AM_ViewControl::typeChoice(int32_t character, uint32_t modifiers, const ParamInfo& info) {
    TypingState& state = typing();
    const AM_ViewChoiceList list = getValueList(0);
    if (isEnter(character)) {
        if (state.length() == 0) return false;
        const int32_t entry = findEntryByTypedText(list, state.buffer);
        state.clear();
        if (entry < 0) return true;
        // Entry 0 stands for the minimum: with a minimum of 1, entry 2 gives 3. Entries beyond the
        // range are held at the maximum.
        const float value =
            std::clamp(info.minValue + static_cast<float>(entry), info.minValue, info.maxValue);
        // setValueFromUser expects a position, so the value is first turned back through the
        // curve.
        const float position = applyCurve(0, 1, value);
        setValueFromUser(0, &position);
        return true;
    }
    // A space or a control character below 33 is not taken, and so ends the typing.
    if (character < 33 || character > 127) return false;
    AM_STD::debugPrint("oh the char!");
    // Noted before append, as only a text that already had characters may start afresh.
    const bool hadText = state.length() > 0;
    state.append(character);
    state.active = true;
    state.owner = this;
    AM_STD::debugPrint(state.buffer);
    const int32_t entry = findEntryByTypedText(list, state.buffer);
    // With the entries "Saw" and "Triangle", "s" followed by "t" matches nothing, so the "t"
    // starts a new text and finds "Triangle".
    if (entry < 0 && hadText) return restartTyping(character, modifiers);
    if (entry < 0) {
        state.clear();
        state.active = false;
        publishTyping("Value", "?!?");
    } else {
        publishTyping("Value", list.entries[entry].text);
    }
    redraw();
    return true;
}

bool AM_ViewControl::typeNumber(int32_t character, uint32_t modifiers, const ParamInfo& info) {
    TypingState& state = typing();
    if (isEnter(character)) {
        if (state.length() == 0) return false;
        // A minus alone is the step down that the key makes on a parameter without negative values.
        if (std::strcmp(state.buffer, "-") == 0) {
            state.clear();
            return stepTypedValue('-', modifiers, info);
        }
        // Only a whole number text counts ("." or "1.2.3" is refused); one beyond the float range is infinite
        // and clamped like any other out of range.
        char* end = nullptr;
        float value = std::strtof(state.buffer, &end);
        const bool number = end != state.buffer && *end == '\0' && !std::isnan(value);
        state.clear();
        if (!number) {
            publishTyping("Number", "?!?");
            return true;
        }
        // The fraction is dropped, not rounded: 2.7 gives 2 and -2.7 gives -2.
        if (info.kind() != ParamKind::Continuous) value = std::trunc(value);
        value = std::clamp(value, info.minValue, info.maxValue);
        const float position = applyCurve(0, 1, value);
        setValueFromUser(0, &position);
        return true;
    }
    // While a number is being typed, signs are part of it, so a step is made here only with an
    // empty buffer.
    if (!takesNumberCharacter(character, info)) {
        if (character == '+' || character == '-') return stepTypedValue(character, modifiers, info);
        return false;
    }
    state.append(character);
    state.active = true;
    state.owner = this;
    publishTyping("Number", state.buffer);
    redraw();
    return true;
}

// Digits and the decimal point begin a number and go on with it; while one is being typed, its signs and
// its exponent ("-2.5", "1e-3") belong to it as well, and Enter reads it whole. A minus begins one only for
// a parameter with negative values: elsewhere it steps the value down, as '+' steps it up.
bool AM_ViewControl::takesNumberCharacter(int32_t character, const ParamInfo& info) {
    if ((character >= '0' && character <= '9') || character == '.') return true;
    if (typing().length() > 0) return character == '-' || character == '+' || lowerAscii(character) == 'e';
    return character == '-' && info.minValue < 0;
}

bool AM_ViewControl::stepTypedValue(int32_t character, uint32_t modifiers, const ParamInfo& info) {
    const float* current = getValuePointer(0);
    if (current == nullptr) {
        if (character == '+') AM_STD::debugPrint("value is NULL");
        return false;
    }
    // The fine step counts only for continuous parameters and then beats the coarse one; on an
    // integer with both modifiers set the step is 10.
    const float step = (modifiers & kModifierFine) != 0 && info.kind() == ParamKind::Continuous ? 0.01f
                       : (modifiers & kModifierCoarse) != 0                                     ? 10.0f
                                                                                                : 1.0f;
    // Anything but '+' steps down. The result stops at the end of the range: 9.5 plus 1 with a
    // maximum of 10 gives 10.
    const float value = character == '+' ? std::min(*current + step, info.maxValue)
                                         : std::max(*current - step, info.minValue);
    const float position = applyCurve(0, 1, value);
    setValueFromUser(0, &position);
    return true;
}

bool AM_ViewControl::acceptsValueTyping() {
    // Asking also throws away the text of an entry that has ended.
    if (!typing().active) typing().clear();
    if (controlHost == nullptr || !controlHost->isKeyControlEnabled() || container || ports.empty())
        return false;
    return takesTyping(ports[0].parameter);
}

// ---- Wheel gestures

namespace {

// Display values belong to the signal processing, and kinds past the known ones have no value to restore.
bool holdsUndoableValue(const ParamInfo& info) {
    // The test relies on the numeric order of ParamKind: a kind added after ParameterReference
    // gets no undo record.
    const ParamKind kind = info.kind();
    return kind != ParamKind::Display && kind <= ParamKind::ParameterReference;
}

} // namespace

void AM_ViewControl::reportTouch(bool touched, bool touchOnly) {
    AM_View_Interface* link = bridge();
    if (link == nullptr) return;
    for (const auto& port : ports) {
        if (port.parameter == nullptr || (touchOnly && (port.parameter->flags & kParamFlagTouch) == 0))
            continue;
        link->setParameterTouched(port.parameter->ParamID, touched);
    }
}

void AM_ViewControl::beginWheel() {
    wheelActive = true;
    // If the wheel does not change parameters, touch and undo are left out here, and openWheelEdit
    // can still start them while wheelActive is set.
    if (wheelChangesParameters()) openWheelEdit();
}

void AM_ViewControl::openWheelEdit() {
    // wheelTouched lets this through once per wheel gesture. With another gesture under way
    // nothing is opened, so endWheel has nothing to close.
    if (!wheelActive || gestureActive || !wheelEnabled || wheelTouched) return;
    wheelTouched = true;
    reportTouch(true, false);
    if (controlHost == nullptr) return;
    for (const auto& port : ports) {
        ParamInfo* info = port.parameter;
        if (info == nullptr || !holdsUndoableValue(*info)) continue;
        // One record for each port that holds an undoable value; endWheel follows them with a
        // single endUndo.
        controlHost->beginUndo(new AM_ViewControl_ParameterUndo(controlHost, "Wheel Parameter", info, this));
    }
}

void AM_ViewControl::endWheel() {
    wheelActive = false;
    // The exchange clears the mark and tells whether openWheelEdit did its work; without the test,
    // endUndo would also be called for a wheel gesture that opened nothing.
    if (!std::exchange(wheelTouched, false)) return;
    reportTouch(false, false);
    if (controlHost != nullptr) controlHost->endUndo();
}

// ---- Messages

void AM_ViewControl::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // Null when there is no sender or it is no control, so the cases that use it check first.
    auto* from = dynamic_cast<AM_ViewControl*>(sender);
    switch (message) {
    case kMessageControlGoingAway:
        if (from == nullptr) break;
        // With A following B and B following C, B going leaves A following C.
        if (prototype == from) prototype = from->prototype;
        // The slots are emptied without setListener, as the count it would lower belongs to the
        // control that goes.
        for (int32_t i = 0; i < getNumListenerPorts(); ++i)
            if (listeners[static_cast<std::size_t>(i)] != nullptr &&
                listeners[static_cast<std::size_t>(i)]->owner == from)
                listeners[static_cast<std::size_t>(i)] = nullptr;
        if (timerNext == from) timerNext = from->timerNext;
        if (displayNext == from) displayNext = from->displayNext;
        if (nextSelected == from) nextSelected = from->nextSelected;
        return;
    case kMessageSelectedQuery:
        // argument names the message to answer with, so the asker picks it; the query's own number
        // comes back as the argument of the answer.
        if (isSelected() && sender != nullptr)
            sender->receiveMessage(this, argument, kMessageSelectedQuery, data);
        return;
    case kMessageDisposedQuery:
        // A disposed control answers by announcing that it goes, so the others let go of it before
        // it is destroyed.
        if ((editFlags & kEditDisposed) != 0) sendMessage(0, kMessageControlGoingAway, 0, nullptr);
        return;
    case kMessageViewInitialised:
        applyPreferences();
        return;
    case kMessagePortProviderQuery:
        if (from != nullptr && data != nullptr)
            offerPortsTo(from, argument, *static_cast<const int32_t*>(data));
        return;
    case kMessageColourMenuAnswer:
        // Only answers to this control's own roll call (message 33) carry a query.
        if (argument == kMessageReportTo && data != nullptr)
            if (auto* colour = dynamic_cast<AM_Colour*>(sender))
                addColourMenuItem(colour, *static_cast<const AM_ColourMenuQuery*>(data));
        return;
    case kMessageListLayeredPanes:
    case kMessageListPanes:
        if (data != nullptr) addPaneMenuItem(message, argument, *static_cast<const AM_PaneMenuQuery*>(data));
        return;
    case kMessageTextInputClosed:
        finishRename(static_cast<const char*>(data));
        return;
    case kMessageModuleBaseMoved:
        if (data != nullptr) moveToModuleBase(argument, *static_cast<const int32_t*>(data));
        return;
    case kMessagePrototypeResized:
        if (from != nullptr && from == prototype && !isSelected() && data != nullptr) {
            // data has to hold at least five floats: the first is skipped and the four after it
            // are the edges.
            const float* edges = static_cast<const float*>(data) + 1;
            resizeBy(edges[0], edges[1], edges[2], edges[3], false);
        }
        return;
    case kMessagePrototypeGraphic:
        if (from != nullptr && from == prototype) setGraphic(static_cast<AM_Graphic*>(data), argument);
        return;
    case kMessagePrototypeColour:
        if (from != nullptr && from == prototype) setColour(static_cast<AM_Colour*>(data), argument);
        return;
    case kMessageProviderValue:
        // One provider port may feed several listener ports of this control, so the search goes on
        // after a match.
        for (int32_t i = 0; i < getNumListenerPorts() && from != nullptr; ++i) {
            const AM_ViewControl_Port* provider = listeners[static_cast<std::size_t>(i)];
            if (provider != nullptr && provider->owner == from && provider->description->index == argument)
                listenerValueChanged(i, static_cast<const float*>(data));
        }
        return;
    case kMessageGraphicChanged:
        if (std::find(graphics.begin(), graphics.end(), data) != graphics.end()) redraw();
        return;
    case kMessageColourChanged:
        if (std::find(colours.begin(), colours.end(), data) != colours.end()) redraw();
        return;
    case kMessageGuiScaleChanged:
        boundsChanged();
        return;
    case kMessageSetColourFromEditor:
        setColour(static_cast<AM_Colour*>(data), argument);
        return;
    case kMessageVisibilityQuery:
        // The answer goes back through data, which has to point to a bool of the asker.
        if (data != nullptr) *static_cast<bool*>(data) = isDisplayed();
        return;
    default:
        AM_GuiObject::receiveMessage(sender, message, argument, data);
    }
}
