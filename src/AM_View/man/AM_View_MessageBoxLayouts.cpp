#include "AM_View/man/AM_View_MessageBoxLayouts.h"

#include "AM_View/man/AM_SetupScriptText.h"

// The scripts are kept apart from the box's code so that a skin maker can compare them with the skin's
// own panes; each control names its parent, the box pane's parent is the blocker.
namespace AM_MessageBoxLayouts {
namespace {

using AM_SetupScriptText::bounds;
using AM_SetupScriptText::control;
using AM_SetupScriptText::property;

constexpr const char* kBoxPane = "ModalMessageBoxPane";
constexpr int kBoxWidth = 290;
constexpr int kButtonTop = 180;

// A button's name stem (it is "ModalMessage<stem>Button" with the label "ModalMessage<stem>Label"), its
// colour and the action it sends.
struct ButtonRole {
    const char* stem;
    const char* colour;
    const char* actionId;
};

constexpr ButtonRole kConfirm{"Confirm", "greyA0", "6D6D4343"};
constexpr ButtonRole kDisagree{"Disagree", "greyA0", "6D6D4443"};
constexpr ButtonRole kAlternative{"Alternative", "greyA0", "6D6D5843"};
constexpr ButtonRole kAbort{"Abort", "orange", "6D6D4143"};

// A label without background in the given text colour and size.
std::string label(const std::string& name, const std::string& box, const std::string& parent,
                  const std::string& textColour, int fontSize) {
    return control("Label", name, box, parent) + property(name, "colours", 0, "none") +
           property(name, "colours", 1, textColour) + property(name, "FontSize", 0, std::to_string(fontSize));
}

// The box pane at the given place, its orange band with the headline centred in it, and the message below.
std::string frame(int left, int top, int bandHeight, const std::string& messageBox,
                  const std::string& messageColour, bool fitMessage) {
    const std::string band = "Pane 5891";
    const std::string message = "ModalMessageMessageLabel";
    std::string script = control("Pane", kBoxPane, bounds(left, top, kBoxWidth, 220), "*placeholder*") +
                         property(kBoxPane, "colours", 0, "grey40") + property(kBoxPane, "Radius", 0, "12") +
                         property(kBoxPane, "BlendMode", 0, "normal") +
                         control("Pane", band, bounds(0, 0, kBoxWidth, bandHeight), kBoxPane) +
                         property(band, "colours", 0, "orange") + property(band, "Radius", 0, "12") +
                         label("ModalMessageHeadlineLabel", bounds(10, (bandHeight - 30) / 2, 270, 30),
                               kBoxPane, "white", 18) +
                         label(message, messageBox, kBoxPane, messageColour, 12) +
                         property(message, "FontAlignment", 0, "left") +
                         property(message, "FontVAlignment", 0, "top");
    if (fitMessage) script += property(message, "fitTextToRect", 0, "yes");
    return script;
}

// A button on the box's bottom row, its label passing clicks through to it.
std::string button(const ButtonRole& role, int left, int width, int labelLeft, int labelWidth,
                   const std::string& labelColour) {
    const std::string name = std::string("ModalMessage") + role.stem + "Button";
    const std::string caption = std::string("ModalMessage") + role.stem + "Label";
    return control("Button On-Off", name, bounds(left, kButtonTop, width, 30), kBoxPane) +
           property(name, "colours", 0, role.colour) + property(name, "ActionID", 1, role.actionId) +
           label(caption, bounds(labelLeft, 5, labelWidth, 20), name, labelColour, 14) +
           property(caption, "parentLabel", 0, "yes") + property(caption, "clickThrough", 0, "yes");
}

} // namespace

const MessageBoxLayout& ok() {
    static const MessageBoxLayout layout{false, false, false,
                                         frame(168, 98, 34, bounds(15, 56, 265, 115), "white", true) +
                                             button(kConfirm, 75, 140, 22, 96, "trans white")};
    return layout;
}

const MessageBoxLayout& cancel() {
    static const MessageBoxLayout layout{true, false, false,
                                         frame(96, 77, 40, bounds(15, 51, 260, 110), "orange", false) +
                                             button(kAbort, 10, 160, 5, 150, "orange") +
                                             button(kConfirm, 180, 100, 2, 96, "trans white")};
    return layout;
}

const MessageBoxLayout& threeOptions() {
    static const MessageBoxLayout layout{true, true, false,
                                         frame(96, 77, 40, bounds(15, 51, 260, 110), "white", true) +
                                             button(kConfirm, 10, 85, 2, 81, "trans white") +
                                             button(kDisagree, 102, 85, 2, 81, "trans white") +
                                             button(kAbort, 195, 85, 2, 81, "white")};
    return layout;
}

const MessageBoxLayout& fourOptions() {
    static const MessageBoxLayout layout{
        true, true, true,
        frame(96, 77, 40, bounds(15, 51, 260, 110), "white", true) +
            button(kConfirm, 10, 62, 1, 60, "trans white") + button(kDisagree, 80, 62, 1, 60, "trans white") +
            button(kAlternative, 150, 62, 1, 60, "trans white") + button(kAbort, 220, 62, 1, 60, "white")};
    return layout;
}

} // namespace AM_MessageBoxLayouts
