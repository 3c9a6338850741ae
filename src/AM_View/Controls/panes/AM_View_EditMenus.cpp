/*
 * Implements an inspector field that shows and edits one value belonging to another control. A
 * set...Reference call binds it and chooses menuMode, and from then on that mode decides what the
 * mouse, wheel, timer and drawing code do. Edits of numbers, colour components and properties end
 * in applyValue, which limits and writes the value where the mode needs it and tells the reference
 * control; slots and ports are changed through menus aimed at that control itself. The timer picks
 * up changes made elsewhere. The field points into foreign objects, so the binding is cleared when
 * the reference control announces that it is going away.
 */
#include "AM_View/Controls/panes/AM_View_EditMenus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_EditMenuScope.h"
#include "AM_View/base/AM_MenuTable.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/core/AM_AudioObject.h"

namespace {

const AM_Name32 kEditMenusColourNames[] = {"Background", "Border", "Text", "HiLite"};
enum EditMenusColour : int32_t { kEditMenusBackgroundColour, kEditMenusBorderColour, kEditMenusTextColour };
// Low half of the option items' values; the high half is the option's offset from minValue.
constexpr int32_t kOptionTag = 23;
constexpr int32_t kOwnTag = 5;
// The edit menu's "iterate" item: index 1 of the field's own tag.
constexpr int32_t kIterateItem = (1 << 16) | kOwnTag;
constexpr uint32_t kBlack = 0x000000FFu;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kSecondaryButton = 2;

// What a colour-component field edits, by component: the skin colour of its text (and bar), whether it is
// one of hue, saturation and value, and its range in whole steps.
struct ComponentRow {
    // Rows are indexed by component, so their order must follow the kComponent values: red, green,
    // blue, alpha, location, hue, saturation, value.
    const char* textColour;
    bool hsv;
    int32_t steps;
};
constexpr ComponentRow kComponentRows[] = {
    {"trans red", false, 255},   {"trans green", false, 255}, {"trans blue", false, 255},
    {"trans black", false, 255}, {"trans white", false, 255}, {"green", true, 360},
    {"orange", true, 255},       {"trans white", true, 255},
};
constexpr int32_t kComponentCount = static_cast<int32_t>(sizeof kComponentRows / sizeof kComponentRows[0]);

// Hue is in degrees, one degree a step; the others run 0 to 1 in 255 steps.
float stepOf(int32_t component) {
    // Turns whole steps into the colour's own unit: step 51 of red is 51 / 255 = 0.2, while step
    // 51 of hue is 51 degrees.
    return component == AM_View_EditMenus::kComponentHue ? 1.0f : 1.0f / 255;
}

// An unknown component reads as red, the same fallback that setColourComponentReference uses.
float readComponent(const AM_Colour& colour, int32_t component) {
    switch (component) {
    case AM_View_EditMenus::kComponentGreen:
        return colour.getGreen();
    case AM_View_EditMenus::kComponentBlue:
        return colour.getBlue();
    case AM_View_EditMenus::kComponentAlpha:
        return colour.getAlpha();
    case AM_View_EditMenus::kComponentLocation:
        return colour.getLocation();
    case AM_View_EditMenus::kComponentHue:
        return colour.getHue();
    case AM_View_EditMenus::kComponentSaturation:
        return colour.getSaturation();
    case AM_View_EditMenus::kComponentValue:
        return colour.getValue();
    default:
        return colour.getRed();
    }
}

// Changes one component and leaves the rest of its form as it was. Only the RGB or the HSV form is
// written, so the caller has to run hsvToRgb or rgbToHsv afterwards.
void setComponent(AM_Colour& colour, int32_t component, float x) {
    float rgba[4];
    colour.getRGBAFloat(rgba);
    float hsv[3] = {colour.getHue(), colour.getSaturation(), colour.getValue()};
    switch (component) {
    case AM_View_EditMenus::kComponentLocation:
        colour.setLocation(x);
        return;
    case AM_View_EditMenus::kComponentHue:
    case AM_View_EditMenus::kComponentSaturation:
    case AM_View_EditMenus::kComponentValue:
        // Relies on hue, saturation and value being numbered in a row, in the order of the array.
        hsv[component - AM_View_EditMenus::kComponentHue] = x;
        colour.setHSV(hsv[0], hsv[1], hsv[2]);
        return;
    default:
        // Red, green, blue and alpha must be numbered 0 to 3, as they index the array directly.
        rgba[component] = x;
        colour.setRGBAFloat(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
}

// The process-wide colour clipboard of the component fields: filled by the first "copy" of any field in
// any editor, it stays for the process. [GUI thread]
struct ColourClipboard {
    float rgba[4] = {0, 0, 0, 1};
    bool filled = false;
};
ColourClipboard& colourClipboard() {
    static ColourClipboard clipboard;
    return clipboard;
}

// A share of the field's width: 0 to 1, and 0 for what is no number.
float unitShare(float share) {
    return std::isfinite(share) ? std::clamp(share, 0.0f, 1.0f) : 0.0f;
}

// A whole number of steps from a component that may hold anything a setup line or a listener wrote.
int32_t toSteps(float steps) {
    // Converting a float that is no number or lies outside the int32_t range is undefined in C++.
    // The test and the limits of one million either way rule that out, and leave room to add
    // steps.
    if (!std::isfinite(steps)) return 0;
    return static_cast<int32_t>(std::clamp(steps, -1.0e6f, 1.0e6f));
}

} // namespace

AM_View_EditMenus::AM_View_EditMenus(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("EditMenus");
    // The timer is needed because the edited values can change without a word to this field; see
    // timer().
    setup({.numColours = 4, .colourNames = kEditMenusColourNames, .timerEnabled = true});
    setWheelEnabled(true);
}

// `bounds` is read unchecked, so it must not be null.
AM_ViewControl* AM_View_EditMenus::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_EditMenus(host, *bounds);
}

// Binds to a described property. Integers and texts are passed on to the modes that already handle
// them, so only the other types, such as booleans and floats, stay in property mode. The record is
// copied first, as later edits read its limits, step and default.
void AM_View_EditMenus::setPropertyReference(AM_ViewControl* object, const AM_View_PropertyInfo& record) {
    property = record;
    if (record.type == PropertyType::integer) {
        setIntReference(object, record.name.text, static_cast<int32_t*>(record.value), record.itemNames,
                        static_cast<int32_t>(record.min), static_cast<int32_t>(record.max));
        return;
    }
    if (record.type == PropertyType::text) {
        // For a text the record's maximum is the size of its buffer.
        setTextReference(object, static_cast<char*>(record.value), static_cast<int32_t>(record.max),
                         record.name.text);
        return;
    }
    menuMode = k_EditmenuMode_Property;
    referenceObject = object;
    setLabelText(record.name.text);
    optionNames = record.itemNames;
    minValue = static_cast<int32_t>(record.min);
    maxValue = static_cast<int32_t>(record.max);
    redraw();
}

// Binds to an integer. `names`, when given, needs maximum - minimum + 1 entries, as entry 0 stands
// for `minimum`. A null target leaves the field editing its own intValue, and a null label keeps
// the old one.
void AM_View_EditMenus::setIntReference(AM_ViewControl* object, const char* label, int32_t* target,
                                        const AM_Name32* names, int32_t minimum, int32_t maximum) {
    referenceObject = object;
    intTarget = target;
    optionNames = names;
    minValue = minimum;
    maxValue = maximum;
    if (target != nullptr) intValue = *target;
    if (label != nullptr) setLabelText(label);
    menuMode = k_EditmenuMode_Integer;
    redraw();
}

// Binds to a colour slot by its index, not by the colour in it, so the field follows when the slot
// gets another colour.
void AM_View_EditMenus::setColourSlotReference(AM_ViewControl* object, int32_t slot) {
    intTarget = nullptr;
    referenceObject = object;
    slotIndex = slot;
    const char* name = object == nullptr ? "no colour object" : object->getColourName(slot);
    setLabelText(name != nullptr ? name : "n/a");
    // The mode has to be set before updateMenuText, which chooses by it what to read.
    menuMode = k_EditmenuMode_ColourSlot;
    updateMenuText();
    redraw();
}

// Binds to one component of a colour; an unknown `which` becomes red. With a null colour the field
// keeps its last number and works on a plain range of 0 to 255.
void AM_View_EditMenus::setColourComponentReference(AM_ViewControl* object, AM_Colour* colour,
                                                    int32_t which) {
    referenceObject = object;
    intTarget = nullptr;
    // An option table from an earlier binding does not fit this one and would keep its pointer
    // alive here.
    optionNames = nullptr;
    minValue = 0;
    maxValue = 255;
    component = which >= 0 && which < kComponentCount ? which : kComponentRed;
    componentColour = colour;
    componentIsHsv = false;
    referencePointer = colour;
    if (colour != nullptr) {
        const ComponentRow& row = kComponentRows[component];
        componentIsHsv = row.hsv;
        // Must precede componentSteps, which multiplies by maxValue.
        maxValue = row.steps;
        // Slot 2 is the text colour, which draw selects before drawComponent paints the bar.
        setColour(getControlHost() != nullptr ? getControlHost()->getColour(row.textColour) : nullptr, 2);
        intValue = componentSteps();
    }
    menuMode = k_EditmenuMode_ColourComponent;
    redraw();
}

int32_t AM_View_EditMenus::componentSteps() const {
    if (componentColour == nullptr) return intValue;
    const float target = readComponent(*componentColour, component);
    return component == kComponentHue ? toSteps(target)
                                      : toSteps(static_cast<float>(maxValue) * target + 0.5f);
}

void AM_View_EditMenus::writeComponent() {
    // Clamped before the colour is looked at, so the number stays in range even with no colour
    // bound.
    intValue = std::max(std::min(intValue, maxValue), 0);
    if (componentColour == nullptr) return;
    const float x = static_cast<float>(intValue) * stepOf(component);
    // An unchanged value ends here, which spares the conversion between the two forms.
    if (x == readComponent(*componentColour, component)) return;
    setComponent(*componentColour, component, x);
    // The colour's other form follows, so that a later edit in either form starts from this one.
    if (componentIsHsv)
        componentColour->hsvToRgb();
    else if (component <= kComponentBlue)
        componentColour->rgbToHsv();
    redraw();
}

void AM_View_EditMenus::setGraphicSlotReference(AM_ViewControl* object, int32_t slot) {
    intTarget = nullptr;
    referenceObject = object;
    slotIndex = slot;
    const char* name = object == nullptr ? "no graphic object" : object->getGraphicName(slot);
    setLabelText(name != nullptr ? name : "n/a");
    menuMode = k_EditmenuMode_GraphicSlot;
    updateMenuText();
    redraw();
}

// Binds to a parameter port by index. The label is the port's description, while the parameter
// connected to it becomes the field's text.
void AM_View_EditMenus::setParameterPortReference(AM_ViewControl* object, int32_t port) {
    intTarget = nullptr;
    referenceObject = object;
    slotIndex = port;
    const AM_ViewControl_Port* record = object != nullptr ? object->getPortRecord(port) : nullptr;
    setLabelText(object == nullptr                                     ? "no parameters"
                 : record != nullptr && record->description != nullptr ? record->description->name
                                                                       : "n/a");
    menuMode = k_EditmenuMode_ParameterPort;
    updateMenuText();
    redraw();
}

// Nothing is cached for a layer: getShownText asks the control for the name on every draw.
void AM_View_EditMenus::setLayerReference(AM_ViewControl* object, int32_t layer) {
    referenceObject = object;
    slotIndex = layer;
    menuMode = k_EditmenuMode_Layer;
    redraw();
}

// `length` is the size of the buffer behind `text` and is handed to the text entry as its limit.
// The buffer stays the owner's and must outlive the binding.
void AM_View_EditMenus::setTextReference(AM_ViewControl* object, char* text, int32_t length,
                                         const char* label) {
    referenceObject = object;
    textTarget = text;
    textLength = length;
    if (label != nullptr) setLabelText(label);
    menuMode = k_EditmenuMode_Text;
    updateMenuText();
    redraw();
}

// Gives the address of whatever fills the slot now. timer() compares it with the last one seen, so
// it serves as an identity; null means an empty slot, no reference or another mode.
const void* AM_View_EditMenus::slotContent() const {
    if (referenceObject == nullptr) return nullptr;
    switch (menuMode) {
    case k_EditmenuMode_ColourSlot:
        return referenceObject->getColour(slotIndex);
    case k_EditmenuMode_GraphicSlot:
        return referenceObject->getGraphic(slotIndex);
    case k_EditmenuMode_ParameterPort: {
        const AM_ViewControl_Port* port = referenceObject->getPortRecord(slotIndex);
        return port != nullptr ? port->parameter : nullptr;
    }
    default:
        return nullptr;
    }
}

// Refreshes the cached text of the slot, port and text modes, which getShownText then copies; the
// other modes leave it alone. An empty slot shows as " . ".
void AM_View_EditMenus::updateMenuText() {
    switch (menuMode) {
    case k_EditmenuMode_ColourSlot:
    case k_EditmenuMode_GraphicSlot: {
        const char* name = nullptr;
        if (referenceObject != nullptr && menuMode == k_EditmenuMode_ColourSlot) {
            if (AM_Colour* colour = referenceObject->getColour(slotIndex)) name = colour->getName();
        } else if (referenceObject != nullptr) {
            if (AM_Graphic* graphic = referenceObject->getGraphic(slotIndex)) name = graphic->getName();
        }
        std::snprintf(menuText, sizeof menuText, "%s", name != nullptr ? name : " . ");
        return;
    }
    case k_EditmenuMode_ParameterPort: {
        const auto* parameter = static_cast<const ParamInfo*>(slotContent());
        if (parameter == nullptr) {
            std::snprintf(menuText, sizeof menuText, " . ");
            return;
        }
        AM_View_Interface* link = bridge();
        // The text below takes at most 31 + 2 + 29 = 62 characters, plus its zero.
        const ModuleInfo* module = link != nullptr ? link->getModuleInfo(parameter->moduleIndex) : nullptr;
        // Cut to the field's text: a module name and a long name may be longer together.
        if (module != nullptr)
            std::snprintf(menuText, sizeof menuText, "%.31s: %.29s", module->shortName, parameter->longName);
        return;
    }
    case k_EditmenuMode_Text:
        std::snprintf(menuText, sizeof menuText, "%.63s", textTarget != nullptr ? textTarget : "");
        return;
    default:
        return;
    }
}

// The common end of an edit: limits and stores the value as the mode requires, then lets the
// reference control redraw and tells it that it was edited. Property values were written by the
// caller already, so here they only cause the redraw.
void AM_View_EditMenus::applyValue() {
    if (menuMode == k_EditmenuMode_Integer) {
        // The lower limit is applied last, so it wins should the two limits ever cross.
        intValue = std::max(std::min(intValue, maxValue), minValue);
        if (intTarget != nullptr && *intTarget != intValue) {
            *intTarget = intValue;
            redraw();
        }
        if (referenceObject != nullptr) referenceObject->redraw();
    } else if (menuMode == k_EditmenuMode_ColourComponent) {
        writeComponent();
    } else if (menuMode == k_EditmenuMode_Property && referenceObject != nullptr) {
        referenceObject->redraw();
    }
    if (referenceObject != nullptr)
        referenceObject->receiveMessage(this, kMessageReferenceEdited, 0, nullptr);
    redraw();
}

// Drops the binding when the reference control goes away and refreshes the text when a text entry
// ends. menuMode survives the first case, so the code of every mode has to cope with null
// pointers.
void AM_View_EditMenus::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMessageControlGoingAway && referenceObject != nullptr &&
        dynamic_cast<AM_ViewControl*>(sender) == referenceObject) {
        // What the field points into may go with the control: the binding goes as a whole.
        referenceObject = nullptr;
        referencePointer = nullptr;
        componentColour = nullptr;
        intTarget = nullptr;
        textTarget = nullptr;
        property = AM_View_PropertyInfo{};
    }
    // All other messages, the going-away one included, still reach the base control; the end of a
    // text entry stops here.
    if (message != kMessageTextInputClosed) {
        AM_ViewControl::receiveMessage(sender, message, argument, data);
        return;
    }
    if (!isEditMode()) updateMenuText();
    redraw();
}

