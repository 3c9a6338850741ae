/*
 * Turns clicks into values of a parameter and draws the on or off state. A click can also set a
 * mirror parameter, show or hide a client pane, run a command and perform button actions. Buttons
 * can form a group, in which followers set and display the value of a master button. The timer
 * times push-only presses and watches whether the client pane is still visible; it switches itself
 * off when neither needs it. References to other controls are dropped when those controls announce
 * that they are going away.
 */
#include "AM_View/Controls/values/AM_View_Button.h"

#include <cmath>
#include <cstring>

#include "AM_View/Controls/labels/AM_View_Text.h"
#include "AM_View/Controls/panes/AM_View_ControlServices.h"
#include "AM_View/Controls/panes/AM_View_Pane.h"
#include "AM_View/Controls/panes/AM_View_SetupWords.h"
#include "AM_View/base/AM_ViewInput.h"
#include "AM_View/base/AM_View_Interface.h"
#include "AM_View/draw/AM_Colour.h"
#include "AM_View/draw/AM_Context.h"
#include "AM_View/graphics/AM_Graphic.h"
#include "AudioModulesFrame/base/AM_Debug.h"
#include "AudioModulesFrame/base/AM_STD.h"
#include "AudioModulesFrame/params/AM_ValueToString.h"

using AM_ViewSetupWords::is;

using AM_ViewInput::kParamFlagNoHoverValue;

