/*
 * Shows the layers of the attached panes as a bar of buttons and keeps panes, parameter and stored
 * preference in step. Clicks, the wheel and a preferred layer name go through showLayer, which
 * switches the panes and then sends the parameter; an ordinary host value only switches the panes.
 * The first pane in the slots supplies layer count, names and current layer for all of this.
 * Without a pane the bar shows the parameter's value texts and a click sets the parameter
 * directly. Layer and value differ by minValue, which connectParameterPort sets, so the port has
 * to be connected before values are converted.
 */
#include "AM_View/arrangement/AM_View_LayerSelector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/AM_View_Property.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_ControlMenuEntry.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/prefs/AM_Preferences.h"

namespace {

constexpr int32_t kLayerSelectorTypes[] = {0};
const AM_ViewControl_PortDescription kLayerSelectorPort{0, "integer", 1, kLayerSelectorTypes};
// The order here and in the graphic names must match the enums below, whose values are the indexes
// given to getColour and getGraphic.
const AM_Name32 kLayerSelectorColourNames[] = {"Background", "Border", "Text", "BackgroundHilite",
                                               "TextHilite"};
const AM_Name32 kLayerSelectorGraphicNames[] = {"SelectorBackground", "SelectorForeGround"};
enum LayerSelectorColour : int32_t { kSelBackground, kSelBorder, kSelText, kSelHilite, kSelTextHilite };
enum LayerSelectorGraphic : int32_t { kSelBackgroundGraphic, kSelForeground };

// Menus: the own items are class 5, the edit menu's panes class 16 (the pane as the item's data).
constexpr int32_t kLayerSelectorTag = 5;
constexpr int32_t kLayerSelectorPaneTag = 16;
// The index goes into the upper 16 bits and the class into the lower 16, where performMenuCommand
// masks it out again. Item 2 is (2 << 16) | 5 = 131077.
constexpr int32_t layerSelectorItem(int32_t index) {
    return (index << 16) | kLayerSelectorTag;
}
// This has the same value as kSkipSelectedItem. The two are told apart only by the menu's tag:
// this one counts outside the edit menu, the other inside it.
constexpr int32_t kSetAsDefaultItem = layerSelectorItem(1);
constexpr int32_t kSkipSelectedItem = layerSelectorItem(1);
constexpr int32_t kVerticalItem = layerSelectorItem(2);
constexpr int32_t kScrollingItem = layerSelectorItem(3);

constexpr const char* kPreferredLayerKey = "default";
constexpr float kLayerSelectorFontSize = 9;

} // namespace

AM_View_LayerSelector::AM_View_LayerSelector(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("LayerSelector");
    // The flag is added to those the base constructor has set; a plain assignment would lose them.
    setEditFlags(getEditFlags() | kEditMouseInEditMode);
    setup({.numPorts = 1,
           .ports = &kLayerSelectorPort,
           .numColours = 5,
           .colourNames = kLayerSelectorColourNames,
           .numGraphics = 2,
           .graphicNames = kLayerSelectorGraphicNames});
}

AM_ViewControl* AM_View_LayerSelector::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    // The bounds are dereferenced unchecked, so the pointer must not be null.
    return new AM_View_LayerSelector(host, *bounds);
}

// ---- Values

void AM_View_LayerSelector::connectParameterPort(int32_t port, ParamInfo* info) {
    // Range and texts are taken only from an integer parameter on port 0. For anything else, a
    // null info included, they stay as they were and just the base is told.
    if (port == 0 && info != nullptr && info->kind() == ParamKind::Integer) {
        valueTexts.clear();
        minValue = info->minValue;
        maxValue = info->maxValue;
        defaultValue = info->defaultValue;
        // A parameter whose minimum and default are both -1 uses -1 for "no layer chosen". The
        // minimum is then raised to 0, so that value 0 means layer 0 and no text is fetched for
        // -1.
        minusOneMode = minValue == -1 && defaultValue == -1;
        if (minusOneMode) minValue = 0;
        AM_View_Interface* bridge =
            getControlHost() != nullptr ? getControlHost()->getViewInterface() : nullptr;
        // Only a real range has texts: a maximum below the minimum builds none.
        for (float v = minValue; bridge != nullptr && v <= maxValue; v += 1) {
            // The buffer is cleared for each value, so a text from the previous step cannot carry
            // over. The texts are stored in value order, the first one belonging to minValue.
            char text[32] = {};
            bridge->getParameterText(info->ParamID, &v, text);
            valueTexts.emplace_back(text);
        }
    }
    AM_ViewControl::connectParameterPort(port, info);
}