// Returns true only where a drag is to follow, after lastPoint was set for mouseDrag. Clicks that
// toggle, select or open a menu are finished at once and return false.
bool AM_View_EditMenus::mouseDown(AM_Point point, uint32_t modifiers) {
    switch (menuMode) {
    case k_EditmenuMode_Integer: {
        // A range of exactly 0 to 1 acts as a switch, even if option names exist. applyValue
        // clamps the result, so a stray 5 turns into -4 and then 0.
        if (minValue == 0 && maxValue == 1) {
            intValue = 1 - intValue;
            applyValue();
            return false;
        }
        if (optionNames != nullptr) {
            AM_ViewControlHost* host = getControlHost();
            if (host == nullptr) return false;
            // Tag 0 comes back to performMenuCommand as context 0, which keeps these items apart
            // from those of the edit menu.
            host->beginMenu(0, point, 0);
            host->showPopupMenu(0, addOptionItems());
            return false;
        }
        lastPoint = point;
        return true;
    }
    case k_EditmenuMode_ColourSlot:
    case k_EditmenuMode_GraphicSlot:
    case k_EditmenuMode_ParameterPort:
        return referenceMenu(point);
    case k_EditmenuMode_ColourComponent:
        if ((modifiers & kSecondaryButton) != 0) return colourComponentMenu(point);
        lastPoint = point;
        return true;
    case k_EditmenuMode_Layer:
        if (referenceObject != nullptr) referenceObject->selectLayer(slotIndex);
        redraw();
        return false;
    case k_EditmenuMode_Property:
        // Only a boolean reacts to a click; a float is changed by the wheel and reset by a double
        // click.
        if (property.type == PropertyType::boolean && property.value != nullptr &&
            referenceObject != nullptr) {
            auto* flag = static_cast<bool*>(property.value);
            *flag = !*flag;
            applyValue();
        }
        return false;
    default:
        return false;
    }
}