namespace {

constexpr int32_t kSteppedTypes[] = {0};
constexpr int32_t kMenuTypes[] = {0x804};
// Port 0 holds the button's own value. A click writes the same value to port 1 if a parameter is
// connected there.
const AM_ViewControl_PortDescription kButtonPorts[] = {{0, "Button Value", 1, kSteppedTypes},
                                                       {1, "Mirror Value", 1, kSteppedTypes},
                                                       {2, "Context Menu", 1, kMenuTypes}};
const AM_Name32 kButtonColourNames[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
// draw() relies on this order: the first two are drawn in both states, the third only while on and
// the fourth only while off.
const AM_Name32 kButtonGraphicNames[] = {"ButtonBackground", "ButtonForeGround", "ButtonONGraphic",
                                         "ButtonOFFGraphic"};
// Indexes into kButtonColourNames, so both must keep the same order.
enum ButtonColour : int32_t {
    kButtonBackgroundColour,
    kButtonBorderColour,
    kButtonTextColour,
    kButtonBackgroundHiliteColour,
    kButtonTextHiliteColour
};

} // namespace

AM_View_Button::AM_View_Button(AM_ViewControlHost* host, const AM_Rect& bounds)
    : AM_ViewControl(host, bounds) {
    setNumberedName("Button On-Off");
    setup({.numPorts = 3,
           .ports = kButtonPorts,
           .numColours = 5,
           .colourNames = kButtonColourNames,
           .numGraphics = 4,
           .graphicNames = kButtonGraphicNames});
}

AM_View_Button::~AM_View_Button() {
    // The timer must not tick on a button that no longer exists.
    if (isTimerEnabled()) setTimerEnabled(false);
}

AM_ViewControl* AM_View_Button::create(AM_ViewControlHost* host, const AM_Rect* bounds) {
    return new AM_View_Button(host, *bounds);
}

// Both states get the same text, so the label does not change when the button is pressed. For
// kCommandOpenLink the on text is also the argument of the command.
void AM_View_Button::setAction(int32_t newActionId, const char* text, bool newPushOnly) {
    AM_View_Text::copy(onText, sizeof onText, text);
    AM_View_Text::copy(offText, sizeof offText, text);
    pushOnly = newPushOnly;
    actionId = newActionId;
}

// Changes only what is displayed; no parameter is set and no group is told. An equal value returns
// early and saves a redraw.
void AM_View_Button::setShownOn(bool on) {
    const float shown = on ? onValue : minValue;
    if (shown == value) return;
    value = shown;
    redraw();
}

// Takes the pane as already shown and starts the timer that watches it. Null only drops the
// pointer: if clientPaneShown was set, the next tick finds no visible pane and puts the button's
// value back to 0.
void AM_View_Button::setClientPane(AM_ViewControl* pane) {
    clientPane = pane;
    if (pane != nullptr) {
        pane->redraw();
        setTimerEnabled(true);
        clientPaneShown = true;
    }
    redraw();
}

void AM_View_Button::redrawClientPane() {
    if (clientPane != nullptr) clientPane->redraw();
}

// Callers must make sure that clientPane is set. A real pane is told that the button controls it
// before its visibility changes, and afterwards the other controls hear which layer is current.
void AM_View_Button::showClientPane(bool on) {
    if (auto* pane = dynamic_cast<AM_View_Pane*>(clientPane)) pane->setShownByButton(on);
    clientPane->setVisible(on, kAllLayers, false);
    sendMessage(kGuiControlBit, kMessageLayerChanged, clientPane->getCurrentLayer(), nullptr);
}

// Unlike setClientPane(), this neither redraws nor starts the timer. draw() does that when it
// first finds the pane visible.
void AM_View_Button::attachClientPane(AM_ViewControl* pane) {
    clientPane = pane;
    if (auto* asPane = dynamic_cast<AM_View_Pane*>(pane)) asPane->setShownByButton(pane->isVisible(false));
}

bool AM_View_Button::clientPaneVisible() const {
    return clientPane != nullptr && clientPane->isVisible(true);
}

void AM_View_Button::postParameterInfo() {
    const AM_ViewControl_Port* port = getPortRecord(0);
    if (port == nullptr || port->parameter == nullptr || !showsInStatusPanel(*port->parameter)) return;
    // A port with a formatter of its own and no list of value texts has nothing to look up here,
    // so the record is left untouched.
    if (port->valueToString != nullptr && valueNames.empty()) return;
    AM_ViewControlHost* host = getControlHost();
    AM_ViewInfoRecord* record = host != nullptr ? host->getInfoRecord(0) : nullptr;
    if (record == nullptr) return;
    record->source = this;
    AM_View_Text::copy(record->title, sizeof record->title, port->parameter->longName);
    // The texts are listed from the parameter's minimum upwards: with a minimum of 2, the value 3
    // picks entry 1. An index past the end of the list gives an empty text.
    const auto index = static_cast<std::size_t>(value - port->parameter->minValue);
    AM_View_Text::copy(record->text, sizeof record->text,
                       index < valueNames.size() ? valueNames[index].text : "");
    host->publishInfoRecord(0, true);
}

// The message carries an integer, so fractions are lost: 1.5 arrives as 1. It is sent in the name
// of the given button because followers listen only to their own master.
void AM_View_Button::announceGroupValue(AM_View_Button* sender, float shown) {
    sender->sendMessage(0, kMessageGroupValue, static_cast<int32_t>(shown), nullptr);
}

void AM_View_Button::receiveMessage(AM_Object* sender, int32_t message, int32_t argument, void* data) {
    AM_ViewControl::receiveMessage(sender, message, argument, data);
    if (message == kMessageControlGoingAway && sender != nullptr) forgetControl(sender);
    // Other groups send the same message, so the sender must be this button's master. The value is
    // only displayed and not sent on to a parameter.
    if (message == kMessageGroupValue && master != nullptr && sender == master) {
        value = static_cast<float>(argument);
        redraw();
    }
    const AM_ViewControl_Port* port = getPortRecord(0);
    if (message == kMessageViewInitialised && port != nullptr && port->parameter != nullptr)
        redrawClientPane();
}

// Port 0 supplies the range and the texts for the values. The base class is called last, for every
// port.
void AM_View_Button::connectParameterPort(int32_t port, ParamInfo* info) {
    if (port == 0 && info != nullptr) {
        minValue = info->minValue;
        maxValue = info->maxValue;
        defaultValue = info->defaultValue;
        const AM_ViewControl_Port* record = getPortRecord(0);
        // A formatter named "generic" counts as none. The texts then come from the view interface,
        // and postParameterInfo() picks from them.
        const bool ownFormatter =
            record->valueToString != nullptr && std::strcmp(record->valueToString->getName(), "generic") != 0;
        AM_ViewControlHost* host = getControlHost();
        AM_View_Interface* link = host != nullptr ? host->getViewInterface() : nullptr;
        if (!ownFormatter && link != nullptr) valueNames = link->buildValueTexts(info);
    }
    if (port == 1 && info != nullptr) {
        // The mirror takes over whatever formatter port 0 has at this moment, so both show values
        // in the same way.
        if (AM_ViewControl_Port* mirror = getPortRecord(1))
            mirror->valueToString = getPortRecord(0)->valueToString;
    }
    AM_ViewControl::connectParameterPort(port, info);
}

// Only port 0 changes the button; other ports are ignored without calling the base. This is also
// where a master passes a new value on to its followers.
void AM_View_Button::setParameterValue(int32_t port, const float* newValue) {
    if (port != 0 || newValue == nullptr) return;
    value = *newValue;
    AM_ViewControl::setParameterValue(port, newValue);
    // The announcement converts the value to an integer, which is undefined for NaN or infinity,
    // so those are not sent.
    if (isMaster && std::isfinite(value)) announceGroupValue(this, value);
    redrawClientPane();
}

void AM_View_Button::runCommand(int32_t code, const char* argument) {
    if (AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost()))
        services->runCommand(static_cast<uint32_t>(code), argument);
}