void AM_View_LayerSelector::setParameterValue(int32_t port, const float* newValue) {
    // The value is kept even when no pane is attached yet; attachPane uses it later to bring the
    // first pane to the right layer.
    if (port == 0 && newValue != nullptr) value = *newValue;
    AM_ViewControl::setParameterValue(port, newValue);
    if (port != 0 || newValue == nullptr) return;
    // With -1 the stored preference chooses the layer. If there is none, or no layer bears its
    // name, the code runs on and floor(-1 - 0 + 0.5) gives layer -1, which the range check below
    // rejects, so the pane keeps its layer.
    if (minusOneMode && value == -1) {
        if (const char* preferred = preferredLayer()) {
            AM_STD::debugPrintf("AM_View_LayerSelector %s set to %s", getName(), preferred);
            if (selectByName(preferred) && panes.first() != nullptr) return;
        }
    }
    AM_ViewControl* first = panes.first();
    if (first == nullptr) return;
    // Adding 0.5 before floor rounds to the nearest layer: a value of 2.6 with minimum 1 gives
    // floor(2.1), layer 2.
    const auto layer = static_cast<int32_t>(std::floor(value - minValue + 0.5f));
    // A value that names the layer already shown ends here, so the panes are not switched again
    // for nothing.
    if (layer < 0 || layer >= first->getNumLayers() || layer == first->getCurrentLayer()) return;
    AM_STD::debugPrintf("%s sets pane to layer %d", getName(), layer);
    panes.selectLayer(layer);
}

bool AM_View_LayerSelector::selectByName(const char* layerName) {
    // Names are compared exactly, case included, and the first of several equal names wins. Since
    // the match goes through showLayer, a connected parameter is also set. False means that
    // nothing was changed.
    AM_ViewControl* first = panes.first();
    if (first == nullptr || layerName == nullptr) return false;
    for (int32_t i = 0; i < first->getNumLayers(); ++i) {
        const char* name = first->getLayerName(i);
        if (name == nullptr || std::strcmp(name, layerName) != 0) continue;
        AM_STD::debugPrintf("%s set by name to %s", getName(), layerName);
        showLayer(i);
        return true;
    }
    return false;
}

// Every pane shows `layer`, and the parameter (when connected) gets minimum + layer, so that a value read
// back names the same layer whatever the parameter's minimum.
void AM_View_LayerSelector::showLayer(int32_t layer) {
    if (layer < 0) return;
    // The panes switch first and do so without a parameter too; the parameter is only the second
    // step.
    panes.selectLayer(layer);
    if (getParamInfo(0) == nullptr) return;
    // With minimum 1, layer 2 is sent as 3. The member is updated before the send, so code reached
    // from that call already finds the new value.
    const float sent = minValue + static_cast<float>(layer);
    value = sent;
    setValueFromUser(0, &sent);
}

bool AM_View_LayerSelector::parameterDecides() {
    // True when the layer belongs to the parameter. The preference is then neither applied at view
    // start nor offered for storing in the control menu. In minus-one mode the preference still
    // has a say although a parameter is connected.
    return getParamInfo(0) != nullptr && !minusOneMode;
}

// ---- Preferences

const char* AM_View_LayerSelector::preferredLayer() {
    // The preference is filed under the control's name, so renaming the control loses sight of it.
    // The result is null without a host or a storage, and callers must check for that.
    AM_ViewControlHost* host = getControlHost();
    AM_IPreferencesStorage* storage = host != nullptr ? host->getPreferenceStorage() : nullptr;
    return storage != nullptr ? storage->getPreference(getName(), kPreferredLayerKey, 0) : nullptr;
}