// Adds one item per value to the menu already begun and returns the item of the current value, or
// 0 when none matches.
int32_t AM_View_EditMenus::addOptionItems() {
    AM_ViewControlHost* host = getControlHost();
    if (optionNames == nullptr || host == nullptr) return 0;
    int32_t checked = 0;
    for (int32_t i = minValue; i <= maxValue; ++i) {
        const bool current = i == intValue;
        // The value holds the offset, not the number: with minValue 3, option 5 is (2 << 16) | 23
        // = 131095, and performMenuCommand gets 3 + 2 = 5 back.
        const int32_t item =
            host->addMenuItem(0, ((i - minValue) << 16) | kOptionTag, optionNames[i - minValue].text, this,
                              current ? kMenuItemCheckable | kMenuItemChecked : kMenuItemCheckable, nullptr);
        if (current) checked = item;
    }
    return checked;
}

// The reference control's own edit-menu choices for the bound slot or port: the items target that control
// and carry its edit-menu commands, so that choosing one is the control's own edit.
bool AM_View_EditMenus::referenceMenu(AM_Point point) {
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* object = referenceObject;
    if (host == nullptr || object == nullptr) return false;
    // Slot in the high half, edit command in the low half.
    const int32_t slotTag = slotIndex << 16;
    switch (menuMode) {
    case k_EditmenuMode_ColourSlot:
        if (object->getColourName(slotIndex) == nullptr) return false;
        // kEditMenuTag makes the choice arrive at the control as one from its own edit menu.
        host->beginMenu(0, point, kEditMenuTag);
        host->addMenuItem(0, slotTag | kEditSetColour, "None", object, 0, nullptr);
        host->addMenuItem(0, 0, "-", nullptr, kMenuSeparator, nullptr);
        // The roll call's answers address these two by their place after the menu they fill.
        host->addSubMenu(0, "Standard", object, false);
        host->addSubMenu(0, "Default", object, false);
        object->addColourChoices(0, slotIndex);
        break;
    case k_EditmenuMode_GraphicSlot: {
        if (object->getGraphicName(slotIndex) == nullptr) return false;
        AM_View_ControlServices* services = AM_View_ControlServices::of(host);
        AM_Graphic* copied = services != nullptr ? services->getCopiedGraphic() : nullptr;
        char paste[AM_Name32::kCapacity + 8];
        // The label is built in a local buffer, so the item below carries kMenuCopyText.
        std::snprintf(paste, sizeof paste, "Paste %s", copied != nullptr ? copied->getName() : "Copied");
        host->beginMenu(0, point, kEditMenuTag);
        // With nothing copied the item would empty the slot: it is shown, but cannot be chosen.
        host->addMenuItem(0, slotTag | kEditSetGraphic, paste, object,
                          kMenuCopyText | (copied != nullptr ? 0u : kMenuDisabled), copied);
        host->addPathMenuItems(0, slotTag | kEditSetGraphic, object);
        break;
    }
    default: {
        if (object->getPortRecord(slotIndex) == nullptr) return false;
        AM_View_Interface* link = bridge();
        const int32_t modules = link != nullptr ? link->getNumModules() : 0;
        // The remembered module may be gone since the last menu; an index out of range falls back
        // to the first one.
        if (getMenuModuleIndex() < 0 || getMenuModuleIndex() >= modules) setMenuModuleIndex(0);
        const ModuleInfo* module = link != nullptr ? link->getModuleInfo(getMenuModuleIndex()) : nullptr;
        char heading[AM_MenuTable::kCopiedTextSize];
        std::snprintf(heading, sizeof heading, "Module: %s", module != nullptr ? module->longName : "");
        host->beginMenu(0, point, kEditMenuTag);
        object->addModuleChoices(host->addSubMenu(0, heading, object, true));
        AM_STD::debugPrintf("index %d", slotIndex);
        object->addPortParameterItems(0, slotIndex);
        break;
    }
    }
    host->showPopupMenu(0, 0);
    // Looks at the slot again right away, so that a choice already made shows without waiting for
    // the next tick.
    timer();
    return false;
}