void AM_View_Button::forgetControl(const AM_Object* going) {
    // The message comes from the control base's destructor: only the address may be compared.
    if (going == clientPane) {
        // Clearing the flag with the pointer keeps the next tick from taking this for a pane that
        // was hidden, which would reset the value.
        clientPane = nullptr;
        clientPaneShown = false;
    }
    if (going == master) master = nullptr;
    dropActionsOf(dynamic_cast<const AM_ViewControl*>(going));
}

bool AM_View_Button::openMidiLearnMenu(AM_Point point) {
    AM_View_ControlServices* services = AM_View_ControlServices::of(getControlHost());
    if (services == nullptr) return false;
    AM_ControlMenu menu;
    buildMidiLearnMenu(menu);
    services->showControlMenu(this, point, menu);
    return false;
}

bool AM_View_Button::mouseDown(AM_Point point, uint32_t modifiers) {
    // The delegate comes before everything else, even a secondary click. If it does not handle the
    // press, the normal course goes on.
    if (menuDelegate != nullptr) {
        const AM_View_MenuDelegate::Answer answer = menuDelegate->showMenu(*this, point, modifiers);
        if (answer.handled) return answer.result;
    }
    // A secondary click offers MIDI learn and never changes the parameter.
    if ((modifiers & AM_ViewInput::kSecondary) != 0) return openMidiLearnMenu(point);
    if (isMaster) announceGroupValue(this, onValue);
    if (master != nullptr) {
        // A follower sets its master's parameter to its own on value; the master tells the group.
        announceGroupValue(master, onValue);
        // With a master parameter from 0 to 2 and three followers whose on values are 0, 1 and 2,
        // a click on the third sets the parameter to 2. Since draw() compares the master's value
        // with each on value, only the third then looks pressed.
        master->setValueFromUser(0, &onValue);
        master->postParameterInfo();
        redraw();
        return false;
    }
    // A button with a pane shows that pane's visibility: the click turns it the other way.
    if (clientPane != nullptr) value = clientPaneVisible() ? onValue : minValue;
    // Any value other than the on value counts as off. With a range of 0 to 1 and an on value of
    // 1, a value of 0.3 goes to 1, and a second click goes to 0.
    const float next = value == onValue ? minValue : onValue;
    const AM_ViewControl_Port* mirror = getPortRecord(1);
    if (mirror != nullptr && mirror->parameter != nullptr) setValueFromUser(1, &next);
    setValueFromUser(0, &next);
    postParameterInfo();
    if (clientPane != nullptr) {
        // The parameter is set first and the pane follows. The value is then read back from the
        // pane, so the button shows the pane's actual state even if the pane did not change as
        // asked.
        showClientPane(next != minValue);
        value = clientPaneVisible() ? 1.0f : 0.0f;
    }
    redrawClientPane();
    // Both link commands end the click here, so the general command, the button actions and the
    // push timing below do not run for them.
    if (actionId == kCommandWebsite) return openLinksMenu(point);
    if (actionId == kCommandOpenLink) {
        runCommand(actionId, onText);
        return false;
    }
    if (actionId != 0) runCommand(actionId, nullptr);
    performButtonActions();
    if (pushOnly) {
        AM_STD::debugPrint("AM_View_Button::mouseDown PushOnly");
        // A positive counter means that the button is down and its minimum time is still running.
        // Returning true claims the mouse, because the release depends on mouseUp().
        pushCounter = kPushTicks;
        setTimerEnabled(true);
        return true;
    }
    // The pane can be hidden by other means than this button, and the timer is what notices that.
    if (clientPane != nullptr) setTimerEnabled(true);
    if (!isEditMode()) showPendingMenu(point);
    return false;
}