void AM_View_LayerSelector::storePreferredLayer() {
    AM_ViewControl* first = panes.first();
    AM_ViewControlHost* host = getControlHost();
    AM_IPreferencesStorage* storage = host != nullptr ? host->getPreferenceStorage() : nullptr;
    if (first == nullptr || storage == nullptr) return;
    // The layer's name is stored, not its index, so the preference still finds its layer when
    // layers are reordered. It is read from the first pane, so any switch has to be done before
    // this call.
    const char* name = first->getLayerName(first->getCurrentLayer());
    if (name != nullptr)
        storage->setPreference(getName(), kPreferredLayerKey, name, 0, kPreferenceEditor, true);
}

// ---- Messages

void AM_View_LayerSelector::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    // A pane that goes away must leave the slots here, since they hold plain pointers that later
    // drawing and clicks would follow.
    if (message == kMessageControlGoingAway && panes.forget(dynamic_cast<AM_ViewControl*>(sender))) redraw();
    // Layer changes of other panes need no redraw, because labels and highlight come from the
    // first pane alone.
    if (message == kMessageLayerChanged && sender != nullptr && sender == panes.first()) redraw();
    if (message == kMessageViewInitialised && panes.first() != nullptr && !parameterDecides()) {
        // Without data the number counts as 0, and the preference is applied. Any other number
        // skips it unless alwaysSyncToPrefs is on.
        const int32_t asked = data != nullptr ? *static_cast<const int32_t*>(data) : 0;
        if (asked == 0 || alwaysSyncToPrefs)
            if (const char* preferred = preferredLayer()) selectByName(preferred);
    }
    AM_ViewControl::receiveMessage(sender, message, argument, data);
}

void AM_View_LayerSelector::attachPane(AM_ViewControl* pane, int32_t slot) {
    // The slots report what the call changed; for "stored" there is nothing to bring in line or to
    // redraw.
    const AM_View_PaneSlots::Change change = panes.attach(pane, slot);
    if (change == AM_View_PaneSlots::Change::stored) return;
    AM_ViewControl* first = panes.first();
    if (change == AM_View_PaneSlots::Change::attached && first != nullptr && getParamInfo(0) != nullptr) {
        // A newly attached pane may show another layer than the parameter asks for, so the first
        // pane is set from the last known value with the same rounding as in setParameterValue.
        // Here the parameter is the source, so nothing is sent back to it.
        const auto layer = static_cast<int32_t>(std::floor(value - minValue + 0.5f));
        if (layer >= 0 && layer < first->getNumLayers() && layer != first->getCurrentLayer())
            first->selectLayer(layer);
    }
    redraw();
}

// ---- Input

int32_t AM_View_LayerSelector::layerAt(float along, float length, int32_t layers, int32_t current) const {
    // Turns a position along the bar into a layer, or -1 when it lies outside. With 4 layers,
    // layer 1 current and skipped, there are 3 buttons; over a length of 90, position 40 gives
    // floor(1.33) = 1, and since that is not below the current layer it becomes 2, the layer drawn
    // on the second button.
    if (length <= 0) return -1;
    const bool skipping = skipSelected && layers >= 2;
    const float buttons = static_cast<float>(skipping ? layers - 1 : layers);
    auto index = static_cast<int32_t>(std::floor(along * buttons / length));
    if (skipSelected && index >= current) ++index;
    return index >= 0 && index < layers ? index : -1;
}

bool AM_View_LayerSelector::mouseDown(AM_Point point, uint32_t modifiers) {
    const AM_Rect& b = getBounds();
    // The position is measured along the bar's direction from 1 unit inside the edge, and the
    // length is shortened by 1 unit at both ends to match.
    const float start = (vertical ? b.y : b.x) + 1;
    const float length = (vertical ? b.height : b.width) - 2;
    const float along = (vertical ? point.y : point.x) - start;
    AM_ViewControl* first = panes.first();
    if (first == nullptr) {
        if (getParamInfo(0) == nullptr || length <= 0) return false;
        // Without a pane the bar is divided evenly among the values. For a range of 0 to 3 and a
        // length of 100, position 60 gives 4 * 60 / 100 = 2.4 and so 2. The clamp catches clicks
        // on the rim, where position 100 would give 4.
        const float steps = maxValue - minValue + 1;
        const float v = std::clamp(std::trunc(steps * along / length + minValue), minValue, maxValue);
        value = v;
        setValueFromUser(0, &v);
        return false;
    }
    // The menu is left out when the parameter decides the layer, and also with alwaysSyncToPrefs,
    // where each click on a layer stores the preference anyway. In those cases the press counts as
    // an ordinary click.
    if ((modifiers & 2) != 0 && !parameterDecides() && !alwaysSyncToPrefs) {
        if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
            services->showControlMenu(
                this, point,
                {{AM_ControlMenuEntry::Kind::Item, "Set as Default View", kSetAsDefaultItem, 0, nullptr}});
        return false;
    }
    const int32_t layer = layerAt(along, length, first->getNumLayers(), first->getCurrentLayer());
    if (layer < 0) return false;
    showLayer(layer);
    // This has to follow showLayer, because the layer to store is read back from the pane.
    if (alwaysSyncToPrefs) storePreferredLayer();
    return false;
}