// Offers "copy", and "paste" once something was copied. The choice returns to performMenuCommand,
// which checks that a colour is bound.
bool AM_View_EditMenus::colourComponentMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return false;
    AM_ControlMenu menu;
    AM_ControlMenuEntry copy;
    copy.title = "copy";
    copy.command = kCommandCopyColour;
    menu.push_back(copy);
    if (colourClipboard().filled) {
        AM_ControlMenuEntry paste;
        paste.title = "paste";
        paste.command = kCommandPasteColour;
        menu.push_back(paste);
    }
    services->showControlMenu(this, point, menu);
    return false;
}

// Index 1 copies and 2 pastes; false means that nothing was done. Both move the whole colour with
// its alpha, whichever component the field shows. componentColour must not be null, which
// performMenuCommand tests first.
bool AM_View_EditMenus::colourClipboardCommand(int32_t index) {
    ColourClipboard& clipboard = colourClipboard();
    if (index == 1) {
        componentColour->getRGBAFloat(clipboard.rgba);
        clipboard.filled = true;
        return true;
    }
    if (index != 2 || !clipboard.filled) return false;
    componentColour->setRGBAFloat(clipboard.rgba[0], clipboard.rgba[1], clipboard.rgba[2], clipboard.rgba[3]);
    // Only the RGB form was pasted. HSV has to follow before componentSteps, which may read hue,
    // saturation or value.
    componentColour->rgbToHsv();
    intValue = componentSteps();
    if (referenceObject != nullptr) referenceObject->redraw();
    redraw();
    return true;
}