void AM_View_Button::mouseUp(AM_Point) {
    if (!pushOnly) return;
    // A press lasts at least kPushTicks ticks, however short the click. If 3 ticks are left, the
    // counter becomes -3 and timer() releases the button when it has counted up to 0. If the time
    // has already run out, the release happens at once.
    if (pushCounter <= 0)
        release();
    else
        pushCounter = -pushCounter;
}

// Counts as one more full press, so quick clicking toggles the button each time and a push-only
// button is also let go again.
void AM_View_Button::doubleClick(AM_Point point, uint32_t modifiers) {
    mouseDown(point, modifiers);
    if (pushOnly) mouseUp(point);
}

bool AM_View_Button::hoverEnter(AM_Point, AM_Point) {
    const AM_ViewControl_Port* port = getPortRecord(0);
    // A parameter with this flag does not publish its value on hover, and the hover is declined.
    if (port != nullptr && port->parameter != nullptr &&
        (port->parameter->flags & kParamFlagNoHoverValue) != 0)
        return false;
    postParameterInfo();
    return true;
}

// Clears the counter before setting the value, so a later tick cannot release the button a second
// time.
void AM_View_Button::release() {
    pushCounter = 0;
    setValueFromUser(0, &minValue);
    postParameterInfo();
}

void AM_View_Button::timer() {
    // Counts down while the mouse is held and up once it has been let go. Reaching 0 from above
    // does nothing yet; reaching it from below releases the button.
    if (pushCounter > 0) {
        --pushCounter;
    } else if (pushCounter < 0 && ++pushCounter == 0) {
        release();
    }
    // Runs once for each time the pane disappears, because the flag is cleared here and set again
    // only when the pane is shown.
    if (clientPaneShown && !clientPaneVisible()) {
        AM_STD::debugPrint("resetting button state because client pane is null / not visible");
        value = 0;
        redraw();
        clientPaneShown = false;
    }
    // A push that ran out leaves the release to mouseUp, and a pane not shown has nothing to watch: the tick
    // leaves the button alone until the next press, or a paint that finds its pane shown.
    if (pushCounter == 0 && !clientPaneShown) setTimerEnabled(false);
}

void AM_View_Button::draw(AM_Context* context) {
    // The pane's visibility overrides the stored value at every paint. If the pane was opened by
    // other means, this is also where the timer is started to watch it.
    if (clientPane != nullptr) {
        const bool shown = clientPaneVisible();
        value = shown ? 1.0f : 0.0f;
        if (shown && !clientPaneShown) {
            clientPaneShown = true;
            setTimerEnabled(true);
        }
    }
    // A follower holds no state of its own: it takes the master's value and is on when that equals
    // its own on value.
    if (master != nullptr) value = master->getButtonValue();
    const bool on = value == onValue;
    const AM_Rect& bounds = getBounds();
    // The background graphic is always drawn at 1, while the foreground graphic gets 1 or 0 with
    // the state.
    const float graphicValues[] = {1.0f, on ? 1.0f : 0.0f};
    for (int32_t i = 0; i < 4; ++i) {
        AM_Graphic* graphic = getGraphic(i);
        if (graphic == nullptr || (i == 2 && !on) || (i == 3 && on)) continue;
        graphic->drawPlain(*context, bounds, i < 2 ? graphicValues[i] : 1.0f);
    }
    AM_Colour* fill = getColour(kButtonBackgroundColour);
    if (on && getColour(kButtonBackgroundHiliteColour) != nullptr)
        fill = getColour(kButtonBackgroundHiliteColour);
    // The fill comes after the graphics, so an opaque background colour covers them. Skins that
    // rely on graphics leave this colour unset.
    if (fill != nullptr) {
        context->setPaintColour(fill);
        context->fillRect(&bounds);
    }
    if (AM_Colour* border = getColour(kButtonBorderColour)) {
        // The inset of half a pixel centres the one-pixel line inside the bounds. With x 10 and
        // width 20 the frame runs from 10.5 to 29.5, so the line covers 10 to 11 and 29 to 30.
        const AM_Rect frame{bounds.x + 0.5f, bounds.y + 0.5f, bounds.width - 1, bounds.height - 1};
        context->setPaintColour(border);
        context->frameRect(&frame, 1);
    }
    AM_Colour* textColour = getColour(kButtonTextColour);
    // Without a text colour there is no label, even if a hilite colour for the text is set.
    if (textColour == nullptr) return;
    if (on && getColour(kButtonTextHiliteColour) != nullptr) textColour = getColour(kButtonTextHiliteColour);
    context->setFontSize(fontSize);
    context->setPaintColour(textColour);
    const AM_Rect rect{bounds.x, bounds.y + textVOffset, bounds.width, bounds.height};
    context->drawText(on ? onText : offText, &rect, textAlignment, textVAlignment == 1);
}