void AM_View_LayerSelector::mouseWheel(int32_t, float delta) {
    AM_ViewControl* first = panes.first();
    if (!scrolling || first == nullptr || first->getNumLayers() <= 0) return;
    const int32_t layers = first->getNumLayers();
    // The wheel wraps around at both ends. Adding the layer count keeps the left side of % from
    // going negative: from layer 0 of 4, one step down is (0 - 1 + 4) % 4 = 3.
    const int32_t next = (first->getCurrentLayer() + (delta > 0 ? 1 : -1) + layers) % layers;
    showLayer(next);
}

// ---- Menus

bool AM_View_LayerSelector::performMenuCommand(int32_t a, int32_t tag, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return AM_ViewControl::performMenuCommand(a, tag, c, entry);
    // The lower 16 bits hold the item's class, which together with the menu's tag picks the
    // branch; anything unclaimed goes to the base.
    const int32_t kind = entry->value & 0xFFFF;
    if (tag != kEditMenuTag && kind == kLayerSelectorTag) {
        if (entry->value == kSetAsDefaultItem) storePreferredLayer();
        return true;
    }
    if (tag == kEditMenuTag && kind == kLayerSelectorTag) {
        // An item of this class that matches none of the three switches changes nothing but still
        // counts as handled.
        bool* flag = entry->value == kSkipSelectedItem ? &skipSelected
                     : entry->value == kVerticalItem   ? &vertical
                     : entry->value == kScrollingItem  ? &scrolling
                                                       : nullptr;
        if (flag != nullptr) *flag = !*flag;
        redraw();
        return true;
    }
    if (tag == kEditMenuTag && kind == kLayerSelectorPaneTag) {
        // The item's data is taken only while it is still a pane of the tree.
        std::vector<AM_ViewControl*> listed;
        if (AM_ViewControl* root = getControlHost() != nullptr ? getControlHost()->getRootControl() : nullptr)
            root->findControlsOfType("Pane", listed);
        auto* chosen = static_cast<AM_ViewControl*>(entry->userData);
        if (std::find(listed.begin(), listed.end(), chosen) != listed.end()) attachPane(chosen, -1);
        redraw();
        return true;
    }
    return AM_ViewControl::performMenuCommand(a, tag, c, entry);
}

void AM_View_LayerSelector::buildEditMenu(AM_Point point, bool open) {
    // The scope must stay a named variable: it then lives until the function returns, so the items
    // are added during its lifetime.
    const AM_View_EditMenuScope scope(*this, point, open);
    AM_ViewControlHost* host = scope.host();
    if (host == nullptr) return;
    const int32_t paneMenu = host->addSubMenu(0, "Attach Pane", this, false);
    std::vector<AM_ViewControl*> candidates;
    if (AM_ViewControl* root = host->getRootControl()) root->findControlsOfType("Pane", candidates);
    for (AM_ViewControl* pane : candidates) {
        // The check mark shows whether the pane already sits in one of the slots. The pane itself
        // travels as the item's data, and performMenuCommand looks it up in the tree again before
        // using it.
        const bool attached = std::find(panes.begin(), panes.end(), pane) != panes.end();
        host->addMenuItem(paneMenu, kLayerSelectorPaneTag, pane->getName(), this,
                          kMenuCheckable | (attached ? kMenuChecked : 0), pane);
    }
    host->addMenuItem(0, 0, "", this, kMenuSeparator, nullptr);
    const auto check = [](bool on) { return kMenuCheckable | (on ? kMenuChecked : 0u); };
    host->addMenuItem(0, kScrollingItem, "scrolling", this, check(scrolling), nullptr);
    host->addMenuItem(0, kVerticalItem, "vertical", this, check(vertical), nullptr);
    host->addMenuItem(0, kSkipSelectedItem, "skip selected", this, check(skipSelected), nullptr);
}

