// The gestures and menus of an input: pulling, chaining, cloning, recolouring and removing cables, the
// context menu of sources, weights and transparencies, and the edit menu's source clones.
#include <cstring>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_ViewControl_Undo.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/cables/AM_View_WireIn.h"
#include "AM_View/cables/AM_View_WireOut.h"
#include "AM_View/cables/AM_WireState.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/core/AM_NamedValueList.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"

namespace {

// Compared with maxValue - minValue, so a range of 20, which makes 21 entries, is still listed,
// while a wider one gets none.
constexpr int32_t kMaxPlainSourceItems = 20;

vec2 centreOf(const AM_Rect& r) {
    return {r.x + r.width * 0.5f, r.y + r.height * 0.5f};
}

// All four edges count as inside: a rectangle at x 10 with width 20 includes x 30.
bool containsWithEdges(const AM_Rect& r, AM_Point p) {
    return p.x >= r.x && p.x <= r.x + r.width && p.y >= r.y && p.y <= r.y + r.height;
}

AM_ControlMenuEntry wireSeparator() {
    AM_ControlMenuEntry entry;
    entry.kind = AM_ControlMenuEntry::Kind::Separator;
    return entry;
}

AM_ControlMenuEntry wireItem(const char* title, int32_t command, bool checked) {
    AM_ControlMenuEntry entry;
    entry.title = title;
    entry.command = command;
    entry.flags = kMenuItemCheckable | (checked ? kMenuItemChecked : 0u);
    return entry;
}

// The index goes into the upper 16 bits and the tag into the lower: index 3 with tag 2 gives 3 *
// 65536 + 2 = 196610. The tag must lie within 0 to 65535, or it would run into the index.
// performMenuCommand takes the two apart again.
int32_t wireCommand(int32_t index, int32_t tag) {
    return static_cast<int32_t>((static_cast<uint32_t>(index) << 16) | static_cast<uint32_t>(tag));
}

} // namespace

// Starts one of three gestures: the menu with the secondary modifier, a clone drag handed to the
// source with Shift on a connected input, otherwise a cable pull. mouseDrag and mouseUp go by the
// flags set here, so newWireDrag is reset before the first early return.
bool AM_View_WireIn::mouseDown(AM_Point point, uint32_t modifiers) {
    AM_Wires::State& state = AM_Wires::state();
    state.newWireDrag = false;
    dragFromSource = false;
    mouseDownTime = std::chrono::steady_clock::now();
    if (!hasUsableWirePort()) return false;
    if ((modifiers & AM_ViewInput::kSecondary) != 0) {
        AM_ControlMenu menu;
        buildSourceMenu(menu);
        menu.push_back(wireSeparator());
        // Weights and transparencies share one tag; performDisplayCommand tells them apart by the
        // offsets kWeightItems and kTransparencyItems.
        for (int32_t i = 0; i < AM_Wires::kNumWeights; ++i)
            menu.push_back(wireItem(AM_Wires::weightNames()[i].text,
                                    wireCommand(kWeightItems + i, kTagDisplay), i == state.wireWeight));
        menu.push_back(wireSeparator());
        for (int32_t j = 0; j < AM_Wires::kNumTransparencies; ++j)
            menu.push_back(wireItem(AM_Wires::transparencyNames()[j].text,
                                    wireCommand(kTransparencyItems + j, kTagDisplay),
                                    j == state.wireTransparency));
        menu.push_back(wireSeparator());
        buildMidiLearnMenu(menu);
        if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
            services->showControlMenu(this, point, menu);
        return false;
    }
    state.wireInteraction = true;
    dragging = true;
    state.cloneDrag = false;
    if (source != nullptr && (modifiers & AM_ViewInput::kShift) != 0) {
        AM_STD::debugPrint("cloning Wire form source");
        state.cloneDrag = true;
        cycleColour();
        return source->mouseDown(point, modifiers);
    }
    if (source != nullptr) {
        if (auto* out = dynamic_cast<AM_View_WireOut*>(source)) out->setWireColour(getWireColour());
    } else {
        state.newWireDrag = true;
        proxy = nullptr;
        cycleColour();
    }
    // The fixed end of the drawn cable is the centre of this input for a new cable. For an
    // existing one it is the centre of the proxy, or of the source if the input is not chained.
    AM_Rect from = getBounds();
    if (state.newWireDrag) {
        if (AM_ViewControlHost* host = getControlHost()) host->addOverlay(this, true);
    } else if (proxy != nullptr || source != nullptr) {
        from = proxy != nullptr ? proxy->getBounds() : source->getBounds();
        dragFromSource = true;
    }
    startPoint = centreOf(from);
    endPoint = point;
    return true;
}

void AM_View_WireIn::mouseDrag(int32_t kind, float dx, float dy, AM_Point point) {
    const AM_Wires::State& state = AM_Wires::state();
    if (state.cloneDrag && source != nullptr) {
        source->mouseDrag(kind, dx, dy, point);
        return;
    }
    updatePath(false);
    endPoint = point;
    updatePath(true);
}