// A colour component follows the pointer sideways, one step a pixel. An integer follows it
// upwards, one step for every five pixels.
void AM_View_EditMenus::mouseDrag(int32_t, float, float, AM_Point point) {
    if (menuMode == k_EditmenuMode_ColourComponent) {
        intValue = toSteps(point.x - lastPoint.x + static_cast<float>(intValue));
        // Moved on every call, so the next call adds only the new distance.
        lastPoint = point;
        applyValue();
        return;
    }
    if (menuMode != k_EditmenuMode_Integer) return;
    // Screen y grows downwards, so moving from 100 to 88 gives 12 / 5, cut to 2 steps up.
    const auto steps = static_cast<int32_t>((lastPoint.y - point.y) / 5);
    // lastPoint stays put until a whole step is reached, so slow movement adds up: two moves of 3
    // pixels make one step.
    if (steps == 0) return;
    lastPoint = point;
    intValue += steps;
    applyValue();
}

void AM_View_EditMenus::mouseWheel(int32_t, float delta) {
    if (!std::isfinite(delta)) return;
    if (menuMode == k_EditmenuMode_Integer || menuMode == k_EditmenuMode_ColourComponent) {
        // Fractions are cut off: a delta of 0.4 leaves the number as it is.
        intValue += toSteps(delta);
        applyValue();
        return;
    }
    if (menuMode != k_EditmenuMode_Property || property.type != PropertyType::floatValue ||
        property.value == nullptr || referenceObject == nullptr)
        return;
    // The new value is delta times the record's step on top of the old one: 0.5 with a step of 0.1
    // and a delta of 2 becomes 0.7. The record's minimum must not exceed its maximum, which
    // std::clamp requires.
    auto* target = static_cast<float*>(property.value);
    // A value that is no number (a broken setup line) starts again from the record's minimum.
    const float current = std::isfinite(*target) ? *target : property.min;
    *target = std::clamp(delta * property.step + current, property.min, property.max);
    // Told by name after the value is stored, so the control finds the new value when it reacts.
    referenceObject->propertyChanged(property.name.text);
    applyValue();
}