// ---- Setup lines

int32_t AM_View_LayerSelector::getPropertyList(AM_View_PropertyInfo* list) {
    // The base fills the front of the list and its count says where the own entries begin. The
    // caller's array needs room for two more, and the entries point at the members themselves, so
    // they are valid only while this control exists.
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::boolean, "throughMidiLearn", nullptr, &throughMidiLearn, 0, 1, 0, 1, 0};
    own[1] = {PropertyType::boolean, "alwaysSyncToPrefs", nullptr, &alwaysSyncToPrefs, 0, 1, 0, 1, 0};
    return count + 2;
}

void AM_View_LayerSelector::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    panes.writeSetupLines(file, getName());
    const struct {
        const char* name;
        bool on;
        int32_t id;
    } switches[] = {{"skipselected", skipSelected, 1},
                    {"vertical", vertical, 1},
                    {"scrolling", scrolling, 1},
                    {"throughMidiLearn", throughMidiLearn, 0}};
    // Only switches that are on are written. A missing line leaves the switch as it is when the
    // setup is read, so setups rely on a new control starting with its usual values.
    for (const auto& s : switches)
        if (s.on)
            std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='%d' value='yes'", getName(), s.name,
                         s.id);
}

void AM_View_LayerSelector::setProperty(const char* name, int32_t id, const char* text) {
    AM_ViewControl::setProperty(name, id, text);
    if (name == nullptr || text == nullptr) return;
    // Any text other than "yes" turns a switch off. The id matters only for "clientpane", where it
    // is the slot the pane goes into.
    const bool yes = AM_ViewSetupWords::is(text, "yes");
    if (AM_ViewSetupWords::is(name, "clientpane")) {
        if (AM_ViewControl* pane = AM_View_PaneSlots::findSetupPane(*this, id, text)) attachPane(pane, id);
    } else if (AM_ViewSetupWords::is(name, "skipselected")) {
        skipSelected = yes;
    } else if (AM_ViewSetupWords::is(name, "vertical")) {
        vertical = yes;
    } else if (AM_ViewSetupWords::is(name, "scrolling")) {
        scrolling = yes;
    } else if (AM_ViewSetupWords::is(name, "throughMidiLearn")) {
        throughMidiLearn = yes;
    }
}

// ---- Drawing

void AM_View_LayerSelector::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    if (AM_Graphic* background = getGraphic(kSelBackgroundGraphic)) background->drawPlain(*context, b, 1.0f);
    if (AM_Colour* fill = getColour(kSelBackground)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    context->setFontSize(kLayerSelectorFontSize);
    // The buttons depend on the border colour as well: without it neither frame nor buttons
    // appear. drawSelectorButton relies on this and uses the border colour for its dividers
    // without a check.
    if (AM_Colour* border = getColour(kSelBorder)) {
        const AM_Rect frame{b.x + 1.5f, b.y + 1.5f, b.width - 3, b.height - 3};
        context->setPaintColour(border);
        context->frameRect(&frame, 1.0f);
        if (panes.first() != nullptr)
            drawButtons(context, frame);
        else if (!valueTexts.empty())
            drawValueButtons(context, frame);
    }
    // The position chooses what the foreground graphic shows. It stays at one half when neither a
    // pane nor a parameter is there to derive it from.
    float position = 0.5f;
    if (const AM_ViewControl* first = panes.first()) {
        // A pane of one layer has nothing to step through: its foreground shows the first frame.
        const int32_t layers = first->getNumLayers();
        // The layers are spread over 0 to 1, so the middle one of three gives 1 / 2 = 0.5.
        position =
            layers > 1 ? static_cast<float>(first->getCurrentLayer()) / static_cast<float>(layers - 1) : 0;
    } else if (getParamInfo(0) != nullptr) {
        const float steps = std::max(2.0f, maxValue - minValue + 1);
        position = std::trunc(value) / (steps - 1);
    }
    // The foreground comes last and so lies over the buttons.
    if (AM_Graphic* foreground = getGraphic(kSelForeground)) foreground->drawPlain(*context, b, position);
}