int32_t AM_View_Button::getPropertyList(AM_View_PropertyInfo* list) {
    const int32_t count = AM_ViewControl::getPropertyList(list);
    AM_View_PropertyInfo* own = list + count;
    own[0] = {PropertyType::boolean, "isMaster", nullptr, &isMaster, 0, 1, 0, 1, 0};
    // A follower's on value is a value of its master's parameter.
    const float low = master != nullptr ? master->minValue : minValue;
    // The limits are taken when the list is built, so a list made before the master changes keeps
    // the old ones.
    const float high = master != nullptr ? master->maxValue : maxValue;
    own[1] = {PropertyType::floatValue, "onValue", nullptr, &onValue, low, high, 1, 1, 0};
    return count + 2;
}

void AM_View_Button::outputProperties(std::FILE* file) {
    AM_ViewControl::outputProperties(file);
    if (file == nullptr) return;
    // Other controls are written by name and found again by name in setProperty(), so those names
    // must be unique in the skin. Settings still at their defaults are left out.
    if (clientPane != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='1' value='%s'", getName(),
                     clientPane->getName());
    if (master != nullptr)
        std::fprintf(file, "\nPROPERTY control='%s' name='master' id='1' value='%s'", getName(),
                     master->getName());
    // Written in hexadecimal because setProperty() reads it back with %X: an action of 26 is
    // stored as 1A.
    if (actionId != 0)
        std::fprintf(file, "\nPROPERTY control='%s' name='ActionID' id='1' value='%X'", getName(),
                     static_cast<uint32_t>(actionId));
    if (pushOnly) std::fprintf(file, "\nPROPERTY control='%s' name='PushOnly' id='1' value='Yes'", getName());
    writeButtonActionProperties(file);
}

// Returns null without a host or root, for an unknown name, and for an object that is not a
// control. Callers must test the result.
AM_ViewControl* AM_View_Button::findControl(const char* name) {
    AM_ViewControlHost* host = getControlHost();
    AM_ViewControl* root = host != nullptr ? host->getRootControl() : nullptr;
    return dynamic_cast<AM_ViewControl*>(root != nullptr ? findByName(root, name) : nullptr);
}

void AM_View_Button::setProperty(const char* name, int32_t id, const char* newValue) {
    AM_ViewControl::setProperty(name, id, newValue);
    if (name == nullptr || newValue == nullptr) return;
    if (is(name, "clientpane")) {
        // The pane is looked up right away, so it must exist before this property is read. An
        // unknown name is logged and leaves the earlier pane in place.
        AM_ViewControl* pane = findControl(newValue);
        if (pane == nullptr) {
            AM_STD::debugPrintf("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", getName(),
                                newValue);
            return;
        }
        attachClientPane(pane);
    } else if (is(name, "master")) {
        auto* found = dynamic_cast<AM_View_Button*>(findControl(newValue));
        // A control that is not a button fails the cast and is treated like a missing one. A
        // button cannot be its own master either.
        if (found == nullptr || found == this) {
            AM_STD::debugPrintf("WOOOPS... %s wants master %s, but it doesn't exist...\n", getName(),
                                newValue);
            return;
        }
        master = found;
    } else if (is(name, "buttonAction")) {
        setButtonActionProperty(name, newValue, getControlHost());
    } else if (is(name, "ActionID")) {
        // Starts at 0, which means no action, so text without a hexadecimal number leaves the
        // button without a command.
        uint32_t code = 0;
        SScanf(newValue, "%X", &code);
        actionId = static_cast<int32_t>(code);
    } else if (is(name, "PushOnly")) {
        // Only the exact text "Yes" turns this on; anything else turns it off.
        pushOnly = std::strcmp(newValue, "Yes") == 0;
    }
}