// Opens the text entry on the bound buffer itself, or puts a float property back to its default.
// When the entry closes, its message makes receiveMessage refresh the shown text.
void AM_View_EditMenus::doubleClick(AM_Point, uint32_t) {
    if (menuMode == k_EditmenuMode_Text && textTarget != nullptr) {
        if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
            services->beginTextInput(this, textLength, textTarget, nullptr, false);
        return;
    }
    if (menuMode == k_EditmenuMode_Property && property.type == PropertyType::floatValue &&
        property.value != nullptr && referenceObject != nullptr) {
        *static_cast<float*>(property.value) = property.defaultValue;
        applyValue();
    }
}

// Compares the bound value with what is shown and redraws only on a difference. A hidden field
// skips this and catches up at the first tick after it is visible again.
void AM_View_EditMenus::timer() {
    if (!isVisible(true)) return;
    switch (menuMode) {
    case k_EditmenuMode_Integer:
        // The target wins over the field's own number, so a change made elsewhere is not
        // overwritten by a stale one.
        if (intTarget != nullptr && *intTarget != intValue) {
            intValue = *intTarget;
            redraw();
        }
        return;
    case k_EditmenuMode_ColourSlot:
    case k_EditmenuMode_GraphicSlot:
    case k_EditmenuMode_ParameterPort:
        if (slotContent() != referencePointer) {
            referencePointer = slotContent();
            updateMenuText();
            redraw();
        }
        return;
    case k_EditmenuMode_ColourComponent:
        if (componentColour != nullptr && componentSteps() != intValue) {
            intValue = componentSteps();
            redraw();
        }
        return;
    case k_EditmenuMode_Text:
        // Compares only as much as the cache can hold. Otherwise a longer text would differ on
        // every tick and redraw without end.
        if (textTarget != nullptr && std::strncmp(textTarget, menuText, sizeof menuText - 1) != 0) {
            updateMenuText();
            redraw();
        }
        return;
    default:
        return;
    }
}