void AM_View_WireIn::mouseUp(AM_Point point) {
    AM_Wires::State& state = AM_Wires::state();
    dragFromSource = false;
    dragging = false;
    // A pull that starts without a source sets newWireDrag, so the last branch is for a cable that
    // lost its source during the drag, for instance through forget.
    if (source != nullptr)
        mouseUpWithSource(point);
    else if (state.newWireDrag)
        mouseUpNewWire(point);
    else if (!containsWithEdges(getBounds(), point)) {
        AM_STD::debugPrint("we dragged the cable somewhere else... disconnecting");
        proxy = nullptr;
        removeCable(true);
    }
    if (state.cloneDrag) {
        state.wireInteraction = false;
        return;
    }
    // The boss writes both texts and passes a changed source on to the inputs chained to this one.
    // A clone drag has already returned and writes nothing.
    if (boss != nullptr) boss->writeSequence(this);
    state.wireInteraction = false;
}

void AM_View_WireIn::mouseUpWithSource(AM_Point point) {
    AM_Wires::State& state = AM_Wires::state();
    const int32_t before = colourIndex;
    AM_ViewControl* top = root();
    AM_ViewControl* target = top != nullptr ? top->getControlInPoint(point, false, nullptr) : nullptr;
    auto* targetInput = dynamic_cast<AM_View_WireIn*>(target);
    // An input that already has this source is no target: the release is not forwarded, and the
    // cable is removed as if dropped on empty space.
    if (targetInput != nullptr && targetInput != this && targetInput->source == source) {
        AM_STD::debugPrint("circular, eh?");
        target = nullptr;
        targetInput = nullptr;
    } else {
        source->mouseUp(point);
        // Set again so that the flag holds for the rest of the release, whatever the source's own
        // mouseUp did to it.
        state.wireInteraction = true;
        if (state.cloneDrag) return;
    }
    if (containsWithEdges(getBounds(), point)) {
        const bool quick =
            mouseDownTime.has_value() && std::chrono::steady_clock::now() - *mouseDownTime < kClickTime;
        // A short click on an unchained input changes its colour. cycleColour repeats until the
        // index differs from the one before the release, at most kNumColours times; if the
        // forwarded release has already changed it, the loop does not run.
        for (int32_t i = 0; quick && source != nullptr && proxy == nullptr && i < AM_Wires::kNumColours &&
                            colourIndex == before;
             ++i)
            cycleColour();
        invalidatePath();
        updatePath(true);
        invalidatePath();
        return;
    }
    if (targetInput != nullptr) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", colourIndex);
        targetInput->setProperty("WireColor", 0, number);
        // Sent while proxy is still set, because the target's rechain reads it to take over the
        // chain. Inputs chained to this one move to the target, or lose their cable when nullptr
        // is sent.
        sendMessage(0, kMessageWireRechain, 0, targetInput);
    } else {
        sendMessage(0, kMessageWireRechain, 0, nullptr);
    }
    proxy = nullptr;
    source = nullptr;
    removeCable(true);
}

// A drop on an output connects by its name and keeps this input's colour. A drop on another input
// makes that one the proxy and borrows its source and colour; if it has no source, the proxy is
// cleared again.
void AM_View_WireIn::mouseUpNewWire(AM_Point point) {
    updatePath(true);
    AM_ViewControl* top = root();
    AM_ViewControl* target = top != nullptr ? top->getControlInPoint(point, false, nullptr) : nullptr;
    if (auto* out = dynamic_cast<AM_View_WireOut*>(target)) {
        proxy = nullptr;
        setProperty("WireUp!", 0, out->getName());
        setColourProperty(colourIndex);
    } else if (auto* input = dynamic_cast<AM_View_WireIn*>(target); input != nullptr && input != this) {
        proxy = input;
        if (input->source != nullptr && !wouldLoop(this, input)) {
            setProperty("WireUp!", 0, input->source->getName());
            setColourProperty(input->colourIndex);
        } else {
            proxy = nullptr;
        }
    }
    // Without a connection the overlay added in mouseDown has to come off again.
    if (source == nullptr)
        if (AM_ViewControlHost* host = getControlHost()) host->removeOverlay(this);
}

void AM_View_WireIn::doubleClick(AM_Point, uint32_t) {
    if (getParamInfo(kPortWire) == nullptr || source == nullptr) return;
    invalidatePath();
    if (AM_ViewControlHost* host = getControlHost()) host->removeOverlay(this);
    removeCable(false);
}

// ---- Menus