namespace {

// One button of the bar: the highlight, the label and the divider on its leading edge.
void drawSelectorButton(AM_Context* context, const AM_Rect& button, const char* label, bool current,
                        bool vertical, AM_ViewControl& selector) {
    AM_Colour* border = selector.getColour(kSelBorder);
    // The highlight is filled before the label and the divider, which would otherwise be covered
    // by it.
    if (current)
        if (AM_Colour* hilite = selector.getColour(kSelHilite)) {
            context->setPaintColour(hilite);
            context->fillRect(&button);
        }
    if (AM_Colour* text = selector.getColour(kSelText)) {
        AM_Colour* textHilite = selector.getColour(kSelTextHilite);
        // Without a highlight text colour the current button keeps the normal one. Without a
        // normal text colour no label is drawn at all, even if the highlight one exists.
        context->setPaintColour(current && textHilite != nullptr ? textHilite : text);
        const AM_Rect raised{button.x, button.y - 2, button.width, button.height};
        context->drawText(label != nullptr ? label : "", &raised, 1, true);
    }
    context->setPaintColour(border);
    const AM_Point from{button.x, button.y};
    // The leading edge is the top one in a vertical bar and the left one in a horizontal bar.
    const AM_Point to =
        vertical ? AM_Point{button.x + button.width, button.y} : AM_Point{button.x, button.y + button.height};
    context->drawLine(&from, &to, 1.0f);
}

AM_Rect layerSelectorButton(const AM_Rect& frame, int32_t slot, int32_t slots, bool vertical) {
    if (vertical) {
        // The slots share the frame evenly in fractions, without rounding: a frame 90 long with 3
        // slots starts slot 2 at 60. The slot count must be above zero, which both callers check
        // first.
        const float h = frame.height / static_cast<float>(slots);
        return {frame.x, frame.y + h * static_cast<float>(slot), frame.width, h};
    }
    const float w = frame.width / static_cast<float>(slots);
    return {frame.x + w * static_cast<float>(slot), frame.y, w, frame.height};
}

} // namespace

void AM_View_LayerSelector::drawButtons(AM_Context* context, const AM_Rect& frame) {
    const AM_ViewControl* first = panes.first();
    const int32_t layers = first->getNumLayers();
    const int32_t current = first->getCurrentLayer();
    // This has to follow the same skipping rule as layerAt, or a click would select another layer
    // than the button shows.
    const bool skipping = skipSelected && layers > 1;
    const int32_t slots = skipping ? layers - 1 : layers;
    if (slots <= 0) return;
    int32_t slot = 0;
    for (int32_t i = 0; i < layers; ++i) {
        // The slot advances only for buttons that are drawn, so the skipped layer leaves no gap:
        // with 4 layers and layer 1 current, slots 0, 1 and 2 carry layers 0, 2 and 3.
        if (skipping && i == current) continue;
        drawSelectorButton(context, layerSelectorButton(frame, slot++, slots, vertical),
                           first->getLayerName(i), i == current, vertical, *this);
    }
}

void AM_View_LayerSelector::drawValueButtons(AM_Context* context, const AM_Rect& frame) {
    const auto count = static_cast<int32_t>(valueTexts.size());
    // The distance from the minimum is the index into the texts: with minimum 1 a value of 3 marks
    // the third text, index 2.
    const auto current = static_cast<int32_t>(std::trunc(value - minValue));
    const bool skipping = skipSelected && count >= 2;
    const int32_t slots = skipping ? count - 1 : count;
    if (slots <= 0) return;
    int32_t slot = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (skipping && i == current) continue;
        drawSelectorButton(context, layerSelectorButton(frame, slot++, slots, false),
                           valueTexts[static_cast<std::size_t>(i)].text, i == current, false, *this);
    }
}