void AM_View_EditMenus::buildEditMenu(AM_Point point, bool open) {
    // The scope needs a name to live to the end of the function; its destructor shows the menu
    // after "iterate" was added. It adds no separator, as the entries below start with one.
    const AM_View_EditMenuScope scope(*this, point, open, AM_View_EditMenuScope::Separator::none);
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(scope.host())) {
        using Kind = AM_ControlMenuEntry::Kind;
        const AM_ControlMenu menu{{Kind::Separator, {}, 0, 0, nullptr},
                                  {Kind::Item, "iterate", kIterateItem,
                                   kMenuItemCheckable | (iterate ? kMenuItemChecked : 0u), nullptr}};
        services->addControlMenu(0, this, menu);
    }
}

// Copies the look and the iterate switch but not the binding, so a copy has to be bound to its own
// target.
void AM_View_EditMenus::copyStateTo(AM_ViewControl* copy) {
    auto* other = dynamic_cast<AM_View_EditMenus*>(copy);
    if (other == nullptr) return;
    other->iterate = iterate;
    other->hAlign = hAlign;
    other->vAlign = vAlign;
    other->fontSize = fontSize;
    other->textOffset = textOffset;
}

bool AM_View_EditMenus::performMenuCommand(int32_t a, int32_t context, int32_t c, const AM_MenuEntry* entry) {
    if (entry == nullptr) return true;
    // The context has to be tested too: with context 0, index 1 of the same tag means "copy" in
    // the colour menu.
    if (context == kEditMenuTag && entry->value == kIterateItem) {
        iterate = !iterate;
        return true;
    }
    if (context == 0 && (entry->value & 0xFFFF) == kOptionTag) {
        // The option is dropped, yet counts as handled, if the field was bound to another kind of
        // value while the menu was open.
        if (menuMode == k_EditmenuMode_Integer) {
            intValue = minValue + ((entry->value >> 16) & 0xFFFF);
            applyValue();
            if (referenceObject != nullptr) referenceObject->updateInspector();
        }
        return true;
    }
    // If the clipboard command does nothing, such as a paste with nothing copied, the entry goes
    // on to the base control.
    if (context == 0 && (entry->value & 0xFFFF) == kOwnTag && menuMode == k_EditmenuMode_ColourComponent &&
        componentColour != nullptr && colourClipboardCommand((entry->value >> 16) & 0xFFFF))
        return true;
    return AM_ViewControl::performMenuCommand(a, context, c, entry);
}

// Writes the text for the present mode into `text`, which must have room for at least the zero.
void AM_View_EditMenus::getShownText(char* text, std::size_t capacity) {
    // Set first because several paths return without writing; draw takes an empty string to mean
    // that there is nothing to draw.
    text[0] = '\0';
    if (optionNames != nullptr &&
        (menuMode == k_EditmenuMode_Integer || menuMode == k_EditmenuMode_Property)) {
        const int32_t shown = menuMode == k_EditmenuMode_Property && property.value != nullptr &&
                                      property.type == PropertyType::integer
                                  ? *static_cast<const int32_t*>(property.value)
                                  : intValue;
        // A value outside the range has no name in the table and leaves the text empty.
        if (shown >= minValue && shown <= maxValue)
            std::snprintf(text, capacity, "%s", optionNames[shown - minValue].text);
        return;
    }
    switch (menuMode) {
    case k_EditmenuMode_Integer:
        std::snprintf(text, capacity, "%d", intValue);
        return;
    case k_EditmenuMode_ColourSlot:
    case k_EditmenuMode_GraphicSlot:
    case k_EditmenuMode_ParameterPort:
    case k_EditmenuMode_Text:
        std::snprintf(text, capacity, "%s", menuText);
        return;
    case k_EditmenuMode_Layer: {
        const char* layer = referenceObject != nullptr ? referenceObject->getLayerName(slotIndex) : nullptr;
        if (layer == nullptr) {
            AM_STD::debugPrint("eeek, layername is NULL");
            return;
        }
        // A star marks the layer the control shows at the moment.
        std::snprintf(text, capacity, referenceObject->getCurrentLayer() == slotIndex ? "* %s" : "%s", layer);
        return;
    }
    case k_EditmenuMode_Property:
        if (property.value == nullptr) return;
        // A float with a step below 0.01 gets four decimals, since two would hide single steps:
        // 0.001 would read as 0.00.
        if (property.type == PropertyType::boolean)
            std::snprintf(text, capacity, "%s", *static_cast<const bool*>(property.value) ? "YES" : "NO");
        else if (property.type == PropertyType::floatValue)
            std::snprintf(text, capacity, property.step < 0.01f ? "%.4f" : "%.2f",
                          static_cast<double>(*static_cast<const float*>(property.value)));
        return;
    default:
        return;
    }
}