int32_t AM_View_WireIn::buildSourceMenu(AM_ControlMenu& menu) {
    AM_Wires::state().lastMenuWireIn = this;
    if (getParamInfo(kPortWire) == nullptr) return -1;
    int32_t current = -1;
    // The menu's size before the push is the new entry's position, separators included. The
    // command holds the offset from minValue: minValue 5 and value 8 give index 3, and
    // performSourceCommand adds the 5 back for an integer parameter.
    const auto add = [&](const char* text, int32_t itemValue) {
        const bool chosen = itemValue == value;
        if (chosen) current = static_cast<int32_t>(menu.size());
        menu.push_back(wireItem(text, wireCommand(itemValue - minValue, kTagSource), chosen));
    };
    if (modulationMenu == nullptr) {
        if (maxValue - minValue > kMaxPlainSourceItems) return -1;
        for (int32_t v = minValue; v <= maxValue && v - minValue < static_cast<int32_t>(valueNames.size());
             ++v)
            add(valueNames[static_cast<std::size_t>(v - minValue)].text, v);
        return current;
    }
    for (const AM_NamedValue& entry : modulationMenu->entries) {
        if (std::strcmp(entry.text.text, "-") == 0) {
            menu.push_back(wireSeparator());
            continue;
        }
        // The entry named default stands for defaultValue, whatever value the table holds for it.
        add(entry.text.text, std::strcmp(entry.text.text, "default") == 0 ? defaultValue : entry.value);
    }
    return current;
}

bool AM_View_WireIn::performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    const int32_t tag = entry->value & 0xFFFF;
    const auto index = static_cast<int32_t>(static_cast<int16_t>(static_cast<uint32_t>(entry->value) >> 16));
    if (context == 0 && tag == kTagDisplay) {
        performDisplayCommand(index);
        return true;
    }
    if (context == 0 && tag == kTagSource) {
        performSourceCommand(index);
        return true;
    }
    // Unlike the two cases above, this one still goes on to the base class.
    if (context == kEditMenuTag && tag == kTagDisplay && index == kCloneSourcesItem) cloneSources();
    return AM_ViewControl::performMenuCommand(a, context, c, entry);
}

void AM_View_WireIn::performDisplayCommand(int32_t index) {
    AM_Wires::State& state = AM_Wires::state();
    const bool weight = index >= kWeightItems && index < kWeightItems + AM_Wires::kNumWeights;
    const bool transparency =
        index >= kTransparencyItems && index < kTransparencyItems + AM_Wires::kNumTransparencies;
    if (!weight && !transparency) return;
    const char* name = weight ? AM_Wires::kWeightName : AM_Wires::kTransparencyName;
    const char* text = weight ? AM_Wires::weightNames()[index - kWeightItems].text
                              : AM_Wires::transparencyNames()[index - kTransparencyItems].text;
    if (weight)
        state.wireWeight = index - kWeightItems;
    else
        state.wireTransparency = index - kTransparencyItems;
    AM_ViewControlHost* host = getControlHost();
    if (AM_IPreferencesStorage* storage = host != nullptr ? host->getPreferenceStorage() : nullptr)
        storage->setPreference(AM_Wires::kGroup, name, text, AM_Wires::kPreferenceId, kPreferenceScopeType,
                               true);
    // Sent after the preference is stored, since receivers read it back from the storage. It is
    // stored by name, which readPreferences turns into an index again.
    sendMessage(0, kMessageWirePreferences, index, nullptr);
    invalidatePath();
    if (transparency && state.wireWeight == AM_Wires::kNatural && registered) requestCacheUpdate();
}

void AM_View_WireIn::performSourceCommand(int32_t index) {
    float x = static_cast<float>(index);
    const ParamInfo* info = getParamInfo(kPortWire);
    if (info != nullptr && info->kind() == ParamKind::Integer) x += info->minValue;
    // A command index is 16 bits wide: the item 65535 (no parameter) arrives as -1 once read signed.
    if (info != nullptr && info->kind() == ParamKind::ParameterReference && index == -1) x = -1;
    // Choosing the present value again ends here and makes no user change.
    if (x == static_cast<float>(value)) return;
    setWireFromUser(x, true);
}

// Makes one copy per value name and passes over names that already have a control. The buffer
// holds 47 characters, 42 of them after the prefix; the lookup and setName use the same shortened
// text.
void AM_View_WireIn::cloneSources() {
    if (valueNames.empty() || source == nullptr) return;
    char name[48];
    for (int32_t k = 0; k < maxValue - minValue && k < static_cast<int32_t>(valueNames.size()); ++k) {
        std::snprintf(name, sizeof name, "Wire@%s", valueNames[static_cast<std::size_t>(k)].text);
        if (findControl(name) != nullptr) continue;
        AM_ViewControl* copy = source->clone(false, nullptr, 0, 0);
        if (copy == nullptr) continue;
        copy->setName(name);
        copy->setLabelText(valueNames[static_cast<std::size_t>(k)].text);
    }
}

void AM_View_WireIn::buildEditMenu(AM_Point point, bool open) {
    // scope lives until the method returns, so its destructor runs after the item has been added.
    // The item is offered only with a source, which cloneSources needs.
    const AM_View_EditMenuScope scope(*this, point, open);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    if (source != nullptr)
        host->addMenuItem(0, wireCommand(kCloneSourcesItem, kTagDisplay), "Create WireSource clones", this, 0,
                          nullptr);
}