void AM_View_EditMenus::draw(AM_Context* context) {
    const AM_Rect& b = getBounds();
    context->setFontSize(fontSize);
    if (AM_Colour* fill = getColour(kEditMenusBackgroundColour)) {
        context->setPaintColour(fill);
        context->fillRect(&b);
    }
    if (AM_Colour* border = getColour(kEditMenusBorderColour)) {
        // Shifted by half a pixel so that the line, one pixel wide, covers whole pixels instead of
        // straddling two.
        const AM_Rect frame{b.x + 0.5f, b.y + 0.5f, b.width - 1, b.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
    }
    if (AM_Colour* text = getColour(kEditMenusTextColour))
        context->setPaintColour(text);
    else
        context->setPaintColourRGBA(kBlack);
    // Comes after the text colour is set, as the bar for alpha and location is painted with it.
    if (menuMode == k_EditmenuMode_ColourComponent) {
        drawComponent(context);
        return;
    }
    char shown[128];
    getShownText(shown, sizeof shown);
    if (shown[0] == '\0') return;
    const AM_Rect rect{b.x, b.y + textOffset, b.width, b.height};
    const bool leftAligned =
        optionNames == nullptr &&
        (menuMode == k_EditmenuMode_Layer ||
         (menuMode == k_EditmenuMode_Property && property.type == PropertyType::floatValue));
    context->drawText(shown, &rect, leftAligned ? 0 : hAlign, vAlign == 1);
}

// Alpha and location as a bar of the value's width in the text colour; the other components as a strip of
// the colour with that component running across its whole range, and a marker at the value.
void AM_View_EditMenus::drawComponent(AM_Context* context) {
    const AM_Rect& b = getBounds();
    // One pixel is left free on either side for the border.
    const float inner = b.width - 2;
    if (component == kComponentAlpha || component == kComponentLocation) {
        const float share = componentColour != nullptr
                                ? readComponent(*componentColour, component)
                                : static_cast<float>(intValue) / static_cast<float>(maxValue);
        // With a width of 102, inner is 100, so an alpha of 0.25 gives a bar 25 pixels wide.
        // unitShare keeps odd values inside the field.
        const AM_Rect bar{b.x + 1, b.y + 1, unitShare(share) * inner, b.height - 2};
        context->fillRect(&bar);
        return;
    }
    if (componentColour == nullptr) return;
    const auto columns = static_cast<int32_t>(inner);
    // The columns divide the range by columns - 1: fewer than two have no strip to show.
    if (columns < 2) return;
    const float range = component == kComponentHue ? 360.0f : 1.0f;
    AM_Colour column;
    for (int32_t k = 0; k < columns; ++k) {
        float rgba[4];
        componentColour->getRGBAFloat(rgba);
        // Every column starts again from the edited colour, as setComponent changed the last one.
        // Alpha is forced to 1 so that the strip shows even for a transparent colour.
        column.setRGBAFloat(rgba[0], rgba[1], rgba[2], 1);
        // setComponent writes back all three HSV parts, so they have to match this colour before
        // one is replaced; RGB then follows for painting.
        if (componentIsHsv) column.rgbToHsv();
        // Dividing by columns - 1 lets the last column reach the end of the range: with 100
        // columns, k = 99 gives exactly 360 for hue.
        setComponent(column, component, static_cast<float>(k) * range / static_cast<float>(columns - 1));
        if (componentIsHsv) column.hsvToRgb();
        context->setPaintColour(&column);
        const AM_Rect strip{b.x + 1 + static_cast<float>(k), b.y + 1, 1, b.height - 2};
        context->fillRect(&strip);
    }
    const float t = unitShare(readComponent(*componentColour, component) / range);
    const float x = b.x + 1 + t * inner - 2;
    // Three black columns with a white one in the middle stand out on light and dark parts of the
    // strip alike.
    const AM_Rect marker{x, b.y + 1, 3, b.height - 2};
    context->setPaintColourRGBA(kBlack);
    context->fillRect(&marker);
    const AM_Rect centre{x + 1, b.y + 1, 1, b.height - 2};
    context->setPaintColourRGBA(kWhite);
    context->fillRect(&centre);
}

void AM_View_EditMenus::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    // Written only while the switch is on; a missing line therefore means off.
    if (file != nullptr && iterate)
        std::fprintf(file, "\nPROPERTY control='%s' name='iterate' id='1' value='yes'", getName());
}

void AM_View_EditMenus::setProperty(const char* name, int32_t id, const char* text) {
    AM_ViewControl::setProperty(name, id, text);
    // The text is not looked at: outputProperties writes this line only for a switch that is on,
    // so its presence is enough.
    if (name != nullptr && std::strcmp(name, "iterate") == 0) iterate = true;
}
